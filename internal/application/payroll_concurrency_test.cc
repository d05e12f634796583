// Entry and transport-day saves of one month from eight threads while another
// thread locks and reopens the month, on a real database file with the real
// backup manager, and a manual backup running beside them.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal/application/backup/manager.h"
#include "internal/application/payroll_entry_service.h"
#include "internal/application/payroll_period_service.h"
#include "internal/application/payroll_test_support.h"
#include "migrations/migrations.h"

namespace kelmira {
namespace {

// One saver thread per employee; the employees get ids 1 to kSavers, and thread t saves for
// employee t + 1.
constexpr int kSavers = 8;
// The test expects exactly this many successful locks, pre-lock backup audit rows and
// PAYROLL_PERIOD_LOCKED rows.
constexpr int kLockCycles = 3;
// A save error with exactly this text counts as a refusal; any other error text is recorded as
// unexpected.
constexpr std::string_view kLockedText = "obračunski mjesec je zaključan";

class PayrollConcurrencyTest : public test_support::PayrollServiceFixture {};

TEST_F(PayrollConcurrencyTest, SavesNeverChangeALockedMonth) {
  for (int i = 1; i <= kSavers; ++i) {
    AddEmployee(i, "E-" + std::to_string(i), "Ime" + std::to_string(i), "Prezime");
  }
  // Every employee pays transport per day at a positive rate, so SaveTransportDays accepts them
  // and a finished entry must give a day count.
  Exec("UPDATE employee_pay_settings SET transport_money = 500, transport_mode = 'PER_DAY'");
  const std::int64_t period = AddPeriod(2025, 3);

  // The backup manager needs the schema known from the embedded migrations before it can be built.
  auto schema = backup::KnownSchemaOf(embedded::MigrationFiles());
  ASSERT_TRUE(schema.has_value());
  // The manager shares the services' database handle and writes backups beside the database file
  // in the test directory.
  auto made = backup::NewManager(db_, dir_.File("kelmira.db"), dir_.path().string(), *schema);
  ASSERT_TRUE(made.has_value()) << made.error().Text();
  backup::Manager& manager = **made;
  // The single gate shared by both services is what orders saves against locks and reopens.
  PayrollOperationGate gate;
  PayrollPeriodService periods(*store_, &actors_, gate, manager, *store_);
  PayrollEntryService entries(*store_, *store_, *engine_, *store_, &actors_, gate);

  // Every employee starts with a finished entry, so every lock goes through.
  for (int i = 1; i <= kSavers; ++i) {
    // Saved before any thread starts, so the first lock cannot fail on an unfinished entry.
    const auto saved = entries.Save(ctx_, period, i, test_support::Form("160:00", "20", true));
    ASSERT_TRUE(saved.has_value()) << saved.error().Text();
  }
  // Highest audit id before the race; the entry audit count below only looks at rows above it.
  const std::string first_saver_audit = Query("SELECT MAX(id) FROM audit_log");

  // Set by the locker thread when it is done; saver threads read it to know when to stop.
  std::atomic<bool> done{false};
  std::mutex mu;
  // landed, refused, unexpected and locks are shared by all threads and touched only under mu.
  int landed = 0;
  int refused = 0;
  std::vector<std::string> unexpected;
  std::vector<PayrollPeriodLockResult> locks;

  std::vector<std::thread> threads;
  for (int t = 0; t < kSavers; ++t) {
    threads.emplace_back([&, employee = t + 1] {
      // A saver stops only after done is set and at least four calls are made (n = 0..3, two of
      // each kind), so saves keep overlapping every lock and reopen.
      for (int n = 0; !done.load() || n < 4; ++n) {
        // Long timeouts, so that waiting on the gate behind a lock and its backup does not turn
        // into an unexpected error.
        const Context call = Context::Background().WithTimeout(std::chrono::seconds(120));
        Status status;
        // Even n saves the whole form and odd n saves only transport days. For example, n = 2
        // sends "102:00" with days "2", and n = 3 sends days (21 % 32) = "21", so day counts stay
        // within 0..31.
        if (n % 2 == 0) {
          const std::string hours = std::to_string(100 + n % 60) + ":00";
          // Only success or the error is kept from the returned view.
          status = sqlite::test_support::Discard(
              entries.Save(call, period, employee, test_support::Form(hours, std::to_string(n % 32), true)));
        } else {
          status = sqlite::test_support::Discard(
              entries.SaveTransportDays(call, period, employee, std::to_string((n * 7) % 32)));
        }
        // Taken after the call, so the services themselves run unsynchronised by this mutex.
        std::lock_guard lock(mu);
        if (status.has_value()) {
          ++landed;
        } else if (status.error().Text() == kLockedText) {
          ++refused;
        } else {
          unexpected.push_back(status.error().Text());
        }
      }
    });
  }
  // Two manual backups race with the saves and locks; a failure of either is recorded as
  // unexpected.
  std::thread manual([&] {
    for (int n = 0; n < 2; ++n) {
      const auto copy = manager.CreateManual(ctx_, dir_.File("rucna-" + std::to_string(n) + ".db"));
      std::lock_guard lock(mu);
      if (!copy.has_value()) unexpected.push_back("ručna kopija: " + copy.error().Text());
    }
  });
  std::thread locker([&] {
    for (int cycle = 0; cycle < kLockCycles; ++cycle) {
      const Context call = Context::Background().WithTimeout(std::chrono::seconds(300));
      // Each lock is expected to create a pre-lock backup, which is checked after the threads
      // finish.
      const auto locked = periods.Lock(call, period, test_support::kTestPIN);
      {
        std::lock_guard lock(mu);
        if (!locked.has_value()) {
          unexpected.push_back("zaključavanje: " + locked.error().Text());
          // Leaving the loop early still reaches done = true, so the savers finish, and the size
          // check below catches the missing cycles.
          break;
        }
        locks.push_back(*locked);
      }
      // Reopening lets saves land again before the next cycle locks the month.
      const auto reopened = periods.Reopen(call, period, "ispravak " + std::to_string(cycle), test_support::kTestPIN);
      if (!reopened.has_value()) {
        std::lock_guard lock(mu);
        unexpected.push_back("ponovno otvaranje: " + reopened.error().Text());
        break;
      }
    }
    // Set whether all cycles ran or one failed, so the saver loops can end.
    done = true;
  });
  // The locker goes first because only it sets done; the savers cannot finish before it.
  locker.join();
  manual.join();
  for (std::thread& t : threads) t.join();

  // gtest evaluates the streamed message only on failure, so front() is never called on an empty
  // vector.
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  ASSERT_EQ(locks.size(), static_cast<std::size_t>(kLockCycles));
  for (const PayrollPeriodLockResult& lock : locks) {
    EXPECT_TRUE(lock.locked);
    ASSERT_TRUE(lock.backup_created);
    // The lock result gives only a file name, which is resolved inside the manager's backup
    // directory.
    const std::string path = manager.BackupDirectory() + "/" + lock.backup_file_name;
    const auto checked = manager.Validate(ctx_, path);
    ASSERT_TRUE(checked.has_value()) << path << ": " << checked.error().Text();
    EXPECT_TRUE(checked->valid);
  }
  EXPECT_EQ(Query("SELECT COUNT(*) FROM audit_log WHERE action = 'BACKUP_PRE_LOCK_CREATED'"),
            std::to_string(kLockCycles));

  // Every landed save wrote exactly one entry audit row.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM audit_log WHERE entity_type = 'payroll_entry' AND id > " + first_saver_audit),
            std::to_string(landed));
  // No entry row falls between a lock and the reopen after it, by order of
  // writing or by time.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM audit_log l JOIN audit_log r ON r.entity_type = 'payroll_period' "
                  "AND r.action = 'PAYROLL_PERIOD_REOPENED' AND r.id = (SELECT MIN(x.id) FROM audit_log x "
                  "WHERE x.action = 'PAYROLL_PERIOD_REOPENED' AND x.id > l.id) "
                  "JOIN audit_log e ON e.entity_type = 'payroll_entry' AND "
                  "((e.id > l.id AND e.id < r.id) OR (e.created_at > l.created_at AND e.created_at < r.created_at)) "
                  "WHERE l.action = 'PAYROLL_PERIOD_LOCKED'"),
            "0");
  // One locked row per cycle also means the lock-to-reopen join above checked every lock.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM audit_log WHERE action = 'PAYROLL_PERIOD_LOCKED'"),
            std::to_string(kLockCycles));
  // The database must still pass SQLite's own consistency check after the concurrent writes.
  EXPECT_EQ(Query("PRAGMA integrity_check"), "ok");
  // Refusals depend on timing and can be zero; only the counts are printed, and nothing is
  // asserted on them.
  std::printf("saves landed %d, refused while locked %d\n", landed, refused);
}

}  // namespace
}  // namespace kelmira
