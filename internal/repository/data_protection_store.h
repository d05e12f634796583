// The audit trail of backups and restores as the data-protection side sees
// it: writing one row per event and reading the newest rows for the status
// screen. Implementations must be safe to call from several threads.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"

namespace kelmira {

// Writes the audit row of one backup or restore event. The acting operator
// comes from the context ("sustav" when it carries none).
class DataProtectionAuditRecorder {
 public:
  virtual ~DataProtectionAuditRecorder() = default;

  // One audit_log row with entity type "database" and entity id 0 whose
  // after-image holds the backup's fileName, schemaVersion, sha256,
  // sizeBytes and valid; a blank reason is stored as none. The row is its own
  // transaction: on any error nothing of it remains.
  virtual Status RecordDataProtectionAudit(const Context& ctx, std::string_view action, std::string_view reason,
                                           const BackupInfo& backup) = 0;
};

class DataProtectionStore : public DataProtectionAuditRecorder {
 public:
  // The newest rows of entity type "database" (newest first, ties by the
  // later row), at most `limit` of them when it lies in 1..100, else 20.
  virtual Result<std::vector<DataProtectionAuditEntry>> ListDataProtectionAudit(const Context& ctx, int limit) = 0;
};

}  // namespace kelmira
