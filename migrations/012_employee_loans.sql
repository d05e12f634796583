-- Loans to employees and their repayment through payroll entries.
CREATE TABLE employee_loans (
    id INTEGER PRIMARY KEY,
    employee_id INTEGER NOT NULL REFERENCES employees(id),
    issued_on TEXT NOT NULL CHECK (date(issued_on, '+0 days') IS issued_on),
    principal_money INTEGER NOT NULL CHECK (principal_money > 0),
    planned_installment_money INTEGER NOT NULL DEFAULT 0 CHECK (planned_installment_money >= 0),
    note TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
) STRICT;

CREATE INDEX employee_loans_employee_idx ON employee_loans(employee_id, issued_on, id);

CREATE TABLE loan_repayments (
    id INTEGER PRIMARY KEY,
    loan_id INTEGER NOT NULL REFERENCES employee_loans(id),
    payroll_entry_id INTEGER NOT NULL REFERENCES payroll_entries(id) ON DELETE CASCADE,
    amount_money INTEGER NOT NULL CHECK (amount_money > 0),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    UNIQUE (loan_id, payroll_entry_id)
) STRICT;

CREATE INDEX loan_repayments_entry_idx ON loan_repayments(payroll_entry_id);

ALTER TABLE payroll_entries ADD COLUMN loan_disbursement_money INTEGER NOT NULL DEFAULT 0
    CHECK (loan_disbursement_money >= 0);
ALTER TABLE payroll_entries ADD COLUMN legacy_credit_repayment_money INTEGER NOT NULL DEFAULT 0
    CHECK (legacy_credit_repayment_money >= 0);

-- Until now every credit repayment was typed in by hand; entries that can
-- still change keep it as such. Locked entries keep 0.
UPDATE payroll_entries
SET legacy_credit_repayment_money = credit_repayment_money
WHERE period_id IN (SELECT id FROM payroll_periods WHERE status = 'OPEN');

CREATE TRIGGER loan_repayments_reject_insert_locked
BEFORE INSERT ON loan_repayments
FOR EACH ROW
WHEN (SELECT payroll_periods.status
      FROM payroll_entries JOIN payroll_periods ON payroll_periods.id = payroll_entries.period_id
      WHERE payroll_entries.id = NEW.payroll_entry_id) = 'LOCKED'
BEGIN
    SELECT RAISE(ABORT, 'obračunski mjesec je zaključan');
END;

CREATE TRIGGER loan_repayments_reject_update_locked
BEFORE UPDATE ON loan_repayments
FOR EACH ROW
WHEN (SELECT payroll_periods.status
      FROM payroll_entries JOIN payroll_periods ON payroll_periods.id = payroll_entries.period_id
      WHERE payroll_entries.id = OLD.payroll_entry_id) = 'LOCKED'
BEGIN
    SELECT RAISE(ABORT, 'obračunski mjesec je zaključan');
END;

CREATE TRIGGER loan_repayments_reject_delete_locked
BEFORE DELETE ON loan_repayments
FOR EACH ROW
WHEN (SELECT payroll_periods.status
      FROM payroll_entries JOIN payroll_periods ON payroll_periods.id = payroll_entries.period_id
      WHERE payroll_entries.id = OLD.payroll_entry_id) = 'LOCKED'
BEGIN
    SELECT RAISE(ABORT, 'obračunski mjesec je zaključan');
END;
