-- One employee's payroll in one period, with the pay settings in force copied
-- into snapshot columns.
CREATE TABLE payroll_entries (
    id INTEGER PRIMARY KEY,
    period_id INTEGER NOT NULL REFERENCES payroll_periods(id),
    employee_id INTEGER NOT NULL REFERENCES employees(id),
    entry_status TEXT NOT NULL DEFAULT 'DRAFT' CHECK (entry_status IN ('DRAFT', 'COMPLETED')),
    payroll_type_snapshot TEXT NOT NULL CHECK (payroll_type_snapshot IN ('SAT', 'FIX', 'SEZ')),

    regular_minutes INTEGER NOT NULL DEFAULT 0 CHECK (regular_minutes >= 0),
    sunday_minutes INTEGER NOT NULL DEFAULT 0 CHECK (sunday_minutes >= 0),
    overtime_minutes INTEGER NOT NULL DEFAULT 0 CHECK (overtime_minutes >= 0),
    night_minutes INTEGER NOT NULL DEFAULT 0 CHECK (night_minutes >= 0),
    sick_minutes INTEGER NOT NULL DEFAULT 0 CHECK (sick_minutes >= 0),
    vacation_minutes INTEGER NOT NULL DEFAULT 0 CHECK (vacation_minutes >= 0),
    holiday_minutes INTEGER NOT NULL DEFAULT 0 CHECK (holiday_minutes >= 0),
    work_from_home_minutes INTEGER NOT NULL DEFAULT 0 CHECK (work_from_home_minutes >= 0),
    waiting_minutes INTEGER NOT NULL DEFAULT 0 CHECK (waiting_minutes >= 0),

    mobile_bill_money INTEGER NOT NULL DEFAULT 0 CHECK (mobile_bill_money >= 0),
    mobile_deduction_money INTEGER NOT NULL DEFAULT 0 CHECK (mobile_deduction_money >= 0),
    advance_money INTEGER NOT NULL DEFAULT 0 CHECK (advance_money >= 0),
    credit_repayment_money INTEGER NOT NULL DEFAULT 0 CHECK (credit_repayment_money >= 0),
    drinks_money INTEGER NOT NULL DEFAULT 0 CHECK (drinks_money >= 0),
    other_deduction_money INTEGER NOT NULL DEFAULT 0 CHECK (other_deduction_money >= 0),
    stimulation_money INTEGER NOT NULL DEFAULT 0 CHECK (stimulation_money >= 0),
    destimulation_money INTEGER NOT NULL DEFAULT 0 CHECK (destimulation_money >= 0),
    other_allowance_money INTEGER NOT NULL DEFAULT 0 CHECK (other_allowance_money >= 0),

    note TEXT NOT NULL DEFAULT '',

    account_payment_money INTEGER NOT NULL DEFAULT 0 CHECK (account_payment_money >= 0),
    cash_payment_money INTEGER NOT NULL DEFAULT 0 CHECK (cash_payment_money >= 0),

    regular_rate_snapshot INTEGER NOT NULL DEFAULT 0,
    sick_rate_snapshot INTEGER NOT NULL DEFAULT 0,
    vacation_rate_snapshot INTEGER NOT NULL DEFAULT 0,
    holiday_rate_snapshot INTEGER NOT NULL DEFAULT 0,
    work_from_home_rate_snapshot INTEGER NOT NULL DEFAULT 0,
    waiting_rate_snapshot INTEGER NOT NULL DEFAULT 0,
    fixed_amount_snapshot INTEGER NOT NULL DEFAULT 0,
    transport_snapshot INTEGER NOT NULL DEFAULT 0,
    mobile_allowance_snapshot INTEGER NOT NULL DEFAULT 0,
    sunday_bonus_snapshot_bp INTEGER NOT NULL DEFAULT 0,
    overtime_bonus_snapshot_bp INTEGER NOT NULL DEFAULT 0,
    night_bonus_snapshot_bp INTEGER NOT NULL DEFAULT 0,

    hours_total_money INTEGER NOT NULL DEFAULT 0,
    allowances_total_money INTEGER NOT NULL DEFAULT 0,
    deductions_total_money INTEGER NOT NULL DEFAULT 0,
    total_payment_money INTEGER NOT NULL DEFAULT 0 CHECK (total_payment_money >= 0),

    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    UNIQUE (period_id, employee_id)
) STRICT;

CREATE INDEX payroll_entries_period_idx ON payroll_entries(period_id, entry_status);
CREATE INDEX payroll_entries_employee_idx ON payroll_entries(employee_id, period_id);
