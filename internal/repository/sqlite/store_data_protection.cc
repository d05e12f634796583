// The audit rows of backups and restores (entity type "database") and the
// list the data-protection status reads from them.
#include <string>
#include <vector>

#include "internal/repository/sqlite/store.h"

namespace kelmira::sqlite {
namespace {

// Newest first. id DESC breaks ties between rows sharing one created_at millisecond, so the later
// insert still comes first.
constexpr char kListDataProtectionAuditSql[] =
    "SELECT created_at, actor, actor_id, action, reason FROM audit_log "
    "WHERE entity_type = 'database' ORDER BY created_at DESC, id DESC LIMIT ?";

constexpr std::string_view kEntityDatabase = "database";
// Used whenever the requested limit falls outside 1 to kMaxAuditLimit.
constexpr int kDefaultAuditLimit = 20;
constexpr int kMaxAuditLimit = 100;

}  // namespace

Status Store::RecordDataProtectionAudit(const Context& ctx, std::string_view action, std::string_view reason,
                                        const BackupInfo& backup) {
  return WithTransaction(ctx, [&](Transaction& tx) -> Status {
    // An empty actor with no context operator is stored as "sustav". Entity id 0 stands for the
    // whole database, and there is no before image. Only these five BackupInfo fields enter the
    // after image, so path, created_at, reason and managed are never recorded.
    return InsertAudit(ctx, tx, "", action, kEntityDatabase, 0, std::nullopt,
                       AuditImage()
                           .Add("fileName", backup.file_name)
                           .Add("schemaVersion", backup.schema_version)
                           .Add("sha256", backup.sha256)
                           .Add("sizeBytes", backup.size_bytes)
                           .Add("valid", backup.valid),
                       reason);
  });
}

Result<std::vector<DataProtectionAuditEntry>> Store::ListDataProtectionAudit(const Context& ctx, int limit) {
  // For example, limits 0, -5 and 101 all become 20, while 1, 37 and 100 are kept.
  const int effective = (limit >= 1 && limit <= kMaxAuditLimit) ? limit : kDefaultAuditLimit;
  return WithConnection(ctx, [&](Connection& conn) -> Result<std::vector<DataProtectionAuditEntry>> {
    ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, kListDataProtectionAuditSql));
    RETURN_IF_ERROR(stmt.BindAll(effective));
    std::vector<DataProtectionAuditEntry> out;
    for (;;) {
      ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
      if (step == Statement::StepResult::kDone) return out;
      // A NULL reason, which InsertAudit stores for blank reasons, is read back as empty text.
      out.push_back(DataProtectionAuditEntry{stmt.ColumnText(0), stmt.ColumnText(1), stmt.ColumnOptionalInt64(2),
                                             stmt.ColumnText(3), stmt.ColumnOptionalText(4).value_or("")});
    }
  });
}

}  // namespace kelmira::sqlite
