-- SAT_PROVISIONAL_V2 and SAT_VALIDATED_V1 compute the same amounts: relabel
-- the entries that can still change; locked entries keep their label.
UPDATE payroll_entries
SET calculation_version = 'SAT_VALIDATED_V1',
    updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
WHERE payroll_type_snapshot = 'SAT'
  AND calculation_version = 'SAT_PROVISIONAL_V2'
  AND finalized_at IS NULL
  AND period_id IN (SELECT id FROM payroll_periods WHERE status = 'OPEN');
