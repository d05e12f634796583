// The payroll month's operations through the bound facade on the realistic
// database (1,000 active employees, 24 locked months, one open month with a
// finished entry for everyone), the real operator service as actor provider
// and the real backup manager:
// - SavePayrollEntry (decode, parse, snapshot, loans, calculate, save, the
//   answer's form, encode) against the bare store save of the same entry in
//   the same run: median under 5 ms, throughput ratio facade/store >= 0.7;
// - ListPayrollTransportEntries and ListPayrollEmployees of the open month:
//   under 50 ms each (every tenth employee is paid transport per day);
// - LockPayrollPeriod with its verified pre-lock backup against the bare
//   reference (VACUUM INTO, integrity_check of the copy, SHA-256 of the
//   copy, the finalization transaction): at most 1.5 times the reference.
//   The locks have a database of their own, which the saves do not grow,
//   and every timed lock of either side starts from the same state, made
//   outside the timing: the month open again, no copies in the backup
//   folder, the WAL checkpointed and empty, nothing left to write back.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/support/median_ratios.h"
#include "bench/support/payroll_bench_db.h"
#include "internal/application/app_info_service.h"
#include "internal/application/backup/manager.h"
#include "internal/application/employee_service.h"
#include "internal/application/loan_service.h"
#include "internal/application/operator_service.h"
#include "internal/application/payroll_entry_service.h"
#include "internal/application/payroll_operation_gate.h"
#include "internal/application/payroll_period_service.h"
#include "migrations/migrations.h"
#include "shell/app.h"
#include "shell/window/binding.h"

namespace {

using kelmira::Context;
using kelmira::Result;
using kelmira::bench::PayrollBenchDatabase;

constexpr char kPIN[] = "4821";

// The database, the services over it and the bound facade, built once.
struct Fixture {
  std::unique_ptr<PayrollBenchDatabase> db;
  std::unique_ptr<kelmira::backup::Manager> manager;
  std::unique_ptr<kelmira::AppInfoService> app_info;
  std::unique_ptr<kelmira::OperatorService> operators;
  std::unique_ptr<kelmira::EmployeeService> employees;
  std::unique_ptr<kelmira::LoanService> loans;
  kelmira::PayrollOperationGate gate;
  std::unique_ptr<kelmira::CalculatorEngine> engine;
  std::unique_ptr<kelmira::PayrollPeriodService> periods;
  std::unique_ptr<kelmira::PayrollEntryService> entries;
  std::unique_ptr<kelmira::shell::App> app;
  kelmira::window::Binder binder;
  std::string backup_dir;
};

Result<std::unique_ptr<Fixture>> Build() {
  const Context ctx = Context::Background();
  auto f = std::make_unique<Fixture>();
  ASSIGN_OR_RETURN(f->db, PayrollBenchDatabase::Build(ctx));
  // Every tenth employee is paid transport per day, so the grid has rows.
  {
    ASSIGN_OR_RETURN(kelmira::sqlite::Connection conn, f->db->database()->Acquire(ctx));
    RETURN_IF_ERROR(conn.Exec(ctx,
                              "UPDATE employee_pay_settings SET transport_mode = 'PER_DAY', "
                              "transport_money = 500 WHERE employee_id % 10 = 3"));
  }
  ASSIGN_OR_RETURN(const kelmira::backup::KnownSchema schema,
                   kelmira::backup::KnownSchemaOf(kelmira::embedded::MigrationFiles()));
  const std::string folder = std::filesystem::path(f->db->path()).parent_path().string();
  ASSIGN_OR_RETURN(f->manager, kelmira::backup::NewManager(f->db->database(), f->db->path(), folder, schema));
  f->backup_dir = f->manager->BackupDirectory();
  kelmira::sqlite::Store& store = f->db->store();
  f->app_info = std::make_unique<kelmira::AppInfoService>("Kelmira Vantor", "1.3.7", &store);
  f->operators = std::make_unique<kelmira::OperatorService>(store);
  RETURN_IF_ERROR(f->operators->Create(ctx, kelmira::CreateOperatorInput{"Ana Kovač", kPIN, kPIN, ""}));
  f->employees = std::make_unique<kelmira::EmployeeService>(store, f->operators.get());
  f->loans = std::make_unique<kelmira::LoanService>(store, f->operators.get());
  f->engine = kelmira::NewCalculatorEngine(kelmira::ProductionCalculators());
  f->periods = std::make_unique<kelmira::PayrollPeriodService>(store, f->operators.get(), f->gate, *f->manager, store);
  f->entries =
      std::make_unique<kelmira::PayrollEntryService>(store, store, *f->engine, store, f->operators.get(), f->gate);
  f->app = std::make_unique<kelmira::shell::App>(*f->app_info, *f->operators, *f->employees);
  f->app->SetPayrollServices(kelmira::shell::PayrollServices{f->loans.get(), f->periods.get(), f->entries.get()});
  f->app->Bind(f->binder);
  return f;
}

std::unique_ptr<Fixture> BuildOrReport() {
  auto built = Build();
  if (!built.has_value()) {
    std::fprintf(stderr, "benchmark database: %s\n", built.error().Text().c_str());
    return nullptr;
  }
  return std::move(*built);
}

Fixture* Checked(benchmark::State& state, Fixture* fixture) {
  if (fixture == nullptr) state.SkipWithError("benchmark database could not be built");
  return fixture;
}

// The saves and the lists.
Fixture* Shared(benchmark::State& state) {
  static const std::unique_ptr<Fixture> fixture = BuildOrReport();
  return Checked(state, fixture.get());
}

// The locks, the backup and the PIN check: each save writes an audit row
// with two images of the entry, so on the saves' database a lock copied a
// larger file the later it ran.
Fixture* SharedForLocks(benchmark::State& state) {
  static const std::unique_ptr<Fixture> fixture = BuildOrReport();
  return Checked(state, fixture.get());
}

void Call(benchmark::State& state, Fixture& f, std::string_view operation, const nlohmann::json& args) {
  Result<nlohmann::ordered_json> result = f.binder.Call(operation, args);
  if (!result.has_value()) return state.SkipWithError(result.error().Text().c_str());
  // The encoding to text is part of what the page waits for.
  benchmark::DoNotOptimize(result->dump());
}

void BM_FacadeSavePayrollEntry(benchmark::State& state) {
  Fixture* f = Shared(state);
  if (f == nullptr) return;
  const nlohmann::json args = nlohmann::json::array({f->db->open_period_id(),
                                                     2,
                                                     {{"regularTime", "168:00"},
                                                      {"sundayTime", "8:00"},
                                                      {"overtimeTime", "4:30"},
                                                      {"advance", "200,00"},
                                                      {"mobileBill", "45,50"},
                                                      {"accountPayment", "500,00"},
                                                      {"note", "redovni mjesec"},
                                                      {"completed", true}}});
  for (auto _ : state) Call(state, *f, "SavePayrollEntry", args);
  state.SetItemsProcessed(state.iterations());
}

void BM_StoreSavePayrollEntry(benchmark::State& state) {
  Fixture* f = Shared(state);
  if (f == nullptr) return;
  const Context ctx = Context::Background();
  const kelmira::PayrollEntry entry = kelmira::bench::BenchEntry(f->db->open_period_id(), 2);
  for (auto _ : state) {
    Result<std::int64_t> id = f->db->store().SavePayrollEntry(ctx, entry, "Bench");
    if (!id.has_value()) return state.SkipWithError(id.error().Text().c_str());
    benchmark::DoNotOptimize(*id);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FacadeListPayrollEmployees(benchmark::State& state) {
  Fixture* f = Shared(state);
  if (f == nullptr) return;
  const nlohmann::json args = nlohmann::json::array({f->db->open_period_id()});
  for (auto _ : state) Call(state, *f, "ListPayrollEmployees", args);
}

void BM_FacadeListPayrollTransportEntries(benchmark::State& state) {
  Fixture* f = Shared(state);
  if (f == nullptr) return;
  const nlohmann::json args = nlohmann::json::array({f->db->open_period_id()});
  for (auto _ : state) Call(state, *f, "ListPayrollTransportEntries", args);
}

// The state every timed lock, backup or reference starts from. Outside the
// timing: a month locked by the previous iteration is reopened, the copies
// are removed (their unwritten pages go with them), the WAL is checkpointed
// into the database file and truncated, so no lock pays for an earlier
// one's checkpoint, and the file system is flushed, so no lock waits behind
// the write-back of the other side's work.
void PrepareLock(benchmark::State& state, Fixture& f) {
  const Context ctx = Context::Background();
  kelmira::sqlite::Store& store = f.db->store();
  const Result<kelmira::PayrollPeriod> period = store.GetPayrollPeriod(ctx, f.db->open_period_id());
  if (!period.has_value()) return state.SkipWithError(period.error().Text().c_str());
  if (period->status == kelmira::kPeriodStatusLocked) {
    const kelmira::Status reopened = store.ReopenPayrollPeriod(ctx, period->id, "mjerenje brzine", "Bench");
    if (!reopened.has_value()) return state.SkipWithError(reopened.error().Text().c_str());
  }
  std::error_code ec;
  for (const auto& file : std::filesystem::directory_iterator(f.backup_dir, ec)) {
    std::filesystem::remove(file.path(), ec);
  }
  {
    auto conn = f.db->database()->Acquire(ctx);
    if (!conn.has_value()) return state.SkipWithError(conn.error().Text().c_str());
    auto stmt = conn->Prepare(ctx, "PRAGMA wal_checkpoint(TRUNCATE)");
    if (!stmt.has_value()) return state.SkipWithError(stmt.error().Text().c_str());
    // One row: busy, WAL frames, frames checkpointed; busy must be 0.
    if (!stmt->StepRow(ctx).has_value() || stmt->ColumnInt64(0) != 0) {
      return state.SkipWithError("the WAL could not be checkpointed");
    }
  }
  const int folder = ::open(f.backup_dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (folder < 0 || ::syncfs(folder) != 0) state.SkipWithError("the file system could not be flushed");
  if (folder >= 0) ::close(folder);
}

void BM_FacadeLockPayrollPeriod(benchmark::State& state) {
  Fixture* f = SharedForLocks(state);
  if (f == nullptr) return;
  const nlohmann::json args = nlohmann::json::array({f->db->open_period_id(), kPIN});
  for (auto _ : state) {
    state.PauseTiming();
    PrepareLock(state, *f);
    state.ResumeTiming();
    Result<nlohmann::ordered_json> result = f->binder.Call("LockPayrollPeriod", args);
    if (!result.has_value()) return state.SkipWithError(result.error().Text().c_str());
    if (!(*result)["locked"].get<bool>()) return state.SkipWithError("blocked");
    benchmark::DoNotOptimize(result->dump());
  }
}

std::string Sha256File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
  std::vector<char> buf(1 << 16);
  while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
    EVP_DigestUpdate(md, buf.data(), static_cast<std::size_t>(in.gcount()));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(md, digest, &size);
  EVP_MD_CTX_free(md);
  std::string hex;
  char byte[3];
  for (unsigned int i = 0; i < size; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", digest[i]);
    hex += byte;
  }
  return hex;
}

// The bare reference: the copy on the program's own connection, the check of
// the copy on a connection of its own, its digest, then the finalization.
void BM_BareLockReference(benchmark::State& state) {
  Fixture* f = SharedForLocks(state);
  if (f == nullptr) return;
  const Context ctx = Context::Background();
  const std::string copy = f->backup_dir + "/reference.db";
  for (auto _ : state) {
    state.PauseTiming();
    PrepareLock(state, *f);
    state.ResumeTiming();
    {
      // The copy's name is the benchmark's own constant folder, never input.
      auto conn = f->db->database()->Acquire(ctx);
      if (!conn.has_value()) return state.SkipWithError(conn.error().Text().c_str());
      const auto vacuumed = conn->Exec(ctx, "VACUUM INTO '" + copy + "'");
      if (!vacuumed.has_value()) return state.SkipWithError(vacuumed.error().Text().c_str());
    }
    sqlite3* check = nullptr;
    sqlite3_open_v2(copy.c_str(), &check, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(check, "PRAGMA integrity_check", -1, &stmt, nullptr);
    const bool ok = sqlite3_step(stmt) == SQLITE_ROW &&
                    std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) == "ok";
    sqlite3_finalize(stmt);
    sqlite3_close(check);
    if (!ok) return state.SkipWithError("integrity_check of the copy failed");
    benchmark::DoNotOptimize(Sha256File(copy));
    auto blockers = f->db->store().FinalizePayrollPeriod(ctx, f->db->open_period_id(), "Bench");
    if (!blockers.has_value()) return state.SkipWithError(blockers.error().Text().c_str());
    if (!blockers->empty()) return state.SkipWithError("blocked");
  }
}

// The parts of a lock beyond the reference, measured alone: the managed
// backup (live-database check, copy, flush, validation of the copy with its
// digest, manifest, retention) and the operator's PIN check.
void BM_ManagedPreLockBackup(benchmark::State& state) {
  Fixture* f = SharedForLocks(state);
  if (f == nullptr) return;
  const Context ctx = Context::Background();
  for (auto _ : state) {
    state.PauseTiming();
    PrepareLock(state, *f);
    state.ResumeTiming();
    Result<kelmira::BackupInfo> made = f->manager->CreateManaged(ctx, "PRE_LOCK_2026_01");
    if (!made.has_value()) return state.SkipWithError(made.error().Text().c_str());
  }
}

void BM_LockPINCheck(benchmark::State& state) {
  Fixture* f = SharedForLocks(state);
  if (f == nullptr) return;
  const Context ctx = Context::Background();
  for (auto _ : state) {
    auto actor = f->operators->AuthorizeCurrentActor(ctx, kPIN);
    if (!actor.has_value()) return state.SkipWithError(actor.error().Text().c_str());
  }
}

// fsync dominates the saves and varies with the machine's load: repetitions
// run in random interleaved order and the ratios use the medians.
BENCHMARK(BM_FacadeSavePayrollEntry)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(7);
BENCHMARK(BM_StoreSavePayrollEntry)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(7);
BENCHMARK(BM_FacadeListPayrollEmployees)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_FacadeListPayrollTransportEntries)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
// One lock per repetition, so the two sides alternate lock by lock.
BENCHMARK(BM_FacadeLockPayrollPeriod)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(11);
BENCHMARK(BM_BareLockReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(11);
BENCHMARK(BM_ManagedPreLockBackup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_LockPINCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  return kelmira::bench_support::RunWithMedianRatios(
      argc, argv,
      {
          {"entry save facade/store throughput ratio", "BM_StoreSavePayrollEntry", "BM_FacadeSavePayrollEntry",
           "target >= 0.7"},
          {"lock/bare reference time ratio", "BM_FacadeLockPayrollPeriod", "BM_BareLockReference", "target <= 1.5"},
      });
}
