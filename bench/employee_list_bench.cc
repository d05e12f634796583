// The employee list as the register screen asks for it: 5,000 employees with
// departments, branches and dated pay settings in a real migrated database,
// listed through EmployeeService::List with and without a search text.
// Target: under 20 ms per call.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "internal/application/employee_service.h"
#include "internal/repository/sqlite/migration_runner.h"
#include "internal/repository/sqlite/open.h"
#include "internal/repository/sqlite/store.h"
#include "migrations/migrations.h"

namespace {

using kelmira::Context;

// Used only for the reported counter. The seed script hard-codes 5000 on its own, so both must
// change together.
constexpr int kEmployees = 5000;

// 5,000 employees named from small lists (so a search matches a realistic
// share of them), one in ten inactive, each with a closed and a current
// settings row.
constexpr char kSeedSql[] = R"sql(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12)
INSERT INTO departments (id, code, name) SELECT i, 'D' || i, 'Odjel ' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6)
INSERT INTO branches (id, code, name) SELECT i, 'B' || i, 'Poslovnica ' || i FROM n;
CREATE TEMP TABLE first_names (k INTEGER PRIMARY KEY, v TEXT NOT NULL);
INSERT INTO first_names (k, v) VALUES (0, 'Ana'), (1, 'Marko'), (2, 'Ivan'), (3, 'Petra'), (4, 'Josip'),
  (5, 'Marija'), (6, 'Luka'), (7, 'Ivana'), (8, 'Tomislav'), (9, 'Maja'), (10, 'Zoran'), (11, 'Jelena'),
  (12, 'Dario'), (13, 'Sanja'), (14, 'Nikola'), (15, 'Lejla'), (16, 'Emir'), (17, 'Amra'), (18, 'Goran'),
  (19, 'Vesna');
CREATE TEMP TABLE last_names (k INTEGER PRIMARY KEY, v TEXT NOT NULL);
INSERT INTO last_names (k, v) VALUES (0, 'Horvat'), (1, 'Kovačević'), (2, 'Babić'), (3, 'Marić'),
  (4, 'Jurić'), (5, 'Novak'), (6, 'Kovačić'), (7, 'Knežević'), (8, 'Vuković'), (9, 'Marković'),
  (10, 'Petrović'), (11, 'Matić'), (12, 'Tomić'), (13, 'Pavlović'), (14, 'Kovač'), (15, 'Božić'),
  (16, 'Blažević'), (17, 'Grgić'), (18, 'Pavić'), (19, 'Radić'), (20, 'Perić'), (21, 'Filipović'),
  (22, 'Šarić'), (23, 'Lovrić'), (24, 'Vidović'), (25, 'Hodžić'), (26, 'Begić'), (27, 'Čolak'),
  (28, 'Delić'), (29, 'Mujić');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)
INSERT INTO employees (id, legacy_code, first_name, last_name, department_id, branch_id, payroll_type, active)
SELECT i, printf('E%05d', i), (SELECT v FROM first_names WHERE k = i % 20),
       (SELECT v FROM last_names WHERE k = (i * 7) % 30), 1 + i % 12, CASE WHEN i % 3 = 0 THEN NULL ELSE 1 + i % 6 END,
       CASE i % 5 WHEN 0 THEN 'FIX' WHEN 1 THEN 'SEZ' ELSE 'SAT' END, CASE WHEN i % 10 = 0 THEN 0 ELSE 1 END
FROM n;
INSERT INTO employee_pay_settings (employee_id, valid_from, valid_to, payroll_type, regular_rate_money)
SELECT id, '2023-01-01', '2023-12-31', payroll_type, 900 FROM employees;
INSERT INTO employee_pay_settings (employee_id, valid_from, payroll_type, regular_rate_money, fixed_amount_money,
                                   transport_money, sunday_bonus_bp)
SELECT id, '2024-01-01', payroll_type, 1000 + id % 500, 150000 + id, 5000, 2500 FROM employees;
)sql";

// The whole script runs on one acquired connection, which is also where its temporary name tables
// live. An acquire failure is returned as the status.
kelmira::Status Seed(const Context& ctx, kelmira::sqlite::Database& db) {
  ASSIGN_OR_RETURN(kelmira::sqlite::Connection conn, db.Acquire(ctx));
  return conn.ExecScript(ctx, kSeedSql);
}

// One database for all benchmarks of the run, removed at exit.
class Fixture {
 public:
  // Constructed on the first call. Construction failures are recorded in error() rather than
  // thrown, so every benchmark can skip with the text.
  static Fixture& Get() {
    static Fixture fixture;
    return fixture;
  }
  const std::string& error() const { return error_; }
  // Valid only when error() is empty; otherwise service_ may never have been set.
  kelmira::EmployeeService& service() { return *service_; }

  // The service, store and database are released in the body because member destruction would come
  // only after the folder removal. The error_code overload keeps a failed removal from throwing.
  ~Fixture() {
    service_.reset();
    store_.reset();
    db_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  // mkdtemp replaces the XXXXXX in place, hence the writable pattern.data(). Each later step stops
  // at the first failure and leaves its text in error_. The order is: open with synchronous FULL,
  // apply the migrations, seed, then build the store and the service.
  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelmira-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      error_ = "mkdtemp failed";
      return;
    }
    dir_ = pattern;
    const Context ctx = Context::Background();
    auto db = kelmira::sqlite::OpenWithSynchronous(ctx, (dir_ / "kelmira.db").string(), "FULL");
    if (!db.has_value()) {
      error_ = db.error().Text();
      return;
    }
    db_ = *db;
    const kelmira::Status applied =
        kelmira::sqlite::MigrationRunner(kelmira::embedded::MigrationFiles()).Apply(ctx, *db_);
    if (!applied.has_value()) {
      error_ = applied.error().Text();
      return;
    }
    const kelmira::Status seeded = Seed(ctx, *db_);
    if (!seeded.has_value()) {
      error_ = seeded.error().Text();
      return;
    }
    store_ = kelmira::sqlite::NewStore(db_);
    service_ = std::make_unique<kelmira::EmployeeService>(*store_);
  }

  std::filesystem::path dir_;
  std::string error_;
  std::shared_ptr<kelmira::sqlite::Database> db_;
  std::unique_ptr<kelmira::sqlite::Store> store_;
  std::unique_ptr<kelmira::EmployeeService> service_;
};

// The rows counter keeps the size of the last successful list. A failed list skips the benchmark
// and ends the loop.
void RunList(benchmark::State& state, const char* search, bool include_inactive) {
  Fixture& fixture = Fixture::Get();
  if (!fixture.error().empty()) {
    state.SkipWithError(fixture.error().c_str());
    return;
  }
  const Context ctx = Context::Background();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto list = fixture.service().List(ctx, search, include_inactive);
    if (!list.has_value()) {
      state.SkipWithError(list.error().Text().c_str());
      break;
    }
    rows = list->size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["employees"] = kEmployees;
}

// All 5,000 employees are listed.
void BM_ListAllEmployees(benchmark::State& state) { RunList(state, "", true); }
BENCHMARK(BM_ListAllEmployees)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The seed marks every i divisible by 10 inactive, so 4,500 remain.
void BM_ListActiveEmployees(benchmark::State& state) { RunList(state, "", false); }
BENCHMARK(BM_ListActiveEmployees)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A last-name fragment that matches about a tenth of the register.
void BM_SearchEmployees(benchmark::State& state) { RunList(state, "ković", true); }
BENCHMARK(BM_SearchEmployees)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A first name and the beginning of a last name.
void BM_SearchFullName(benchmark::State& state) { RunList(state, "petra fil", false); }
BENCHMARK(BM_SearchFullName)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

// Supplies main for this binary.
BENCHMARK_MAIN();
