// The bound facade: the one object whose operations the page calls. Holds the
// services built at start and the window context once the window is up.
// Operations may run on several threads at once; the facade adds no locking
// of its own beyond guarding the window context.
#pragma once

#include <memory>
#include <mutex>

#include "internal/application/app_info_service.h"
#include "internal/application/employee_service.h"
#include "internal/application/operator_service.h"
#include "shell/window/binding.h"
#include "shell/window/window_host.h"

namespace kelmira::shell {

inline constexpr Sentinel kErrWindowNotReady{"aplikacijski prozor nije spreman"};

class App {
 public:
  App(AppInfoService& app_info, OperatorService& operators, EmployeeService& employees)
      : app_info_(app_info), operators_(operators), employees_(employees) {}

  // The window host's start hook: keeps the window context; from now on the
  // dialog-based operations work.
  void Startup(std::shared_ptr<window::WindowContext> ctx);

  // The stored window context, or kErrWindowNotReady before Startup.
  Result<std::shared_ptr<window::WindowContext>> WindowContext() const;

  // Closes the application when the window has started; otherwise nothing.
  void QuitAfterRestore();

  // Registers every operation whose service exists, with its deadline.
  void Bind(window::Binder& binder);

 private:
  AppInfoService& app_info_;
  OperatorService& operators_;
  EmployeeService& employees_;

  mutable std::mutex ctx_mu_;
  std::shared_ptr<window::WindowContext> ctx_;
};

}  // namespace kelmira::shell
