/*
 * Exercises staging and the start-up swap against a real SQLite database from ManagerFixture.
 * Staging is checked for the files it leaves, the errors it gives and its refusals. The swap is
 * checked through Commit, Rollback and Abandon, a swap cut short, and a staged copy that changed
 * or lost its plan. The tests compare the folder listing, file bytes and a settings value read
 * through a separate read-only connection.
 */
#include "internal/application/backup/restore.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "internal/application/backup/backup_test_support.h"
#include "internal/application/backup/leftovers.h"
#include "internal/domain/json.h"

namespace kelmira::backup {
namespace {

namespace fs = std::filesystem;
using test_support::ManagerFixture;
using test_support::Mode;
using test_support::RawExec;
using test_support::ReadAll;
using test_support::WriteAll;

constexpr char kInvalid[] = "sigurnosna kopija nije valjana Kelmira SQLite baza";

class RestoreTest : public ManagerFixture {
 protected:
  // Sorted names let comparisons against fixed lists ignore listing order.
  std::vector<std::string> DataFolder() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(data_dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Closes the live database as the start does before a swap.
  void CloseLive() {
    // The manager goes first, then the database is closed. A failing ASSERT here leaves only this
    // helper.
    manager_.reset();
    ASSERT_TRUE(db_->Close().has_value());
    db_.reset();
  }

  std::string LiveValue(const std::string& key) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(db_path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    std::string value = "<none>";
    if (sqlite3_prepare_v2(db, "SELECT value FROM app_settings WHERE key = ?", -1, &stmt, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(stmt) == SQLITE_ROW) value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
  }
};

// Validation as the user's copy arrives: what the file is, and the text the
// user reads. Staging the same file must be refused with the same text, with
// the live database untouched and no safety backup taken.
TEST_F(RestoreTest, BadBackupFilesAreRefusedWithoutTouchingAnything) {
  // 2000 indexed rows make the backup larger than eight 4096-byte pages, so the truncated cases
  // cut through real data.
  Exec(
      "CREATE TABLE probe (a INTEGER NOT NULL); CREATE INDEX probe_a ON probe (a);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
      "INSERT INTO probe (a) SELECT i FROM n;");
  const std::string good = ValidBackup("dobra.db");
  const std::string bytes = ReadAll(good);
  ASSERT_GT(bytes.size(), 8u * 4096);
  // Builds a copy of the good backup with a script applied, for faults inside an otherwise valid
  // database.
  const auto derived = [&](const char* name, const std::string& script) {
    const std::string path = dir_.File(name);
    WriteAll(path, bytes);
    RawExec(path, script);
    return path;
  };
  const auto raw_file = [&](const char* name, const std::string& content) {
    const std::string path = dir_.File(name);
    WriteAll(path, content);
    return path;
  };
  // A fixed seed makes the random bytes the same on every run.
  std::string random(64 * 1024, '\0');
  unsigned state = 12345;
  for (char& c : random) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
  const std::string other = dir_.File("tudja.db");
  // A valid SQLite file with none of the application's tables.
  RawExec(other, "CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT); INSERT INTO notes (text) VALUES ('x');");
  fs::create_directories(dir_.File("mapa.db"));

  struct Case {
    const char* name;
    std::string path;
    std::string want;
  };
  // For example, a 40960-byte backup is cut to 20480 bytes at a page boundary and to 21714 bytes
  // inside a page. An expected text ending in ": " is matched as a prefix only.
  const std::vector<Case> cases = {
      {"empty file", raw_file("prazna.db", ""), kInvalid},
      {"99 bytes", raw_file("kratka.db", bytes.substr(0, 99)), kInvalid},
      {"random bytes", raw_file("nasumicna.db", random), kInvalid},
      {"cut at a page boundary", raw_file("odrezana-stranica.db", bytes.substr(0, bytes.size() / 4096 / 2 * 4096)),
       kInvalid},
      {"cut inside a page", raw_file("odrezana-sredina.db", bytes.substr(0, bytes.size() / 2 + 1234)), kInvalid},
      {"database of another program", other, kInvalid},
      {"newer schema",
       derived("novija.db",
               "INSERT INTO schema_migrations (version, name, checksum) "
               "VALUES (14, '014_buducnost.sql', 'x');"),
       "sigurnosna kopija je izrađena novijom verzijom aplikacije"},
      {"changed migration", derived("checksum.db", "UPDATE schema_migrations SET checksum = 'abc' WHERE version = 1;"),
       std::string(kInvalid) + ": migracija 1 ne odgovara ovoj verziji aplikacije"},
      {"migration this build never had",
       derived("nepoznata.db",
               "INSERT INTO schema_migrations (version, name, checksum) VALUES (10, '010_x.sql', 'x');"),
       std::string(kInvalid) + ": migracija 10 ne odgovara ovoj verziji aplikacije"},
      {"index out of step with its table",
       derived("integritet.db",
               "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = "
               "'CREATE INDEX probe_a ON probe (a DESC)' WHERE name = 'probe_a';"),
       std::string(kInvalid) + ": "},
      {"broken reference",
       derived("strani-kljuc.db",
               "PRAGMA foreign_keys = OFF; INSERT INTO audit_log (actor, action, entity_type, "
               "entity_id, actor_id) VALUES ('Ana', 'X', 'employee', 1, 999);"),
       std::string(kInvalid) + ": narušen odnos među zapisima"},
      {"no app_settings table", derived("bez-postavki.db", "DROP TABLE app_settings;"), kInvalid},
      {"folder", dir_.File("mapa.db"), kInvalid},
      {"path that does not exist", dir_.File("nema.db"), kInvalid},
      {"path through a file", good + "/x.db", kInvalid},
  };

  // Snapshots taken so the checks after the loop can prove that refusals change nothing.
  const std::string live_before = ReadAll(db_path_);
  const std::vector<std::string> data_before = DataFolder();
  for (const Case& c : cases) {
    const auto validated = manager_->Validate(ctx_, c.path);
    ASSERT_FALSE(validated.has_value()) << c.name;
    // The message for a damaged index varies, so only its start is fixed, and some detail must
    // follow.
    if (c.want.ends_with(": ")) {
      EXPECT_EQ(validated.error().Text().rfind(c.want, 0), 0u) << c.name << ": " << validated.error().Text();
      EXPECT_GT(validated.error().Text().size(), c.want.size()) << c.name;
    } else {
      EXPECT_EQ(validated.error().Text(), c.want) << c.name;
    }
    // Staging has to give exactly the same text as Validate.
    const auto staged = manager_->StageRestore(ctx_, c.path, "povrat podataka");
    ASSERT_FALSE(staged.has_value()) << c.name;
    EXPECT_EQ(staged.error().Text(), validated.error().Text()) << c.name;
  }
  EXPECT_EQ(ReadAll(db_path_), live_before);
  EXPECT_EQ(DataFolder(), data_before) << "no restore file may remain";
  EXPECT_TRUE(BackupFolder().empty()) << "no safety backup for a refused file";
}

// As root, permission bits do not stop reading; a child that has given up
// root meets the file as an ordinary user would.
TEST_F(RestoreTest, FileThatCannotBeReadIsRefused) {
  // Mode 0 makes the file unreadable, but only for a process without root.
  const std::string good = ValidBackup("zakljucana.db");
  ASSERT_EQ(::chmod(good.c_str(), 0), 0);
  if (::geteuid() != 0) {
    const auto validated = manager_->Validate(ctx_, good);
    ASSERT_FALSE(validated.has_value());
    EXPECT_EQ(validated.error().Text(), kInvalid);
    return;
  }
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  // The child must reach the file: every folder on the way is searchable.
  for (fs::path p = fs::path(good).parent_path(); p != p.root_path(); p = p.parent_path()) {
    fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
  }
  int pipe_fd[2];
  ASSERT_EQ(::pipe(pipe_fd), 0);
  // The schema is taken before the fork so the child calls ValidateFile without the manager.
  const KnownSchema schema = manager_->Schema();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fd[0]);
    // The group is dropped before the user, since a process that is no longer root cannot change
    // its group. Exit code 3 makes the parent's exit-status assertion fail.
    if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(3);
    const auto validated = ValidateFile(Context::Background(), good, schema);
    // The child reports its result through the pipe; "<valid>" marks a file that was accepted.
    const std::string text = validated.has_value() ? "<valid>" : validated.error().Text();
    (void)!::write(pipe_fd[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipe_fd[1]);
  std::string text;
  char buf[256];
  // Reads until end of file. The end arrives only because the parent closed its own write end, and
  // the child's end closes when it exits.
  for (ssize_t n; (n = ::read(pipe_fd[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fd[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(text, kInvalid);
}

TEST_F(RestoreTest, StagingParksAVerifiedCopyWithItsPlanAndRefusesASecondOne) {
  // The source holds 'staro' while the live database moves on to 'novo'.
  Exec("INSERT INTO app_settings (key, value) VALUES ('stanje', 'staro');");
  const std::string source = ValidBackup("izvor.db");
  Exec("UPDATE app_settings SET value = 'novo' WHERE key = 'stanje';");

  // Refused reasons: empty, whitespace only, 501 ASCII characters, and 501 copies of "č" (1002
  // bytes).
  for (const std::string& reason : {std::string(""), std::string("  \t "), std::string(501, 'x'), [] {
                                      std::string s;
                                      for (int i = 0; i < 501; ++i) s += "č";
                                      return s;
                                    }()}) {
    const auto staged = manager_->StageRestore(ctx_, source, reason);
    ASSERT_FALSE(staged.has_value());
    EXPECT_EQ(staged.error().Text(), "razlog restorea je obvezan");
  }
  // Ten bytes: "vraćanje" takes nine because "ć" is two bytes, followed by a NUL.
  const auto hidden = manager_->StageRestore(ctx_, source, std::string("vraćanje\0", 10));
  ASSERT_FALSE(hidden.has_value());
  EXPECT_EQ(hidden.error().Text(), "razlog sadrži nedopuštene znakove");
  // Refused reasons are checked before the safety backup is taken.
  EXPECT_TRUE(BackupFolder().empty());

  std::string five_hundred;
  for (int i = 0; i < 500; ++i) five_hundred += "č";
  // 500 code points are accepted, and the spaces and newline around them are trimmed.
  const auto plan = manager_->StageRestore(ctx_, source, "  " + five_hundred + "\n");
  ASSERT_TRUE(plan.has_value()) << plan.error().Text();
  EXPECT_EQ(plan->reason, five_hundred);
  EXPECT_EQ(plan->backup.file_name, "izvor.db");
  EXPECT_EQ(plan->backup.path, data_dir_ + "/restore-pending.db");
  EXPECT_TRUE(plan->backup.valid);
  EXPECT_FALSE(plan->backup.managed);
  EXPECT_EQ(plan->backup.created_at, "");
  EXPECT_EQ(plan->safety_backup.reason, "PRE_RESTORE");
  EXPECT_TRUE(plan->safety_backup.managed);
  EXPECT_EQ(ReadAll(data_dir_ + "/restore-pending.db"), ReadAll(source));
  EXPECT_EQ(ReadAll(data_dir_ + "/restore-pending.json"), EncodeIndentedJSON(ToJSON(*plan)));
  EXPECT_EQ(Mode(data_dir_ + "/restore-pending.db"), 0600u);
  EXPECT_EQ(Mode(data_dir_ + "/restore-pending.json"), 0600u);
  // The partial copy was renamed, not left behind.
  EXPECT_FALSE(fs::exists(PartialPath(data_dir_ + "/restore-pending.db")));

  const auto read = PendingPlan(data_dir_);
  ASSERT_TRUE(read.has_value() && read->has_value());
  // A plan read back encodes to the same JSON as the one staging returned.
  EXPECT_EQ(EncodeIndentedJSON(ToJSON(**read)), EncodeIndentedJSON(ToJSON(*plan)));

  const std::string plan_text = ReadAll(data_dir_ + "/restore-pending.json");
  const auto second = manager_->StageRestore(ctx_, source, "još jednom");
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().Text(), "jedan restore već čeka ponovno pokretanje aplikacije");
  EXPECT_EQ(ReadAll(data_dir_ + "/restore-pending.json"), plan_text);
  // Still only the first staging's backup and its manifest.
  EXPECT_EQ(BackupFolder().size(), 2u) << "one safety backup with its manifest";

  manager_->CancelPendingRestore();
  EXPECT_FALSE(fs::exists(data_dir_ + "/restore-pending.db"));
  EXPECT_FALSE(fs::exists(data_dir_ + "/restore-pending.json"));
  EXPECT_EQ(BackupFolder().size(), 2u) << "the safety backup stays";
}

// Rollback runs first and leaves the restore staged, so the commit round swaps in the same plan.
TEST_F(RestoreTest, SwapPutsTheCopyInPlaceAndCommitOrRollbackTidyUp) {
  Exec("INSERT INTO app_settings (key, value) VALUES ('stanje', 'iz kopije');");
  const std::string source = ValidBackup("izvor.db");
  Exec("UPDATE app_settings SET value = 'zivo' WHERE key = 'stanje';");
  ASSERT_TRUE(manager_->StageRestore(ctx_, source, "povrat").has_value());
  const KnownSchema schema = manager_->Schema();

  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    // Only the first round has a live database open.
    if (db_ != nullptr) CloseLive();
    // Companions of the previous database travel with it.
    WriteAll(db_path_ + "-wal", "");
    WriteAll(db_path_ + "-shm", "shm");
    auto swap = BeginPendingRestore(ctx_, data_dir_, db_path_, schema);
    ASSERT_TRUE(swap.has_value()) << swap.error().Text();
    ASSERT_NE(*swap, nullptr);
    RestoreSwap& s = **swap;
    EXPECT_TRUE(s.Completed());
    EXPECT_EQ(s.Plan().reason, "povrat");
    EXPECT_EQ(LiveValue("stanje"), "iz kopije");
    EXPECT_EQ(Mode(db_path_), 0600u);
    // The previous database's WAL went to its rollback name, and the restored copy has none yet.
    EXPECT_FALSE(fs::exists(db_path_ + "-wal"));
    EXPECT_EQ(ReadAll(s.RollbackPath() + "-shm"), "shm");
    EXPECT_FALSE(fs::exists(data_dir_ + "/restore-working.db"));

    if (commit) {
      ASSERT_TRUE(s.Commit().has_value());
      EXPECT_FALSE(s.Completed());
      // Commit leaves only the backups folder and the database.
      EXPECT_EQ(DataFolder(), (std::vector<std::string>{"backups", "kelmira.db"}));
      EXPECT_EQ(LiveValue("stanje"), "iz kopije");
      const auto none = BeginPendingRestore(ctx_, data_dir_, db_path_, schema);
      ASSERT_TRUE(none.has_value());
      EXPECT_EQ(*none, nullptr);
    } else {
      // Rollback brings the previous database back with its companions.
      ASSERT_TRUE(s.Rollback().has_value());
      EXPECT_TRUE(fs::exists(db_path_ + "-wal"));
      EXPECT_EQ(ReadAll(db_path_ + "-shm"), "shm");
      EXPECT_EQ(LiveValue("stanje"), "zivo");
      const std::string failed = s.RollbackPath() + ".failed";
      EXPECT_TRUE(fs::exists(failed));
      EXPECT_FALSE(fs::exists(s.RollbackPath()));
      EXPECT_TRUE(fs::exists(data_dir_ + "/restore-pending.json")) << "the restore stays staged";
      // Clearing the ".failed" files keeps the commit round's folder listing exact.
      fs::remove(failed);
      fs::remove(failed + "-shm");
      fs::remove(failed + "-wal");
    }
  }
}

TEST_F(RestoreTest, AbandonedRestoreLeavesThePreviousDatabaseAndNothingToRetry) {
  const std::string source = ValidBackup("izvor.db");
  Exec("INSERT INTO app_settings (key, value) VALUES ('stanje', 'zivo');");
  ASSERT_TRUE(manager_->StageRestore(ctx_, source, "povrat").has_value());
  const KnownSchema schema = manager_->Schema();
  CloseLive();
  auto swap = BeginPendingRestore(ctx_, data_dir_, db_path_, schema);
  ASSERT_TRUE(swap.has_value() && *swap != nullptr);
  ASSERT_TRUE((*swap)->Rollback().has_value());
  ASSERT_TRUE((*swap)->Abandon().has_value());
  // Only the ".failed" copy remains besides the backups and the database.
  EXPECT_EQ(DataFolder(),
            (std::vector<std::string>{"backups", "kelmira.db",
                                      fs::path((*swap)->RollbackPath()).filename().string() + ".failed"}));
  EXPECT_EQ(LiveValue("stanje"), "zivo");
  // The abandoned restore is not tried again.
  const auto next = BeginPendingRestore(ctx_, data_dir_, db_path_, schema);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(*next, nullptr);
}

// A start that ended (crashed) after the copy was put in place but before the
// commit: the next swap takes the earlier rollback file as the previous
// database, so a rollback brings back the database from before both.
TEST_F(RestoreTest, SwapCutShortIsTakenOverByTheNextOne) {
  // The backup is taken before 'stanje' is inserted, so the restored copy has no such key.
  const std::string source = ValidBackup("izvor.db");
  Exec("INSERT INTO app_settings (key, value) VALUES ('stanje', 'zivo');");
  ASSERT_TRUE(manager_->StageRestore(ctx_, source, "povrat").has_value());
  const KnownSchema schema = manager_->Schema();
  CloseLive();
  auto first = BeginPendingRestore(ctx_, data_dir_, db_path_, schema);
  ASSERT_TRUE(first.has_value() && *first != nullptr);
  const std::string rollback = (*first)->RollbackPath();
  // Destroying the swap without Commit or Rollback leaves the files as a crash would.
  first->reset();  // neither committed nor rolled back
  EXPECT_EQ(LiveValue("stanje"), "<none>");

  auto second = BeginPendingRestore(ctx_, data_dir_, db_path_, schema);
  ASSERT_TRUE(second.has_value()) << second.error().Text();
  ASSERT_NE(*second, nullptr);
  // The second swap reuses the first swap's rollback file as the previous database.
  EXPECT_EQ((*second)->RollbackPath(), rollback);
  ASSERT_TRUE((*second)->Rollback().has_value());
  EXPECT_EQ(LiveValue("stanje"), "zivo");
  EXPECT_FALSE(fs::exists(rollback));
}

TEST_F(RestoreTest, StartRefusesAChangedStagedCopyAndDropsACopyWithoutPlan) {
  const std::string source = ValidBackup("izvor.db");
  ASSERT_TRUE(manager_->StageRestore(ctx_, source, "povrat").has_value());
  const KnownSchema schema = manager_->Schema();
  CloseLive();
  const std::string live = ReadAll(db_path_);
  // Changing the staged copy after staging changes its digest.
  RawExec(data_dir_ + "/restore-pending.db", "INSERT INTO app_settings (key, value) VALUES ('podmetnuto', 'da');");

  auto swap = BeginPendingRestore(ctx_, data_dir_, db_path_, schema);
  ASSERT_FALSE(swap.has_value());
  EXPECT_EQ(swap.error().Text(), std::string(kInvalid) + ": checksum pripremljene kopije ne odgovara planu");
  EXPECT_EQ(ReadAll(db_path_), live);

  // A staging that stopped before writing its plan left only the copy.
  fs::remove(data_dir_ + "/restore-pending.json");
  // A partial file from a staging that stopped must go along with the copy.
  WriteAll(PartialPath(data_dir_ + "/restore-pending.db"), "pola");
  swap = BeginPendingRestore(ctx_, data_dir_, db_path_, schema);
  ASSERT_TRUE(swap.has_value()) << swap.error().Text();
  EXPECT_EQ(*swap, nullptr);
  // Nothing is left but the backups and the database.
  EXPECT_EQ(DataFolder(), (std::vector<std::string>{"backups", "kelmira.db"}));
  EXPECT_EQ(ReadAll(db_path_), live);
}

}  // namespace
}  // namespace kelmira::backup
