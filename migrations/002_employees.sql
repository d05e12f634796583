-- The employee register: lookups, employees, dated pay settings and the audit
-- trail.
CREATE TABLE departments (
    id INTEGER PRIMARY KEY,
    code TEXT NOT NULL COLLATE NOCASE UNIQUE,
    name TEXT NOT NULL COLLATE NOCASE UNIQUE,
    active INTEGER NOT NULL DEFAULT 1 CHECK (active IN (0, 1)),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
) STRICT;

CREATE TABLE branches (
    id INTEGER PRIMARY KEY,
    code TEXT NOT NULL COLLATE NOCASE UNIQUE,
    name TEXT NOT NULL COLLATE NOCASE UNIQUE,
    active INTEGER NOT NULL DEFAULT 1 CHECK (active IN (0, 1)),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
) STRICT;

CREATE TABLE employees (
    id INTEGER PRIMARY KEY,
    legacy_code TEXT NOT NULL COLLATE NOCASE UNIQUE,
    first_name TEXT NOT NULL,
    last_name TEXT NOT NULL,
    department_id INTEGER REFERENCES departments(id),
    branch_id INTEGER REFERENCES branches(id),
    payroll_type TEXT NOT NULL CHECK (payroll_type IN ('SAT', 'FIX', 'SEZ')),
    active INTEGER NOT NULL DEFAULT 1 CHECK (active IN (0, 1)),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
) STRICT;

CREATE TABLE employee_pay_settings (
    id INTEGER PRIMARY KEY,
    employee_id INTEGER NOT NULL REFERENCES employees(id),
    valid_from TEXT NOT NULL,
    valid_to TEXT,
    payroll_type TEXT NOT NULL CHECK (payroll_type IN ('SAT', 'FIX', 'SEZ')),
    regular_rate_money INTEGER NOT NULL DEFAULT 0 CHECK (regular_rate_money >= 0),
    sick_rate_money INTEGER NOT NULL DEFAULT 0 CHECK (sick_rate_money >= 0),
    vacation_rate_money INTEGER NOT NULL DEFAULT 0 CHECK (vacation_rate_money >= 0),
    holiday_rate_money INTEGER NOT NULL DEFAULT 0 CHECK (holiday_rate_money >= 0),
    work_from_home_rate_money INTEGER NOT NULL DEFAULT 0 CHECK (work_from_home_rate_money >= 0),
    waiting_rate_money INTEGER NOT NULL DEFAULT 0 CHECK (waiting_rate_money >= 0),
    fixed_amount_money INTEGER NOT NULL DEFAULT 0 CHECK (fixed_amount_money >= 0),
    transport_money INTEGER NOT NULL DEFAULT 0 CHECK (transport_money >= 0),
    mobile_allowance_money INTEGER NOT NULL DEFAULT 0 CHECK (mobile_allowance_money >= 0),
    sunday_bonus_bp INTEGER NOT NULL DEFAULT 0 CHECK (sunday_bonus_bp >= 0),
    overtime_bonus_bp INTEGER NOT NULL DEFAULT 0 CHECK (overtime_bonus_bp >= 0),
    night_bonus_bp INTEGER NOT NULL DEFAULT 0 CHECK (night_bonus_bp >= 0),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    -- A date must read back unchanged after a round trip through the
    -- calendar: '+0 days' makes SQLite normalise impossible days such as
    -- 2024-02-30, and IS refuses texts that are no date at all (NULL).
    CHECK (date(valid_from, '+0 days') IS valid_from),
    CHECK (valid_to IS NULL OR date(valid_to, '+0 days') IS valid_to),
    CHECK (valid_to IS NULL OR valid_to >= valid_from),
    UNIQUE (employee_id, valid_from)
) STRICT;

-- At most one current (open-ended) settings row per employee.
CREATE UNIQUE INDEX employee_pay_settings_one_current
    ON employee_pay_settings(employee_id)
    WHERE valid_to IS NULL;

CREATE TABLE audit_log (
    id INTEGER PRIMARY KEY,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    actor TEXT NOT NULL,
    action TEXT NOT NULL,
    entity_type TEXT NOT NULL,
    entity_id INTEGER NOT NULL,
    before_json TEXT,
    after_json TEXT,
    reason TEXT
) STRICT;

CREATE INDEX employees_department_id_idx ON employees(department_id);
CREATE INDEX employees_branch_id_idx ON employees(branch_id);
CREATE INDEX employees_name_idx ON employees(last_name, first_name);
CREATE INDEX employees_active_idx ON employees(active);
CREATE INDEX employee_pay_settings_employee_id_idx ON employee_pay_settings(employee_id);
CREATE INDEX audit_log_entity_idx ON audit_log(entity_type, entity_id, created_at);
