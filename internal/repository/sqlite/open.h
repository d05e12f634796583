// Opening the program's database: the fixed connection settings, applied and
// then read back on every open. Safe to call from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/repository/sqlite/database.h"

namespace kelmira::sqlite {

// The database file cannot be written (or read) by this user, or its folder
// cannot: a start that went on would answer every save with an error.
inline constexpr Sentinel kErrDatabaseReadOnly{"Baza podataka je samo za čitanje", "DATABASE_READ_ONLY"};
// The file at the database path holds something else than this program's
// database; it must not be changed.
inline constexpr Sentinel kErrNotProgramDatabase{"nije baza ovog programa", "NOT_PROGRAM_DATABASE"};

// Checks, without changing anything, that the file at `path` can be opened
// for work as this program's database, before OpenWithSynchronous would
// switch it to write-ahead logging and give it and its -wal and -shm the
// owner-only mode:
// - a missing or empty file is a new database;
// - an existing one must be an SQLite database holding the table
//   schema_migrations, or no table at all (a first start cut short); it is
//   read on a read-only connection that writes nothing (only when a -wal
//   lies beside it does that connection share the -shm, as any reader does);
// - the file and its folder must be writable, and so must a -wal and -shm
//   beside it, unless one is the user's own and lacks only the owner's
//   permissions (OpenWithSynchronous restores them).
// Errors: "Datoteka <name> nije baza ovog programa: ..." (Is
// kErrNotProgramDatabase), "Baza podataka je samo za čitanje: ..." naming the
// file or folder and what to do (Is kErrDatabaseReadOnly), "Baza podataka
// nije dostupna: ..." for a file that cannot be read, "provjera datoteke
// baze: ..." for other failures. REQUIRES: this process has no connection to
// the file open.
Status CheckDatabaseFile(std::string_view path);

// A "file:" URI for `path`, every byte other than letters, digits and
// "/-_.~" percent-encoded, to which URI parameters can be appended.
std::string FileUri(std::string_view path);

// Opens (creating when missing) the database at `path`, made absolute, and
// configures it with foreign keys on, a 5000 ms busy timeout, write-ahead
// logging and the synchronous `mode` ("NORMAL" or "FULL", any case, blanks
// around ignored). The database and its -wal and -shm files are readable and
// writable by their owner only (0600), also when an older start left them
// open to others or left a -wal or -shm of the owner's without the owner's
// write permission (which made every write fail with "attempt to write a
// readonly database"). A failed configuration closes the file again.
Result<std::shared_ptr<Database>> OpenWithSynchronous(const Context& ctx, std::string_view path, std::string_view mode);

// Applies the four settings in order and verifies each one by reading it back.
// REQUIRES: `mode` is already normalised ("NORMAL" or "FULL").
Status Configure(const Context& ctx, Connection& conn, std::string_view mode);

}  // namespace kelmira::sqlite
