/*
 * Wires the page's named operations to the application services. Bind registers each operation
 * with its deadline, covering the payroll, data-protection and report groups only when their
 * services were set, and each handler forwards its decoded arguments to a service. Startup stores
 * the window context under ctx_mu_; when a data-protection service exists, it also starts a single
 * background thread for the monthly backup, which Shutdown cancels and joins under monthly_mu_.
 * Handlers that open dialogs fetch the window context first, so they fail with kErrWindowNotReady
 * until Startup has run. Handlers that receive a PIN clear it after the service returns.
 */
#include "shell/app.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

#include "internal/application/app_info_service_json.h"
#include "internal/application/audit_view_json.h"
#include "internal/application/data_protection_service_json.h"
#include "internal/application/employee_service_json.h"
#include "internal/application/loan_service_json.h"
#include "internal/application/operator_service_json.h"
#include "internal/application/payroll_entry_service_json.h"
#include "internal/application/payroll_period_service_json.h"
#include "internal/application/reports/report_service_json.h"
#include "internal/domain/json_text.h"
#include "internal/platform/background/background.h"
#include "shell/dialog_path.h"
#include "shell/process_log.h"
#include "shell/report_export.h"
#include "shell/report_export_json.h"
#include "shell/window/binding.h"

namespace kelmira::shell {
namespace {

using std::chrono::seconds;

// A fold expression applies ClearPIN to each argument in turn, so one call wipes every PIN field a
// handler received.
template <typename... S>
void ClearPINs(S&... pins) {
  (ClearPIN(pins), ...);
}

// The monthly backup's context gets this timeout as well as a cancel function, so the backup ends
// at whichever comes first: this deadline or Shutdown.
constexpr auto kMonthlyBackupDeadline = std::chrono::minutes(5);
// Passed to ExportReport by both the PDF export and the Excel export.
constexpr auto kExportDeadline = std::chrono::seconds(20);

// The empty default for suggested_name serves the open dialogs, which have no file name to
// propose; every backup dialog offers only the *.db filter.
window::DialogOptions BackupDialog(std::string title, std::string suggested_name = "") {
  return window::DialogOptions{
      std::move(title), std::move(suggested_name), {window::FileFilter{"Kelmira SQLite backup (*.db)", "*.db"}}};
}

}  // namespace

std::string ManualBackupFileName(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  // localtime_r fills a caller-owned tm instead of the shared static buffer used by localtime,
  // which matters because handlers may run on several threads.
  localtime_r(&secs, &tm);
  char buf[64];
  // tm_year counts years from 1900 and tm_mon counts months from 0, hence the +1900 and +1. The
  // name always has 33 characters with a four-digit year, well inside the 64-byte buffer.
  std::snprintf(buf, sizeof buf, "kelmira-backup-%04d%02d%02d-%02d%02d%02d.db", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

void App::Startup(std::shared_ptr<window::WindowContext> ctx) {
  {
    std::lock_guard lock(ctx_mu_);
    // The context is stored before the data_ check, so the dialog operations work even without a
    // data-protection service.
    ctx_ = ctx;
  }
  if (data_ == nullptr) return;
  std::lock_guard lock(monthly_mu_);
  // While a thread that was started has not yet been joined by Shutdown, a repeated Startup
  // returns here, so at most one backup thread exists at a time.
  if (monthly_.joinable()) return;
  // Chaining WithTimeout and WithCancel gives a context that ends at the five-minute deadline or
  // when cancel_monthly_ is called.
  auto [task_ctx, cancel] = Context::Background().WithTimeout(kMonthlyBackupDeadline).WithCancel();
  cancel_monthly_ = std::move(cancel);
  // ctx was copied into ctx_ above, so moving it into the lambda still leaves the stored copy in
  // place; the thread owns its window handle and task context.
  monthly_ = std::thread([this, window = std::move(ctx), task_ctx = std::move(task_ctx)] {
    // The check and copy take a processor for up to seconds while the page
    // draws its first screen; the window and the page go first.
    if (const Status lowered = background::LowerCurrentThreadPriority(); !lowered.has_value()) {
      // A failure to lower the priority is only logged; the backup still runs, at normal priority.
      Log("upozorenje: prioritet automatskog mjesečnog backupa nije snižen: " + lowered.error().FullText());
    }
    const Result<backup::MonthlyBackupResult> result = data_->EnsureMonthlyStartup(task_ctx);
    // Cancellation is told apart from other errors with Is on kErrCanceled, so a program that is
    // closing logs a note rather than a warning.
    if (!result.has_value() && Is(result.error(), kErrCanceled)) {
      // The program is closing; the next start makes the month's copy.
      Log("automatski mjesečni backup prekinut jer se program zatvara");
    } else if (!result.has_value()) {
      Log("upozorenje: automatski mjesečni backup nije uspio: " + result.error().FullText());
    } else if (result->created) {
      Log("automatski mjesečni backup izrađen: " + result->backup.file_name);
    }
    // The event follows every outcome (created, already present, failed or cancelled), so the page
    // refreshes its status whatever happened.
    if (!window->Done()) window->Emit(kDataProtectionUpdatedEvent);
  });
}

void App::Shutdown() {
  std::lock_guard lock(monthly_mu_);
  // cancel_monthly_ is set only together with monthly_, so without a started thread there is
  // nothing to cancel.
  if (!monthly_.joinable()) return;
  // Cancelling before the join lets the join return promptly instead of waiting for the copy to
  // finish or the deadline to pass.
  cancel_monthly_();
  monthly_.join();
}

Result<std::shared_ptr<window::WindowContext>> App::WindowContext() const {
  std::lock_guard lock(ctx_mu_);
  // Returns a copy of the shared_ptr taken under the lock, so a caller keeps the window context
  // alive even if ctx_ is replaced later.
  if (ctx_ == nullptr) return Fail(kErrWindowNotReady);
  return ctx_;
}

void App::QuitAfterRestore() {
  const auto ctx = WindowContext();
  if (ctx.has_value()) (*ctx)->Quit();
}

void App::Bind(window::Binder& binder) {
  // The start hook forwards to Startup, which stores the context that the dialog operations need.
  binder.OnStartup([this](std::shared_ptr<window::WindowContext> ctx) { Startup(std::move(ctx)); });
  // The page gets each failure in Croatian; what the system said goes here.
  binder.SetFailureLog(Log);

  binder.Bind("GetAppInfo", seconds(2), [this](const Context& ctx) { return app_info_.Get(ctx); });

  binder.Bind("GetOperatorSession", seconds(5), [this](const Context& ctx) { return operators_.Session(ctx); });
  // The decoded PINs are cleared as soon as the service is done with them.
  binder.Bind("CreateOperator", seconds(10), [this](const Context& ctx, CreateOperatorInput input) {
    // The result is kept in a local variable so the PINs can be cleared before it is returned; the
    // other PIN handlers follow the same order.
    auto session = operators_.Create(ctx, input);
    ClearPINs(input.pin, input.pin_confirm, input.current_pin);
    return session;
  });
  binder.Bind("UpdateOperator", seconds(10), [this](const Context& ctx, UpdateOperatorInput input) {
    auto session = operators_.Update(ctx, input);
    ClearPINs(input.new_pin, input.new_pin_confirm, input.current_pin);
    return session;
  });
  binder.Bind("ActivateOperator", seconds(10), [this](const Context& ctx, std::int64_t id, std::string pin) {
    auto session = operators_.Activate(ctx, id, pin);
    ClearPINs(pin);
    return session;
  });
  binder.Bind("DeactivateOperator", seconds(10), [this](const Context& ctx, std::int64_t id, std::string pin) {
    auto session = operators_.Deactivate(ctx, id, pin);
    ClearPINs(pin);
    return session;
  });

  binder.Bind("ListEmployees", seconds(5), [this](const Context& ctx, std::string search, bool include_inactive) {
    return employees_.List(ctx, search, include_inactive);
  });
  binder.Bind("GetEmployee", seconds(5),
              [this](const Context& ctx, std::int64_t id) { return employees_.Get(ctx, id); });
  binder.Bind("CreateEmployee", seconds(5),
              [this](const Context& ctx, CreateEmployeeInput input) { return employees_.Create(ctx, input); });
  binder.Bind("UpdateEmployee", seconds(5),
              [this](const Context& ctx, EmployeeInput input) { return employees_.Update(ctx, input); });
  binder.Bind("SaveEmployeePaySettings", seconds(5),
              [this](const Context& ctx, std::int64_t id, PaySettingsInput input) {
                return employees_.SaveSettings(ctx, id, input);
              });
  binder.Bind("DeactivateEmployee", seconds(5), [this](const Context& ctx, std::int64_t id, std::string reason) {
    return employees_.Deactivate(ctx, id, reason);
  });
  binder.Bind("ListEmployeeAudit", seconds(5),
              [this](const Context& ctx, std::int64_t id) { return employees_.Audit(ctx, id); });
  binder.Bind("ListDepartments", seconds(5), [this](const Context& ctx, bool include_inactive) {
    return employees_.ListDepartments(ctx, include_inactive);
  });
  binder.Bind("SaveDepartment", seconds(5),
              [this](const Context& ctx, LookupInput input) { return employees_.SaveDepartment(ctx, input); });
  binder.Bind("ListBranches", seconds(5), [this](const Context& ctx, bool include_inactive) {
    return employees_.ListBranches(ctx, include_inactive);
  });
  binder.Bind("SaveBranch", seconds(5),
              [this](const Context& ctx, LookupInput input) { return employees_.SaveBranch(ctx, input); });
  binder.Bind("GetOrganizationSettings", seconds(5),
              [this](const Context& ctx) { return employees_.GetOrganizationSettings(ctx); });
  binder.Bind("SaveOrganizationSettings", seconds(5), [this](const Context& ctx, OrganizationSettingsInput input) {
    return employees_.SaveOrganizationSettings(ctx, input);
  });

  // The payroll operations are registered only when all three pointers are set, so no payroll
  // handler can reach a null service.
  if (payroll_.loans != nullptr && payroll_.periods != nullptr && payroll_.entries != nullptr) BindPayroll(binder);

  if (data_ != nullptr) BindDataProtection(binder);

  if (reports_ != nullptr) BindReports(binder);

  // No deadline: it only asks the window host to close.
  binder.Bind("QuitAfterRestore", [this](const Context&) { QuitAfterRestore(); });
}

// A month's lock holds the payroll gate across a full database copy, hence
// its long deadline; the transport grid calculates every per-day row.
void App::BindPayroll(window::Binder& binder) {
  // The handlers capture these references rather than this, so they depend on the services
  // outliving the App, as SetPayrollServices requires.
  LoanService& loans = *payroll_.loans;
  PayrollPeriodService& periods = *payroll_.periods;
  PayrollEntryService& entries = *payroll_.entries;

  binder.Bind("ListEmployeeLoans", seconds(5),
              [&loans](const Context& ctx, std::int64_t employee_id) { return loans.List(ctx, employee_id); });
  binder.Bind("CreateEmployeeLoan", seconds(5),
              [&loans](const Context& ctx, std::int64_t employee_id, CreateLoanInput input) {
                return loans.Create(ctx, employee_id, input);
              });

  binder.Bind("ListPayrollPeriods", seconds(5), [&periods](const Context& ctx) { return periods.List(ctx); });
  binder.Bind("CreatePayrollPeriod", seconds(5),
              [&periods](const Context& ctx, int year, int month) { return periods.Create(ctx, year, month); });
  binder.Bind("ValidatePayrollPeriodLock", seconds(5),
              [&periods](const Context& ctx, std::int64_t period_id) { return periods.ValidateLock(ctx, period_id); });
  binder.Bind("LockPayrollPeriod", seconds(300),
              [&periods](const Context& ctx, std::int64_t period_id, std::string pin) {
                auto result = periods.Lock(ctx, period_id, pin);
                ClearPINs(pin);
                return result;
              });
  binder.Bind("ReopenPayrollPeriod", seconds(5),
              [&periods](const Context& ctx, std::int64_t period_id, std::string reason, std::string pin) {
                auto view = periods.Reopen(ctx, period_id, reason, pin);
                ClearPINs(pin);
                return view;
              });
  binder.Bind("GetPayrollPeriodReopenSummary", seconds(5),
              [&periods](const Context& ctx, std::int64_t period_id) { return periods.ReopenSummary(ctx, period_id); });
  binder.Bind("ListPayrollPeriodAudit", seconds(5),
              [&periods](const Context& ctx, std::int64_t period_id) { return periods.Audit(ctx, period_id); });

  binder.Bind("ListPayrollEmployees", seconds(5),
              [&entries](const Context& ctx, std::int64_t period_id) { return entries.ListEmployees(ctx, period_id); });
  binder.Bind("ListAvailablePayrollEmployees", seconds(5), [&entries](const Context& ctx, std::int64_t period_id) {
    return entries.ListCandidates(ctx, period_id);
  });
  binder.Bind("ListPayrollTransportEntries", seconds(10), [&entries](const Context& ctx, std::int64_t period_id) {
    return entries.ListTransportEntries(ctx, period_id);
  });
  binder.Bind("SetPayrollEmployeeIncluded", seconds(5),
              [&entries](const Context& ctx, std::int64_t period_id, std::int64_t employee_id, bool included) {
                return entries.SetEmployeeIncluded(ctx, period_id, employee_id, included);
              });
  binder.Bind("GetPayrollEntry", seconds(5),
              [&entries](const Context& ctx, std::int64_t period_id, std::int64_t employee_id) {
                return entries.Get(ctx, period_id, employee_id);
              });
  binder.Bind("SavePayrollEntry", seconds(5),
              [&entries](const Context& ctx, std::int64_t period_id, std::int64_t employee_id,
                         PayrollEntryInput input) { return entries.Save(ctx, period_id, employee_id, input); });
  binder.Bind("SavePayrollTransportDays", seconds(5),
              [&entries](const Context& ctx, std::int64_t period_id, std::int64_t employee_id, std::string days) {
                return entries.SaveTransportDays(ctx, period_id, employee_id, days);
              });
}

// The three dialog operations start their deadlines once the dialog has
// closed: the user may take their time choosing. Every chosen path passes
// DialogPath before the service sees it.
void App::BindDataProtection(window::Binder& binder) {
  binder.Bind("GetDataProtectionStatus", seconds(15), [this](const Context& ctx) { return data_->Status(ctx); });

  // With no binder deadline, the handler ignores the incoming context and builds a fresh
  // Background context with a 60-second timeout only after the dialog returns.
  binder.Bind("CreateManualBackup", [this](const Context&) -> Result<BackupInfo> {
    ASSIGN_OR_RETURN(const auto window, WindowContext());
    ASSIGN_OR_RETURN(const std::string path,
                     DialogPath(window->SaveFileDialog(BackupDialog(
                         "Spremi sigurnosnu kopiju", ManualBackupFileName(std::chrono::system_clock::now())))));
    // An empty path counts as a dismissed dialog and is answered with an empty BackupInfo rather
    // than an error; ValidateBackupFile and PrepareDatabaseRestore do the same.
    if (path.empty()) return BackupInfo{};
    return data_->CreateManual(Context::Background().WithTimeout(seconds(60)), path);
  });

  binder.Bind("ValidateBackupFile", [this](const Context&) -> Result<BackupInfo> {
    ASSIGN_OR_RETURN(const auto window, WindowContext());
    ASSIGN_OR_RETURN(const std::string path,
                     DialogPath(window->OpenFileDialog(BackupDialog("Odaberi sigurnosnu kopiju za provjeru"))));
    if (path.empty()) return BackupInfo{};
    return data_->Validate(Context::Background().WithTimeout(seconds(30)), path);
  });

  binder.Bind(
      "PrepareDatabaseRestore", [this](const Context&, std::string reason, std::string pin) -> Result<RestorePlan> {
        // The immediately invoked lambda lets ASSIGN_OR_RETURN exit early while still reaching
        // ClearPINs on every path, including a missing window, a dialog error, or a path that
        // DialogPath refuses.
        Result<RestorePlan> plan = [&]() -> Result<RestorePlan> {
          ASSIGN_OR_RETURN(const auto window, WindowContext());
          ASSIGN_OR_RETURN(const std::string path,
                           DialogPath(window->OpenFileDialog(BackupDialog("Odaberi sigurnosnu kopiju za restore"))));
          if (path.empty()) return RestorePlan{};
          return data_->PrepareRestore(Context::Background().WithTimeout(seconds(90)), path, reason, pin);
        }();
        ClearPINs(pin);
        return plan;
      });
}

// The exports generate under their 20-second deadline, then wait for the
// save dialog without one, then write and audit under a fresh 20 seconds:
// a user who takes a minute to choose a folder does not lose the export.
void App::BindReports(window::Binder& binder) {
  // The handlers capture this reference, so the report service must outlive the App, as
  // SetReportService requires.
  ReportService& reports = *reports_;

  // A month's overview runs to thousands of rows: its text is written
  // directly rather than through a JSON tree.
  binder.Bind("PreviewReport", seconds(10),
              [&reports](const Context& ctx, ReportFilterInput input) -> Result<window::EncodedJSONOf<ReportPreview>> {
                ASSIGN_OR_RETURN(const ReportPreview preview, reports.Preview(ctx, input));
                return window::EncodedJSONOf<ReportPreview>{{ToJSONText(preview)}};
              });

  binder.Bind(
      "ExportReportPDF", [this, &reports](const Context&, ReportFilterInput input) -> Result<ReportExportResult> {
        ASSIGN_OR_RETURN(const auto window, WindowContext());
        // ExportReport receives three steps: one generates the report, one selects the PDF bytes
        // to write, and one records the export under the chosen name. The window and the deadline
        // come from this handler.
        return ExportReport<GeneratedReport>(
            *window, kExportDeadline, {"Spremi PDF izvještaj", window::FileFilter{"PDF dokument (*.pdf)", "*.pdf"}},
            [&](const Context& ctx) { return reports.GeneratePDF(ctx, input); },
            [](const GeneratedReport& r) { return std::string_view(r.pdf); },
            [&](const Context& ctx, const GeneratedReport& r, std::string_view name) {
              return reports.RecordExport(ctx, r, name);
            });
      });

  binder.Bind("ExportReportExcel",
              [this, &reports](const Context&, ReportFilterInput input) -> Result<ReportExportResult> {
                ASSIGN_OR_RETURN(const auto window, WindowContext());
                // Follows the same three-step pattern as the PDF export, using the workbook's xlsx
                // bytes and the spreadsheet's own audit record.
                return ExportReport<GeneratedSpreadsheet>(
                    *window, kExportDeadline,
                    {"Spremi Excel pregled mjeseca", window::FileFilter{"Excel radna knjiga (*.xlsx)", "*.xlsx"}},
                    [&](const Context& ctx) { return reports.GenerateExcel(ctx, input); },
                    [](const GeneratedSpreadsheet& r) { return std::string_view(r.xlsx); },
                    [&](const Context& ctx, const GeneratedSpreadsheet& r, std::string_view name) {
                      return reports.RecordSpreadsheetExport(ctx, r, name);
                    });
              });
}

}  // namespace kelmira::shell
