/*
 * Runs the SQLite layer against real database files in a temporary folder. Each DatabaseTest opens
 * t.db with FULL synchronous writes and creates the STRICT table t; SetUp gives the connection
 * back before the test body acquires it again. Recursive queries that would run for minutes give a
 * deadline or a cancellation something to cut short, and the tests check the error's sentinel, its
 * user-facing text, and that the connection still works afterwards. Transaction tests read
 * AutoCommit to prove nothing is left open. A table-driven test provokes real engine refusals,
 * some on a small mounted file system.
 */
#include "internal/repository/sqlite/database.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "internal/domain/system_error.h"
#include "internal/repository/sqlite/open.h"
#include "internal/repository/sqlite/testing/small_disk.h"
#include "internal/repository/sqlite/testing/store_fixture.h"

namespace kelmira::sqlite {
namespace {

using namespace std::chrono_literals;
using test_support::TempDir;

// Minutes of work for SQLite: only an interruption ends it early.
constexpr char kCountToBillionSql[] =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000000) SELECT COUNT(*) FROM n";
constexpr char kCreateTableSql[] = "CREATE TABLE t (value INTEGER NOT NULL) STRICT";
constexpr char kInsertSql[] = "INSERT INTO t (value) VALUES (?)";
// A write that only an interruption ends, so a test can cut a write short inside an open
// transaction.
constexpr char kInsertBillionSql[] =
    "INSERT INTO t (value) "
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000000) SELECT i FROM n";
constexpr char kSelectValuesSql[] = "SELECT value FROM t ORDER BY value";

// The user-facing text of kErrDeadlineExceeded; the tests compare Text and not only the sentinel,
// so every entry point must hand back the context's own error rather than SQLite's message.
constexpr std::string_view kDeadlineText = "isteklo je vrijeme predviđeno za operaciju";

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = OpenWithSynchronous(ctx_, dir_.File("t.db"), "FULL");
    ASSERT_TRUE(db.has_value()) << db.error().Text();
    db_ = *db;
    // This Connection is local to SetUp and is given back when SetUp returns; if it were still
    // held, the test body's Acquire on the same thread would fail at once.
    auto conn = db_->Acquire(ctx_);
    ASSERT_TRUE(conn.has_value());
    ASSERT_TRUE(conn->Exec(ctx_, kCreateTableSql).has_value());
  }

  // The values of t in order, read on the held connection.
  std::string Values(Connection& conn) {
    // An error is returned in place of the values, so a failed read shows up in the EXPECT_EQ
    // mismatch. Values are comma-joined: rows 1 and 2 give "1,2", and an empty table gives "".
    auto stmt = conn.Prepare(ctx_, kSelectValuesSql);
    if (!stmt.has_value()) return stmt.error().Text();
    std::string out;
    for (;;) {
      auto step = stmt->Step(ctx_);
      if (!step.has_value()) return step.error().Text();
      if (*step == Statement::StepResult::kDone) return out;
      if (!out.empty()) out += ",";
      out += std::to_string(stmt->ColumnInt64(0));
    }
  }

  // A deadline one second in the past, so the context is already done before any call starts.
  Context Expired() const { return ctx_.WithDeadline(Context::Clock::now() - 1s); }

  TempDir dir_;
  Context ctx_ = Context::Background();
  std::shared_ptr<Database> db_;
};

TEST_F(DatabaseTest, LongQueryIsInterruptedAtTheDeadline) {
  auto conn = db_->Acquire(ctx_);
  ASSERT_TRUE(conn.has_value());
  const Context short_ctx = ctx_.WithTimeout(50ms);
  auto stmt = conn->Prepare(short_ctx, kCountToBillionSql);
  ASSERT_TRUE(stmt.has_value());
  const auto step = stmt->Step(short_ctx);
  ASSERT_FALSE(step.has_value());
  EXPECT_TRUE(Is(step.error(), kErrDeadlineExceeded));
  // The deadline comes through as its own error, not as SQLite's interrupt message.
  EXPECT_EQ(step.error().Text(), kDeadlineText);

  // The connection and the same cached statement keep working.
  ASSERT_TRUE(conn->Exec(ctx_, kInsertSql, 1).has_value());
  EXPECT_EQ(Values(*conn), "1");
}

TEST_F(DatabaseTest, CancelledQueryReportsCancellation) {
  auto [cancel_ctx, cancel] = ctx_.WithCancel();
  auto conn = db_->Acquire(ctx_);
  ASSERT_TRUE(conn.has_value());
  // The canceller sleeps first, so cancel fires while the query is already running and not before
  // it starts.
  std::thread canceller([cancel = cancel] {
    std::this_thread::sleep_for(50ms);
    cancel();
  });
  const auto result = conn->Exec(cancel_ctx, kCountToBillionSql);
  // The thread is joined before any ASSERT can return early, because destroying a joinable
  // std::thread ends the process.
  canceller.join();
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(Is(result.error(), kErrCanceled));
  EXPECT_EQ(result.error().Text(), "operacija je prekinuta");
}

TEST_F(DatabaseTest, ExpiredContextStopsEveryCallBeforeItRuns) {
  const Context expired = Expired();
  {
    // In its own scope, so nothing is held when the next Acquire runs; a failed Acquire leaves the
    // connection free.
    const auto conn = db_->Acquire(expired);
    ASSERT_FALSE(conn.has_value());
    EXPECT_EQ(conn.error().Text(), kDeadlineText);
  }
  auto conn = db_->Acquire(ctx_);
  ASSERT_TRUE(conn.has_value());

  const auto prepared = conn->Prepare(expired, kSelectValuesSql);
  ASSERT_FALSE(prepared.has_value());
  EXPECT_EQ(prepared.error().Text(), kDeadlineText);

  const auto inserted = conn->Exec(expired, kInsertSql, 1);
  ASSERT_FALSE(inserted.has_value());
  EXPECT_EQ(inserted.error().Text(), kDeadlineText);

  const auto begun = Transaction::Begin(expired, *conn);
  ASSERT_FALSE(begun.has_value());
  EXPECT_EQ(begun.error().Text(), kDeadlineText);
  // The refused Begin left no transaction open.
  EXPECT_TRUE(conn->AutoCommit());

  {
    auto tx = Transaction::Begin(ctx_, *conn);
    ASSERT_TRUE(tx.has_value());
    ASSERT_TRUE(tx->Exec(ctx_, kInsertSql, 2).has_value());
    // Commit refuses the done context without committing; the destructor at the end of this scope
    // rolls the insert back, so t stays empty.
    const auto committed = tx->Commit(expired);
    ASSERT_FALSE(committed.has_value());
    EXPECT_EQ(committed.error().Text(), kDeadlineText);
  }
  EXPECT_TRUE(conn->AutoCommit());
  EXPECT_EQ(Values(*conn), "");
}

TEST_F(DatabaseTest, TransactionCommitsOrRollsBackOnDestruction) {
  auto conn = db_->Acquire(ctx_);
  ASSERT_TRUE(conn.has_value());
  {
    // This transaction is never committed: its destructor rolls back the 1, so only the 2 from the
    // next scope remains.
    auto tx = Transaction::Begin(ctx_, *conn);
    ASSERT_TRUE(tx.has_value());
    ASSERT_TRUE(tx->Exec(ctx_, kInsertSql, 1).has_value());
  }
  {
    auto tx = Transaction::Begin(ctx_, *conn);
    ASSERT_TRUE(tx.has_value());
    ASSERT_TRUE(tx->Exec(ctx_, kInsertSql, 2).has_value());
    ASSERT_TRUE(tx->Commit(ctx_).has_value());
  }
  EXPECT_EQ(Values(*conn), "2");
}

TEST_F(DatabaseTest, InterruptedWriteLeavesNoTransactionBehind) {
  auto conn = db_->Acquire(ctx_);
  ASSERT_TRUE(conn.has_value());
  {
    auto tx = Transaction::Begin(ctx_, *conn);
    ASSERT_TRUE(tx.has_value());
    ASSERT_TRUE(tx->Exec(ctx_, kInsertSql, 7).has_value());
    // Only this Exec gets the short deadline; when tx is destroyed the 7 is rolled back with it,
    // so t later holds only 8.
    const auto interrupted = tx->Exec(ctx_.WithTimeout(50ms), kInsertBillionSql);
    ASSERT_FALSE(interrupted.has_value());
    EXPECT_EQ(interrupted.error().Text(), kDeadlineText);
  }
  EXPECT_TRUE(conn->AutoCommit());
  // A new transaction starts cleanly.
  auto tx = Transaction::Begin(ctx_, *conn);
  ASSERT_TRUE(tx.has_value());
  ASSERT_TRUE(tx->Exec(ctx_, kInsertSql, 8).has_value());
  ASSERT_TRUE(tx->Commit(ctx_).has_value());
  EXPECT_EQ(Values(*conn), "8");
}

TEST_F(DatabaseTest, WaitForAnotherConnectionsLockEndsAtTheDeadline) {
  // A second Database on the same file is a second SQLite connection with its own locks; its BEGIN
  // IMMEDIATE takes the write lock that Transaction::Begin on conn also needs.
  auto other = Database::Open(dir_.File("t.db"));
  ASSERT_TRUE(other.has_value());
  auto other_conn = (*other)->Acquire(ctx_);
  ASSERT_TRUE(other_conn.has_value());
  ASSERT_TRUE(other_conn->Exec(ctx_, "BEGIN IMMEDIATE").has_value());

  auto conn = db_->Acquire(ctx_);
  ASSERT_TRUE(conn.has_value());
  // Without the deadline this would wait the full 5000 ms busy timeout.
  const auto blocked = Transaction::Begin(ctx_.WithTimeout(100ms), *conn);
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().Text(), kDeadlineText);

  ASSERT_TRUE(other_conn->Exec(ctx_, "COMMIT").has_value());
  // With the other write lock released, Begin succeeds well inside its 1 s deadline.
  auto tx = Transaction::Begin(ctx_.WithTimeout(1s), *conn);
  ASSERT_TRUE(tx.has_value()) << tx.error().Text();
}

TEST_F(DatabaseTest, ReadTransactionSeesOneStateUntilItEnds) {
  auto conn = db_->Acquire(ctx_);
  ASSERT_TRUE(conn.has_value());
  ASSERT_TRUE(conn->Exec(ctx_, kInsertSql, 1).has_value());
  // A second connection writes while conn's read transaction is open; conn must keep seeing "1"
  // until the transaction ends.
  auto other = Database::Open(dir_.File("t.db"));
  ASSERT_TRUE(other.has_value());
  auto other_conn = (*other)->Acquire(ctx_);
  ASSERT_TRUE(other_conn.has_value());

  // Ended by its scope.
  {
    auto snapshot = ReadTransaction::Begin(ctx_, *conn);
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error().Text();
    EXPECT_EQ(Values(*conn), "1");
    ASSERT_TRUE(other_conn->Exec(ctx_, kInsertSql, 2).has_value());
    EXPECT_EQ(Values(*conn), "1");
    EXPECT_FALSE(conn->AutoCommit());
  }
  EXPECT_TRUE(conn->AutoCommit());
  EXPECT_EQ(Values(*conn), "1,2");

  // Ended by End; a second End does nothing.
  auto snapshot = ReadTransaction::Begin(ctx_, *conn);
  ASSERT_TRUE(snapshot.has_value()) << snapshot.error().Text();
  EXPECT_EQ(Values(*conn), "1,2");
  ASSERT_TRUE(other_conn->Exec(ctx_, kInsertSql, 3).has_value());
  EXPECT_EQ(Values(*conn), "1,2");
  EXPECT_TRUE(snapshot->End().has_value());
  EXPECT_TRUE(conn->AutoCommit());
  EXPECT_TRUE(snapshot->End().has_value());
  EXPECT_EQ(Values(*conn), "1,2,3");
}

TEST_F(DatabaseTest, WaitForTheConnectionEndsAtTheDeadline) {
  std::promise<void> held;
  std::promise<void> release;
  // The holder thread keeps its lease until release is set; waiting on held makes sure the lease
  // is taken before the main thread tries. From another thread Acquire waits on the timed mutex
  // rather than failing at once.
  std::thread holder([&] {
    auto conn = db_->Acquire(ctx_);
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();

  const auto waited = db_->Acquire(ctx_.WithTimeout(50ms));
  ASSERT_FALSE(waited.has_value());
  EXPECT_EQ(waited.error().Text(), kDeadlineText);

  release.set_value();
  holder.join();
  // The holder's Connection was destroyed when its thread body returned, so the connection is free
  // again.
  EXPECT_TRUE(db_->Acquire(ctx_.WithTimeout(1s)).has_value());
}

TEST_F(DatabaseTest, SecondAcquireOnTheSameThreadFailsInsteadOfDeadlocking) {
  auto conn = db_->Acquire(ctx_);
  ASSERT_TRUE(conn.has_value());
  // The same thread asking again fails at once instead of waiting on itself forever.
  const auto again = db_->Acquire(ctx_);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().Text(), "konekcija baze je već zauzeta u ovom pozivu");
}

TEST_F(DatabaseTest, SameSqlTextCanBeSteppedTwiceAtOnce) {
  auto conn = db_->Acquire(ctx_);
  ASSERT_TRUE(conn.has_value());
  for (const int v : {1, 2, 3}) ASSERT_TRUE(conn->Exec(ctx_, kInsertSql, v).has_value());

  // Two live statements for the same SQL text: the cache keeps one slot per text, yet running the
  // inner one to its end must not move outer, whose next row is still 2.
  auto outer = conn->Prepare(ctx_, kSelectValuesSql);
  ASSERT_TRUE(outer.has_value());
  ASSERT_TRUE(outer->StepRow(ctx_).has_value());
  EXPECT_EQ(outer->ColumnInt64(0), 1);
  {
    auto inner = conn->Prepare(ctx_, kSelectValuesSql);
    ASSERT_TRUE(inner.has_value());
    std::string seen;
    for (;;) {
      auto step = inner->Step(ctx_);
      ASSERT_TRUE(step.has_value());
      if (*step == Statement::StepResult::kDone) break;
      seen += std::to_string(inner->ColumnInt64(0));
    }
    EXPECT_EQ(seen, "123");
  }
  ASSERT_TRUE(outer->StepRow(ctx_).has_value());
  EXPECT_EQ(outer->ColumnInt64(0), 2);
}

TEST_F(DatabaseTest, OptionalValuesBindAsNullOrValue) {
  auto conn = db_->Acquire(ctx_);
  ASSERT_TRUE(conn.has_value());
  ASSERT_TRUE(conn->Exec(ctx_, "CREATE TABLE o (n INTEGER, s TEXT, b BLOB NOT NULL) STRICT").has_value());
  const std::optional<std::int64_t> no_number;
  const std::optional<std::string> some_text = "tekst";
  // The empty no_number binds as NULL in n and some_text as its text in s; zeroblob(0) fills the
  // NOT NULL blob column.
  ASSERT_TRUE(conn->Exec(ctx_, "INSERT INTO o (n, s, b) VALUES (?, ?, zeroblob(0))", no_number, some_text).has_value());
  auto stmt = conn->Prepare(ctx_, "INSERT INTO o (n, s, b) VALUES (?, ?, ?)");
  ASSERT_TRUE(stmt.has_value());
  // std::nullopt binds NULL to parameter 2.
  ASSERT_TRUE(stmt->BindAll(std::optional<std::int64_t>(5), std::nullopt).has_value());
  // An empty blob is a zero-length blob, not NULL.
  ASSERT_TRUE(stmt->BindBlob(3, "").has_value());
  ASSERT_TRUE(stmt->Run(ctx_).has_value());

  auto read = conn->Prepare(ctx_, "SELECT n, s, typeof(b), length(b) FROM o ORDER BY rowid");
  ASSERT_TRUE(read.has_value());
  ASSERT_TRUE(read->StepRow(ctx_).has_value());
  EXPECT_EQ(read->ColumnOptionalInt64(0), std::nullopt);
  EXPECT_EQ(read->ColumnOptionalText(1), "tekst");
  ASSERT_TRUE(read->StepRow(ctx_).has_value());
  EXPECT_EQ(read->ColumnOptionalInt64(0), 5);
  EXPECT_EQ(read->ColumnOptionalText(1), std::nullopt);
  EXPECT_EQ(read->ColumnText(2), "blob");
  EXPECT_EQ(read->ColumnInt64(3), 0);
  // After the second row, StepRow reports kErrNoRows rather than succeeding with no row.
  const auto end = read->StepRow(ctx_);
  ASSERT_FALSE(end.has_value());
  EXPECT_TRUE(Is(end.error(), kErrNoRows));
}

TEST_F(DatabaseTest, PrepareRefusesASecondStatementInTheText) {
  auto conn = db_->Acquire(ctx_);
  ASSERT_TRUE(conn.has_value());
  // A second statement after the first is refused as a whole, not silently dropped.
  const auto two = conn->Prepare(ctx_, "SELECT 1; DELETE FROM t");
  ASSERT_FALSE(two.has_value());
  EXPECT_EQ(two.error().Text(), "više SQL naredbi u jednom upitu");
  // A trailing semicolon and whitespace do not count as a second statement.
  EXPECT_TRUE(conn->Prepare(ctx_, "SELECT 1;  ").has_value());
}

TEST_F(DatabaseTest, ClosedDatabaseRefusesWork) {
  ASSERT_TRUE(db_->Close().has_value());
  const auto conn = db_->Acquire(ctx_);
  ASSERT_FALSE(conn.has_value());
  EXPECT_TRUE(Is(conn.error(), kErrDatabaseClosed));
  // A second Close succeeds and does nothing.
  EXPECT_TRUE(db_->Close().has_value());
}

// Runs one statement on a connection of its own to `db`.
Status RunSql(Database& db, std::string_view sql) {
  // Each call acquires the connection and gives it back on return, so successive calls on one
  // thread do not collide.
  const Context ctx = Context::Background();
  ASSIGN_OR_RETURN(Connection conn, db.Acquire(ctx));
  return conn.ExecScript(ctx, sql);
}

// The file at `path` as a fresh database with table b, closed again.
Status MakeDatabase(const std::string& path) {
  // The database is closed again so that no connection has the file open when a case remounts its
  // folder read-only.
  ASSIGN_OR_RETURN(std::shared_ptr<Database> db, Database::Open(path));
  RETURN_IF_ERROR(RunSql(*db, "CREATE TABLE b (x BLOB)"));
  return db->Close();
}

// The engine's refusals reach the user as the sentence of their condition,
// whatever the engine's own words, which stay for the process log. The full
// disk and the read-only file system are real ones, of a file system mounted
// for the test alone.
TEST(DatabaseErrorTest, EngineRefusalsBecomeTheirConditionsSentence) {
  struct Case {
    const char* name;
    std::optional<test_support::SmallDisk> disk;  // mounted over the folder the case works in
    std::function<Status(const std::string& folder)> provoke;
    const Sentinel* want;
    const char* original;
  };
  const Case cases[] = {
      {"full disk", test_support::SmallDisk{64 * 1024, false},
       [](const std::string& folder) -> Status {
         ASSIGN_OR_RETURN(std::shared_ptr<Database> db, Database::Open(folder + "/t.db"));
         RETURN_IF_ERROR(RunSql(*db, "CREATE TABLE b (x BLOB)"));
         for (int i = 0; i < 100; ++i) RETURN_IF_ERROR(RunSql(*db, "INSERT INTO b (x) VALUES (randomblob(8192))"));
         return Fail(Error::New("64 KiB held 800 KiB"));
       },
       &kErrDiskFull, "database or disk is full"},
      {"read-only file system", test_support::SmallDisk{64 * 1024, false},
       [](const std::string& folder) -> Status {
         RETURN_IF_ERROR(MakeDatabase(folder + "/t.db"));
         // The folder is remounted read-only only after MakeDatabase has written and closed the
         // file, so the refusal comes from the write at INSERT time.
         if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
           return Fail(Error::New("remount read-only failed"));
         }
         ASSIGN_OR_RETURN(std::shared_ptr<Database> db, Database::Open(folder + "/t.db", Database::Mode::kReadWrite));
         return RunSql(*db, "INSERT INTO b (x) VALUES (1)");
       },
       &kErrReadOnly, "attempt to write a readonly database"},
      {"missing folder", std::nullopt,
       [](const std::string& folder) -> Status {
         // The folder "nema" is never created, so Open itself fails.
         RETURN_IF_ERROR(Database::Open(folder + "/nema/t.db"));
         return {};
       },
       &kErrCannotOpenFile, "unable to open database file"},
      {"not a database", std::nullopt,
       [](const std::string& folder) -> Status {
         // 4096 bytes of 'x' are not a database file; whether Open or the first query reports
         // that, the same error reaches result.
         std::ofstream(folder + "/tekst.db") << std::string(4096, 'x');
         ASSIGN_OR_RETURN(std::shared_ptr<Database> db, Database::Open(folder + "/tekst.db"));
         return RunSql(*db, "SELECT COUNT(*) FROM sqlite_master");
       },
       &kErrNotADatabase, "file is not a database"},
      {"sum past the 64-bit range", std::nullopt,
       [](const std::string& folder) -> Status {
         ASSIGN_OR_RETURN(std::shared_ptr<Database> db, Database::Open(folder + "/t.db"));
         // 9223372036854775807 is the largest 64-bit integer, so adding 1 overflows SUM; that
         // refusal maps to kErrMoneyOutOfRange.
         return RunSql(*db, "SELECT SUM(v) FROM (SELECT 9223372036854775807 AS v UNION ALL SELECT 1)");
       },
       &kErrMoneyOutOfRange, "integer overflow"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Starts as an error that matches no case's sentinel, so a case whose callback never ran fails
    // the Is check instead of passing.
    Status result = Fail(Error::New("not run"));
    if (c.disk.has_value()) {
      const Status mounted =
          test_support::RunOnSmallDisk(dir.path().string(), *c.disk, [&] { result = c.provoke(dir.path().string()); });
      if (!mounted.has_value()) {
        // GTEST_SKIP returns from the whole test, so the cases after this one do not run either.
        GTEST_SKIP() << "no mount namespace for a small file system (" << mounted.error().Text()
                     << "); run the test as root";
      }
    } else {
      result = c.provoke(dir.path().string());
    }
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_TRUE(Is(result.error(), *c.want)) << c.name << ": " << result.error().FullText();
    EXPECT_EQ(result.error().Text(), c.want->Text()) << c.name;
    // SQLite's own words survive in FullText even though Text shows only the condition's sentence.
    EXPECT_NE(result.error().FullText().find(c.original), std::string::npos)
        << c.name << ": " << result.error().FullText();
  }
}

}  // namespace
}  // namespace kelmira::sqlite
