// The current UTC time as the store's timestamp text
// (2026-01-31T08:15:00.123Z), a piece joined into SQL literals at compile
// time: "UPDATE t SET updated_at = " KELMIRA_SQL_NOW " WHERE id = ?".
#pragma once

#define KELMIRA_SQL_NOW "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"
