// Crash safety of backups and restores as a user's machine would fail: the
// real program (its crash-test build, which stops at a named step of the file
// sequences) is killed with SIGKILL at every step of a manual backup, restore
// staging, the start-up swap, its commit and its rollback, then started
// again; that start removes what the killed run left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/testing/network_isolation.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr char kPin[] = "4821";

// One run of the crash-test program in browser mode.
class Program {
 public:
  Program(const fs::path& home, const std::string& stop_at) {
    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return;
    std::vector<std::string> env_s{"HOME=" + home.string(), "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    if (!stop_at.empty()) env_s.push_back("KELMIRA_TEST_STOP_AT=" + stop_at);
    std::string bin = KELMIRA_PROBE_BINARY, serve = "--serve";
    std::vector<char*> argv{bin.data(), serve.data(), nullptr};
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
  ~Program() {
    if (pid_ > 0) Kill();
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Reads the address line; false when the program ended or stopped first.
  bool WaitServing() {
    std::string text;
    if (!ReadUntil(out_, text, "\n")) return false;
    const std::regex line(R"(Kelmira Vantor: http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]+)\n)");
    std::smatch m;
    if (!std::regex_search(text, m, line)) return false;
    port_ = std::stoi(m[1]);
    token_ = m[2];
    return WaitReady();
  }

  // The address line comes just before the window context is handed to the
  // program. "data-protection:updated" follows the start's monthly backup
  // check, which begins with that hand-over: from then on the dialog
  // operations work (an event sent before anyone listens is kept for the
  // first listener).
  bool WaitReady() {
    httplib::Client events("127.0.0.1", port_);
    events.set_read_timeout(std::chrono::seconds(120));
    std::string stream;
    bool seen = false;
    events.Get("/api/events", Headers(), [&](const char* data, std::size_t n) {
      stream.append(data, n);
      seen = stream.find("event: data-protection:updated\n") != std::string::npos;
      return !seen;
    });
    return seen;
  }

  httplib::Headers Headers() const {
    return {{"Host", "127.0.0.1:" + std::to_string(port_)}, {"Authorization", "Bearer " + token_}};
  }

  // Waits for the crash-test stop line on standard error; false when the
  // program ended first or `give_up` (a descriptor) became readable.
  bool WaitStopped(const std::string& step, int give_up = -1) {
    return ReadUntil(err_, log_, "KELMIRA_STOPPED " + step + "\n", give_up);
  }

  // SIGKILL, as a power cut or a killed process would end it.
  void Kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // SIGTERM (as closing the window) and the exit code; -1 when killed.
  int Stop() {
    ::kill(pid_, SIGTERM);
    return Wait();
  }

  // Waits for the end of a program that stops by itself; its exit code.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    ReadUntil(err_, log_, "\x01");  // the rest of the log, up to its end
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& Log() const { return log_; }

  // A bound call; the result, or the error text as {"error": ...}.
  json Call(const std::string& name, const json& args) {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(std::chrono::seconds(300));
    const httplib::Headers headers{{"Host", "127.0.0.1:" + std::to_string(port_)},
                                   {"Authorization", "Bearer " + token_}};
    const auto res = client.Post("/api/call/" + name, headers, args.dump(), "application/json");
    if (!res) return json{{"error", "no answer"}};
    const json body = json::parse(res->body, nullptr, false);
    if (body.is_object() && body.contains("error") && !body["error"].is_null()) return json{{"error", body["error"]}};
    return body.value("result", json());
  }

  // A bound call that opens a file dialog: the dialog is answered with
  // `path` as the page would answer it. Returns the call's result; when the
  // program is killed meanwhile, {"error": "no answer"}.
  json CallWithDialog(const std::string& name, const json& args, const std::string& path) {
    json result;
    std::atomic<bool> answered{false};
    std::thread call([&] {
      result = Call(name, args);
      answered = true;
    });
    // The dialog request arrives on the event stream.
    std::string id;
    {
      httplib::Client events("127.0.0.1", port_);
      events.set_read_timeout(std::chrono::seconds(60));
      std::string stream;
      const httplib::Headers headers{{"Host", "127.0.0.1:" + std::to_string(port_)},
                                     {"Authorization", "Bearer " + token_}};
      events.Get("/api/events", headers, [&](const char* data, std::size_t n) {
        stream.append(data, n);
        if (answered) return false;  // the call ended without a dialog
        std::smatch m;
        static const std::regex request(R"(event: dialog:request\ndata: (\{[^\n]*\})\n)");
        if (!std::regex_search(stream, m, request)) return true;
        id = json::parse(m[1].str())["id"].get<std::string>();
        return false;
      });
    }
    if (!id.empty()) {
      httplib::Client client("127.0.0.1", port_);
      const httplib::Headers headers{{"Host", "127.0.0.1:" + std::to_string(port_)},
                                     {"Authorization", "Bearer " + token_}};
      (void)client.Post("/api/dialog/" + id, headers, json{{"path", path}}.dump(), "application/json");
    }
    call.join();
    return result;
  }

  pid_t pid() const { return pid_; }

 private:
  // Appends from `fd` to `text` until it holds `needle` or the stream ends.
  static bool ReadUntil(int fd, std::string& text, const std::string& needle, int give_up = -1) {
    pollfd pfd[2] = {{fd, POLLIN, 0}, {give_up, POLLIN, 0}};
    while (text.find(needle) == std::string::npos && ::poll(pfd, give_up >= 0 ? 2 : 1, 120000) > 0) {
      if (give_up >= 0 && (pfd[1].revents & POLLIN) != 0 && (pfd[0].revents & POLLIN) == 0) break;
      char buf[4096];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    return text.find(needle) != std::string::npos;
  }

  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  int port_ = 0;
  std::string token_;
  std::string log_;
};

// What lies at the database path: "old" (two operators), "restored" (one),
// with the integrity verdict.
struct DatabaseState {
  std::string integrity;
  std::int64_t operators = -1;
};

DatabaseState ReadDatabase(const fs::path& path) {
  DatabaseState state;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return state;
  }
  const auto scalar = [db](const char* sql) {
    std::string value;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
      value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    return value;
  };
  state.integrity = scalar("PRAGMA integrity_check");
  const std::string count = scalar("SELECT COUNT(*) FROM operators");
  if (!count.empty()) state.operators = std::stoll(count);
  sqlite3_close(db);
  return state;
}

void Exec(const fs::path& path, const char* script) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, script, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// Files that a copy or a plan is written under before its rename, and
// SQLite's journals of them, anywhere under `root`.
std::set<std::string> TemporaryFiles(const fs::path& root) {
  std::set<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".partial") || name.ends_with(".partial-journal")) found.insert(e.path().string());
  }
  return found;
}

// Copies and manifests come in pairs: "x.db" with "x.db.json".
void ExpectCopiesWithManifests(const fs::path& folder, const std::string& where) {
  if (!fs::exists(folder)) return;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string path = e.path().string();
    if (path.ends_with(".db")) {
      EXPECT_TRUE(fs::exists(path + ".json")) << where << ": " << path;
    }
    if (path.ends_with(".db.json")) {
      EXPECT_TRUE(fs::exists(path.substr(0, path.size() - 5))) << where << ": " << path;
    }
  }
}

// A manual backup, a restore staging, the next start (swap and commit), or
// a start whose restored copy cannot be migrated (rollback).
enum class Phase { kManualBackup, kStaging, kStart, kFailingStart };

struct Case {
  const char* step;
  Phase phase;
};

// Staging runs in the running program; the swap and its commit at the next
// start; a rollback when a restored copy cannot be migrated (its migration
// 13 is missing while its table already has that migration's column).
constexpr Case kCases[] = {
    {"backup:copied", Phase::kManualBackup},
    {"backup:manifest-written", Phase::kManualBackup},
    {"backup:renamed", Phase::kManualBackup},
    {"backup:copied", Phase::kStaging},
    {"backup:manifest-written", Phase::kStaging},
    {"backup:renamed", Phase::kStaging},
    {"stage:copied", Phase::kStaging},
    {"stage:copy-renamed", Phase::kStaging},
    {"stage:plan-written", Phase::kStaging},
    {"backup:copied", Phase::kStart},
    {"swap:working-copied", Phase::kStart},
    {"swap:rollback-linked", Phase::kStart},
    {"swap:companions-moved", Phase::kStart},
    {"swap:activated", Phase::kStart},
    {"commit:plan-removed", Phase::kStart},
    {"commit:copy-removed", Phase::kStart},
    {"commit:rollback-removed", Phase::kStart},
    {"swap:activated", Phase::kFailingStart},
    {"rollback:failed-linked", Phase::kFailingStart},
    {"rollback:restored", Phase::kFailingStart},
    {"abandon:plan-removed", Phase::kFailingStart},
};

class CrashE2ETest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { isolation_ = kelmira::testing::IsolateNetwork(); }

  void SetUp() override {
    ASSERT_TRUE(isolation_.has_value()) << "cannot keep the started copies apart from a running program: "
                                        << isolation_.error().Text();
    char tmpl[] = "/tmp/kelmira-crash-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    data_dir_ = root_ / "home/.local/share/Vantor/Kelmira/production";
    db_path_ = data_dir_ / "kelmira.db";
  }
  void TearDown() override { fs::remove_all(root_); }

  // A fresh home with one operator in a backup and two in the live database;
  // the backup's copy `failing` cannot be migrated. Leaves nothing staged.
  void Prepare(const std::string& case_name) {
    home_ = root_ / case_name / "home";
    fs::create_directories(home_);
    data_dir_ = home_ / ".local/share/Vantor/Kelmira/production";
    db_path_ = data_dir_ / "kelmira.db";
    backup_ = root_ / case_name / "usb-kopija.db";
    failing_ = root_ / case_name / "neispravna.db";

    Program p(home_, "");
    ASSERT_TRUE(p.WaitServing()) << p.Log();
    json r =
        p.Call("CreateOperator",
               json::array({{{"displayName", "Ana Kovač"}, {"pin", kPin}, {"pinConfirm", kPin}, {"currentPin", ""}}}));
    ASSERT_FALSE(r.contains("error")) << r.dump();
    r = p.CallWithDialog("CreateManualBackup", json::array(), backup_.string());
    ASSERT_EQ(r.value("fileName", ""), "usb-kopija.db") << r.dump();
    ASSERT_TRUE(fs::exists(backup_.string() + ".json"));
    r = p.Call(
        "CreateOperator",
        json::array({{{"displayName", "Marko Perić"}, {"pin", "5555"}, {"pinConfirm", "5555"}, {"currentPin", kPin}}}));
    ASSERT_FALSE(r.contains("error")) << r.dump();
    ASSERT_EQ(p.Stop(), 0) << p.Log();
    fs::copy_file(backup_, failing_);
    Exec(failing_, "DELETE FROM schema_migrations WHERE version = 13;");
    ASSERT_EQ(ReadDatabase(db_path_).operators, 2);
  }

  // Stages a restore of `source` in a running program.
  json Stage(Program& p, const fs::path& source) {
    return p.CallWithDialog("PrepareDatabaseRestore", json::array({"povrat nakon pogrešnog unosa", kPin}),
                            source.string());
  }

  // The database path holds a whole, consistent database: the old one or the restored one.
  void ExpectOldOrRestored(const std::string& where) {
    const DatabaseState state = ReadDatabase(db_path_);
    EXPECT_EQ(state.integrity, "ok") << where;
    EXPECT_TRUE(state.operators == 2 || state.operators == 1) << where << ": " << state.operators;
  }

  fs::path root_, home_, data_dir_, db_path_, backup_, failing_;
  static inline kelmira::Status isolation_;
};

TEST_F(CrashE2ETest, KilledAtAnyStepTheDatabaseStaysWholeAndTheNextStartAndStagingWork) {
  int index = 0;
  for (const Case& c : kCases) {
    const std::string name = std::to_string(index++) + "-" + std::regex_replace(c.step, std::regex("[^a-z]"), "_");
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(Prepare(name));
    const fs::path source = c.phase == Phase::kFailingStart ? failing_ : backup_;

    const fs::path manual = root_ / name / "rucna-kopija.db";
    if (c.phase == Phase::kStaging || c.phase == Phase::kManualBackup) {
      Program p(home_, c.step);
      ASSERT_TRUE(p.WaitServing()) << p.Log();
      json result;
      int answered[2];
      ASSERT_EQ(::pipe2(answered, O_CLOEXEC), 0);
      std::thread call([&] {
        result = c.phase == Phase::kStaging ? Stage(p, source)
                                            : p.CallWithDialog("CreateManualBackup", json::array(), manual.string());
        (void)!::write(answered[1], "x", 1);
      });
      const bool stopped = p.WaitStopped(c.step, answered[0]);
      p.Kill();
      call.join();
      ::close(answered[0]);
      ::close(answered[1]);
      ASSERT_TRUE(stopped) << result.dump() << "\n" << p.Log();
      EXPECT_TRUE(result.contains("error")) << result.dump();
    } else {
      {
        Program p(home_, "");
        ASSERT_TRUE(p.WaitServing()) << p.Log();
        const json plan = Stage(p, source);
        ASSERT_EQ(plan["backup"].value("fileName", ""), source.filename().string()) << plan.dump();
        ASSERT_EQ(p.Stop(), 0);
      }
      Program p(home_, c.step);
      ASSERT_TRUE(p.WaitStopped(c.step)) << p.Log();
      p.Kill();
    }
    ExpectOldOrRestored("after the kill");
    const std::set<std::string> left = TemporaryFiles(root_ / name);

    // The next start: a pending restore is applied (or, when it cannot be
    // migrated, rolled back and given up, the start failing once).
    {
      Program next(home_, "");
      if (!next.WaitServing()) {
        EXPECT_EQ(c.phase, Phase::kFailingStart) << next.Log();
        EXPECT_EQ(next.Wait(), 1);
        EXPECT_NE(next.Log().find("migracije baze: "), std::string::npos) << next.Log();
        EXPECT_EQ(ReadDatabase(db_path_).operators, 2) << "the previous database is back";
      } else {
        EXPECT_EQ(next.Stop(), 0) << next.Log();
      }
      // It removed what the killed run left, beside the manual copy too, and
      // said so.
      for (const std::string& path : left) {
        EXPECT_NE(next.Log().find("uklonjena privremena datoteka prekinute operacije: " + path + "\n"),
                  std::string::npos)
            << path << "\n"
            << next.Log();
      }
    }
    EXPECT_EQ(TemporaryFiles(root_ / name), std::set<std::string>());
    ExpectCopiesWithManifests(data_dir_ / "backups", "backup folder");
    EXPECT_EQ(fs::exists(manual), fs::exists(manual.string() + ".json")) << "the manual copy and its manifest";
    ExpectOldOrRestored("after the next start");
    EXPECT_FALSE(fs::exists(data_dir_ / "restore-working.db"));
    if (c.phase == Phase::kFailingStart) {
      EXPECT_EQ(ReadDatabase(db_path_).operators, 2) << "the previous database is in place";
    } else if (c.phase == Phase::kStart) {
      EXPECT_EQ(ReadDatabase(db_path_).operators, 1) << "the restore took effect";
    }

    // And a new staging.
    Program again(home_, "");
    ASSERT_TRUE(again.WaitServing()) << again.Log();
    const json plan = Stage(again, backup_);
    EXPECT_EQ(plan.value("reason", ""), "povrat nakon pogrešnog unosa") << plan.dump();
    EXPECT_TRUE(fs::exists(data_dir_ / "restore-pending.json"));
    EXPECT_EQ(again.Stop(), 0) << again.Log();
    fs::remove_all(root_ / name);
  }
}

}  // namespace
