-- A loan is either paid out by the employer or a debt carried over from before
-- the program was used.
ALTER TABLE employee_loans ADD COLUMN loan_type TEXT NOT NULL DEFAULT 'DISBURSEMENT'
    CHECK (loan_type IN ('DISBURSEMENT', 'OPENING_BALANCE'));
