// Opening the program's database: the fixed connection settings, applied and
// then read back on every open. Safe to call from any thread.
#pragma once

#include <memory>
#include <string_view>

#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/repository/sqlite/database.h"

namespace kelmira::sqlite {

// Opens (creating when missing) the database at `path`, made absolute, and
// configures it with foreign keys on, a 5000 ms busy timeout, write-ahead
// logging and the synchronous `mode` ("NORMAL" or "FULL", any case, blanks
// around ignored). The database and its -wal and -shm files are readable and
// writable by their owner only (0600), also when an older start left them
// open to others. A failed configuration closes the file again.
Result<std::shared_ptr<Database>> OpenWithSynchronous(const Context& ctx, std::string_view path, std::string_view mode);

// Applies the four settings in order and verifies each one by reading it back.
// REQUIRES: `mode` is already normalised ("NORMAL" or "FULL").
Status Configure(const Context& ctx, Connection& conn, std::string_view mode);

}  // namespace kelmira::sqlite
