/*
 * Implements the data-protection use cases by pairing each backup::Manager operation with an audit
 * row written through the DataProtectionStore. The service's only state of its own is the
 * remembered backup warning. EnsureMonthlyStartup writes it through RememberWarning under an
 * exclusive lock, and Status reads it under a shared lock. Status gathers the live check, the
 * managed list, the pending plan, the recent audit and the monthly status, stopping at the first
 * error, and then merges in the warning. Operator calls resolve the actor (and, for a restore,
 * check the PIN) before the manager is touched.
 */
#include "internal/application/data_protection_service.h"

#include <filesystem>
#include <mutex>

#include "internal/application/backup/restore.h"
#include "internal/domain/audit_actor.h"

namespace kelmira {

void DataProtectionService::RememberWarning(std::string warning) {
  std::unique_lock lock(status_mu_);
  backup_warning_ = std::move(warning);
}

Result<DataProtectionStatus> DataProtectionService::Status(const Context& ctx) {
  ASSIGN_OR_RETURN(const BackupInfo live, manager_.CheckCurrent(ctx));
  ASSIGN_OR_RETURN(std::vector<BackupInfo> managed, manager_.ListManaged());
  // The pending restore plan is looked up beside the database file, so the folder is the database
  // path's parent; for example, /data/kelmira.db gives /data.
  const std::string folder = std::filesystem::path(manager_.DatabasePath()).parent_path().string();
  ASSIGN_OR_RETURN(const std::optional<RestorePlan> plan, backup::PendingPlan(folder));
  ASSIGN_OR_RETURN(std::vector<DataProtectionAuditEntry> audit,
                   store_.ListDataProtectionAudit(ctx, kDataProtectionAuditRows));
  ASSIGN_OR_RETURN(const backup::MonthlyBackupStatus monthly, manager_.MonthlyStatus(ctx));

  std::string warning;
  {
    std::shared_lock lock(status_mu_);
    warning = backup_warning_;
  }
  // A remembered failure takes precedence over the default text. The default is chosen only when
  // the month has no fresh backup and none is running, so a start-up backup in progress shows an
  // empty warning.
  if (warning.empty() && !monthly.fresh && !monthly.in_progress) warning = std::string(kWarningNoMonthlyBackup);

  DataProtectionStatus status;
  status.environment = environment_;
  status.database_file = live.file_name;
  status.database_path = live.path;
  status.backup_directory = manager_.BackupDirectory();
  status.retention_limit = manager_.Retention();
  status.database_valid = live.valid;
  status.schema_version = live.schema_version;
  status.pending_restore = plan.has_value();
  status.managed_backups = std::move(managed);
  status.recent_audit = std::move(audit);
  status.last_successful_backup_at = monthly.last_successful_at;
  status.backup_fresh = monthly.fresh;
  status.backup_warning = std::move(warning);
  status.backup_in_progress = monthly.in_progress;
  return status;
}

Result<backup::MonthlyBackupResult> DataProtectionService::EnsureMonthlyStartup(const Context& ctx) {
  // Monthly backups are recorded as the system actor with id 0 and the name "sustav", and no
  // operator lookup is made.
  const Context system = ContextWithAuditActor(ctx, AuditActor{0, "sustav"});
  Result<backup::MonthlyBackupResult> result = manager_.EnsureMonthlyManaged(system);
  if (!result.has_value()) {
    RememberWarning("Automatski mjesečni backup nije uspio: " + result.error().Text());
    return result;
  }
  // Only a newly created backup is audited. When the month is already covered, no row is written,
  // so repeated starts leave one audit entry.
  if (result->created) {
    if (const kelmira::Status audited =
            store_.RecordDataProtectionAudit(system, kActionBackupMonthlyCreated, "", result->backup);
        !audited.has_value()) {
      // The copy already exists at this point. The failure is remembered with its own wording, and
      // the backup file is not removed.
      RememberWarning("Backup je izrađen, ali audit nije spremljen: " + audited.error().Text());
      return Fail(audited.error());
    }
  }
  // Reached on full success, including a month that was already covered, and clears any earlier
  // failure warning.
  RememberWarning("");
  return result;
}

Result<BackupInfo> DataProtectionService::CreateManual(const Context& ctx, const std::string& target) {
  ASSIGN_OR_RETURN(const ActorContext actor, MakeActorContext(ctx, actor_));
  ASSIGN_OR_RETURN(BackupInfo made, manager_.CreateManual(actor.ctx, target));
  // On an audit failure the error is returned, but the file the manager wrote is left in place.
  RETURN_IF_ERROR(store_.RecordDataProtectionAudit(actor.ctx, kActionBackupManualCreated, "", made));
  return made;
}

Result<BackupInfo> DataProtectionService::Validate(const Context& ctx, const std::string& path) {
  return manager_.Validate(ctx, path);
}

Result<RestorePlan> DataProtectionService::PrepareRestore(const Context& ctx, const std::string& source,
                                                          std::string_view reason, std::string_view pin) {
  ASSIGN_OR_RETURN(const ActorContext actor, MakeAuthorizedActorContext(ctx, actor_, pin));
  ASSIGN_OR_RETURN(RestorePlan plan, manager_.StageRestore(actor.ctx, source, reason));
  if (const kelmira::Status audited =
          store_.RecordDataProtectionAudit(actor.ctx, kActionRestoreStaged, plan.reason, plan.backup);
      !audited.has_value()) {
    // A staging without its audit row is not left pending: it is cancelled, and the caller
    // receives the audit error rather than the plan.
    manager_.CancelPendingRestore();
    return Fail(audited.error());
  }
  return plan;
}

}  // namespace kelmira
