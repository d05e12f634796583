// The data-protection use cases behind the settings screen: the status of
// the database and its backups, the automatic monthly backup at start with
// its remembered warning, manual backups, validation of a chosen file and
// staging a restore after the operator's PIN. Every backup or restore it
// causes is audited. Safe to use from several threads: the manager
// serialises copies, a lock guards the warning.
#pragma once

#include <cstdint>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/application/actor_provider.h"
#include "internal/application/backup/manager.h"
#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"
#include "internal/repository/data_protection_store.h"

namespace kelmira {

inline constexpr std::string_view kActionBackupMonthlyCreated = "BACKUP_MONTHLY_CREATED";
inline constexpr std::string_view kActionBackupManualCreated = "BACKUP_MANUAL_CREATED";
inline constexpr std::string_view kActionBackupPreMigrationCreated = "BACKUP_PRE_MIGRATION_CREATED";
inline constexpr std::string_view kActionRestoreStaged = "RESTORE_STAGED";
inline constexpr std::string_view kActionRestoreApplied = "RESTORE_APPLIED";

inline constexpr std::string_view kWarningNoMonthlyBackup = "Za tekući mjesec još nema valjanog automatskog backupa.";
inline constexpr int kDataProtectionAuditRows = 13;

struct DataProtectionStatus {
  std::string environment;
  std::string database_file;
  std::string database_path;
  std::string backup_directory;
  std::int64_t retention_limit = 0;
  bool database_valid = false;
  std::int64_t schema_version = 0;
  bool pending_restore = false;
  std::vector<BackupInfo> managed_backups;
  std::vector<DataProtectionAuditEntry> recent_audit;
  std::string last_successful_backup_at;
  bool backup_fresh = false;
  std::string backup_warning;
  bool backup_in_progress = false;
};

class DataProtectionService {
 public:
  // `actor` null: the system actor (no operator, no PIN check).
  DataProtectionService(backup::Manager& manager, DataProtectionStore& store, std::string environment,
                        ActorProvider* actor)
      : manager_(manager),
        store_(store),
        environment_(std::move(environment)),
        actor_(actor != nullptr ? *actor : SystemActorProvider()) {}

  // The status screen's record. Errors of the live-database check, the
  // backup list, the plan, the audit list and the monthly status are
  // returned unchanged.
  Result<DataProtectionStatus> Status(const Context& ctx);

  // The month's automatic backup on behalf of "sustav", audited when new.
  // A failure is also remembered as the status warning; success clears it.
  Result<backup::MonthlyBackupResult> EnsureMonthlyStartup(const Context& ctx);

  // A manual backup at `target` by the active operator, audited. Errors:
  // kErrNoActiveOperator before any file is written, the manager's errors,
  // the audit error (the copy then stays).
  Result<BackupInfo> CreateManual(const Context& ctx, const std::string& target);

  // The manager's validation of `path`; no operator, no audit.
  Result<BackupInfo> Validate(const Context& ctx, const std::string& path);

  // Stages a restore of `source` once `pin` matches the active operator's.
  // Errors: kErrInvalidOperatorPIN / kErrNoActiveOperator (nothing staged, no
  // safety backup), the staging errors, the audit error (the staging is then
  // cancelled; the safety backup stays).
  Result<RestorePlan> PrepareRestore(const Context& ctx, const std::string& source, std::string_view reason,
                                     std::string_view pin);

 private:
  void RememberWarning(std::string warning);

  backup::Manager& manager_;
  DataProtectionStore& store_;
  std::string environment_;
  ActorProvider& actor_;
  std::shared_mutex status_mu_;
  std::string backup_warning_;
};

}  // namespace kelmira
