// kelmira_wire_types: the page's wire module (frontend/src/wire.gen.ts), the
// TypeScript interfaces of every record that crosses the bridge and each bound
// operation's argument and answer types, written from the program itself.
//   kelmira_wire_types                 prints the module
//   kelmira_wire_types --write FILE    writes it to FILE
//   kelmira_wire_types --check FILE    fails unless FILE is the module
// The operations are bound as the program binds them, over services on an
// empty database in a temporary folder that is removed before the end.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "internal/application/app_info_service.h"
#include "internal/application/backup/manager.h"
#include "internal/application/data_protection_service.h"
#include "internal/application/employee_service.h"
#include "internal/application/loan_service.h"
#include "internal/application/operator_service.h"
#include "internal/application/payroll_entry_service.h"
#include "internal/application/payroll_operation_gate.h"
#include "internal/application/payroll_period_service.h"
#include "internal/application/reports/report_service.h"
#include "internal/domain/context.h"
#include "internal/payroll/engine.h"
#include "internal/repository/sqlite/open.h"
#include "internal/repository/sqlite/store.h"
#include "migrations/migrations.h"
#include "shell/app.h"
#include "shell/window/binding.h"
#include "shell/window/wire_types.h"

namespace kelmira::shell {
namespace {

// A folder of its own under the system's temporary folder, removed with it.
class TemporaryFolder {
 public:
  // mkdtemp replaces the trailing XXXXXX in place and creates the folder; if it fails, path_ stays
  // empty, which WireModule treats as an error.
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelmira-wire-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  // Removes the whole tree, database files included; errors are swallowed so the destructor never
  // throws, and an empty path (failed creation) removes nothing.
  ~TemporaryFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  // Copying is forbidden so two objects can never remove the same folder.
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Builds the same service graph the program builds, binds it to a Binder, and has the binder
// describe every bound operation into WireTypes to get the module text. The services hold
// references to store, manager and engine, so those are declared first and outlive them; folder is
// declared first of all, so it is removed only after the database handle is released.
Result<std::string> WireModule() {
  const TemporaryFolder folder;
  if (folder.Path().empty()) return Fail(Error::New("privremena mapa nije stvorena"));
  const Context ctx = Context::Background();
  const std::string database_path = folder.Path() + "/kelmira.db";
  // The backup manager needs the schema known from the embedded migrations, so it is worked out
  // before the database is opened.
  ASSIGN_OR_RETURN(const backup::KnownSchema schema, backup::KnownSchemaOf(embedded::MigrationFiles()));
  ASSIGN_OR_RETURN(std::shared_ptr<sqlite::Database> db, sqlite::OpenWithSynchronous(ctx, database_path, "NORMAL"));
  ASSIGN_OR_RETURN(const std::unique_ptr<backup::Manager> manager,
                   backup::NewManager(db, database_path, folder.Path(), schema));
  const std::unique_ptr<sqlite::Store> store = sqlite::NewStore(db);
  OperatorService operators(*store);
  PayrollOperationGate gate;
  AppInfoService app_info{"", "", store.get()};
  EmployeeService employees(*store, &operators);
  LoanService loans(*store, &operators);
  // The one store is passed for several of the constructor's roles.
  PayrollPeriodService periods(*store, &operators, gate, *manager, *store);
  const std::unique_ptr<CalculatorEngine> engine = NewCalculatorEngine(ProductionCalculators());
  PayrollEntryService entries(*store, *store, *engine, *store, &operators, gate);
  DataProtectionService data(*manager, *store, "", &operators);
  ReportService reports(*store, &operators);
  App app(app_info, operators, employees, &data);
  // Payroll and report services are attached before Bind runs on the next lines.
  app.SetPayrollServices(PayrollServices{&loans, &periods, &entries});
  app.SetReportService(&reports);
  window::Binder binder;
  app.Bind(binder);

  window::WireTypes types;
  binder.Describe(types);
  // The module is produced before the database is closed; if Close fails, its error is returned
  // and the module is dropped.
  Result<std::string> module = types.Module();
  RETURN_IF_ERROR(db->Close());
  return module;
}

int Run(int argc, char** argv) {
  // A mode is only read with exactly two arguments; for example, a bare --write gives argc 2, an
  // empty mode, and so the usage error.
  const std::string_view mode = argc == 3 ? argv[1] : "";
  // Exit code 2 marks bad usage, distinct from 1 for a failure.
  if (argc != 1 && mode != "--write" && mode != "--check") {
    std::cerr << "uporaba: kelmira_wire_types [--write DATOTEKA | --check DATOTEKA]\n";
    return 2;
  }
  const Result<std::string> module = WireModule();
  if (!module.has_value()) {
    std::cerr << "kelmira_wire_types: " << module.error().FullText() << "\n";
    return 1;
  }
  if (argc == 1) {
    std::cout << *module;
    // A failed write to standard output still yields exit code 1.
    return std::cout.good() ? 0 : 1;
  }
  const std::string file = argv[2];
  if (mode == "--write") {
    // Binary mode and truncation keep the file byte-for-byte equal to the module, with no newline
    // translation.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << *module;
    out.close();
    // Checked after close, because close flushes and a flush error would otherwise go unseen.
    if (!out) {
      std::cerr << "kelmira_wire_types: datoteka " << file << " nije zapisana\n";
      return 1;
    }
    return 0;
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A missing or unreadable file leaves in failed, so it counts as a mismatch.
  if (in && text.str() == *module) return 0;
  // The expected module is printed to standard error so it can be compared with the file.
  std::cerr << file << " does not match the program's records and bound operations.\n"
            << "Regenerate it with: cmake --build <build folder> --target wire_types\n"
            << "--- expected ---\n"
            << *module;
  return 1;
}

}  // namespace
}  // namespace kelmira::shell

// All the work is in Run, whose return value becomes the exit code.
int main(int argc, char** argv) { return kelmira::shell::Run(argc, argv); }
