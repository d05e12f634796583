#include "internal/application/backup/leftovers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "internal/application/backup/backup_test_support.h"
#include "internal/application/backup/step_hook.h"
#include "internal/domain/json.h"

namespace kelmira::backup {
namespace {

namespace fs = std::filesystem;
using test_support::ReadAll;
using test_support::Schema;
using test_support::WriteAll;

std::string g_crash_at;

// Ends the process at the step, as a kill -9 would: no destructor, no
// clean-up of any kind runs.
void CrashAt(std::string_view step) {
  if (step == g_crash_at) ::_exit(0);
}

std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root)) names.insert(fs::relative(e.path(), root).string());
  return names;
}

class LeftoversTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_dir_ = dir_.path() / "data";
    usb_ = dir_.path() / "usb";
    fs::create_directories(data_dir_);
    fs::create_directories(usb_);
  }

  // Runs `operation` on a manager of its own in a child process. With a
  // `crash_at` step the child ends there, so what it leaves is exactly what
  // a crash there leaves; otherwise `operation` must succeed. This process
  // never opens the database, so the child inherits no SQLite state of it.
  void InChild(const std::function<bool(Manager&)>& operation, const std::string& crash_at = "") {
    const pid_t pid = ::fork();
    if (pid == 0) {
      auto db = sqlite::test_support::OpenMigrated((data_dir_ / "kelmira.db").string());
      if (!db.has_value()) ::_exit(2);
      auto manager = NewManager(*db, (data_dir_ / "kelmira.db").string(), data_dir_.string(), Schema());
      if (!manager.has_value()) ::_exit(2);
      g_crash_at = crash_at;
      SetStepHook(&CrashAt);
      const bool done = operation(**manager);
      ::_exit(crash_at.empty() && done ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << crash_at << ": status " << status;
  }

  void CrashDuring(const std::string& step, const std::function<void(Manager&)>& operation) {
    InChild([&](Manager& m) { return operation(m), false; }, step);
  }

  std::string Usb(std::string_view name) const { return (usb_ / name).string(); }

  sqlite::test_support::TempDir dir_;
  fs::path data_dir_, usb_;
};

TEST_F(LeftoversTest, StartRemovesWhatInterruptedCopiesLeftAndNothingOfTheUsers) {
  const Context ctx = Context::Background();
  // Complete copies, the user's files and names that only look like ours.
  InChild([&](Manager& m) {
    return m.CreateManual(ctx, Usb("cijela.db")).has_value() && m.CreateManaged(ctx, "MONTHLY_STARTUP").has_value();
  });
  for (const char* name :
       {"moje.db", "moje.db.json", "kopija-a.db.partial", "tudja.db.kelmira.partial", "kopija-b.db.json.partial"}) {
    WriteAll(Usb(name), "korisnikovo");
  }
  const std::set<std::string> kept = Tree(dir_.path());

  // Crashes between the copy and its rename, beside the user's file and in
  // the backup folder.
  CrashDuring("backup:copied", [&](Manager& m) { (void)m.CreateManual(ctx, Usb("kopija-a.db")); });
  CrashDuring("backup:manifest-written", [&](Manager& m) { (void)m.CreateManual(ctx, Usb("kopija-b.db")); });
  CrashDuring("backup:copied", [&](Manager& m) { (void)m.CreateManaged(ctx, "PRE_LOCK_2025_03"); });
  CrashDuring("backup:manifest-written", [&](Manager& m) { (void)m.CreateManaged(ctx, "PRE_RESTORE"); });
  ASSERT_TRUE(fs::exists(usb_ / "kopija-a.db.kelmira.partial"));
  ASSERT_TRUE(fs::exists(usb_ / "kopija-b.db.kelmira.partial"));
  ASSERT_TRUE(fs::exists(usb_ / "kopija-b.db.json"));
  ASSERT_FALSE(fs::exists(usb_ / "kopija-b.db"));
  // What the hooks cannot stop at: SQLite's journal of a copy cut short, a
  // plan being written, and the names older versions used.
  const fs::path backups = data_dir_ / "backups";
  WriteAll((backups / "kelmira-monthly_startup-20250301T080000.000Z.db.kelmira.partial-journal").string(), "j");
  WriteAll((backups / "kelmira-monthly_startup-20250201T080000.000Z.db.partial").string(), "staro");
  WriteAll((backups / "kelmira-monthly_startup-20250201T080000.000Z.db.partial-journal").string(), "staro");
  WriteAll((data_dir_ / "restore-pending.db.partial").string(), "staro");
  WriteAll((data_dir_ / "restore-pending.json.kelmira.partial").string(), "{");
  // A manual copy to a stick that has since been removed: its record waits.
  WriteAll((data_dir_ / "manual-backup-20250301T080000.000Z.target").string(), (dir_.path() / "stick/k.db").string());

  std::set<std::string> leftovers;
  for (const std::string& name : Tree(dir_.path())) {
    if (!kept.contains(name) && name != "data/manual-backup-20250301T080000.000Z.target") {
      leftovers.insert((dir_.path() / name).string());
    }
  }
  // Two records, four partial copies, two manifests without copy, five
  // files written by hand.
  ASSERT_EQ(leftovers.size(), 13u);

  const LeftoverCleanup cleanup = RemoveLeftovers(data_dir_.string());
  for (const Error& e : cleanup.failures) ADD_FAILURE() << e.Text();
  EXPECT_EQ(std::set<std::string>(cleanup.removed.begin(), cleanup.removed.end()), leftovers);
  EXPECT_EQ(cleanup.removed.size(), leftovers.size()) << "each file once";
  std::set<std::string> want = kept;
  want.insert("data/manual-backup-20250301T080000.000Z.target");
  EXPECT_EQ(Tree(dir_.path()), want);
  EXPECT_EQ(ReadAll((usb_ / "kopija-b.db.json.partial").string()), "korisnikovo");

  // Nothing is left for the next start, and the copies are made again.
  EXPECT_TRUE(RemoveLeftovers(data_dir_.string()).removed.empty());
  InChild([&](Manager& m) { return m.CreateManual(ctx, Usb("kopija-b.db")).has_value(); });
  EXPECT_TRUE(fs::exists(usb_ / "kopija-b.db"));
}

// The record of a manual copy lives only while the copy is made, whether
// the copy succeeds or is refused.
TEST_F(LeftoversTest, ManualCopyRecordGoesWithTheCopy) {
  const Context ctx = Context::Background();
  const Context expired = ctx.WithDeadline(Context::Clock::now() - std::chrono::seconds(1));
  InChild([&](Manager& m) {
    return m.CreateManual(ctx, Usb("a.db")).has_value() && !m.CreateManual(expired, Usb("b.db")).has_value();
  });
  EXPECT_EQ(Tree(usb_), (std::set<std::string>{"a.db", "a.db.json"}));
  for (const std::string& name : Tree(data_dir_)) EXPECT_FALSE(name.starts_with("manual-backup-")) << name;
  EXPECT_TRUE(RemoveLeftovers(data_dir_.string()).removed.empty());
}

}  // namespace
}  // namespace kelmira::backup
