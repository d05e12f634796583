#include "internal/repository/sqlite/result_codes.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "internal/domain/system_error.h"

namespace kelmira::sqlite {
namespace {

TEST(ResultCodesTest, CodesFindTheirCondition) {
  struct Case {
    const char* name;
    int code;
    const Sentinel* want;  // nullptr: no row, the message stays as it is
  };
  const Case cases[] = {
      {"SQLITE_FULL", SQLITE_FULL, &kErrDiskFull},
      {"SQLITE_IOERR", SQLITE_IOERR, &kErrDiskIO},
      {"SQLITE_IOERR_FSYNC (extended)", SQLITE_IOERR_FSYNC, &kErrDiskIO},
      {"SQLITE_CANTOPEN", SQLITE_CANTOPEN, &kErrCannotOpenFile},
      {"SQLITE_NOTADB", SQLITE_NOTADB, &kErrNotADatabase},
      {"SQLITE_CORRUPT_INDEX (extended)", SQLITE_CORRUPT_INDEX, &kErrDatabaseCorrupt},
      {"SQLITE_READONLY_DBMOVED (extended)", SQLITE_READONLY_DBMOVED, &kErrReadOnly},
      {"SQLITE_PERM", SQLITE_PERM, &kErrPermissionDenied},
      {"SQLITE_AUTH", SQLITE_AUTH, &kErrPermissionDenied},
      {"SQLITE_BUSY", SQLITE_BUSY, &kErrDatabaseBusy},
      {"SQLITE_NOMEM", SQLITE_NOMEM, &kErrOutOfMemory},
      {"SQLITE_OK", SQLITE_OK, nullptr},
      // A trigger's own Croatian text and the uniqueness failure the store
      // maps itself come with these codes; they keep their message.
      {"SQLITE_CONSTRAINT_TRIGGER", SQLITE_CONSTRAINT_TRIGGER, nullptr},
      {"SQLITE_CONSTRAINT_UNIQUE", SQLITE_CONSTRAINT_UNIQUE, nullptr},
      {"SQLITE_ERROR is known by its text only", SQLITE_ERROR, nullptr},
  };
  for (const Case& c : cases) {
    const Sentinel* got = SystemErrorForSQLite(c.code);
    EXPECT_EQ(got, c.want) << c.name << ": " << (got != nullptr ? got->Text() : "nullptr");
  }
}

}  // namespace
}  // namespace kelmira::sqlite
