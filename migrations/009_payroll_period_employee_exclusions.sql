-- Employees marked as not worked in a period; frozen with the period.
CREATE TABLE payroll_period_employee_exclusions (
    period_id INTEGER NOT NULL REFERENCES payroll_periods(id),
    employee_id INTEGER NOT NULL REFERENCES employees(id),
    reason TEXT NOT NULL DEFAULT 'NOT_WORKED',
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    PRIMARY KEY (period_id, employee_id)
) STRICT;

CREATE INDEX payroll_period_employee_exclusions_employee_idx
    ON payroll_period_employee_exclusions(employee_id, period_id);

CREATE TRIGGER payroll_period_employee_exclusions_reject_insert_locked
BEFORE INSERT ON payroll_period_employee_exclusions
FOR EACH ROW
WHEN (SELECT status FROM payroll_periods WHERE id = NEW.period_id) = 'LOCKED'
BEGIN
    SELECT RAISE(ABORT, 'payroll period is locked');
END;

CREATE TRIGGER payroll_period_employee_exclusions_reject_update_locked
BEFORE UPDATE ON payroll_period_employee_exclusions
FOR EACH ROW
WHEN (SELECT status FROM payroll_periods WHERE id = OLD.period_id) = 'LOCKED'
BEGIN
    SELECT RAISE(ABORT, 'payroll period is locked');
END;

CREATE TRIGGER payroll_period_employee_exclusions_reject_delete_locked
BEFORE DELETE ON payroll_period_employee_exclusions
FOR EACH ROW
WHEN (SELECT status FROM payroll_periods WHERE id = OLD.period_id) = 'LOCKED'
BEGIN
    SELECT RAISE(ABORT, 'payroll period is locked');
END;
