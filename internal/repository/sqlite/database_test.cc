#include "internal/repository/sqlite/database.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "internal/repository/sqlite/open.h"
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
constexpr char kInsertBillionSql[] =
    "INSERT INTO t (value) "
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000000) SELECT i FROM n";
constexpr char kSelectValuesSql[] = "SELECT value FROM t ORDER BY value";

constexpr std::string_view kDeadlineText = "isteklo je vrijeme predviđeno za operaciju";

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = OpenWithSynchronous(ctx_, dir_.File("t.db"), "FULL");
    ASSERT_TRUE(db.has_value()) << db.error().Text();
    db_ = *db;
    auto conn = db_->Acquire(ctx_);
    ASSERT_TRUE(conn.has_value());
    ASSERT_TRUE(conn->Exec(ctx_, kCreateTableSql).has_value());
  }

  // The values of t in order, read on the held connection.
  std::string Values(Connection& conn) {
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
  EXPECT_EQ(step.error().Text(), kDeadlineText);

  // The connection and the same cached statement keep working.
  ASSERT_TRUE(conn->Exec(ctx_, kInsertSql, 1).has_value());
  EXPECT_EQ(Values(*conn), "1");
}

TEST_F(DatabaseTest, CancelledQueryReportsCancellation) {
  auto [cancel_ctx, cancel] = ctx_.WithCancel();
  auto conn = db_->Acquire(ctx_);
  ASSERT_TRUE(conn.has_value());
  std::thread canceller([cancel = cancel] {
    std::this_thread::sleep_for(50ms);
    cancel();
  });
  const auto result = conn->Exec(cancel_ctx, kCountToBillionSql);
  canceller.join();
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(Is(result.error(), kErrCanceled));
  EXPECT_EQ(result.error().Text(), "operacija je prekinuta");
}

TEST_F(DatabaseTest, ExpiredContextStopsEveryCallBeforeItRuns) {
  const Context expired = Expired();
  {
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
  EXPECT_TRUE(conn->AutoCommit());

  {
    auto tx = Transaction::Begin(ctx_, *conn);
    ASSERT_TRUE(tx.has_value());
    ASSERT_TRUE(tx->Exec(ctx_, kInsertSql, 2).has_value());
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
  auto tx = Transaction::Begin(ctx_.WithTimeout(1s), *conn);
  ASSERT_TRUE(tx.has_value()) << tx.error().Text();
}

TEST_F(DatabaseTest, WaitForTheConnectionEndsAtTheDeadline) {
  std::promise<void> held;
  std::promise<void> release;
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
  EXPECT_TRUE(db_->Acquire(ctx_.WithTimeout(1s)).has_value());
}

TEST_F(DatabaseTest, SecondAcquireOnTheSameThreadFailsInsteadOfDeadlocking) {
  auto conn = db_->Acquire(ctx_);
  ASSERT_TRUE(conn.has_value());
  const auto again = db_->Acquire(ctx_);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().Text(), "konekcija baze je već zauzeta u ovom pozivu");
}

TEST_F(DatabaseTest, SameSqlTextCanBeSteppedTwiceAtOnce) {
  auto conn = db_->Acquire(ctx_);
  ASSERT_TRUE(conn.has_value());
  for (const int v : {1, 2, 3}) ASSERT_TRUE(conn->Exec(ctx_, kInsertSql, v).has_value());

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
  ASSERT_TRUE(conn->Exec(ctx_, "INSERT INTO o (n, s, b) VALUES (?, ?, zeroblob(0))", no_number, some_text)
                  .has_value());
  auto stmt = conn->Prepare(ctx_, "INSERT INTO o (n, s, b) VALUES (?, ?, ?)");
  ASSERT_TRUE(stmt.has_value());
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
  const auto end = read->StepRow(ctx_);
  ASSERT_FALSE(end.has_value());
  EXPECT_TRUE(Is(end.error(), kErrNoRows));
}

TEST_F(DatabaseTest, PrepareRefusesASecondStatementInTheText) {
  auto conn = db_->Acquire(ctx_);
  ASSERT_TRUE(conn.has_value());
  const auto two = conn->Prepare(ctx_, "SELECT 1; DELETE FROM t");
  ASSERT_FALSE(two.has_value());
  EXPECT_EQ(two.error().Text(), "više SQL naredbi u jednom upitu");
  EXPECT_TRUE(conn->Prepare(ctx_, "SELECT 1;  ").has_value());
}

TEST_F(DatabaseTest, ClosedDatabaseRefusesWork) {
  ASSERT_TRUE(db_->Close().has_value());
  const auto conn = db_->Acquire(ctx_);
  ASSERT_FALSE(conn.has_value());
  EXPECT_TRUE(Is(conn.error(), kErrDatabaseClosed));
  EXPECT_TRUE(db_->Close().has_value());
}

}  // namespace
}  // namespace kelmira::sqlite
