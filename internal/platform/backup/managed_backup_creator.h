// The one operation that services making a protective copy before a risky
// step (a month's lock) need from the backup manager. Implementations are
// safe to call from several threads.
#pragma once

#include <string_view>

#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"

namespace kelmira {

class ManagedBackupCreator {
 public:
  virtual ~ManagedBackupCreator() = default;
  // A verified managed copy of the live database made for `reason`
  // (e.g. "PRE_LOCK_2025_01"), with its manifest, retention applied.
  virtual Result<BackupInfo> CreateManaged(const Context& ctx, std::string_view reason) = 0;
};

}  // namespace kelmira
