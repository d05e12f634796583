// The payroll store on a realistic database (1,000 active employees with
// dated pay settings, 24 locked months of finalized entries, one open month
// with a completed entry for everyone):
// - the lock check of the open month (target under 30 ms);
// - locking it, commit included (target under 150 ms); each lock is undone
//   by a reopen outside the timing;
// - saving one entry with its snapshots and audit row through Store against
//   the same statements on a bare sqlite3 handle with the same pragmas
//   (throughput ratio store/bare printed at the end, target >= 0.8);
// - the report selection of one month with 5,000 entries (target under
//   20 ms), on a second database with 5,000 employees, beside the same
//   query on a bare handle for reading the figure on a busy machine.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <concepts>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/support/median_ratios.h"
#include "bench/support/payroll_bench_db.h"
#include "internal/domain/audit_image.h"
#include "internal/repository/sqlite/payroll_rows.h"
#include "internal/repository/sqlite/store.h"

namespace {

using kelmira::Context;
using kelmira::PayrollEntry;
using kelmira::Result;
using kelmira::bench::PayrollBenchDatabase;

// The realistic database, built once for every benchmark of the run.
PayrollBenchDatabase* Shared(benchmark::State& state) {
  static std::unique_ptr<PayrollBenchDatabase> db = [] {
    auto built = PayrollBenchDatabase::Build(Context::Background());
    if (!built.has_value()) {
      std::fprintf(stderr, "benchmark database: %s\n", built.error().Text().c_str());
      return std::unique_ptr<PayrollBenchDatabase>();
    }
    return std::move(*built);
  }();
  if (db == nullptr) state.SkipWithError("benchmark database could not be built");
  return db.get();
}

void BM_ValidatePayrollPeriodLock(benchmark::State& state) {
  PayrollBenchDatabase* db = Shared(state);
  if (db == nullptr) return;
  const Context ctx = Context::Background();
  for (auto _ : state) {
    auto blockers = db->store().ValidatePayrollPeriodLock(ctx, db->open_period_id());
    if (!blockers.has_value()) return state.SkipWithError(blockers.error().Text().c_str());
    if (!blockers->empty()) return state.SkipWithError(blockers->front().code.c_str());
    benchmark::DoNotOptimize(blockers->size());
  }
}

void BM_FinalizePayrollPeriod(benchmark::State& state) {
  PayrollBenchDatabase* db = Shared(state);
  if (db == nullptr) return;
  const Context ctx = Context::Background();
  for (auto _ : state) {
    auto blockers = db->store().FinalizePayrollPeriod(ctx, db->open_period_id(), "Bench");
    if (!blockers.has_value()) return state.SkipWithError(blockers.error().Text().c_str());
    if (!blockers->empty()) return state.SkipWithError(blockers->front().code.c_str());
    state.PauseTiming();
    const kelmira::Status reopened =
        db->store().ReopenPayrollPeriod(ctx, db->open_period_id(), "mjerenje brzine", "Bench");
    state.ResumeTiming();
    if (!reopened.has_value()) return state.SkipWithError(reopened.error().Text().c_str());
  }
}

void BM_StoreSavePayrollEntry(benchmark::State& state) {
  PayrollBenchDatabase* db = Shared(state);
  if (db == nullptr) return;
  const Context ctx = Context::Background();
  const PayrollEntry entry = kelmira::bench::BenchEntry(db->open_period_id(), 2);
  for (auto _ : state) {
    Result<std::int64_t> id = db->store().SavePayrollEntry(ctx, entry, "Bench");
    if (!id.has_value()) return state.SkipWithError(id.error().Text().c_str());
    benchmark::DoNotOptimize(*id);
  }
  state.SetItemsProcessed(state.iterations());
}

constexpr char kPeriodStatusSql[] = "SELECT status FROM payroll_periods WHERE id = ?";
constexpr char kIdentitySql[] =
    "SELECT e.legacy_code, e.first_name, e.last_name, e.department_id, COALESCE(d.name, '') FROM employees e "
    "LEFT JOIN departments d ON d.id = e.department_id WHERE e.id = ?";
std::string EntrySql() {
  return "SELECT " + kelmira::sqlite::detail::SelectList<PayrollEntry>() +
         " FROM payroll_entries pe WHERE pe.period_id = ? AND pe.employee_id = ?";
}
constexpr char kInsertAuditSql[] =
    "INSERT INTO audit_log (actor, actor_id, action, entity_type, entity_id, before_json, after_json, reason) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";

// Binds the upsert's values in its column order (the table's inserted
// fields) with the bare calls.
void BindUpsert(sqlite3_stmt* stmt, const PayrollEntry& e) {
  int index = 0;
  kelmira::ForEachField<PayrollEntry>([&](const auto& field) {
    if (!kelmira::sqlite::detail::IsInserted(field.column_use)) return;
    const auto& v = e.*(field.member);
    using T = std::remove_cvref_t<decltype(v)>;
    ++index;
    if constexpr (std::same_as<T, std::optional<std::int64_t>>) {
      if (v.has_value()) {
        sqlite3_bind_int64(stmt, index, *v);
      } else {
        sqlite3_bind_null(stmt, index);
      }
    } else if constexpr (std::same_as<T, std::int64_t>) {
      sqlite3_bind_int64(stmt, index, v);
    } else if constexpr (std::same_as<T, std::string>) {
      sqlite3_bind_text(stmt, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    } else if constexpr (requires { v.Text(); }) {
      sqlite3_bind_text(stmt, index, v.Text().data(), static_cast<int>(v.Text().size()), SQLITE_TRANSIENT);
    } else if constexpr (requires { v.Value(); }) {
      sqlite3_bind_int64(stmt, index, v.Value());
    } else {
      sqlite3_bind_null(stmt, index);  // no inserted field of the entry has another type
    }
  });
}

// The same transaction on a bare handle: period status, the employee's
// identity, the entry as it was, the upsert and the audit row (its images
// encoded once beforehand, which only favours this side).
void BM_BareSqliteSavePayrollEntry(benchmark::State& state) {
  PayrollBenchDatabase* db = Shared(state);
  if (db == nullptr) return;
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(db->path().c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    return state.SkipWithError("open");
  }
  sqlite3_exec(handle,
               "PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000; PRAGMA journal_mode = WAL; "
               "PRAGMA synchronous = FULL;",
               nullptr, nullptr, nullptr);
  PayrollEntry entry = kelmira::bench::BenchEntry(db->open_period_id(), 3);
  entry.employee_code_snapshot = "E00003";
  entry.employee_name_snapshot = "Petra Marić";
  const std::string image = kelmira::AuditFieldsImage(entry).Text();
  std::vector<sqlite3_stmt*> stmts;
  auto prepare = [&](const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v3(handle, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    stmts.push_back(stmt);
    return stmt;
  };
  sqlite3_stmt* begin = prepare("BEGIN IMMEDIATE");
  sqlite3_stmt* status = prepare(kPeriodStatusSql);
  sqlite3_stmt* identity = prepare(kIdentitySql);
  sqlite3_stmt* before = prepare(EntrySql());
  sqlite3_stmt* upsert = prepare(kelmira::sqlite::detail::UpsertPayrollEntrySql());
  sqlite3_stmt* audit = prepare(kInsertAuditSql);
  sqlite3_stmt* commit = prepare("COMMIT");
  for (sqlite3_stmt* stmt : stmts) {
    if (stmt == nullptr) return state.SkipWithError(sqlite3_errmsg(handle));
  }
  for (auto _ : state) {
    bool ok = sqlite3_step(begin) == SQLITE_DONE;
    sqlite3_reset(begin);
    sqlite3_bind_int64(status, 1, entry.period_id);
    ok = ok && sqlite3_step(status) == SQLITE_ROW;
    benchmark::DoNotOptimize(sqlite3_column_text(status, 0));
    sqlite3_reset(status);
    sqlite3_bind_int64(identity, 1, entry.employee_id);
    ok = ok && sqlite3_step(identity) == SQLITE_ROW;
    for (int c = 0; c < 5; ++c) benchmark::DoNotOptimize(sqlite3_column_text(identity, c));
    sqlite3_reset(identity);
    sqlite3_bind_int64(before, 1, entry.period_id);
    sqlite3_bind_int64(before, 2, entry.employee_id);
    ok = ok && sqlite3_step(before) == SQLITE_ROW;
    for (int c = 0; c < sqlite3_column_count(before); ++c) {
      benchmark::DoNotOptimize(sqlite3_column_int64(before, c));
    }
    sqlite3_reset(before);
    BindUpsert(upsert, entry);
    ok = ok && sqlite3_step(upsert) == SQLITE_ROW;
    const sqlite3_int64 id = sqlite3_column_int64(upsert, 0);
    ok = ok && sqlite3_step(upsert) == SQLITE_DONE;
    sqlite3_reset(upsert);
    sqlite3_bind_text(audit, 1, "Bench", -1, SQLITE_STATIC);
    sqlite3_bind_null(audit, 2);
    sqlite3_bind_text(audit, 3, "PAYROLL_ENTRY_UPDATED", -1, SQLITE_STATIC);
    sqlite3_bind_text(audit, 4, "payroll_entry", -1, SQLITE_STATIC);
    sqlite3_bind_int64(audit, 5, id);
    sqlite3_bind_text(audit, 6, image.data(), static_cast<int>(image.size()), SQLITE_STATIC);
    sqlite3_bind_text(audit, 7, image.data(), static_cast<int>(image.size()), SQLITE_STATIC);
    sqlite3_bind_null(audit, 8);
    ok = ok && sqlite3_step(audit) == SQLITE_DONE;
    sqlite3_reset(audit);
    ok = ok && sqlite3_step(commit) == SQLITE_DONE;
    sqlite3_reset(commit);
    if (!ok) {
      state.SkipWithError(sqlite3_errmsg(handle));
      sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
      break;
    }
    benchmark::DoNotOptimize(id);
  }
  state.SetItemsProcessed(state.iterations());
  for (sqlite3_stmt* stmt : stmts) sqlite3_finalize(stmt);
  sqlite3_close(handle);
}

// The second database: 5,000 employees, one locked month.
PayrollBenchDatabase* SharedMonth5000(benchmark::State& state) {
  static std::unique_ptr<PayrollBenchDatabase> db = [] {
    kelmira::bench::PayrollBenchOptions options;
    options.employees = 5000;
    options.locked_months = 1;
    options.complete_open_month = false;
    auto built = PayrollBenchDatabase::Build(Context::Background(), options);
    if (!built.has_value()) {
      std::fprintf(stderr, "benchmark database: %s\n", built.error().Text().c_str());
      return std::unique_ptr<PayrollBenchDatabase>();
    }
    return std::move(*built);
  }();
  if (db == nullptr) state.SkipWithError("benchmark database could not be built");
  return db.get();
}

void BM_ReportSelectionMonth5000(benchmark::State& state) {
  PayrollBenchDatabase* db = SharedMonth5000(state);
  if (db == nullptr) return;
  const Context ctx = Context::Background();
  kelmira::ReportFilter filter;
  filter.type = kelmira::ReportType(kelmira::kReportTypeMonthlyOverview);
  filter.period_id = db->locked_period_ids().front();
  for (auto _ : state) {
    auto rows = db->store().ListReportEntries(ctx, filter);
    if (!rows.has_value()) return state.SkipWithError(rows.error().Text().c_str());
    if (rows->size() != 5000) return state.SkipWithError("expected 5,000 entries");
    benchmark::DoNotOptimize(rows->data());
  }
}

// For reading the figure on a busy machine: the same selection on a bare
// handle, each row's columns only touched, no records built.
void BM_BareSqliteReportSelectionMonth5000(benchmark::State& state) {
  PayrollBenchDatabase* db = SharedMonth5000(state);
  if (db == nullptr) return;
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(db->path().c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    return state.SkipWithError("open");
  }
  sqlite3_exec(handle, "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;", nullptr, nullptr, nullptr);
  const std::string kSql = "SELECT " + kelmira::sqlite::detail::SelectList<PayrollEntry>() +
                           ", p.year, p.month FROM payroll_entries pe "
                           "JOIN payroll_periods p ON p.id = pe.period_id WHERE pe.entry_status = 'COMPLETED' "
                           "AND pe.finalized_at IS NOT NULL AND pe.period_id = ? ORDER BY p.year, p.month, "
                           "pe.employee_name_snapshot COLLATE NOCASE, pe.employee_code_snapshot COLLATE NOCASE, pe.id";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(handle, kSql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(handle));
    sqlite3_close(handle);
    return;
  }
  const int columns = sqlite3_column_count(stmt);
  for (auto _ : state) {
    sqlite3_bind_int64(stmt, 1, db->locked_period_ids().front());
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      ++rows;
      for (int c = 0; c < columns; ++c) benchmark::DoNotOptimize(sqlite3_column_int64(stmt, c));
    }
    sqlite3_reset(stmt);
    if (rows != 5000) {
      state.SkipWithError("expected 5,000 entries");
      break;
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
}

BENCHMARK(BM_ValidatePayrollPeriodLock)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_FinalizePayrollPeriod)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// fsync dominates both saves and varies with the machine's load:
// repetitions run in random interleaved order and the ratio uses the medians.
BENCHMARK(BM_StoreSavePayrollEntry)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(7);
BENCHMARK(BM_BareSqliteSavePayrollEntry)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(7);
BENCHMARK(BM_ReportSelectionMonth5000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_BareSqliteReportSelectionMonth5000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  return kelmira::bench_support::RunWithMedianRatios(
      argc, argv,
      {
          {"entry save store/bare throughput ratio", "BM_BareSqliteSavePayrollEntry", "BM_StoreSavePayrollEntry",
           "target >= 0.8"},
      });
}
