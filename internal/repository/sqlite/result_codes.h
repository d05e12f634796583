// The system-error table's conditions (internal/domain/system_error.h) as
// SQLite reports them: by result code. Pure function over constant data:
// safe to use from several threads.
#pragma once

#include "internal/domain/error.h"

namespace kelmira::sqlite {

// The sentinel of the condition a SQLite result code (primary or extended)
// stands for; nullptr when it stands for none (SQLITE_OK, a constraint, the
// generic SQLITE_ERROR, which only its message can place).
const Sentinel* SystemErrorForSQLite(int result_code);

}  // namespace kelmira::sqlite
