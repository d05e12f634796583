#include "internal/application/app_info_service.h"

namespace kelmira {
namespace {

constexpr char kPingSql[] = "SELECT 1";
constexpr char kSchemaVersionSql[] = "SELECT COALESCE(MAX(version), 0) FROM schema_migrations";

Result<std::int64_t> ReadSchemaVersion(const Context& ctx, sqlite::Database& db) {
  ASSIGN_OR_RETURN(sqlite::Connection conn, db.Acquire(ctx));
  {
    ASSIGN_OR_RETURN(sqlite::Statement ping, conn.Prepare(ctx, kPingSql));
    RETURN_IF_ERROR(ping.StepRow(ctx));
  }
  ASSIGN_OR_RETURN(sqlite::Statement stmt, conn.Prepare(ctx, kSchemaVersionSql));
  RETURN_IF_ERROR(stmt.StepRow(ctx));
  return stmt.ColumnInt64(0);
}

}  // namespace

AppInfo AppInfoService::Get(const Context& ctx) const {
  AppInfo info{name_, version_, DatabaseStatus{false, std::string(kDatabaseNotAvailable), 0}};
  if (db_ == nullptr) return info;
  const Result<std::int64_t> version = ReadSchemaVersion(ctx, *db_);
  if (version.has_value()) info.database = DatabaseStatus{true, std::string(kDatabaseReady), *version};
  return info;
}

}  // namespace kelmira
