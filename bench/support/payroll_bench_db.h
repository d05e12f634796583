// A realistic payroll database for benchmarks: active employees with dated
// pay settings in departments and branches, a run of locked months of
// finalized, completed entries with their audit rows, and one open month
// after them. Built in its own temporary folder, removed with the object.
// One object belongs to one thread at a time; its Store is thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"
#include "internal/repository/sqlite/database.h"
#include "internal/repository/sqlite/store.h"

namespace kelmira::bench {

struct PayrollBenchOptions {
  // Employees 1..employees, all active; payroll type FIX when id % 5 == 0,
  // SEZ when id % 5 == 1, else SAT. Each has a closed settings row and a
  // current one from the middle of the first locked year.
  int employees = 1000;
  // Locked months from first_year/first_month on; the open month follows.
  int locked_months = 24;
  int first_year = 2024;
  int first_month = 1;
  // Whether the open month already holds a completed entry for every
  // employee (ready to be locked) or no entries at all.
  bool complete_open_month = true;
};

class PayrollBenchDatabase {
 public:
  // Creates, migrates and seeds the database file (synchronous FULL, as the
  // program opens it) and builds a Store over it.
  static Result<std::unique_ptr<PayrollBenchDatabase>> Build(const Context& ctx,
                                                             const PayrollBenchOptions& options = {});

  ~PayrollBenchDatabase();
  PayrollBenchDatabase(const PayrollBenchDatabase&) = delete;
  PayrollBenchDatabase& operator=(const PayrollBenchDatabase&) = delete;

  // The database file, for a second connection opened by the benchmark.
  std::string path() const { return (folder_ / "kelmira.db").string(); }
  const std::shared_ptr<sqlite::Database>& database() const { return db_; }
  sqlite::Store& store() const { return *store_; }
  std::int64_t open_period_id() const { return open_period_id_; }
  // Oldest first.
  const std::vector<std::int64_t>& locked_period_ids() const { return locked_period_ids_; }
  const PayrollBenchOptions& options() const { return options_; }

 private:
  PayrollBenchDatabase() = default;

  std::filesystem::path folder_;
  std::shared_ptr<sqlite::Database> db_;
  std::unique_ptr<sqlite::Store> store_;
  std::int64_t open_period_id_ = 0;
  std::vector<std::int64_t> locked_period_ids_;
  PayrollBenchOptions options_;
};

// The payroll type the seeding gives employee `employee_id`.
PayrollType BenchPayrollType(std::int64_t employee_id);

// A completed entry of the employee for the period with the values the
// seeding writes (current calculator label, a payment split that adds up),
// ready to be saved through the store.
PayrollEntry BenchEntry(std::int64_t period_id, std::int64_t employee_id);

}  // namespace kelmira::bench
