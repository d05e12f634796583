/*
 * Tests the migration runner against a fresh database file per test. They cover how file names
 * become versions, which files count as migrations, refusal of bad or duplicate names before
 * anything runs, checksum rows and their later verification, and rollback of a migration that
 * fails or runs out of time. Most checks compare the table list and the highest recorded version
 * after each run.
 */
#include "internal/repository/sqlite/migration_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/domain/sha256.h"
#include "internal/repository/sqlite/open.h"
#include "internal/repository/sqlite/testing/store_fixture.h"
#include "migrations/migrations.h"

namespace kelmira::sqlite {
namespace {

using test_support::QueryText;
using test_support::TempDir;

// All table names, sorted and comma-joined; COALESCE turns the NULL that group_concat gives over
// no rows into "", so an untouched database reads as "".
constexpr char kTablesSql[] =
    "SELECT COALESCE(group_concat(name, ','), '') FROM (SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY "
    "name)";
// The highest recorded version, or 0 while schema_migrations has no rows.
constexpr char kSchemaVersionSql[] = "SELECT COALESCE(MAX(version), 0) FROM schema_migrations";

// Comma-joins versions for one-line comparisons: {1, 3} gives "1,3", and an empty list gives "".
std::string Join(const std::vector<std::int64_t>& versions) {
  std::string out;
  for (const std::int64_t v : versions) out += (out.empty() ? "" : ",") + std::to_string(v);
  return out;
}

class MigrationRunnerTest : public ::testing::Test {
 protected:
  // Each test opens its own file in a new temporary folder with synchronous FULL; a failed open
  // stops the test here, before any body runs.
  void SetUp() override {
    auto db = OpenWithSynchronous(ctx_, dir_.File("kelmira.db"), "FULL");
    ASSERT_TRUE(db.has_value()) << db.error().Text();
    db_ = *db;
  }

  // Returns the error text instead of failing, so a broken query shows up in the mismatch message
  // of the comparison that uses it.
  std::string Query(std::string_view sql) {
    auto text = QueryText(ctx_, *db_, sql);
    return text.has_value() ? *text : "error: " + text.error().Text();
  }

  Context ctx_ = Context::Background();
  TempDir dir_;
  std::shared_ptr<Database> db_;
};

TEST(MigrationVersionTest, ParsesTheNumberBeforeTheFirstUnderscore) {
  struct Case {
    const char* name;
    std::int64_t version;  // 0: an error is expected
    const char* error;
  };
  // The two error texts separate a name without a usable "<number>_" prefix from a prefix that is
  // not a decimal number of at least 1, including a value beyond int64.
  constexpr Case kCases[] = {
      {"001_bootstrap.sql", 1, ""},
      {"13_loan_opening_balance.sql", 13, ""},
      {"0042_a_b_c.sql", 42, ""},
      {"bootstrap.sql", 0, "neispravan naziv migracije \"bootstrap.sql\""},
      {"_bootstrap.sql", 0, "neispravan naziv migracije \"_bootstrap.sql\""},
      {"000_zero.sql", 0, "neispravna verzija migracije \"000_zero.sql\""},
      {"-3_negative.sql", 0, "neispravna verzija migracije \"-3_negative.sql\""},
      {"v1_letters.sql", 0, "neispravna verzija migracije \"v1_letters.sql\""},
      {"1a_mixed.sql", 0, "neispravna verzija migracije \"1a_mixed.sql\""},
      {"99999999999999999999_overflow.sql", 0, "neispravna verzija migracije \"99999999999999999999_overflow.sql\""},
  };
  for (const Case& c : kCases) {
    const auto version = MigrationVersion(c.name);
    if (c.version == 0) {
      ASSERT_FALSE(version.has_value()) << c.name;
      EXPECT_EQ(version.error().Text(), c.error) << c.name;
    } else {
      ASSERT_TRUE(version.has_value()) << c.name << ": " << version.error().Text();
      EXPECT_EQ(*version, c.version) << c.name;
    }
  }
}

TEST_F(MigrationRunnerTest, BadNameStopsEveryOperationBeforeAnythingRuns) {
  struct Case {
    const char* name;
    const char* bad_file;
    const char* error;
  };
  // Each set pairs a valid 001 with one bad name, so a refusal that came only after 001 ran would
  // leave table "a" behind.
  constexpr Case kCases[] = {
      {"no underscore", "002bootstrap.sql", "neispravan naziv migracije \"002bootstrap.sql\""},
      {"version 0", "000_zero.sql", "neispravna verzija migracije \"000_zero.sql\""},
  };
  for (const Case& c : kCases) {
    const MigrationRunner runner({{"001_a.sql", "CREATE TABLE a (x INTEGER) STRICT;"}, {c.bad_file, "SELECT 1;"}});
    const auto latest = runner.LatestVersion();
    ASSERT_FALSE(latest.has_value()) << c.name;
    EXPECT_EQ(latest.error().Text(), c.error) << c.name;
    const auto pending = runner.Pending(ctx_, *db_);
    ASSERT_FALSE(pending.has_value()) << c.name;
    EXPECT_EQ(pending.error().Text(), c.error) << c.name;
    const auto applied = runner.Apply(ctx_, *db_);
    ASSERT_FALSE(applied.has_value()) << c.name;
    EXPECT_EQ(applied.error().Text(), c.error) << c.name;
    // Apply still creates schema_migrations before refusing the set, but no migration's table
    // appears.
    EXPECT_EQ(Query(kTablesSql), "schema_migrations") << c.name;
  }
}

// Two files share version 4; the error names both and no version is recorded, so 001 did not run
// either.
TEST_F(MigrationRunnerTest, DuplicateVersionsAreRefusedBeforeEitherRuns) {
  const MigrationRunner runner({
      {"001_a.sql", "CREATE TABLE a (x INTEGER) STRICT;"},
      {"004_b.sql", "CREATE TABLE b (x INTEGER) STRICT;"},
      {"004_c.sql", "CREATE TABLE c (x INTEGER) STRICT;"},
  });
  const auto applied = runner.Apply(ctx_, *db_);
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(applied.error().Text(), "duplikat verzije migracije 4: 004_b.sql i 004_c.sql");
  EXPECT_EQ(Query(kTablesSql), "schema_migrations");
  EXPECT_EQ(Query(kSchemaVersionSql), "0");
}

// A README and a .sql file in a subfolder are ignored, so version 9 does not count; the gap
// between 1 and 3 is allowed.
TEST_F(MigrationRunnerTest, OnlySqlFilesAtTheRootCount) {
  const MigrationRunner runner({
      {"README.md", "no migration"},
      {"sub/009_nested.sql", "CREATE TABLE nested (x INTEGER) STRICT;"},
      {"003_c.sql", "CREATE TABLE c (x INTEGER) STRICT;"},
      {"001_a.sql", "CREATE TABLE a (x INTEGER) STRICT;"},
  });
  const auto latest = runner.LatestVersion();
  ASSERT_TRUE(latest.has_value());
  EXPECT_EQ(*latest, 3);
  ASSERT_TRUE(runner.Apply(ctx_, *db_).has_value());
  EXPECT_EQ(Query(kTablesSql), "a,c,schema_migrations");
  EXPECT_EQ(Query("SELECT version, name FROM schema_migrations ORDER BY version"), "1|001_a.sql\n3|003_c.sql");
}

TEST_F(MigrationRunnerTest, ProgramMigrationsAllPendingUntilApplied) {
  const MigrationRunner runner(embedded::MigrationFiles());
  const auto latest = runner.LatestVersion();
  ASSERT_TRUE(latest.has_value());
  // The program's set has version 13 as its highest and, as the pending list below shows, no
  // version 10.
  EXPECT_EQ(*latest, 13);

  // No schema_migrations table yet: everything is pending.
  auto pending = runner.Pending(ctx_, *db_);
  ASSERT_TRUE(pending.has_value()) << pending.error().Text();
  EXPECT_EQ(Join(*pending), "1,2,3,4,5,6,7,8,9,11,12,13");
  // Pending only reads: it reports every version without creating schema_migrations.
  EXPECT_EQ(Query(kTablesSql), "");

  ASSERT_TRUE(runner.Apply(ctx_, *db_).has_value());
  pending = runner.Pending(ctx_, *db_);
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(Join(*pending), "");
  EXPECT_EQ(Query(kSchemaVersionSql), "13");

  // Each row records the file's name and the digest of its exact bytes.
  std::string expected;
  // Builds the rows in the order of the program's file list, which the comparison below reads
  // ordered by version, so that list must be in ascending version order; the GLOB column checks
  // only the shape of applied_at.
  for (const embedded::File& file : embedded::MigrationFiles()) {
    if (!expected.empty()) expected += "\n";
    expected += std::to_string(*MigrationVersion(file.name)) + "|" + std::string(file.name) + "|" +
                Sha256Hex(file.bytes) + "|1";
  }
  EXPECT_EQ(Query("SELECT version, name, checksum, applied_at GLOB "
                  "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' "
                  "FROM schema_migrations ORDER BY version"),
            expected);

  // A second run only verifies.
  EXPECT_TRUE(runner.Apply(ctx_, *db_).has_value());
}

TEST_F(MigrationRunnerTest, ChangedByteInAnAppliedFileFailsTheNextRun) {
  ASSERT_TRUE(MigrationRunner(embedded::MigrationFiles()).Apply(ctx_, *db_).has_value());

  // Owned copies, because MigrationFile only views bytes; storage is filled before any view is
  // taken, so no later growth can move the strings those views point to.
  std::vector<std::string> storage;
  for (const embedded::File& file : embedded::MigrationFiles()) storage.emplace_back(file.bytes);
  std::vector<MigrationFile> changed;
  for (std::size_t i = 0; i < storage.size(); ++i) {
    const std::string_view name = embedded::MigrationFiles()[i].name;
    // Both loops walk the same list in the same order, so index i matches; flipping the low bit of
    // the middle byte changes the digest but not the name.
    if (name == "007_operators.sql") storage[i][storage[i].size() / 2] ^= 0x01;
    changed.push_back({name, storage[i]});
  }
  const auto applied = MigrationRunner(changed).Apply(ctx_, *db_);
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(applied.error().Text(), "checksum migracije 007_operators.sql ne odgovara primijenjenoj verziji");
}

TEST_F(MigrationRunnerTest, FailingScriptLeavesThePreviousVersionAndNothingOfItself) {
  const MigrationFile first{"001_a.sql", "CREATE TABLE a (x INTEGER) STRICT;"};
  const MigrationFile half{"002_half.sql",
                           "CREATE TABLE half (x INTEGER) STRICT;\n"
                           "INSERT INTO half (x) VALUES (1);\n"
                           "INSERT INTO missing (x) VALUES (1);\n"};
  const MigrationFile third{"003_c.sql", "CREATE TABLE c (x INTEGER) STRICT;"};
  // The third file is never attempted: the failure of 002 ends the run.
  const auto applied = MigrationRunner({first, half, third}).Apply(ctx_, *db_);
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(applied.error().Text(), "izvršavanje migracije 002_half.sql: no such table: missing");
  EXPECT_EQ(Query(kSchemaVersionSql), "1");
  // The CREATE and INSERT of 002 that succeeded were rolled back with its failed statement,
  // leaving no table "half".
  EXPECT_EQ(Query(kTablesSql), "a,schema_migrations");

  // The corrected file applies on the next run, from where the last one stopped.
  const MigrationFile fixed{"002_half.sql", "CREATE TABLE half (x INTEGER) STRICT;"};
  // 001 keeps the same bytes, so its checksum verifies; only 002 and 003 run.
  ASSERT_TRUE(MigrationRunner({first, fixed, third}).Apply(ctx_, *db_).has_value());
  EXPECT_EQ(Query(kSchemaVersionSql), "3");
  EXPECT_EQ(Query(kTablesSql), "a,c,half,schema_migrations");
}

TEST_F(MigrationRunnerTest, ExpiredContextAppliesNothing) {
  // A deadline already past, so the first database step, creating schema_migrations, fails.
  const Context expired = ctx_.WithDeadline(Context::Clock::now() - std::chrono::seconds(1));
  const auto applied = MigrationRunner(embedded::MigrationFiles()).Apply(expired, *db_);
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(applied.error().Text(), "kreiranje schema_migrations: isteklo je vrijeme predviđeno za operaciju");
  EXPECT_EQ(Query(kTablesSql), "");
}

TEST_F(MigrationRunnerTest, DeadlineStopsALongScriptAndLeavesItUnapplied) {
  // A recursive insert of up to a billion rows, far beyond the 500 ms limit given below.
  const MigrationFile slow{"002_slow.sql",
                           "CREATE TABLE n (i INTEGER) STRICT;\n"
                           "INSERT INTO n (i) WITH RECURSIVE c(i) AS "
                           "(SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000000000) SELECT i FROM c;\n"};
  const MigrationRunner runner({{"001_a.sql", "CREATE TABLE a (x INTEGER) STRICT;"}, slow});
  const auto applied = runner.Apply(ctx_.WithTimeout(std::chrono::milliseconds(500)), *db_);
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(applied.error().Text(), "izvršavanje migracije 002_slow.sql: isteklo je vrijeme predviđeno za operaciju");
  // The wrapped error still matches the deadline sentinel, so callers can tell a timeout from a
  // bad script.
  EXPECT_TRUE(Is(applied.error(), kErrDeadlineExceeded));
  EXPECT_EQ(Query(kSchemaVersionSql), "1");
  // The timeout rolled back table n with the rest of 002, while 001, committed in its own
  // transaction, stays recorded.
  EXPECT_EQ(Query(kTablesSql), "a,schema_migrations");
}

}  // namespace
}  // namespace kelmira::sqlite
