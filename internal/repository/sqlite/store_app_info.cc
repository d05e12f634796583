// The schema version the about and status views show.
#include <cstdint>

#include "internal/repository/sqlite/store.h"

namespace kelmira::sqlite {
namespace {

// This cheap query runs first, so a connection that cannot execute fails before the version is
// read.
constexpr char kPingSql[] = "SELECT 1";
// COALESCE yields 0 when schema_migrations has no rows.
constexpr char kSchemaVersionSql[] = "SELECT COALESCE(MAX(version), 0) FROM schema_migrations";

}  // namespace

Result<std::int64_t> Store::SchemaVersion(const Context& ctx) {
  return WithConnection(ctx, [&](Connection& conn) -> Result<std::int64_t> {
    {
      // The inner scope ends the ping statement before the second one is prepared.
      ASSIGN_OR_RETURN(Statement ping, conn.Prepare(ctx, kPingSql));
      RETURN_IF_ERROR(ping.StepRow(ctx));
    }
    ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, kSchemaVersionSql));
    RETURN_IF_ERROR(stmt.StepRow(ctx));
    return stmt.ColumnInt64(0);
  });
}

}  // namespace kelmira::sqlite
