-- Versioned calculation results and finalization; entries of a locked period
-- cannot change.
ALTER TABLE payroll_entries ADD COLUMN calculation_version TEXT NOT NULL DEFAULT '';
ALTER TABLE payroll_entries ADD COLUMN regular_amount_money INTEGER NOT NULL DEFAULT 0;
ALTER TABLE payroll_entries ADD COLUMN sunday_amount_money INTEGER NOT NULL DEFAULT 0;
ALTER TABLE payroll_entries ADD COLUMN overtime_amount_money INTEGER NOT NULL DEFAULT 0;
ALTER TABLE payroll_entries ADD COLUMN night_amount_money INTEGER NOT NULL DEFAULT 0;
ALTER TABLE payroll_entries ADD COLUMN sick_amount_money INTEGER NOT NULL DEFAULT 0;
ALTER TABLE payroll_entries ADD COLUMN vacation_amount_money INTEGER NOT NULL DEFAULT 0;
ALTER TABLE payroll_entries ADD COLUMN holiday_amount_money INTEGER NOT NULL DEFAULT 0;
ALTER TABLE payroll_entries ADD COLUMN work_from_home_amount_money INTEGER NOT NULL DEFAULT 0;
ALTER TABLE payroll_entries ADD COLUMN waiting_amount_money INTEGER NOT NULL DEFAULT 0;
ALTER TABLE payroll_entries ADD COLUMN fixed_amount_money INTEGER NOT NULL DEFAULT 0;
ALTER TABLE payroll_entries ADD COLUMN transport_amount_money INTEGER NOT NULL DEFAULT 0;
ALTER TABLE payroll_entries ADD COLUMN finalized_at TEXT;

CREATE TRIGGER payroll_entries_reject_insert_locked
BEFORE INSERT ON payroll_entries
FOR EACH ROW
WHEN (SELECT status FROM payroll_periods WHERE id = NEW.period_id) = 'LOCKED'
BEGIN
    SELECT RAISE(ABORT, 'payroll period is locked');
END;

CREATE TRIGGER payroll_entries_reject_update_locked
BEFORE UPDATE ON payroll_entries
FOR EACH ROW
WHEN (SELECT status FROM payroll_periods WHERE id = OLD.period_id) = 'LOCKED'
BEGIN
    SELECT RAISE(ABORT, 'payroll period is locked');
END;

CREATE TRIGGER payroll_entries_reject_delete_locked
BEFORE DELETE ON payroll_entries
FOR EACH ROW
WHEN (SELECT status FROM payroll_periods WHERE id = OLD.period_id) = 'LOCKED'
BEGIN
    SELECT RAISE(ABORT, 'payroll period is locked');
END;
