/*
 * Test helpers that build a migrated SQLite database in a throwaway folder. TempDir makes and
 * removes the folder, OpenMigrated opens a database in it and applies the embedded migrations up
 * to a version, and StoreFixture combines the two for each test. Exec and Query acquire a
 * connection on each call to set up rows or read them back as text.
 */
#include "internal/repository/sqlite/testing/store_fixture.h"

#include <cstdlib>
#include <system_error>

#include "internal/repository/sqlite/migration_runner.h"
#include "internal/repository/sqlite/open.h"
#include "migrations/migrations.h"

namespace kelmira::sqlite::test_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kelmira-store-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX inside the buffer, which is why pattern is a mutable
  // string that holds the created folder's name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed for " << pattern;
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::vector<embedded::File> MigrationsUpTo(std::int64_t max_version) {
  std::vector<embedded::File> out;
  for (const embedded::File& file : embedded::MigrationFiles()) {
    const auto version = MigrationVersion(file.name);
    // Files whose names yield no version are skipped rather than failing the whole list.
    if (version.has_value() && *version <= max_version) out.push_back(file);
  }
  return out;
}

Result<std::shared_ptr<Database>> OpenMigrated(const std::string& path, std::int64_t max_version) {
  const Context ctx = Context::Background();
  ASSIGN_OR_RETURN(std::shared_ptr<Database> db, OpenWithSynchronous(ctx, path, "FULL"));
  RETURN_IF_ERROR(MigrationRunner(MigrationsUpTo(max_version)).Apply(ctx, *db));
  return db;
}

Result<std::string> QueryText(const Context& ctx, Database& db, std::string_view sql) {
  ASSIGN_OR_RETURN(Connection conn, db.Acquire(ctx));
  ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, sql));
  std::string out;
  bool first_row = true;
  for (;;) {
    ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
    if (step == Statement::StepResult::kDone) break;
    // The newline goes before every row but the first, so two rows of two columns give "a|b\nc|d"
    // with no trailing newline, and no rows give an empty string.
    if (!first_row) out.push_back('\n');
    first_row = false;
    for (int i = 0; i < stmt.ColumnCount(); ++i) {
      if (i > 0) out.push_back('|');
      out += stmt.ColumnIsNull(i) ? std::string("NULL") : stmt.ColumnText(i);
    }
  }
  return out;
}

Status ExecScript(const Context& ctx, Database& db, std::string_view script) {
  ASSIGN_OR_RETURN(Connection conn, db.Acquire(ctx));
  return conn.ExecScript(ctx, script);
}

void StoreFixture::SetUp() {
  // Uses the default maximum version, so every compiled-in migration is applied.
  auto db = OpenMigrated(dir_.File("kelmira.db"));
  ASSERT_TRUE(db.has_value()) << db.error().Text();
  db_ = *db;
  store_ = NewStore(db_);
}

void StoreFixture::Exec(std::string_view script) {
  const Status status = ExecScript(ctx_, *db_, script);
  ASSERT_TRUE(status.has_value()) << status.error().Text() << "\n" << script;
}

std::string StoreFixture::Query(std::string_view sql) {
  auto text = QueryText(ctx_, *db_, sql);
  EXPECT_TRUE(text.has_value()) << text.error().Text() << "\n" << sql;
  // EXPECT rather than ASSERT lets the test go on, receiving an empty string after a failure.
  return text.has_value() ? *text : std::string();
}

}  // namespace kelmira::sqlite::test_support
