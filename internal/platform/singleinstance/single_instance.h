// The machine-wide single-instance lock and the system message box that
// tells the user another copy already runs (or why the program could not
// start). A Lock may be moved between threads but not used from two at once;
// the message box belongs on the main thread.
//
// On Linux the lock is an abstract Unix-domain socket bound to the full lock
// name ("Global\" + name). The kernel keeps one binding per name for every
// process of the machine's network namespace and drops it the moment the
// holding process ends, however it ends, so a crash never leaves a stale lock
// behind, and there is no lock file whose folder or permissions could fail.
// A lock file with flock(2) would give the same release-on-exit, but needs a
// folder that every user can write and leaves the file behind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/domain/error.h"

namespace kelmira::singleinstance {

// Prefix that places the lock in the machine-wide namespace.
inline constexpr std::string_view kGlobalPrefix = "Global\\";

// Holds one system handle; releasing it (Close or destruction) frees the name.
class Lock {
 public:
  Lock() = default;
  ~Lock();
  Lock(Lock&& other) noexcept;
  Lock& operator=(Lock&& other) noexcept;
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  // Releases the handle once and clears it. An empty or already closed lock
  // does nothing and reports no error.
  Status Close();

  // True while the lock holds its handle.
  bool Held() const { return handle_ != kNoHandle; }

 private:
  friend class LockAccess;
  static constexpr std::intptr_t kNoHandle = -1;
  explicit Lock(std::intptr_t handle) : handle_(handle) {}

  std::intptr_t handle_ = kNoHandle;
};

struct AcquireResult {
  Lock lock;           // held when taken is true, empty otherwise
  bool taken = false;  // false: another process (or this one) holds the name
};

// Takes the machine-wide lock "Global\" + name. Another holder is not an
// error: the result then has taken == false. Fails with
// "naziv aplikacijskog zaključavanja: ..." for a name that contains a NUL
// character and "otvaranje aplikacijskog zaključavanja: ..." when the system
// refuses the lock.
Result<AcquireResult> Acquire(std::string_view name);

// What a message box tells the user: a notice, or that something failed.
enum class MessageKind { kInformation, kError };

// Shows a message box of `kind` (its icon) with an OK button, titled
// `title`, that stays above other windows, and waits until the user closes
// it. Fails with "prikaz poruke: ..." when no box can be shown (no graphical
// display), or with the reason a text cannot be shown (a NUL character,
// invalid UTF-8). REQUIRES: called on the main thread, while no other
// thread uses the GUI toolkit.
Status ShowMessageBox(std::string_view title, std::string_view message, MessageKind kind);

// The notice that another copy already runs: an information box.
inline Status NotifyAlreadyRunning(std::string_view title, std::string_view message) {
  return ShowMessageBox(title, message, MessageKind::kInformation);
}

namespace detail {

// Implemented once per operating system (single_instance_linux.cc, ...).

// Opens the named lock `full_name`. Returns the handle, or nothing when
// another holder has the name; the error text is the system's.
Result<std::optional<std::intptr_t>> OpenNamedLock(const std::string& full_name);

// Releases a handle that OpenNamedLock returned.
Status CloseNamedLock(std::intptr_t handle);

}  // namespace detail
}  // namespace kelmira::singleinstance
