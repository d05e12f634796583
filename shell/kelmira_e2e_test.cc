// Starts the real kelmira binary against a temporary home folder.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "internal/platform/singleinstance/single_instance.h"
#include "migrations/migrations.h"
#include "shell/testing/network_isolation.h"

namespace {

namespace fs = std::filesystem;

constexpr char kLockName[] = "Ardelis.KelmiraVantor.production";
constexpr char kAlreadyRunning[] =
    "Aplikacija Kelmira Vantor već je pokrenuta na ovom računalu.\n\n"
    "Zatvorite postojeći prozor prije ponovnog pokretanja.";
// "YYYY/MM/DD hh:mm:ss " at the start of every log line.
constexpr char kStamp[] = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )";

struct Outcome {
  int exit_code = -1;  // -1: killed or did not end in time
  std::string out;
  std::string err;
};

constexpr char kAddressLine[] = "Kelmira Vantor: http://127.0.0.1:";

// Runs the binary with exactly `env` as its environment and collects both
// streams; kills it after `timeout`. With `stop_when_serving` the program is
// asked to stop (SIGTERM, as Ctrl+C would) once it prints its address.
Outcome RunKelmira(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   std::chrono::seconds timeout = std::chrono::seconds(60), bool stop_when_serving = false,
                   const passwd* user = nullptr) {
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return {};
  std::vector<std::string> argv_s{KELMIRA_BINARY};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s = env;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    const int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    // Opened before privileges drop: the build folder may lie where `user`
    // cannot look (a clone under /root), though the program itself is
    // executable by anyone.
    const int program = ::open(argv[0], O_PATH | O_CLOEXEC);
    if (user != nullptr &&
        (::setgroups(0, nullptr) != 0 || ::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0)) {
      ::_exit(126);
    }
    ::fexecve(program, argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  Outcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  int open_fds = 2;
  while (open_fds > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (::poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
        if (stop_when_serving && i == 0 && outcome.out.find('\n') != std::string::npos) {
          stop_when_serving = false;
          ::kill(pid, SIGTERM);
        }
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (const auto& p : fds) {
    if (p.fd >= 0) ::close(p.fd);
  }
  // The streams close just before the process ends; wait for the end itself.
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    ::usleep(10000);
  }
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return outcome;
  }
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  return outcome;
}

// A full start in browser mode, stopped as soon as the interface is served;
// as `user` when one is given.
Outcome Serve(const std::vector<std::string>& env, const passwd* user = nullptr) {
  return RunKelmira({"--serve"}, env, std::chrono::seconds(60), /*stop_when_serving=*/true, user);
}

// A copy of the program running in browser mode until Stop().
class RunningKelmira {
 public:
  explicit RunningKelmira(const std::vector<std::string>& env) {
    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return;
    std::string bin = KELMIRA_BINARY, serve = "--serve";
    std::vector<char*> argv{bin.data(), serve.data(), nullptr};
    std::vector<std::string> env_s = env;
    std::vector<char*> envp;
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out_pipe[1], 1);
      ::dup2(err_pipe[1], 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    out_ = out_pipe[0];
    err_ = err_pipe[0];
  }
  ~RunningKelmira() { (void)Stop(); }

  // Waits for the address line; false when the program never printed it.
  bool WaitServing() {
    std::string line;
    pollfd pfd{out_, POLLIN, 0};
    while (line.find('\n') == std::string::npos && ::poll(&pfd, 1, 30000) > 0) {
      char buf[256];
      const ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    return line.rfind(kAddressLine, 0) == 0;
  }

  // Waits until the program's log holds `text`; false when it ended first.
  bool WaitLog(std::string_view text) {
    pollfd pfd{err_, POLLIN, 0};
    while (log_.find(text) == std::string::npos && ::poll(&pfd, 1, 60000) > 0) {
      char buf[256];
      const ssize_t n = ::read(err_, buf, sizeof buf);
      if (n <= 0) break;
      log_.append(buf, static_cast<std::size_t>(n));
    }
    return log_.find(text) != std::string::npos;
  }

  // SIGTERM and wait; the exit code, or -1.
  int Stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    ::close(out_);
    ::close(err_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string log_;
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(fs::relative(e.path(), dir).string());
  return names;
}

struct FileStamp {
  std::uintmax_t size = 0;
  std::int64_t mtime_ns = 0;
  unsigned mode = 0;
  std::string bytes;
  bool operator==(const FileStamp&) const = default;
};

FileStamp Stamp(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return {static_cast<std::uintmax_t>(st.st_size), st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
          static_cast<unsigned>(st.st_mode & 07777), ReadFile(p)};
}

class KelmiraE2ETest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A network namespace of our own gives this process and the copies it
    // starts their own set of abstract socket names, i.e. their own
    // single-instance lock, so a copy the user has open never meets ours.
    isolation_ = kelmira::testing::IsolateNetwork();
  }

  void SetUp() override {
    ASSERT_TRUE(isolation_.has_value()) << "cannot keep the started copies apart from a running program: "
                                        << isolation_.error().Text();
    char tmpl[] = "/tmp/kelmira-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    home_ = root_ / "home";
    fs::create_directories(home_);
    data_dir_ = home_ / ".local/share/Vantor/Kelmira/production";
    db_path_ = data_dir_ / "kelmira.db";
  }
  void TearDown() override { fs::remove_all(root_); }

  // No DISPLAY: a message box can never block a test.
  std::vector<std::string> Env() const { return {"HOME=" + home_.string(), "PATH=/usr/bin:/bin", "LANG=C.UTF-8"}; }

  fs::path root_, home_, data_dir_, db_path_;
  static inline kelmira::Status isolation_;
};

// Rows of schema_migrations as "version name", ascending.
std::vector<std::string> AppliedMigrations(const fs::path& db_path) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT version, name FROM schema_migrations ORDER BY version", -1, &stmt, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
    rows.push_back(std::to_string(sqlite3_column_int64(stmt, 0)) + " " +
                   reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

// The listing without the month's automatic backup, which the program makes
// in the background once its window is up (a start stopped at once may end
// before or after it).
std::set<std::string> WithoutMonthlyBackup(std::set<std::string> names) {
  std::erase_if(names, [](const std::string& n) { return n.starts_with("backups/kelmira-monthly_startup-"); });
  return names;
}

TEST_F(KelmiraE2ETest, FirstStartCreatesTheDataFolderAndAFullyMigratedDatabase) {
  const Outcome first = Serve(Env());
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_TRUE(std::regex_match(first.out, std::regex(std::string(kAddressLine) + R"(\d+/#token=[0-9a-f]{64}\n)")))
      << first.out;
  // At most the line of the month's automatic backup, made in the background,
  // or of that backup cut short because the program was stopped at once.
  EXPECT_TRUE(std::regex_match(
      first.err, std::regex("(" + std::string(kStamp) +
                            R"(automatski mjesečni backup (izrađen: kelmira-monthly_startup-[0-9TZ.]+\.db|)"
                            R"(prekinut jer se program zatvara)\n)?)")))
      << first.err;

  for (const fs::path& dir : {data_dir_.parent_path().parent_path(), data_dir_.parent_path(), data_dir_}) {
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0) << dir;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
  }
  struct stat db_stat {};
  ASSERT_EQ(::stat(db_path_.c_str(), &db_stat), 0);
  EXPECT_EQ(db_stat.st_mode & 0777, 0600u);
  // A new database gets no backup before its migrations.
  EXPECT_EQ(WithoutMonthlyBackup(Listing(data_dir_)), (std::set<std::string>{"backups", "kelmira.db"}));

  std::vector<std::string> expected;
  for (const auto& f : kelmira::embedded::MigrationFiles()) {
    const std::string name(f.name);
    expected.push_back(std::to_string(std::stoll(name.substr(0, name.find('_')))) + " " + name);
  }
  const std::vector<std::string> applied = AppliedMigrations(db_path_);
  EXPECT_EQ(applied, expected);
  ASSERT_EQ(applied.size(), 12u);
  EXPECT_EQ(applied.back().substr(0, 3), "13 ");

  // A second start verifies the applied migrations and changes nothing.
  const Outcome second = Serve(Env());
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(AppliedMigrations(db_path_), expected);
  EXPECT_EQ(WithoutMonthlyBackup(Listing(data_dir_)), (std::set<std::string>{"backups", "kelmira.db"}));
}

// Runs `script` on a new SQLite file at `path` with a plain connection.
void MakeSQLiteFile(const fs::path& path, const char* script) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, script, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

TEST_F(KelmiraE2ETest, FileThatIsNotThisProgramsDatabaseStopsTheStartUntouched) {
  std::string junk;
  while (junk.size() < 4096) junk += "ovo nije SQLite baza, nego obična tekstualna datoteka\n";
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* what;
  };
  const Case cases[] = {
      {"text file", [&] { std::ofstream(db_path_, std::ios::binary) << junk; }, "nije SQLite baza podataka"},
      {"another program's SQLite database",
       [&] {
         MakeSQLiteFile(db_path_,
                        "CREATE TABLE racuni (id INTEGER PRIMARY KEY, iznos INTEGER); "
                        "INSERT INTO racuni (iznos) VALUES (12500);");
       },
       "je SQLite baza s tablicama drugog programa"},
  };
  for (const Case& c : cases) {
    fs::remove_all(home_ / ".local");
    fs::create_directories(data_dir_);
    c.make();
    fs::permissions(db_path_, fs::perms(0644));
    const FileStamp before = Stamp(db_path_);

    const Outcome run = Serve(Env());
    EXPECT_EQ(run.exit_code, 1) << c.name;
    EXPECT_EQ(run.err.substr(std::min<std::size_t>(run.err.size(), 20)),
              "pokretanje aplikacije nije uspjelo: Datoteka kelmira.db nije baza ovog programa: " + db_path_.string() +
                  " " + c.what +
                  "; premjestite tu datoteku na sigurno mjesto (ne brišite je) i pokrenite program ponovno.\n")
        << c.name;
    EXPECT_TRUE(Stamp(db_path_) == before) << c.name << ": the file must stay byte for byte as it was, mode and all";
    EXPECT_EQ(Listing(data_dir_), std::set<std::string>{"kelmira.db"}) << c.name;
  }
}

// Tests run as root, whom file permissions do not stop: the program runs as
// "nobody" on a home folder of its own.
TEST_F(KelmiraE2ETest, ReadOnlyDatabaseIsRefusedAtStartAndStartsOnceWritable) {
  ASSERT_EQ(Serve(Env()).exit_code, 0);
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  fs::permissions(root_, fs::perms::others_exec, fs::perm_options::add);
  for (const auto& e : fs::recursive_directory_iterator(home_)) {
    ASSERT_EQ(::lchown(e.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0) << e.path();
  }
  ASSERT_EQ(::chown(home_.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  fs::permissions(db_path_, fs::perms::owner_read);
  const std::set<std::string> files = Listing(data_dir_);

  const Outcome refused = Serve(Env(), nobody);
  EXPECT_EQ(refused.exit_code, 1) << refused.err;
  EXPECT_TRUE(std::regex_match(
      refused.err,
      std::regex(std::string(kStamp) +
                 "pokretanje aplikacije nije uspjelo: Baza podataka je samo za čitanje: program ne može "
                 "pisati u datoteku " +
                 db_path_.string() + "; provjerite dozvole datoteke kelmira\\.db i pokrenite program ponovno\\.\n")))
      << refused.err;
  EXPECT_EQ(Listing(data_dir_), files) << "a refused start leaves no -wal or -shm behind";

  fs::permissions(db_path_, fs::perms::owner_read | fs::perms::owner_write);
  const Outcome started = Serve(Env(), nobody);
  EXPECT_EQ(started.exit_code, 0) << started.err;
}

// Runs `script` on the database with foreign keys off (as a damaged or
// hand-edited file would be).
void Damage(const fs::path& db_path, const char* script) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, script, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

TEST_F(KelmiraE2ETest, DamagedDatabaseStopsTheStartWithTheStepsMessage) {
  struct Case {
    const char* name;
    const char* script;
    const char* message;
  };
  static constexpr Case kCases[] = {
      {"applied migration differs from the compiled-in file",
       "UPDATE schema_migrations SET checksum = lower(hex(randomblob(32))) WHERE version = 1;",
       "migracije baze: checksum migracije 001_bootstrap.sql ne odgovara primijenjenoj verziji"},
      {"row pointing at a missing operator",
       "PRAGMA foreign_keys = OFF; INSERT INTO audit_log (actor, action, entity_type, entity_id, actor_id) "
       "VALUES ('Ana', 'EMPLOYEE_CREATED', 'employee', 1, 999);",
       "integritet baze nakon migracija: sigurnosna kopija nije valjana Kelmira SQLite baza: "
       "narušen odnos među zapisima"},
  };
  for (const Case& c : kCases) {
    fs::remove_all(home_ / ".local");
    ASSERT_EQ(Serve(Env()).exit_code, 0) << c.name;
    Damage(db_path_, c.script);
    const Outcome run = Serve(Env());
    EXPECT_EQ(run.exit_code, 1) << c.name;
    EXPECT_TRUE(std::regex_match(
        run.err, std::regex(std::string(kStamp) + "pokretanje aplikacije nije uspjelo: " + c.message + "\n")))
        << c.name << ": " << run.err;
  }
}

TEST_F(KelmiraE2ETest, SecondCopyTellsTheUserAndLeavesEverythingAlone) {
  // The first copy runs and holds the lock and the database.
  RunningKelmira first(Env());
  ASSERT_TRUE(first.WaitServing()) << "another copy of the program may hold the lock on this machine";
  // While it runs, the database's journal files exist, for the owner only.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    struct stat st {};
    const std::string file = db_path_.string() + suffix;
    ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
  }
  // Its own background backup is done before the files are compared.
  ASSERT_TRUE(first.WaitLog("automatski mjesečni backup izrađen: "));
  const FileStamp before = Stamp(db_path_);
  const std::set<std::string> files = Listing(home_);

  // Window mode without a display: the box cannot be shown, which is logged.
  const Outcome window = RunKelmira({}, Env());
  EXPECT_EQ(window.exit_code, 0) << window.err;
  EXPECT_TRUE(std::regex_match(
      window.err, std::regex(std::string(kStamp) + "aplikacija je već pokrenuta; poruka nije prikazana: prikaz poruke: "
                                                   "grafički zaslon nije dostupan\n")))
      << window.err;

  // Browser mode is a terminal program: the message itself goes to the terminal.
  const Outcome serve = RunKelmira({"--serve", "--port", "18080"}, Env());
  EXPECT_EQ(serve.exit_code, 0) << serve.err;
  EXPECT_EQ(serve.err, std::string(kAlreadyRunning) + "\n");
  EXPECT_EQ(serve.out, "");

  EXPECT_TRUE(Stamp(db_path_) == before) << "the second copy must not open the database";
  EXPECT_EQ(Listing(home_), files);
  EXPECT_EQ(first.Stop(), 0);

  // With another holder of the lock and no data folder at all, none is created.
  fs::remove_all(home_ / ".local");
  auto holder = kelmira::singleinstance::Acquire(kLockName);
  ASSERT_TRUE(holder.has_value()) << holder.error().Text();
  ASSERT_TRUE(holder->taken);
  EXPECT_EQ(RunKelmira({"--serve"}, Env()).exit_code, 0);
  EXPECT_FALSE(fs::exists(home_ / ".local"));
}

TEST_F(KelmiraE2ETest, WindowModeWithoutDisplayPointsToBrowserMode) {
  const Outcome run = RunKelmira({}, Env());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(std::regex_match(
      run.err, std::regex(std::string(kStamp) + "pokretanje aplikacije nije uspjelo: Grafičko sučelje nije "
                                                "dostupno[^\n]*kelmira --serve[^\n]*\n")))
      << run.err;
  EXPECT_FALSE(fs::exists(home_ / ".local")) << "nothing is created before the window can be shown";
}

TEST_F(KelmiraE2ETest, UnknownArgumentPrintsUsageAndStartsNothing) {
  const Outcome run = RunKelmira({"--prozor"}, Env());
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err.rfind("kelmira: nepoznati argument \"--prozor\"\n\nUpotreba:\n", 0), 0u) << run.err;
  EXPECT_FALSE(fs::exists(home_ / ".local"));
}

}  // namespace
