-- One payroll period per calendar month.
CREATE TABLE payroll_periods (
    id INTEGER PRIMARY KEY,
    year INTEGER NOT NULL CHECK (year BETWEEN 1900 AND 2200),
    month INTEGER NOT NULL CHECK (month BETWEEN 1 AND 12),
    status TEXT NOT NULL DEFAULT 'OPEN' CHECK (status IN ('OPEN', 'LOCKED')),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    locked_at TEXT,
    locked_by TEXT,
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    -- On one line, so that its failure message is one line too.
    CHECK ((status = 'OPEN' AND locked_at IS NULL AND locked_by IS NULL) OR (status = 'LOCKED' AND locked_at IS NOT NULL AND locked_by IS NOT NULL)),
    UNIQUE (year, month)
) STRICT;

CREATE INDEX payroll_periods_status_idx ON payroll_periods(status);
CREATE INDEX payroll_periods_year_month_idx ON payroll_periods(year DESC, month DESC);
