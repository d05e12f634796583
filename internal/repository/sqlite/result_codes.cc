/*
 * Maps a SQLite result code to the system-error sentinel it stands for. The code is reduced to its
 * primary code, then matched against a fixed table; a code with no row gives nullptr, so the
 * caller keeps the message as it is.
 */
#include "internal/repository/sqlite/result_codes.h"

#include <sqlite3.h>

#include "internal/domain/system_error.h"

namespace kelmira::sqlite {
namespace {

struct ResultCodeRow {
  int primary;  // a primary result code
  const Sentinel& sentinel;
};

// Several codes can share one sentinel: SQLITE_PERM and SQLITE_AUTH both give
// kErrPermissionDenied.
constexpr ResultCodeRow kResultCodes[] = {
    {SQLITE_FULL, kErrDiskFull},         {SQLITE_IOERR, kErrDiskIO},
    {SQLITE_READONLY, kErrReadOnly},     {SQLITE_PERM, kErrPermissionDenied},
    {SQLITE_AUTH, kErrPermissionDenied}, {SQLITE_CANTOPEN, kErrCannotOpenFile},
    {SQLITE_NOTADB, kErrNotADatabase},   {SQLITE_CORRUPT, kErrDatabaseCorrupt},
    {SQLITE_BUSY, kErrDatabaseBusy},     {SQLITE_NOMEM, kErrOutOfMemory},
};

}  // namespace

const Sentinel* SystemErrorForSQLite(int result_code) {
  // An extended code carries its primary code in the low eight bits, so SQLITE_IOERR_FSYNC matches
  // the SQLITE_IOERR row.
  const int primary = result_code & 0xff;
  for (const ResultCodeRow& row : kResultCodes) {
    if (row.primary == primary) return &row.sentinel;
  }
  return nullptr;
}

}  // namespace kelmira::sqlite
