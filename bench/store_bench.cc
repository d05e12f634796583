// Cost of the store layer on the write path: one audited write transaction
// (one row plus its audit row, synchronous FULL, WAL) through Store against
// the same statements on a bare sqlite3 handle with prepared statements.
// Prints the throughput ratio store/bare at the end (target >= 0.8).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "bench/support/median_ratios.h"
#include "internal/domain/context.h"
#include "internal/repository/sqlite/migration_runner.h"
#include "internal/repository/sqlite/open.h"
#include "internal/repository/sqlite/store.h"
#include "migrations/migrations.h"

namespace {

using kelmira::Context;
using kelmira::Result;
using kelmira::Status;
using kelmira::sqlite::ExecResult;
using kelmira::sqlite::Transaction;

constexpr char kInsertDepartmentSql[] = "INSERT INTO departments (code, name, active) VALUES (?, ?, 1)";
constexpr char kInsertAuditSql[] =
    "INSERT INTO audit_log (actor, actor_id, action, entity_type, entity_id, before_json, after_json, reason) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";

// Owns a fresh directory under the system temp path for one benchmark run and deletes it with
// everything inside when it goes out of scope.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern is passed through its own
    // writable buffer; on failure path_ stays empty.
    std::string pattern = (std::filesystem::temp_directory_path() / "kelmira-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Builds per-iteration values such as Code("D", 3) == "D3", so every insert of one run gets a
// distinct department code and name.
std::string Code(const char* prefix, std::int64_t n) { return prefix + std::to_string(n); }

// Each repetition calls this anew with its own TempDir, so the counter restarting at zero never
// meets codes from an earlier repetition.
void BM_StoreAuditedInsert(benchmark::State& state) {
  TempDir dir;
  const Context ctx = Context::Background();
  auto db = kelmira::sqlite::OpenWithSynchronous(ctx, dir.File("store.db"), "FULL");
  if (!db.has_value()) return state.SkipWithError(db.error().Text().c_str());
  // The migrations create the schema on the opened database before the store is built on it.
  if (auto applied = kelmira::sqlite::MigrationRunner(kelmira::embedded::MigrationFiles()).Apply(ctx, **db);
      !applied.has_value()) {
    return state.SkipWithError(applied.error().Text().c_str());
  }
  auto store = kelmira::sqlite::NewStore(*db);
  std::int64_t n = 0;
  for (auto _ : state) {
    ++n;
    const std::string code = Code("D", n);
    const std::string name = Code("Odjel ", n);
    // The lambda's insert and audit row run inside one WithTransaction call, so each iteration
    // times one commit with synchronous FULL.
    const Result<std::int64_t> id = store->WithTransaction(ctx, [&](Transaction& tx) -> Result<std::int64_t> {
      ASSIGN_OR_RETURN(const ExecResult inserted,
                       kelmira::sqlite::MapConstraint(tx.Exec(ctx, kInsertDepartmentSql, code, name)));
      // The before image is std::nullopt because the row is new; the after image carries the
      // department's three columns.
      RETURN_IF_ERROR(kelmira::sqlite::InsertAudit(
          ctx, tx, "Marko", "LOOKUP_SAVED", "departments", inserted.last_insert_id, std::nullopt,
          kelmira::AuditImage().Add("active", true).Add("code", code).Add("name", name), ""));
      return inserted.last_insert_id;
    });
    if (!id.has_value()) return state.SkipWithError(id.error().Text().c_str());
    benchmark::DoNotOptimize(*id);
  }
  state.SetItemsProcessed(state.iterations());
}

// The same transaction written directly against the C API.
void BM_BareSqliteAuditedInsert(benchmark::State& state) {
  // The schema is built with the store's own opener and migrations, and that connection closes at
  // the end of this block before the bare handle opens the same file.
  TempDir dir;
  const Context ctx = Context::Background();
  {
    // The same schema, created the same way.
    auto db = kelmira::sqlite::OpenWithSynchronous(ctx, dir.File("bare.db"), "FULL");
    if (!db.has_value()) return state.SkipWithError(db.error().Text().c_str());
    if (auto applied = kelmira::sqlite::MigrationRunner(kelmira::embedded::MigrationFiles()).Apply(ctx, **db);
        !applied.has_value()) {
      return state.SkipWithError(applied.error().Text().c_str());
    }
  }
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(dir.File("bare.db").c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    return state.SkipWithError("open");
  }
  sqlite3_exec(handle,
               "PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000; PRAGMA journal_mode = WAL; "
               "PRAGMA synchronous = FULL;",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* audit = nullptr;
  sqlite3_stmt* commit = nullptr;
  // All four statements are prepared once, so the loop measures only binding, stepping and
  // resetting.
  sqlite3_prepare_v2(handle, "BEGIN IMMEDIATE", -1, &begin, nullptr);
  sqlite3_prepare_v2(handle, kInsertDepartmentSql, -1, &insert, nullptr);
  sqlite3_prepare_v2(handle, kInsertAuditSql, -1, &audit, nullptr);
  sqlite3_prepare_v2(handle, "COMMIT", -1, &commit, nullptr);
  std::int64_t n = 0;
  for (auto _ : state) {
    ++n;
    const std::string code = Code("D", n);
    const std::string name = Code("Odjel ", n);
    // Hand-written JSON with the keys in the order AuditImage adds them in the store benchmark:
    // active, code, name.
    const std::string after = "{\"active\":true,\"code\":\"" + code + "\",\"name\":\"" + name + "\"}";
    // ok accumulates over the steps; after the first failure the && skips every later step.
    bool ok = sqlite3_step(begin) == SQLITE_DONE;
    // Each statement is reset right after its step so it can run again next iteration; its
    // bindings stay until rebound.
    sqlite3_reset(begin);
    // SQLITE_TRANSIENT makes SQLite copy the text, since these strings are destroyed at the end of
    // the iteration.
    sqlite3_bind_text(insert, 1, code.data(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    ok = ok && sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
    // The rowid of the department just inserted becomes the audit row's entity_id.
    const sqlite3_int64 id = sqlite3_last_insert_rowid(handle);
    sqlite3_bind_text(audit, 1, "Marko", -1, SQLITE_STATIC);
    sqlite3_bind_null(audit, 2);
    sqlite3_bind_text(audit, 3, "LOOKUP_SAVED", -1, SQLITE_STATIC);
    sqlite3_bind_text(audit, 4, "departments", -1, SQLITE_STATIC);
    sqlite3_bind_int64(audit, 5, id);
    // A null before_json stands for the store side's std::nullopt before image.
    sqlite3_bind_null(audit, 6);
    sqlite3_bind_text(audit, 7, after.data(), static_cast<int>(after.size()), SQLITE_TRANSIENT);
    sqlite3_bind_null(audit, 8);
    ok = ok && sqlite3_step(audit) == SQLITE_DONE;
    sqlite3_reset(audit);
    ok = ok && sqlite3_step(commit) == SQLITE_DONE;
    sqlite3_reset(commit);
    if (!ok) {
      state.SkipWithError(sqlite3_errmsg(handle));
      break;
    }
    benchmark::DoNotOptimize(id);
  }
  state.SetItemsProcessed(state.iterations());
  for (sqlite3_stmt* stmt : {begin, insert, audit, commit}) sqlite3_finalize(stmt);
  sqlite3_close(handle);
}

// fsync dominates both and varies with the machine's load: repetitions run in
// random interleaved order and the ratio uses the medians.
BENCHMARK(BM_StoreAuditedInsert)->UseRealTime()->MinTime(0.5)->Repetitions(7);
BENCHMARK(BM_BareSqliteAuditedInsert)->UseRealTime()->MinTime(0.5)->Repetitions(7);

}  // namespace

// The ratio divides the bare median time by the store median time, which equals store throughput
// over bare; e.g. bare 4 ms and store 5 ms give 0.8.
int main(int argc, char** argv) {
  return kelmira::bench_support::RunWithMedianRatios(
      argc, argv,
      {
          {"store/bare throughput ratio", "BM_BareSqliteAuditedInsert", "BM_StoreAuditedInsert", "target >= 0.8"},
      });
}
