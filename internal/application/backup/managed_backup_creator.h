// The one operation that services making a protective copy before a risky
// step (a month's lock) need from the backup manager. Implementations are
// safe to call from several threads.
#pragma once

#include <future>
#include <string_view>

#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"

namespace kelmira {

class ManagedBackupCreator {
 public:
  // The answer of a check of the live database begun ahead of a copy; not
  // valid() when none was begun.
  using LiveCheck = std::shared_future<Result<BackupInfo>>;

  virtual ~ManagedBackupCreator() = default;
  // A verified managed copy of the live database made for `reason`
  // (e.g. "PRE_LOCK_2025_01"), with its manifest, retention applied.
  virtual Result<BackupInfo> CreateManaged(const Context& ctx, std::string_view reason) = 0;

  // Begins the check of the live database that a copy needs, so that it runs
  // while the caller does other work (cancel `ctx` to stop it early); the
  // default begins nothing. REQUIRES: `ctx` outlives every copy of the
  // answer.
  virtual LiveCheck StartLiveCheck(const Context& /*ctx*/) { return {}; }

  // CreateManaged with the answer of StartLiveCheck in place of a check of
  // its own; a failed check fails the copy as it would there.
  virtual Result<BackupInfo> CreateManagedAfterCheck(const Context& ctx, std::string_view reason, LiveCheck /*check*/) {
    return CreateManaged(ctx, reason);
  }
};

}  // namespace kelmira
