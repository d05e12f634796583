-- The employee's code, name and department as they were when an entry was
-- written, for reports.
ALTER TABLE payroll_entries ADD COLUMN employee_code_snapshot TEXT NOT NULL DEFAULT '';
ALTER TABLE payroll_entries ADD COLUMN employee_name_snapshot TEXT NOT NULL DEFAULT '';
ALTER TABLE payroll_entries ADD COLUMN department_id_snapshot INTEGER;
ALTER TABLE payroll_entries ADD COLUMN department_name_snapshot TEXT NOT NULL DEFAULT '';

UPDATE payroll_entries
SET employee_code_snapshot = COALESCE(
        (SELECT employees.legacy_code FROM employees WHERE employees.id = payroll_entries.employee_id), ''),
    employee_name_snapshot = COALESCE(
        (SELECT trim(employees.first_name || ' ' || employees.last_name)
         FROM employees WHERE employees.id = payroll_entries.employee_id), ''),
    department_id_snapshot =
        (SELECT employees.department_id FROM employees WHERE employees.id = payroll_entries.employee_id),
    department_name_snapshot = COALESCE(
        (SELECT departments.name
         FROM employees JOIN departments ON departments.id = employees.department_id
         WHERE employees.id = payroll_entries.employee_id), '')
WHERE employee_code_snapshot = '' OR employee_name_snapshot = '';

CREATE INDEX payroll_entries_report_department_idx
    ON payroll_entries(period_id, department_id_snapshot, entry_status);
