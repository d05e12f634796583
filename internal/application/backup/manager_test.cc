/*
 * Tests of the backup manager, built on a fixture that supplies a live database, a temporary
 * folder and helpers (Exec, RawExec, BackupFolder, Mode). Each test calls manager_ with ctx_ and
 * then checks the files on disk directly, opening copies with raw sqlite3 calls or reading
 * manifests, so results are judged by what was written and not only by the returned BackupInfo.
 * Time is driven through SetClock with a captured time_point that the test moves forward, and the
 * local zone through ScopedTimeZone. Concurrent copies are ordered by a step hook that parks each
 * copy at "backup:copied". Error texts are compared word for word, so changing a message breaks
 * these tests.
 */
#include "internal/application/backup/manager.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <regex>
#include <thread>

#include "internal/application/backup/backup_test_support.h"
#include "internal/application/backup/leftovers.h"
#include "internal/application/backup/step_hook.h"
#include "internal/domain/json.h"

namespace kelmira::backup {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;
using test_support::ManagerFixture;
using test_support::Mode;
using test_support::RawExec;
using test_support::ReadAll;
using test_support::WriteAll;

// Adds nothing to the fixture; it only gives the TEST_F cases below a shared name.
class ManagerTest : public ManagerFixture {};

TEST_F(ManagerTest, ManagedBackupIsAVerifiedOwnerOnlyCopyWithItsManifest) {
  Exec("INSERT INTO app_settings (key, value) VALUES ('probe', 'kopija');");
  // The reason is given in upper case. The file name carries the SafeReason form, while the
  // returned reason keeps the text as given.
  const auto made = manager_->CreateManaged(ctx_, "PRE_MIGRATION");
  ASSERT_TRUE(made.has_value()) << made.error().Text();

  EXPECT_TRUE(std::regex_match(made->file_name, std::regex(R"(kelmira-pre_migration-\d{8}T\d{6}\.\d{3}Z\.db)")))
      << made->file_name;
  EXPECT_EQ(made->path, manager_->BackupDirectory() + "/" + made->file_name);
  EXPECT_TRUE(std::regex_match(made->created_at, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << made->created_at;
  EXPECT_EQ(made->reason, "PRE_MIGRATION");
  EXPECT_EQ(made->schema_version, 13);
  EXPECT_EQ(made->size_bytes, static_cast<std::int64_t>(fs::file_size(made->path)));
  // A SHA-256 digest in hex is 64 characters.
  EXPECT_EQ(made->sha256.size(), 64u);
  EXPECT_TRUE(made->valid);
  EXPECT_TRUE(made->managed);

  // The copy holds the data; the manifest is the record, indented.
  sqlite3* copy = nullptr;
  // The copy is opened read-only, so inspecting it cannot change the bytes its manifest's digest
  // covers.
  ASSERT_EQ(sqlite3_open_v2(made->path.c_str(), &copy, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(copy, "SELECT value FROM app_settings WHERE key = 'probe'", -1, &stmt, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "kopija");
  sqlite3_finalize(stmt);
  sqlite3_close(copy);
  // The manifest must equal the indented encoding of the returned BackupInfo byte for byte, so the
  // returned record and the file on disk cannot drift apart.
  EXPECT_EQ(ReadAll(made->path + ".json"), EncodeIndentedJSON(ToJSON(*made)));

  // Only the copy and its manifest are listed, which shows that no temporary file from the write
  // was left behind.
  EXPECT_EQ(BackupFolder(), (std::vector<std::string>{made->file_name, made->file_name + ".json"}));
  EXPECT_EQ(Mode(manager_->BackupDirectory()), 0700u);
  EXPECT_EQ(Mode(made->path), 0600u);
  EXPECT_EQ(Mode(made->path + ".json"), 0600u);
}

TEST_F(ManagerTest, ManualBackupRefusesTargetsThatAreNotNewFilesInAFolder) {
  const std::string existing = dir_.File("postoji.db");
  WriteAll(existing, "korisnikova datoteka");
  std::string upper_db = db_path_;
  // Swaps the last 10 characters of the live path, "kelmira.db", for "KELMIRA.DB". The target then
  // differs from the live database only in letter case, and it must still be refused.
  upper_db.replace(upper_db.size() - 10, 10, "KELMIRA.DB");
  struct Case {
    const char* name;
    std::string target;
    std::string want;
  } const cases[] = {
      {"existing file", existing, "odabrana datoteka već postoji; odaberite novi naziv"},
      {"missing folder", dir_.File("nema/kopija.db"), "odredišni direktorij nije dostupan"},
      {"parent is a file", existing + "/kopija.db", "odredišni direktorij nije dostupan"},
      {"live database in other letter case", upper_db, "sigurnosna kopija nije valjana Kelmira SQLite baza"},
      {"live database's WAL", db_path_ + "-wal", "sigurnosna kopija nije valjana Kelmira SQLite baza"},
  };
  // Each refusal must carry its exact message. The checks after the loop confirm that no refusal
  // left a file or manifest anywhere.
  for (const Case& c : cases) {
    const auto made = manager_->CreateManual(ctx_, c.target);
    ASSERT_FALSE(made.has_value()) << c.name;
    EXPECT_EQ(made.error().Text(), c.want) << c.name;
  }
  EXPECT_EQ(ReadAll(existing), "korisnikova datoteka");
  EXPECT_FALSE(fs::exists(existing + ".json"));
  EXPECT_TRUE(BackupFolder().empty());

  // The folder is created only now, after the refusals, so this target is a new file in an
  // existing folder.
  const std::string target = dir_.File("usb/kelmira-backup-20250305-140709.db");
  fs::create_directories(dir_.File("usb"));
  const auto made = manager_->CreateManual(ctx_, target);
  ASSERT_TRUE(made.has_value()) << made.error().Text();
  EXPECT_EQ(made->reason, "MANUAL");
  EXPECT_FALSE(made->managed);
  EXPECT_EQ(Mode(target), 0600u);
  EXPECT_EQ(Mode(target + ".json"), 0600u);
  // PartialPath gives the temporary name a copy is written under; after the rename into place
  // nothing may remain there.
  EXPECT_FALSE(fs::exists(PartialPath(target)));
  EXPECT_TRUE(BackupFolder().empty()) << "a manual copy is not managed";
}

TEST_F(ManagerTest, RetentionKeepsTheNewestTwentyAndCountsCopiesWithoutManifest) {
  auto t = system_clock::from_time_t(1735689600);  // 2025-01-01T00:00:00Z
  // The lambda captures t by reference, so moving t forward moves the manager's clock between
  // calls.
  manager_->SetClock([&t] { return t; });
  // A copy without manifest is described from the file, with its mtime.
  const std::string bare = manager_->BackupDirectory() + "/kelmira-stray.db";
  WriteAll(bare, std::string(200, 'x'));
  // Ten years back makes the stray file older than every copy made below, so retention removes it
  // first.
  fs::last_write_time(bare, fs::file_time_type::clock::now() - std::chrono::hours(24 * 3650));
  const std::string manual = dir_.File("rucna.db");
  // The manual copy lies outside the backup folder, so the single-entry list below shows
  // ListManaged ignores it.
  ASSERT_TRUE(manager_->CreateManual(ctx_, manual).has_value());

  auto list = manager_->ListManaged();
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front().file_name, "kelmira-stray.db");
  EXPECT_FALSE(list->front().valid);
  EXPECT_TRUE(list->front().managed);
  EXPECT_EQ(list->front().size_bytes, 200);

  std::vector<std::string> names;
  // Twenty copies plus the stray file make 21 managed ones, one more than kRetention. Each copy
  // gets a clock one minute later, so names and createdAt values differ.
  for (int i = 0; i < 20; ++i) {
    t += std::chrono::minutes(1);
    const auto made = manager_->CreateManaged(ctx_, "PRE_LOCK_2025_01");
    ASSERT_TRUE(made.has_value()) << made.error().Text();
    names.push_back(made->file_name);
  }
  // SafeReason drops the digits of the reason, and the first copy is made one minute after the
  // start time, which gives this prefix.
  EXPECT_EQ(names.front().rfind("kelmira-pre_lock__-20250101T000100.000Z", 0), 0u) << names.front();
  // 21 copies: the stray one (oldest by its time) went, manifest and all.
  EXPECT_FALSE(fs::exists(bare));
  list = manager_->ListManaged();
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 20u);
  // ListManaged is newest first, so the copy made last leads.
  EXPECT_EQ(list->front().file_name, names.back());

  t += std::chrono::minutes(1);
  ASSERT_TRUE(manager_->CreateManaged(ctx_, "PRE_LOCK_2025_01").has_value());
  EXPECT_FALSE(fs::exists(manager_->BackupDirectory() + "/" + names.front()));
  EXPECT_FALSE(fs::exists(manager_->BackupDirectory() + "/" + names.front() + ".json"));
  // After one more copy, retention removes the oldest made copy with its manifest, leaving 20
  // copies plus 20 manifests, 40 files.
  EXPECT_EQ(BackupFolder().size(), 40u);
  EXPECT_TRUE(fs::exists(manual)) << "manual copies are never removed";
}

// Sets TZ for one test and restores it.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    // Any earlier TZ is saved so the destructor can put it back. tzset makes the C library reread
    // TZ so that local-time conversions see the change.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    // TZ is unset again when it was unset before, rather than left set to an empty string.
    if (old_.has_value()) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST_F(ManagerTest, MonthlyBackupCountsForTheLocalMonthAndOnlyWhileUnchanged) {
  // Five hours behind UTC, no daylight saving.
  const ScopedTimeZone tz("EST5");
  // 31 January 2025, 21:00 local = 1 February 02:00 UTC.
  auto t = system_clock::from_time_t(1738375200);
  manager_->SetClock([&t] { return t; });

  // Before any backup exists, the status is not fresh and has no last success.
  auto status = manager_->MonthlyStatus(ctx_);
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->fresh);
  EXPECT_EQ(status->last_successful_at, "");

  auto first = manager_->EnsureMonthlyManaged(ctx_);
  ASSERT_TRUE(first.has_value()) << first.error().Text();
  EXPECT_TRUE(first->created);
  EXPECT_EQ(first->backup.reason, "MONTHLY_STARTUP");
  // createdAt is stored in UTC, so a copy made on local 31 January records a February date. The
  // monthly decision therefore has to compare months in local time.
  EXPECT_EQ(first->backup.created_at, "2025-02-01T02:00:00Z");

  // 45 minutes later it is still January here, whatever the stored UTC date says.
  t += std::chrono::minutes(45);
  auto again = manager_->EnsureMonthlyManaged(ctx_);
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->created);
  EXPECT_EQ(again->backup.file_name, first->backup.file_name);
  status = manager_->MonthlyStatus(ctx_);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->fresh);
  EXPECT_EQ(status->last_successful_at, "2025-02-01T02:00:00Z");

  // A copy changed after it was made no longer counts.
  RawExec(first->backup.path, "INSERT INTO app_settings (key, value) VALUES ('izmijenjeno', 'da');");
  status = manager_->MonthlyStatus(ctx_);
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->fresh);
  // The clock moves forward so the replacement gets a stamp, and so a name, different from the
  // first copy's.
  t += std::chrono::minutes(1);
  auto replaced = manager_->EnsureMonthlyManaged(ctx_);
  ASSERT_TRUE(replaced.has_value());
  EXPECT_TRUE(replaced->created);
  EXPECT_NE(replaced->backup.file_name, first->backup.file_name);

  // Local February: January's copy does not count.
  t = system_clock::from_time_t(1738387800);  // 1 February 2025 00:30 local
  // A valid copy exists, but it belongs to local January, so a new one is made for February.
  auto february = manager_->EnsureMonthlyManaged(ctx_);
  ASSERT_TRUE(february.has_value());
  EXPECT_TRUE(february->created);
}

// Holds every copy at the point after VACUUM INTO until the test lets it go.
struct CopyGate {
  std::mutex mu;
  std::condition_variable cv;
  // The number of copies that have arrived at the hold point.
  int reached = 0;
  // Arrivals numbered up to this value may go on.
  int released = 0;
};
// HoldAtCopy reaches the gate through this global, since the hook receives only a step name.
CopyGate* g_gate = nullptr;

// Each copy arriving at "backup:copied" takes the next arrival number and waits until released
// reaches it. Other steps, or no gate, pass straight through. notify_all wakes a test waiting in
// wait_reached.
void HoldAtCopy(std::string_view step) {
  if (step != "backup:copied" || g_gate == nullptr) return;
  std::unique_lock lock(g_gate->mu);
  const int me = ++g_gate->reached;
  g_gate->cv.notify_all();
  g_gate->cv.wait(lock, [me] { return g_gate->released >= me; });
}

TEST_F(ManagerTest, ConcurrentBackupsRunOneAfterTheOtherAndShowAsInProgressThroughout) {
  CopyGate gate;
  g_gate = &gate;
  SetStepHook(&HoldAtCopy);
  const auto wait_reached = [&](int n) {
    std::unique_lock lock(gate.mu);
    gate.cv.wait(lock, [&] { return gate.reached >= n; });
  };
  const auto release = [&](int n) {
    std::lock_guard lock(gate.mu);
    gate.released = n;
    gate.cv.notify_all();
  };

  EXPECT_FALSE(manager_->BackupInProgress());
  // Both results start as failures, so a thread that never assigns its result is caught by the
  // asserts below.
  Result<BackupInfo> a = Fail(kErrInvalidBackup), b = Fail(kErrInvalidBackup);
  std::thread first([&] { a = manager_->CreateManaged(ctx_, "PRE_RESTORE"); });
  wait_reached(1);
  EXPECT_TRUE(manager_->BackupInProgress());
  auto status = manager_->MonthlyStatus(ctx_);  // does not wait for the operation lock
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->in_progress);

  // The second copy starts while the first is held. It must wait on the operation lock, not at the
  // gate, so reached stays 1 until the first copy finishes.
  std::thread second([&] { b = manager_->CreateManual(ctx_, dir_.File("druga.db")); });
  release(1);
  first.join();
  // The second copy runs only now, and the flag never dropped in between.
  wait_reached(2);
  // in_progress_ counts both operations, so it stays above zero in the gap between the first copy
  // finishing and the second one copying.
  EXPECT_TRUE(manager_->BackupInProgress());
  release(2);
  second.join();
  // The hook and the global are cleared so later tests are not held at the gate.
  SetStepHook(nullptr);
  g_gate = nullptr;

  ASSERT_TRUE(a.has_value()) << a.error().Text();
  ASSERT_TRUE(b.has_value()) << b.error().Text();
  EXPECT_FALSE(manager_->BackupInProgress());
}

TEST_F(ManagerTest, CheckCurrentReportsTheLiveDatabaseOrItsFault) {
  auto live = manager_->CheckCurrent(ctx_);
  ASSERT_TRUE(live.has_value()) << live.error().Text();
  EXPECT_EQ(live->file_name, "kelmira.db");
  EXPECT_EQ(live->path, db_path_);
  EXPECT_EQ(live->schema_version, 13);
  EXPECT_TRUE(live->valid);
  // The live check computes no digest, so sha256 stays empty.
  EXPECT_EQ(live->sha256, "");

  // Foreign keys are switched off only for this insert, so a row whose reference points nowhere
  // can be stored. foreign_key_check must then report it.
  Exec(
      "PRAGMA foreign_keys = OFF; INSERT INTO audit_log (actor, action, entity_type, entity_id, actor_id) "
      "VALUES ('Ana', 'EMPLOYEE_CREATED', 'employee', 1, 999); PRAGMA foreign_keys = ON;");
  live = manager_->CheckCurrent(ctx_);
  ASSERT_FALSE(live.has_value());
  EXPECT_EQ(live.error().Text(), "sigurnosna kopija nije valjana Kelmira SQLite baza: narušen odnos među zapisima");
  // The same fault, found by the check begun here or by one the caller
  // began before asking for the copy.
  for (const bool begun_before : {false, true}) {
    const auto made = begun_before
                          ? manager_->CreateManagedAfterCheck(ctx_, "PRE_LOCK_2025_03", manager_->StartLiveCheck(ctx_))
                          : manager_->CreateManaged(ctx_, "MONTHLY_STARTUP");
    ASSERT_FALSE(made.has_value()) << begun_before;
    EXPECT_EQ(made.error().Text(),
              "izvorna baza nije prošla provjeru integriteta: sigurnosna kopija nije valjana Kelmira SQLite baza: "
              "narušen odnos među zapisima")
        << begun_before;
    EXPECT_TRUE(BackupFolder().empty()) << begun_before;
  }
}

TEST_F(ManagerTest, ACopyAfterABegunCheckIsVerified) {
  // StartLiveCheck runs on its own connection and thread, yet the copy made afterwards must still
  // pass Validate with the same digest.
  const auto made = manager_->CreateManagedAfterCheck(ctx_, "PRE_LOCK_2025_03", manager_->StartLiveCheck(ctx_));
  ASSERT_TRUE(made.has_value()) << made.error().Text();
  EXPECT_TRUE(made->valid);
  EXPECT_EQ(made->reason, "PRE_LOCK_2025_03");
  const auto checked = manager_->Validate(ctx_, made->path);
  ASSERT_TRUE(checked.has_value()) << checked.error().Text();
  EXPECT_EQ(checked->sha256, made->sha256);
}

// A copy with its manifest beside it must still be the file the manifest
// describes; a copy without one is judged by its content alone. The changed
// copies stay valid databases, so only the digest can tell.
TEST_F(ManagerTest, ValidationHoldsACopyToTheDigestInItsManifest) {
  Exec("INSERT INTO app_settings (key, value) VALUES ('napomena', 'isplata u gotovini');");
  static constexpr char kChanged[] =
      "sigurnosna kopija nije valjana Kelmira SQLite baza: sadržaj datoteke ne odgovara zapisu u "
      "kopija.db.json (SHA-256 se razlikuje), pa je datoteka mijenjana nakon izrade kopije; "
      "odaberite drugu sigurnosnu kopiju";
  static constexpr char kUnreadable[] =
      "sigurnosna kopija nije valjana Kelmira SQLite baza: zapis o kopiji kopija.db.json nije moguće "
      "pročitati; odaberite drugu sigurnosnu kopiju";
  enum class Manifest { kKept, kRemoved, kDamaged };
  struct Case {
    const char* name;
    bool change_note;
    Manifest manifest;
    const char* want;  // nullptr: accepted
  };
  constexpr Case kCases[] = {
      {"unchanged copy with its manifest", false, Manifest::kKept, nullptr},
      {"note changed, manifest beside it", true, Manifest::kKept, kChanged},
      {"note changed, no manifest", true, Manifest::kRemoved, nullptr},
      {"unchanged copy, manifest that is not JSON", false, Manifest::kDamaged, kUnreadable},
  };
  for (const Case& c : kCases) {
    // The case's index, taken by pointer difference, names a separate folder, so one case's
    // "kopija.db" and manifest never meet the next case.
    const std::string folder = dir_.File(std::string("slucaj-") + std::to_string(&c - kCases));
    fs::create_directories(folder);
    const std::string path = folder + "/kopija.db";
    const auto made = manager_->CreateManual(ctx_, path);
    ASSERT_TRUE(made.has_value()) << c.name << ": " << made.error().Text();
    if (c.change_note) RawExec(path, "UPDATE app_settings SET value = 'isplata na račun' WHERE key = 'napomena';");
    if (c.manifest == Manifest::kRemoved) fs::remove(path + ".json");
    // A truncated JSON object: the manifest exists but cannot be parsed.
    if (c.manifest == Manifest::kDamaged) WriteAll(path + ".json", "{\"sha256\": ");

    const auto checked = manager_->Validate(ctx_, path);
    // StageRestore validates its source first, so it must accept and reject the same cases with
    // the same text.
    const auto staged = manager_->StageRestore(ctx_, path, "provjera kopije");
    if (c.want == nullptr) {
      ASSERT_TRUE(checked.has_value()) << c.name << ": " << checked.error().Text();
      EXPECT_TRUE(checked->valid) << c.name;
      ASSERT_TRUE(staged.has_value()) << c.name << ": " << staged.error().Text();
      // The staged restore is cancelled so that the next case's StageRestore is not refused as
      // already pending.
      manager_->CancelPendingRestore();
      continue;
    }
    ASSERT_FALSE(checked.has_value()) << c.name;
    EXPECT_EQ(checked.error().Text(), c.want) << c.name;
    EXPECT_TRUE(Is(checked.error(), kErrInvalidBackup)) << c.name;
    ASSERT_FALSE(staged.has_value()) << c.name;
    EXPECT_EQ(staged.error().Text(), c.want) << c.name;
  }
}

// Digits, spaces, punctuation and non-ASCII letters are dropped. A reason left with nothing,
// including the empty one, becomes "backup".
TEST(SafeReasonTest, KeepsLettersUnderscoresAndDashes) {
  struct Case {
    const char* reason;
    const char* want;
  } const cases[] = {
      {"MONTHLY_STARTUP", "monthly_startup"},
      {"PRE_LOCK_2025_01", "pre_lock__"},
      {"  Pre-Restore  ", "pre-restore"},
      {"2025 ćž!", "backup"},
      {"", "backup"},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::SafeReason(c.reason), c.want) << c.reason;
}

}  // namespace
}  // namespace kelmira::backup
