-- Named operators with a PIN; every audit row and period lock names one.
CREATE TABLE operators (
    id INTEGER PRIMARY KEY,
    display_name TEXT NOT NULL CHECK (length(trim(display_name)) BETWEEN 2 AND 120),
    active INTEGER NOT NULL DEFAULT 1 CHECK (active IN (0, 1)),
    pin_algorithm TEXT NOT NULL CHECK (pin_algorithm = 'PBKDF2-SHA256'),
    pin_version INTEGER NOT NULL CHECK (pin_version = 1),
    pin_iterations INTEGER NOT NULL CHECK (pin_iterations >= 100000),
    pin_salt BLOB NOT NULL CHECK (length(pin_salt) >= 16),
    pin_hash BLOB NOT NULL CHECK (length(pin_hash) = 32),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
) STRICT;

-- Two active operators cannot share a name that differs only in ASCII case.
CREATE UNIQUE INDEX operators_active_name_unique
    ON operators(lower(display_name))
    WHERE active = 1;

ALTER TABLE audit_log ADD COLUMN actor_id INTEGER REFERENCES operators(id) ON DELETE SET NULL;
ALTER TABLE payroll_periods ADD COLUMN locked_by_operator_id INTEGER REFERENCES operators(id) ON DELETE SET NULL;

CREATE INDEX audit_log_actor_id_idx ON audit_log(actor_id, created_at);
