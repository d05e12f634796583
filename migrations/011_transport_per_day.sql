-- Transport paid per day worked as an alternative to a fixed monthly amount.
ALTER TABLE employee_pay_settings ADD COLUMN transport_mode TEXT NOT NULL DEFAULT 'FIXED'
    CHECK (transport_mode IN ('FIXED', 'PER_DAY'));
ALTER TABLE payroll_entries ADD COLUMN transport_mode_snapshot TEXT NOT NULL DEFAULT 'FIXED'
    CHECK (transport_mode_snapshot IN ('FIXED', 'PER_DAY'));
ALTER TABLE payroll_entries ADD COLUMN transport_days INTEGER
    CHECK (transport_days IS NULL OR transport_days BETWEEN 0 AND 31);

-- Entries of open periods still use fixed transport, so their amounts are
-- unchanged: promote their labels without recalculating.
UPDATE payroll_entries
SET calculation_version = CASE payroll_type_snapshot
        WHEN 'SAT' THEN 'SAT_VALIDATED_V2'
        WHEN 'FIX' THEN 'FIX_LEGACY_PARITY_V3'
        WHEN 'SEZ' THEN 'SEZ_LEGACY_PARITY_V3'
        ELSE calculation_version
    END
WHERE calculation_version IN ('SAT_VALIDATED_V1', 'FIX_LEGACY_PARITY_V2', 'SEZ_LEGACY_PARITY_V2')
  AND period_id IN (SELECT id FROM payroll_periods WHERE status = 'OPEN');
