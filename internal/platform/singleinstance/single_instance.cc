/*
 * Acquire rejects a name containing NUL, prefixes kGlobalPrefix and asks detail::OpenNamedLock for
 * a handle, which a Lock then owns. The handle is released through detail::CloseNamedLock exactly
 * once, from Close, move assignment or the destructor.
 */
#include "internal/platform/singleinstance/single_instance.h"

#include <utility>

namespace kelmira::singleinstance {

// Lock's handle constructor is private and LockAccess is its friend, so only this file can build a
// held Lock.
class LockAccess {
 public:
  static Lock Make(std::intptr_t handle) { return Lock(handle); }
};

Lock::~Lock() { (void)Close(); }

Lock::Lock(Lock&& other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}

Lock& Lock::operator=(Lock&& other) noexcept {
  // Without this check a self-move would close the lock's own handle and keep nothing.
  if (this != &other) {
    (void)Close();
    handle_ = std::exchange(other.handle_, kNoHandle);
  }
  return *this;
}

Status Lock::Close() {
  if (handle_ == kNoHandle) return {};
  // Cleared first: the handle is gone even when the system reports an error.
  return detail::CloseNamedLock(std::exchange(handle_, kNoHandle));
}

Result<AcquireResult> Acquire(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) {
    return Fail("naziv aplikacijskog zaključavanja", Error::New("naziv sadrži znak NUL"));
  }
  std::string full_name(kGlobalPrefix);
  full_name.append(name);
  ASSIGN_OR_RETURN(const std::optional<std::intptr_t> handle, detail::OpenNamedLock(full_name),
                   "otvaranje aplikacijskog zaključavanja");
  AcquireResult result;
  // No handle means another holder has the name, so the result has taken false and an empty lock.
  if (!handle.has_value()) return result;
  result.lock = LockAccess::Make(*handle);
  result.taken = true;
  return result;
}

}  // namespace kelmira::singleinstance
