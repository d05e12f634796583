// The managed backup on a database of about 100 MB of realistic payroll rows,
// against the bare reference of the same database in the same run: VACUUM
// INTO, PRAGMA integrity_check on the copy and SHA-256 of the copy. The two
// alternate, iteration by iteration, so that a busy machine weighs on both
// alike; the ratio of their medians is printed at the end. Also: the start of
// the real program with a restore of that database staged (until it serves).
//
// Run: build/bench/backup_bench [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/payroll_bench_db.h"
#include "internal/application/backup/manager.h"
#include "internal/application/backup/step_hook.h"
#include "internal/platform/files/files.h"
#include "migrations/migrations.h"

namespace {

namespace fs = std::filesystem;
using kelmira::Context;
using kelmira::bench::PayrollBenchDatabase;
using kelmira::bench::PayrollBenchOptions;

// Target size of the main database file in bytes, 100 × 1024 × 1024 = 104,857,600. GrowTo100MB
// stops at the first checkpointed size check that reaches it.
constexpr std::int64_t kTargetBytes = 100LL * 1024 * 1024;

// manager is declared after db, so it is destroyed first, while the database it was built over
// still exists.
struct Fixture {
  std::unique_ptr<PayrollBenchDatabase> db;
  std::unique_ptr<kelmira::backup::Manager> manager;
  // A folder beside the database. It holds the reference copy, the staged restore source and the
  // fake home of the start benchmark.
  fs::path scratch;
};

// Pads the audit trail with realistic rows (employee changes with before and
// after images) until the file reaches about 100 MB.
void GrowTo100MB(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  // Each pass first checkpoints with TRUNCATE so that the rows written in WAL mode are in the main
  // file before its size is read. Otherwise the size would lag behind what was inserted. Then the
  // pass adds one batch.
  for (;;) {
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    if (static_cast<std::int64_t>(fs::file_size(path)) >= kTargetBytes) break;
    // One transaction of 20,000 audit rows. The entity ids cycle through 1..1000 (1 + i % 1000),
    // the codes run D0000..D0999 from printf('%04d', i % 1000), the department goes from 3 to 4
    // between the before and after images, and the reason ends in 0..11.
    sqlite3_exec(db,
                 "BEGIN;"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                 "INSERT INTO audit_log (actor, action, entity_type, entity_id, before_json, after_json, reason) "
                 "SELECT 'Ana Kovač', 'EMPLOYEE_UPDATED', 'employee', 1 + i % 1000, "
                 "'{\"active\":true,\"branchId\":2,\"code\":\"D' || printf('%04d', i % 1000) || "
                 "'\",\"departmentId\":3,\"firstName\":\"Marko\",\"lastName\":\"Perić\",\"payrollType\":\"SAT\"}', "
                 "'{\"active\":true,\"branchId\":2,\"code\":\"D' || printf('%04d', i % 1000) || "
                 "'\",\"departmentId\":4,\"firstName\":\"Marko\",\"lastName\":\"Perić\",\"payrollType\":\"SAT\"}', "
                 "'premještaj u odjel ' || (i % 12) FROM n;"
                 "COMMIT;",
                 nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
}

// Built once, on the first call, by a function-local static, so both benchmarks share one grown
// database and one manager. Any failure aborts the process. The source has 1,000 employees and 24
// locked months, and the manager keeps its backups in the database's own folder.
Fixture& Shared() {
  static Fixture f = [] {
    Fixture fixture;
    PayrollBenchOptions options;
    options.employees = 1000;
    options.locked_months = 24;
    auto built = PayrollBenchDatabase::Build(Context::Background(), options);
    if (!built.has_value()) {
      std::fprintf(stderr, "%s\n", built.error().Text().c_str());
      std::abort();
    }
    fixture.db = *std::move(built);
    GrowTo100MB(fixture.db->path());
    fixture.scratch = fs::path(fixture.db->path()).parent_path() / "scratch";
    fs::create_directories(fixture.scratch);
    // The known schema is derived from the embedded migration files.
    auto schema = kelmira::backup::KnownSchemaOf(kelmira::embedded::MigrationFiles());
    auto manager = kelmira::backup::NewManager(fixture.db->database(), fixture.db->path(),
                                               fs::path(fixture.db->path()).parent_path().string(), *schema);
    if (!manager.has_value()) {
      std::fprintf(stderr, "%s\n", manager.error().Text().c_str());
      std::abort();
    }
    fixture.manager = *std::move(manager);
    // Divides by 1,048,576, so for example 104,900,000 bytes prints as 100.0 MB.
    std::fprintf(stderr, "database: %.1f MB\n", static_cast<double>(fs::file_size(fixture.db->path())) / 1048576.0);
    return fixture;
  }();
  return f;
}

// One sample per call, in milliseconds, filled by BM_ManagedVersusReference and reduced to medians
// by main.
std::vector<double> g_managed_ms, g_reference_ms;

// For example, a duration of 1,500 µs gives 1.5.
double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Where a managed backup's time goes: the copy (VACUUM INTO and its flush),
// the checks of the live database and of the copy with its digest, and the
// rename with the manifest and retention.
std::vector<double> g_copy_ms, g_checks_ms, g_finish_ms;
// Start of the current phase. ManagedBackup resets it before each backup, and RecordPhase resets
// it after each step.
std::chrono::steady_clock::time_point g_phase_start;

// Installed as the step hook. It files the time since the previous step under copy for
// "backup:copied" and under checks for "backup:renamed". Any other step name is not filed but
// still restarts the clock, so the time before it falls into neither bucket.
void RecordPhase(std::string_view step) {
  const auto now = std::chrono::steady_clock::now();
  const double ms = std::chrono::duration<double, std::milli>(now - g_phase_start).count();
  if (step == "backup:copied") g_copy_ms.push_back(ms);
  if (step == "backup:renamed") g_checks_ms.push_back(ms);
  g_phase_start = now;
}

void ManagedBackup(Fixture& f) {
  g_phase_start = std::chrono::steady_clock::now();
  // The hook is set only around CreateManaged, so phases come only from this backup.
  kelmira::backup::SetStepHook(&RecordPhase);
  const auto made = f.manager->CreateManaged(Context::Background(), "PRE_MIGRATION");
  kelmira::backup::SetStepHook(nullptr);
  // The finish phase is the time from the last hook call (normally "backup:renamed") to the return
  // of CreateManaged.
  g_finish_ms.push_back(
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_phase_start).count());
  if (!made.has_value()) {
    std::fprintf(stderr, "%s\n", made.error().Text().c_str());
    std::abort();
  }
  // The copy and its ".json" manifest are removed, so the next iteration does not find this one's
  // files.
  fs::remove(made->path);
  fs::remove(made->path + ".json");
}

// The same work done bare: VACUUM INTO on a pooled connection, then integrity_check on a read-only
// connection of its own, then SHA-256, then removal. The pooled connection is scoped so it is
// handed back before the copy is opened.
void ReferenceBackup(Fixture& f) {
  const std::string copy = (f.scratch / "reference.db").string();
  {
    auto conn = f.db->database()->Acquire(Context::Background());
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(conn->Handle(), "VACUUM INTO ?", -1, &stmt, nullptr);
    // Binding the file name as a parameter with SQLITE_TRANSIENT makes SQLite keep its own copy of
    // the text.
    sqlite3_bind_text(stmt, 1, copy.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) != SQLITE_DONE) std::abort();
    sqlite3_finalize(stmt);
  }
  sqlite3* db = nullptr;
  sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
  // Only the first result row is read; it must be exactly "ok", or the process aborts.
  if (sqlite3_step(stmt) != SQLITE_ROW ||
      std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) != "ok") {
    std::abort();
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  const auto digest = kelmira::backup::files::SHA256(copy);
  // Keeps the digest, and with it the read of the whole copy, from being optimized away.
  benchmark::DoNotOptimize(digest);
  fs::remove(copy);
}

// One iteration runs both, in alternating order; each is timed on its own.
void BM_ManagedVersusReference(benchmark::State& state) {
  Fixture& f = Shared();
  bool managed_first = true;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      // The order flips every iteration. With managed_first true, k=0 gives managed and k=1 gives
      // reference; the next iteration gives the reverse. Over 4 iterations each side goes first
      // twice.
      const bool managed = (k == 0) == managed_first;
      const auto start = std::chrono::steady_clock::now();
      if (managed) {
        ManagedBackup(f);
      } else {
        ReferenceBackup(f);
      }
      (managed ? g_managed_ms : g_reference_ms).push_back(Ms(std::chrono::steady_clock::now() - start));
    }
    managed_first = !managed_first;
  }
}
// Four iterations give 4 samples per side; Median then takes index 2 of the sorted values.
BENCHMARK(BM_ManagedVersusReference)->Iterations(4)->Unit(benchmark::kMillisecond);

// The real program started with a restore of the whole database staged:
// safety backup, swap, checks, commit, until it serves the interface.
void BM_StartWithPendingRestore(benchmark::State& state) {
  // Outside the timing, each iteration rebuilds a fake home, writes a fresh VACUUM copy as the
  // live database and a second copy as the staged source, and stages the restore through a manager
  // on its own Database, closed before the child starts. Only fork, exec and the wait for the
  // first output line are timed.
  Fixture& f = Shared();
  const fs::path home = f.scratch / "home";
  // The data folder inside the fake home; the child receives that home in HOME.
  const fs::path data = home / ".local/share/Vantor/Kelmira/production";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(home);
    fs::create_directories(data);
    const std::string live = (data / "kelmira.db").string();
    {
      auto conn = f.db->database()->Acquire(Context::Background());
      sqlite3_exec(conn->Handle(), ("VACUUM INTO '" + live + "'").c_str(), nullptr, nullptr, nullptr);
    }
    // Overwritten on every iteration.
    fs::copy_file(live, f.scratch / "staged-source.db", fs::copy_options::overwrite_existing);
    {
      auto opened = kelmira::sqlite::Database::Open(live);
      auto schema = kelmira::backup::KnownSchemaOf(kelmira::embedded::MigrationFiles());
      auto manager = kelmira::backup::NewManager(*opened, live, data.string(), *schema);
      const auto plan =
          (*manager)->StageRestore(Context::Background(), (f.scratch / "staged-source.db").string(), "mjerenje");
      if (!plan.has_value()) std::abort();
      (void)(*opened)->Close();
    }
    // Both ends close on exec. The dup2 onto descriptor 1 gives the child a new descriptor without
    // close-on-exec, so its stdout survives the exec.
    int out_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) std::abort();
    state.ResumeTiming();

    const pid_t pid = ::fork();
    // The child gets stdout on the pipe and an environment of only HOME and PATH. If execve
    // returns, it exits with 127.
    if (pid == 0) {
      ::dup2(out_pipe[1], 1);
      const std::string home_env = "HOME=" + home.string();
      char* envp[] = {const_cast<char*>(home_env.c_str()), const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
      char* argv[] = {const_cast<char*>(KELMIRA_BINARY), const_cast<char*>("--serve"), nullptr};
      ::execve(argv[0], argv, envp);
      ::_exit(127);
    }
    ::close(out_pipe[1]);
    std::string out;
    pollfd pfd{out_pipe[0], POLLIN, 0};
    // Reading stops at the first newline, at end of file or a read error, or when poll fails or
    // waits 600,000 ms (10 minutes) without data.
    while (out.find('\n') == std::string::npos && ::poll(&pfd, 1, 600000) > 0) {
      char buf[512];
      const ssize_t n = ::read(out_pipe[0], buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }

    // Outside the timing, the child is stopped with SIGTERM and reaped. The iteration counts as a
    // success only if the output holds the loopback address of the served interface and the
    // pending-restore file is gone.
    state.PauseTiming();
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    ::close(out_pipe[0]);
    if (out.find("http://127.0.0.1:") == std::string::npos) state.SkipWithError("the program did not start");
    if (fs::exists(data / "restore-pending.json")) state.SkipWithError("the restore was not applied");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartWithPendingRestore)->Iterations(2)->Unit(benchmark::kMillisecond);

// Takes a copy and sorts it. For an even count it returns the upper of the two middle values: 4
// samples give index 2. An empty vector gives 0.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

// The new network namespace is made before any benchmark runs, so every forked child inherits it.
// Failure only prints a note.
int main(int argc, char** argv) {
  // The program's single-instance lock must not meet a copy already running.
  if (::unshare(CLONE_NEWNET) != 0) std::fprintf(stderr, "note: no network namespace of its own\n");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Empty when BM_ManagedVersusReference did not run, for example when filtered out. Both vectors
  // are filled in the same iterations. For example, medians of 900 and 600 ms print a ratio of
  // 1.50.
  if (!g_managed_ms.empty()) {
    const double managed = Median(g_managed_ms), reference = Median(g_reference_ms);
    std::printf("managed backup median %.0f ms, reference median %.0f ms, ratio %.2f (target at most 1.5)\n", managed,
                reference, managed / reference);
    std::printf(
        "managed backup phases (medians): copy %.0f ms, checks and digest %.0f ms, rename, manifest and "
        "retention %.0f ms\n",
        Median(g_copy_ms), Median(g_checks_ms), Median(g_finish_ms));
  }
  return 0;
}
