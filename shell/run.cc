#include "shell/run.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "frontend/interface_files.h"
#include "internal/application/app_info_service.h"
#include "internal/application/backup/leftovers.h"
#include "internal/application/backup/manager.h"
#include "internal/application/backup/restore.h"
#include "internal/application/data_protection_service.h"
#include "internal/application/employee_service.h"
#include "internal/application/loan_service.h"
#include "internal/application/operator_service.h"
#include "internal/application/payroll_entry_service.h"
#include "internal/application/payroll_operation_gate.h"
#include "internal/application/payroll_period_service.h"
#include "internal/domain/context.h"
#include "internal/payroll/engine.h"
#include "internal/platform/appdata/appdata.h"
#include "internal/platform/singleinstance/single_instance.h"
#include "internal/repository/sqlite/database.h"
#include "internal/repository/sqlite/migration_runner.h"
#include "internal/repository/sqlite/open.h"
#include "internal/repository/sqlite/store.h"
#include "migrations/migrations.h"
#include "shell/app.h"
#include "shell/app_info.h"
#include "shell/process_log.h"
#include "shell/window/binding.h"
#include "shell/window/window_host.h"

namespace kelmira::shell {
namespace {

// What the start has learned so far; the data-protection steps (pre-migration
// backup, staged restore) read it.
struct StartState {
  std::string folder;
  std::string database_path;
  bool database_existed = false;      // a non-empty file was there before the open, or a restore was swapped in
  std::int64_t latest_version = 0;    // newest schema version this build knows
  std::vector<std::int64_t> pending;  // migrations the database lacked
};

// A database counts as existing when its file can be examined and is not empty.
bool DatabaseExists(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  return !ec && size > 0;
}

// Removes what operations cut short in an earlier run left behind (partial
// copies as large as the database), before this start writes anything new,
// and logs each file. A file that cannot be removed does not stop the start.
void RemoveLeftovers(const std::string& folder) {
  const backup::LeftoverCleanup cleanup = backup::RemoveLeftovers(folder);
  for (const std::string& path : cleanup.removed) Log("uklonjena privremena datoteka prekinute operacije: " + path);
  for (const Error& failure : cleanup.failures) {
    Log("upozorenje: privremena datoteka prekinute operacije nije uklonjena: " + failure.FullText());
  }
}

// Applies a restore staged by an earlier run: a safety backup of the current
// database on a connection of its own, then the swap. Null when none is staged.
Result<std::unique_ptr<backup::RestoreSwap>> ApplyStagedRestore(const Context& ctx, const StartState& state,
                                                                const backup::KnownSchema& schema) {
  ASSIGN_OR_RETURN(const std::optional<RestorePlan> plan, backup::PendingPlan(state.folder),
                   "provjera pripremljenog restorea");
  if (!plan.has_value()) {
    // Clears what an interrupted staging may have left; nothing is swapped.
    return backup::BeginPendingRestore(ctx, state.folder, state.database_path, schema);
  }
  ASSIGN_OR_RETURN(std::shared_ptr<sqlite::Database> old_db,
                   sqlite::OpenWithSynchronous(ctx, state.database_path, "FULL"),
                   "otvaranje postojeće baze prije restorea");
  const Result<BackupInfo> safety = [&]() -> Result<BackupInfo> {
    ASSIGN_OR_RETURN(const std::unique_ptr<backup::Manager> manager,
                     backup::NewManager(old_db, state.database_path, state.folder, schema));
    return manager->CreateManaged(ctx, backup::kReasonPreRestoreStartup);
  }();
  const Status closed = old_db->Close();
  if (!safety.has_value()) return Fail("safety backup prije restorea", safety.error());
  if (!closed.has_value()) return Fail("zatvaranje baze prije restorea", closed.error());
  return backup::BeginPendingRestore(ctx, state.folder, state.database_path, schema);
}

// Rolls a swapped-in restore back when the start ends before it was
// committed, after the database has been closed. A restore that failed to
// start is then given up (its copy and plan removed) rather than tried again
// at every start, which would keep the program from ever starting.
class RestoreGuard {
 public:
  explicit RestoreGuard(backup::RestoreSwap* swap) : swap_(swap) {}
  ~RestoreGuard() {
    if (swap_ == nullptr || committed_) return;
    if (const Status rolled_back = swap_->Rollback(); !rolled_back.has_value()) {
      Log("upozorenje: vraćanje prethodne baze nakon neuspjelog restorea nije uspjelo: " +
          rolled_back.error().FullText());
      return;
    }
    const Status abandoned = swap_->Abandon();
    Log("restore nije primijenjen; vraćena je prethodna baza" +
        (abandoned.has_value() ? std::string() : "; uklanjanje pripremljene kopije: " + abandoned.error().Text()));
  }
  RestoreGuard(const RestoreGuard&) = delete;
  RestoreGuard& operator=(const RestoreGuard&) = delete;

  void MarkCommitted() { committed_ = true; }

 private:
  backup::RestoreSwap* swap_;
  bool committed_ = false;
};

// Closes the database on every way out of the start, before the lock goes.
class DatabaseCloser {
 public:
  explicit DatabaseCloser(std::shared_ptr<sqlite::Database> db) : db_(std::move(db)) {}
  ~DatabaseCloser() { (void)db_->Close(); }
  DatabaseCloser(const DatabaseCloser&) = delete;
  DatabaseCloser& operator=(const DatabaseCloser&) = delete;

 private:
  std::shared_ptr<sqlite::Database> db_;
};

void ReportAlreadyRunning(const RunOptions& options) {
  if (options.serve) {
    // A terminal program: the message belongs on the terminal, not in a box.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(kAlreadyRunningMessage.size()), kAlreadyRunningMessage.data());
    return;
  }
  const Status shown = singleinstance::NotifyAlreadyRunning(kProductName, kAlreadyRunningMessage);
  if (!shown.has_value()) Log("aplikacija je već pokrenuta; poruka nije prikazana: " + shown.error().FullText());
}

// Everything after the lock is taken. The database is closed when this returns.
Status StartWithLock(const Context& ctx, const RunOptions& options) {
  StartState state;
  ASSIGN_OR_RETURN(state.folder, appdata::Dir(kEnvironment), "application data direktorij");
  ASSIGN_OR_RETURN(state.database_path, appdata::DatabasePath(state.folder, kEnvironment), "putanja baze");
  // Before anything is written: a file that is not this program's database
  // stays as it is, and a database the program could not write is refused
  // instead of answering every save with an error.
  RETURN_IF_ERROR(sqlite::CheckDatabaseFile(state.database_path));
  state.database_existed = DatabaseExists(state.database_path);
  RemoveLeftovers(state.folder);

  const sqlite::MigrationRunner migrations(embedded::MigrationFiles());
  ASSIGN_OR_RETURN(state.latest_version, migrations.LatestVersion(), "popis migracija");
  ASSIGN_OR_RETURN(const backup::KnownSchema schema, backup::KnownSchemaOf(embedded::MigrationFiles()),
                   "popis migracija");

  ASSIGN_OR_RETURN(const std::unique_ptr<backup::RestoreSwap> swap, ApplyStagedRestore(ctx, state, schema));
  if (swap != nullptr) state.database_existed = true;
  // Declared before the database so that it runs after the database is closed.
  RestoreGuard restore_guard(swap.get());

  ASSIGN_OR_RETURN(std::shared_ptr<sqlite::Database> db, sqlite::OpenWithSynchronous(ctx, state.database_path, "FULL"),
                   "SQLite inicijalizacija");
  const DatabaseCloser closer(db);
  ASSIGN_OR_RETURN(const std::unique_ptr<backup::Manager> manager,
                   backup::NewManager(db, state.database_path, state.folder, schema), "backup sustav");

  ASSIGN_OR_RETURN(state.pending, migrations.Pending(ctx, *db), "provjera migracija");
  std::optional<BackupInfo> pre_migration;
  if (state.database_existed && !state.pending.empty()) {
    ASSIGN_OR_RETURN(pre_migration, manager->CreateManaged(ctx, backup::kReasonPreMigration),
                     "automatski backup prije migracije");
  }
  RETURN_IF_ERROR(migrations.Apply(ctx, *db), "migracije baze");
  RETURN_IF_ERROR(manager->CheckCurrent(ctx), "integritet baze nakon migracija");

  const std::unique_ptr<sqlite::Store> store = sqlite::NewStore(db);
  OperatorService operators(*store);
  // Shared by the period and entry services: a month is never locked or
  // reopened while one of its entries is being written.
  PayrollOperationGate gate;

  // With no operator in the context these rows name "sustav".
  if (pre_migration.has_value()) {
    RETURN_IF_ERROR(store->RecordDataProtectionAudit(ctx, kActionBackupPreMigrationCreated, "", *pre_migration),
                    "audit automatskog backupa");
  }
  if (swap != nullptr) {
    RETURN_IF_ERROR(
        store->RecordDataProtectionAudit(ctx, kActionRestoreApplied, swap->Plan().reason, swap->Plan().backup),
        "audit restorea");
    restore_guard.MarkCommitted();
    if (const Status committed = swap->Commit(); !committed.has_value()) {
      Log("upozorenje: čišćenje privremenih restore datoteka nije potpuno: " + committed.error().FullText());
    }
  }

  AppInfoService app_info{std::string(kProductName), std::string(kProductVersion), store.get()};
  EmployeeService employees(*store, &operators);
  LoanService loans(*store, &operators);
  PayrollPeriodService periods(*store, &operators, gate, *manager, *store);
  const std::unique_ptr<CalculatorEngine> engine = NewCalculatorEngine(ProductionCalculators());
  PayrollEntryService entries(*store, *store, *engine, *store, &operators, gate);
  DataProtectionService data(*manager, *store, std::string(kEnvironment), &operators);
  App app(app_info, operators, employees, &data);
  app.SetPayrollServices(PayrollServices{&loans, &periods, &entries});
  ReportService reports(*store, &operators);
  app.SetReportService(&reports);
  window::Binder binder;
  app.Bind(binder);

  window::WindowOptions window_options;
  window_options.title = std::string(kProductName);
  window_options.width = 1360;
  window_options.height = 850;
  window_options.min_width = 1080;
  window_options.min_height = 680;
  window_options.background = window::Rgba{244, 246, 248, 1};
  window_options.assets = &embedded::InterfaceFiles();
  // The web view's own storage stays inside our data folder.
  window_options.data_dir = (std::filesystem::path(state.folder) / "webview").string();
  window_options.loading_text = "Provjera lokalnog operatora…";
  window_options.log = Log;
  if (options.trace_start) {
    LogStartStep("database-ready");
    window_options.start_step = LogStartStep;
  }

  std::unique_ptr<window::WindowHost> host;
  if (options.serve) {
    window::BrowserOptions browser;
    browser.port = options.port;
    host = window::NewBrowserHost(browser);
  } else {
    host = window::NewDesktopHost();
  }
  const Status ran = host->Run(window_options, binder);
  app.Shutdown();
  RETURN_IF_ERROR(ran, "prozor aplikacije");
  return {};
}

Result<int> ParsePort(std::string_view text) {
  int port = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) {
    return Fail(Error::New("neispravan port " + Quote(text) + " (očekivan broj od 1 do 65535)"));
  }
  return port;
}

}  // namespace

Result<CommandLine> ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  bool port_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--serve") {
      cl.options.serve = true;
    } else if (arg == "--port") {
      if (i + 1 == args.size()) return Fail(Error::New("nedostaje broj porta nakon --port"));
      ASSIGN_OR_RETURN(cl.options.port, ParsePort(args[++i]));
      port_given = true;
    } else if (arg == "--trace-start") {
      cl.options.trace_start = true;
    } else if (arg == "--help" || arg == "-h") {
      cl.help = true;
    } else {
      return Fail(Error::New("nepoznati argument " + Quote(arg)));
    }
  }
  if (port_given && !cl.options.serve) return Fail(Error::New("--port se koristi samo uz --serve"));
  return cl;
}

std::string UsageText() {
  return "Upotreba:\n"
         "  kelmira                      otvara aplikaciju u vlastitom prozoru\n"
         "  kelmira --serve [--port N]   poslužuje sučelje pregledniku na ovom računalu\n"
         "                               (adresa se ispisuje; bez --port bira se slobodan port)\n"
         "  kelmira --trace-start        kao prvo, uz vremena koraka pokretanja u zapisniku\n"
         "  kelmira --help               ispisuje ovu pomoć\n";
}

void ReportStartFailure(const RunOptions& options, const Error& error) {
  Log("pokretanje aplikacije nije uspjelo: " + error.FullText());
  // Without a display the log line is all there can be (the failure is then
  // usually that there is no display).
  if (options.serve || !window::DesktopAvailable()) return;
  const Status shown = singleinstance::ShowMessageBox(
      kProductName, "Pokretanje aplikacije nije uspjelo.\n\n" + error.Text(), singleinstance::MessageKind::kError);
  if (!shown.has_value()) Log("poruka o neuspjelom pokretanju nije prikazana: " + shown.error().FullText());
}

Status Run(const RunOptions& options) {
  const Context ctx = Context::Background();
  ASSIGN_OR_RETURN(singleinstance::AcquireResult instance, singleinstance::Acquire(LockName()),
                   "provjera pokrenute aplikacije");
  if (!instance.taken) {
    ReportAlreadyRunning(options);
    return {};
  }
  if (!options.serve && !window::DesktopAvailable()) return Fail(Error::New(window::kNoDisplayMessage));
  const Status started = StartWithLock(ctx, options);
  // The lock goes last, after the database is closed; its release cannot
  // fail in a way the user could act on.
  (void)instance.lock.Close();
  return started;
}

}  // namespace kelmira::shell
