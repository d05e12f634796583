// The bound facade: the one object whose operations the page calls. Holds the
// services built at start and the window context once the window is up.
// Operations may run on several threads at once; the facade adds no locking
// of its own beyond guarding the window context.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "internal/application/app_info_service.h"
#include "internal/application/data_protection_service.h"
#include "internal/application/employee_service.h"
#include "internal/application/loan_service.h"
#include "internal/application/operator_service.h"
#include "internal/application/payroll_entry_service.h"
#include "internal/application/payroll_period_service.h"
#include "internal/application/reports/report_service.h"
#include "shell/window/window_host.h"

namespace kelmira::window {
class Binder;
}  // namespace kelmira::window

namespace kelmira::shell {

inline constexpr Sentinel kErrWindowNotReady{"aplikacijski prozor nije spreman", "WINDOW_NOT_READY"};

// The event after the start's monthly backup attempt.
inline constexpr std::string_view kDataProtectionUpdatedEvent = "data-protection:updated";

// The save dialog's suggestion for a manual backup made at local time `t`:
// "kelmira-backup-YYYYMMDD-hhmmss.db".
std::string ManualBackupFileName(std::chrono::system_clock::time_point t);

// The payroll month's services; their operations are bound only when all
// three are present.
struct PayrollServices {
  LoanService* loans = nullptr;
  PayrollPeriodService* periods = nullptr;
  PayrollEntryService* entries = nullptr;
};

class App {
 public:
  // `data` may be null (no data-protection operations, no monthly backup).
  App(AppInfoService& app_info, OperatorService& operators, EmployeeService& employees,
      DataProtectionService* data = nullptr)
      : app_info_(app_info), operators_(operators), employees_(employees), data_(data) {}
  ~App() { Shutdown(); }
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The window host's start hook: keeps the window context; from now on the
  // dialog-based operations work. With a data-protection service it starts
  // the month's automatic backup in the background (once) and returns at
  // once; when it ends, "data-protection:updated" goes to the page unless
  // the window has closed meanwhile.
  void Startup(std::shared_ptr<window::WindowContext> ctx);

  // Stops the background backup (its copy is abandoned, nothing half-written
  // stays) and waits for it. Call once the window host has returned, before
  // the services go.
  void Shutdown();

  // The stored window context, or kErrWindowNotReady before Startup.
  Result<std::shared_ptr<window::WindowContext>> WindowContext() const;

  // Closes the application when the window has started; otherwise nothing.
  void QuitAfterRestore();

  // The loan, period and entry services whose operations Bind registers.
  // REQUIRES: before Bind; the services outlive the App.
  void SetPayrollServices(PayrollServices services) { payroll_ = services; }

  // The report service whose preview and export operations Bind registers.
  // REQUIRES: before Bind; the service outlives the App.
  void SetReportService(ReportService* reports) { reports_ = reports; }

  // Registers every operation whose service exists, with its deadline, and
  // sends to the process log the system's own words behind a failed call.
  void Bind(window::Binder& binder);

 private:
  void BindPayroll(window::Binder& binder);
  void BindDataProtection(window::Binder& binder);
  void BindReports(window::Binder& binder);

  AppInfoService& app_info_;
  OperatorService& operators_;
  EmployeeService& employees_;
  PayrollServices payroll_;
  DataProtectionService* data_;
  ReportService* reports_ = nullptr;

  mutable std::mutex ctx_mu_;
  std::shared_ptr<window::WindowContext> ctx_;

  std::mutex monthly_mu_;
  std::thread monthly_;
  std::function<void()> cancel_monthly_;
};

}  // namespace kelmira::shell
