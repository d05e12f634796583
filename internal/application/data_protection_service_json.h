// The JSON field lists of DataProtectionService's records, with the interface's key
// names. Included only where those records are encoded or decoded (the bound
// operations, tests), so that nlohmann/json stays out of the other files.
#pragma once

#include "internal/application/data_protection_service.h"
#include "internal/domain/json.h"

namespace kelmira::json_detail {

KELMIRA_JSON_FIELDS(DataProtectionStatus) {
  f("environment", r.environment);
  f("databaseFile", r.database_file);
  f("databasePath", r.database_path);
  f("backupDirectory", r.backup_directory);
  f("retentionLimit", r.retention_limit);
  f("databaseValid", r.database_valid);
  f("schemaVersion", r.schema_version);
  f("pendingRestore", r.pending_restore);
  f("managedBackups", r.managed_backups);
  f("recentAudit", r.recent_audit);
  f("lastSuccessfulBackupAt", r.last_successful_backup_at);
  f("backupFresh", r.backup_fresh);
  f("backupWarning", r.backup_warning);
  f("backupInProgress", r.backup_in_progress);
}

}  // namespace kelmira::json_detail
