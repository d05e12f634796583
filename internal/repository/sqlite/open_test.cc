#include "internal/repository/sqlite/open.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "internal/domain/system_error.h"
#include "internal/repository/sqlite/testing/store_fixture.h"

namespace kelmira::sqlite {
namespace {

using namespace std::chrono_literals;
using test_support::QueryText;
using test_support::TempDir;

// Reads the whole file in binary so its bytes compare exactly with what was written; a file that
// cannot be opened yields an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(OpenWithSynchronousTest, AppliesAndVerifiesTheSettingsForEachMode) {
  struct Case {
    const char* name;
    const char* mode;
    const char* synchronous;  // PRAGMA synchronous after opening
  };
  // Accepted modes may carry surrounding blanks or tabs and any letter case; SQLite reports
  // synchronous as a number, 2 for FULL and 1 for NORMAL.
  constexpr Case kCases[] = {
      {"full in lower case with blanks", " full ", "2"},
      {"FULL", "FULL", "2"},
      {"normal", "normal", "1"},
      {"NORMAL with a tab", "\tNORMAL", "1"},
  };
  const Context ctx = Context::Background();
  for (const Case& c : kCases) {
    TempDir dir;
    const auto db = OpenWithSynchronous(ctx, dir.File("kelmira.db"), c.mode);
    ASSERT_TRUE(db.has_value()) << c.name << ": " << db.error().Text();
    const auto settings = QueryText(ctx, **db,
                                    "SELECT (SELECT foreign_keys FROM pragma_foreign_keys), "
                                    "(SELECT journal_mode FROM pragma_journal_mode), "
                                    "(SELECT synchronous FROM pragma_synchronous)");
    ASSERT_TRUE(settings.has_value()) << c.name;
    EXPECT_EQ(*settings, std::string("1|wal|") + c.synchronous) << c.name;
  }
}

TEST(OpenWithSynchronousTest, RefusesUnsupportedModesBeforeTouchingTheFile) {
  struct Case {
    const char* name;
    const char* mode;
    const char* error;
  };
  // The error shows the mode trimmed and upper-cased ("  off " is reported as "OFF"), and an empty
  // mode is refused with empty quotes.
  constexpr Case kCases[] = {
      {"OFF", "OFF", "nepodržani SQLite synchronous način: \"OFF\""},
      {"off normalised", "  off ", "nepodržani SQLite synchronous način: \"OFF\""},
      {"empty", "", "nepodržani SQLite synchronous način: \"\""},
      {"EXTRA", "extra", "nepodržani SQLite synchronous način: \"EXTRA\""},
  };
  const Context ctx = Context::Background();
  // One directory for every case, so the existence check after the loop covers every refused
  // attempt.
  TempDir dir;
  for (const Case& c : kCases) {
    const auto db = OpenWithSynchronous(ctx, dir.File("kelmira.db"), c.mode);
    ASSERT_FALSE(db.has_value()) << c.name;
    EXPECT_EQ(db.error().Text(), c.error) << c.name;
  }
  // No refused mode created the file, so the mode is validated before the database is opened.
  EXPECT_FALSE(std::filesystem::exists(dir.File("kelmira.db")));
}

TEST(OpenWithSynchronousTest, MakesThePathAbsoluteAndClean) {
  const Context ctx = Context::Background();
  TempDir dir;
  // The sub folder is created so that "sub/../kelmira.db" names a real location however it is
  // resolved.
  std::filesystem::create_directory(dir.path() / "sub");
  const auto db = OpenWithSynchronous(ctx, dir.File("sub/../kelmira.db"), "FULL");
  ASSERT_TRUE(db.has_value()) << db.error().Text();
  // path() reports the normalised absolute path, with "sub/.." removed.
  EXPECT_EQ((*db)->path(), dir.File("kelmira.db"));
  EXPECT_TRUE(std::filesystem::exists(dir.File("kelmira.db")));
}

// Permission bits including setuid, setgid and sticky, or 0 when stat fails, so a missing file
// never matches 0600.
unsigned Mode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(OpenWithSynchronousTest, DatabaseFilesAreForTheOwnerOnly) {
  const Context ctx = Context::Background();
  // With umask 022, new files would get 0644, so a 0600 result must come from the open itself; the
  // old umask is restored at the end.
  const mode_t umask_before = ::umask(022);
  TempDir dir;

  // A new database, written to so that its -wal and -shm exist.
  const std::string fresh = dir.File("kelmira.db");
  {
    const auto db = OpenWithSynchronous(ctx, fresh, "FULL");
    ASSERT_TRUE(db.has_value()) << db.error().Text();
    // Acquiring a connection and writing a table makes SQLite create the -wal and -shm beside the
    // database.
    auto conn = (*db)->Acquire(ctx);
    ASSERT_TRUE(conn.has_value());
    ASSERT_TRUE(conn->Exec(ctx, "CREATE TABLE t (x INTEGER)").has_value());
    for (const std::string& file : {fresh, fresh + "-wal", fresh + "-shm"}) EXPECT_EQ(Mode(file), 0600u) << file;
  }

  // A database an older version left readable by everyone, -wal and -shm
  // included (SQLite keeps them while a connection is open elsewhere).
  const std::string older = dir.File("older.db");
  // A second, raw connection stays open throughout, which keeps the -wal and -shm in place while
  // OpenWithSynchronous runs.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(older.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode = WAL; CREATE TABLE t (x INTEGER);", nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Precondition: under umask 022 the raw connection leaves all three files at 0644.
  for (const std::string& file : {older, older + "-wal", older + "-shm"}) ASSERT_EQ(Mode(file), 0644u) << file;
  {
    const auto db = OpenWithSynchronous(ctx, older, "FULL");
    ASSERT_TRUE(db.has_value()) << db.error().Text();
    // Opening tightens files that already exist to 0600, the companions included.
    for (const std::string& file : {older, older + "-wal", older + "-shm"}) EXPECT_EQ(Mode(file), 0600u) << file;
  }
  sqlite3_close(other);
  ::umask(umask_before);
}

TEST(OpenWithSynchronousTest, FileThatIsNotADatabaseFailsAndStaysUntouched) {
  const Context ctx = Context::Background();
  TempDir dir;
  const std::string path = dir.File("kelmira.db");
  std::string garbage;
  // 8192 generated bytes that the open is expected to reject as not a database; the same bytes are
  // compared afterwards.
  for (int i = 0; i < 8192; ++i) garbage.push_back(static_cast<char>((i * 37 + 11) % 251));
  {
    std::ofstream out(path, std::ios::binary);
    out << garbage;
  }
  const auto db = OpenWithSynchronous(ctx, path, "FULL");
  ASSERT_FALSE(db.has_value());
  // The failure comes from the configuration step, and its text carries that step's prefix.
  EXPECT_EQ(db.error().Text(), "SQLite konfiguracija: Datoteka nije baza podataka: odaberite ispravnu datoteku.");
  EXPECT_EQ(ReadFile(path), garbage);
  // No journal or shared-memory file was left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(OpenWithSynchronousTest, ReportsEachFailingStepWithItsPrefix) {
  const Context ctx = Context::Background();
  TempDir dir;
  // Missing parent folders are not created; the failure carries the open step's prefix.
  const auto missing_folder = OpenWithSynchronous(ctx, dir.File("no/such/folder/kelmira.db"), "FULL");
  ASSERT_FALSE(missing_folder.has_value());
  EXPECT_EQ(missing_folder.error().Text(),
            "otvaranje baze: Datoteku nije moguće otvoriti: provjerite postoje li datoteka i mapa i imate li pravo "
            "pristupa, pa pokušajte ponovno.");

  // A deadline one second in the past fails at the connection check step, and the error still
  // matches kErrDeadlineExceeded through Is despite its prefix.
  const auto expired = OpenWithSynchronous(ctx.WithDeadline(Context::Clock::now() - 1s), dir.File("k.db"), "FULL");
  ASSERT_FALSE(expired.has_value());
  EXPECT_EQ(expired.error().Text(), "provjera SQLite konekcije: isteklo je vrijeme predviđeno za operaciju");
  EXPECT_TRUE(Is(expired.error(), kErrDeadlineExceeded));
}

// Everything a check could change: bytes, mode and the files beside it.
struct Snapshot {
  // Contents as read by ReadFile: empty when the file is missing.
  std::string bytes;
  // Permission bits from Mode: 0 when the file is missing.
  unsigned mode = 0;
  // Names of every entry in the file's folder, so a newly created -wal or -shm shows.
  std::set<std::string> folder;
  bool operator==(const Snapshot&) const = default;
};

// A missing file gives empty bytes and mode 0, but the folder listing is still taken.
Snapshot Take(const std::string& path) {
  Snapshot s{ReadFile(path), Mode(path), {}};
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
    s.folder.insert(e.path().filename().string());
  }
  return s;
}

// Runs the script on a plain sqlite3 connection, bypassing the code under test; sqlite3_open
// creates the file if it is missing, and a failing script is reported with SQLite's own message.
void Raw(const std::string& path, const char* script) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, script, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// A database whose tables are still only in its -wal, as a first start cut
// short leaves it: the file and the -wal copied while a connection holds
// them, the -shm not.
void CutShort(const std::string& path, const char* script) {
  // The database is built at path + ".offen", and the copies are taken while its connection is
  // still open.
  const std::string scratch = path + ".offen";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(scratch.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL;", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, script, nullptr, nullptr, nullptr), SQLITE_OK);
  // Copying before sqlite3_close means the main file may still lack the new tables, which sit only
  // in the copied -wal; no -shm is copied.
  std::filesystem::copy_file(scratch, path);
  std::filesystem::copy_file(scratch + "-wal", path + "-wal");
  sqlite3_close(db);
  // Removes the scratch database and any companions; std::filesystem::remove returns false for a
  // missing file rather than throwing.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(scratch + suffix);
}

TEST(CheckDatabaseFileTest, AcceptsANewDatabaseAndThisProgramsOwn) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  // Each case leaves a file, or no file, that the check must accept: nothing, an empty file, a
  // migrated database, schema_migrations present only in a -wal, or a SQLite file with no tables.
  const Case cases[] = {
      {"no file", [](const std::string&) {}},
      {"empty file", [](const std::string& p) { std::ofstream(p, std::ios::binary); }},
      {"migrated database", [](const std::string& p) { ASSERT_TRUE(test_support::OpenMigrated(p).has_value()); }},
      {"first start cut short",
       [](const std::string& p) { CutShort(p, "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY);"); }},
      {"SQLite file without any table", [](const std::string& p) { Raw(p, "PRAGMA user_version = 1;"); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.File("kelmira.db");
    c.make(path);
    // The check takes only a path, with no context or open connection.
    const Status checked = CheckDatabaseFile(path);
    EXPECT_TRUE(checked.has_value()) << c.name << ": " << checked.error().Text();
  }
}

TEST(CheckDatabaseFileTest, RefusesWhatIsNotThisProgramsDatabaseAndLeavesItAsItWas) {
  // The advice that ends every refusal text, after the case's own description.
  constexpr char kMoveAside[] =
      "; premjestite tu datoteku na sigurno mjesto (ne brišite je) i pokrenite program ponovno.";
  std::string text;
  while (text.size() < 4096) text += "ovo nije baza, nego bilješke\n";
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* what;  // after the path in the text
  };
  const Case cases[] = {
      {"text file", [&](const std::string& p) { std::ofstream(p, std::ios::binary) << text; },
       "nije SQLite baza podataka"},
      {"short file", [](const std::string& p) { std::ofstream(p, std::ios::binary) << "SQLite"; },
       "nije SQLite baza podataka"},
      {"SQLite header, then noise",
       [&](const std::string& p) {
         // The 16-byte SQLite header, including its final NUL, is built with an explicit length
         // because the literal would otherwise end at the \0; noise follows it.
         std::ofstream(p, std::ios::binary) << std::string("SQLite format 3\0", 16) << text;
       },
       "nije SQLite baza podataka"},
      {"another program's database",
       [](const std::string& p) {
         // A real SQLite database whose only table belongs to another program, holding one row.
         Raw(p,
             "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); "
             "INSERT INTO notes (body) VALUES ('važno');");
       },
       "je SQLite baza s tablicama drugog programa"},
      {"another program's database in WAL mode",
       [](const std::string& p) { Raw(p, "PRAGMA journal_mode = WAL; CREATE TABLE notes (body TEXT);"); },
       "je SQLite baza s tablicama drugog programa"},
      {"another program's tables only in its -wal",
       [](const std::string& p) { CutShort(p, "CREATE TABLE notes (body TEXT);"); },
       "je SQLite baza s tablicama drugog programa"},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, "nije obična datoteka"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.File("kelmira.db");
    c.make(path);
    // A folder cannot be snapshotted. Regular files are set to 0644 so that a check which changed
    // the mode, for example to 0600, would be caught.
    const bool regular = std::filesystem::is_regular_file(path);
    if (regular) std::filesystem::permissions(path, std::filesystem::perms(0644));
    const Snapshot before = regular ? Take(path) : Snapshot{};
    const Status checked = CheckDatabaseFile(path);
    ASSERT_FALSE(checked.has_value()) << c.name;
    // Expected text: a fixed opening naming kelmira.db, then the full path, the case's
    // description, and the move-aside advice.
    EXPECT_EQ(checked.error().Text(),
              "Datoteka kelmira.db nije baza ovog programa: " + path + " " + c.what + kMoveAside)
        << c.name;
    EXPECT_TRUE(Is(checked.error(), kErrNotProgramDatabase)) << c.name;
    if (regular) {
      // Bytes, mode and the folder's entry names must all match the snapshot taken before the
      // check.
      EXPECT_TRUE(Take(path) == before) << c.name << ": the file and its folder must stay as they were";
    }
  }
}

// Runs `body` in a child process as the unprivileged user "nobody" (tests
// run as root, whom file permissions do not stop) and returns its text.
std::string AsNobody(const std::function<std::string()>& body) {
  const passwd* nobody = ::getpwnam("nobody");
  // Each early return is a bracketed sentinel text that no test expects, so the calling test fails
  // instead of passing.
  if (nobody == nullptr) return "<no user nobody>";
  int fds[2];
  if (::pipe(fds) != 0) return "<pipe>";
  // The child drops supplementary groups first, then its gid, then its uid, because once the uid
  // is no longer root the other two calls would be refused; any failure exits with 3.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(3);
    // body runs only in the child, and its text reaches the parent through the pipe; _exit skips
    // exit handlers and destructors copied from the parent, such as TempDir's.
    const std::string out = body();
    (void)!::write(fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[512];
  // Collects everything the child wrote until end-of-file or a read error.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal or exiting non-zero, including the privilege-drop failure, yields
  // "<child failed>".
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<child failed>";
  return out;
}

// As the program does at start: the check, the open, then one write.
std::string StartAndSave(const std::string& path) {
  // The order matters: the check runs before the open, and the open before the write. The text of
  // the first failure is returned, or "<saved>" when the insert succeeds.
  const Context ctx = Context::Background();
  if (const Status checked = CheckDatabaseFile(path); !checked.has_value()) return checked.error().Text();
  const auto db = OpenWithSynchronous(ctx, path, "FULL");
  if (!db.has_value()) return db.error().Text();
  // The insert relies on the app_settings table that the migrated schema provides.
  const Status saved = test_support::ExecScript(ctx, **db, "INSERT INTO app_settings (key, value) VALUES ('k', 'v');");
  return saved.has_value() ? "<saved>" : saved.error().Text();
}

class ReadOnlyDatabaseTest : public ::testing::Test {
 protected:
  // others_exec on the temporary directory lets nobody traverse into it. The database is migrated
  // as root, then the folder and the file are handed to nobody with modes 0700 and 0600.
  void SetUp() override {
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    uid_ = nobody->pw_uid;
    gid_ = nobody->pw_gid;
    std::filesystem::permissions(dir_.path(), std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
    folder_ = dir_.File("data");
    std::filesystem::create_directory(folder_);
    path_ = folder_ + "/kelmira.db";
    ASSERT_TRUE(test_support::OpenMigrated(path_).has_value());
    Own(folder_, 0700);
    Own(path_, 0600);
  }

  // Gives nobody the path first, then sets its mode; both steps must succeed.
  void Own(const std::string& path, unsigned mode) {
    ASSERT_EQ(::chown(path.c_str(), uid_, gid_), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
  }

  // Entry names in the data folder, used to prove that a refused start created no files.
  std::set<std::string> Folder() const { return Take(path_).folder; }

  TempDir dir_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::string folder_, path_;
};

TEST_F(ReadOnlyDatabaseTest, StartIsRefusedWithWhatToDoAndLeavesNothingBehind) {
  // Text shared by the middle of every expected read-only refusal.
  const std::string kDo = "; provjerite dozvole ";
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string want;
  };
  // Three causes of a read-only start: the database at 0400, the folder at 0500 (no new files can
  // be made in it), and a -shm that nobody cannot write.
  const Case cases[] = {
      {"database 0400", [this] { Own(path_, 0400); },
       "Baza podataka je samo za čitanje: program ne može pisati u datoteku " + path_ + kDo +
           "datoteke kelmira.db i pokrenite program ponovno."},
      {"folder 0500", [this] { Own(folder_, 0500); },
       "Baza podataka je samo za čitanje: program ne može pisati u mapu " + folder_ + kDo +
           "te mape i pokrenite program ponovno."},
      {"-shm of another user",
       [this] {
         // The test runs as root, so this 32768-byte zero-filled -shm is owned by root, and at
         // 0644 nobody can read it but not write it.
         std::ofstream(path_ + "-shm", std::ios::binary) << std::string(32768, '\0');
         ::chmod((path_ + "-shm").c_str(), 0644);
       },
       "Baza podataka je samo za čitanje: program ne može pisati u datoteku " + path_ + "-shm" + kDo +
           "datoteke kelmira.db-shm i pokrenite program ponovno."},
  };
  for (const Case& c : cases) {
    c.make();
    // The names are taken after the case is set up, so the refused start must add no -wal or -shm
    // of its own.
    const std::set<std::string> before = Folder();
    EXPECT_EQ(AsNobody([&] { return StartAndSave(path_); }), c.want) << c.name;
    EXPECT_EQ(Folder(), before) << c.name;
    // Put right, the next start works.
    std::filesystem::remove(path_ + "-shm");
    Own(folder_, 0700);
    Own(path_, 0600);
    EXPECT_EQ(AsNobody([&] { return StartAndSave(path_); }), "<saved>") << c.name;
    Raw(path_, "DELETE FROM app_settings WHERE key = 'k';");
  }
}

// An older start on a read-only database left its -wal and -shm read-only
// too; once the database is writable again, the next start must not fail
// every save because of them.
TEST_F(ReadOnlyDatabaseTest, ReadOnlyCompanionsLeftByAnOlderStartArePutRight) {
  // With the database at 0400, OpenWithSynchronous runs without CheckDatabaseFile first, as an
  // older start did, and the insert is attempted.
  Own(path_, 0400);
  const std::string older = AsNobody([&] {
    const auto db = OpenWithSynchronous(Context::Background(), path_, "FULL");
    if (!db.has_value()) return db.error().Text();
    const Status saved = test_support::ExecScript(Context::Background(), **db,
                                                  "INSERT INTO app_settings (key, value) VALUES ('k', 'v');");
    return saved.has_value() ? std::string("<saved>") : saved.error().Text();
  });
  // The save fails with exactly kErrReadOnly's text, and the -shm left behind has mode 0400.
  EXPECT_EQ(older, kErrReadOnly.Text());
  ASSERT_EQ(Mode(path_ + "-shm"), 0400u);

  Own(path_, 0600);
  // Once the database is 0600 again, a full start saves, and every companion that still exists has
  // been reset to 0600.
  EXPECT_EQ(AsNobody([&] { return StartAndSave(path_); }), "<saved>");
  for (const char* suffix : {"", "-wal", "-shm"}) {
    if (std::filesystem::exists(path_ + suffix)) {
      EXPECT_EQ(Mode(path_ + suffix), 0600u) << suffix;
    }
  }
}

}  // namespace
}  // namespace kelmira::sqlite
