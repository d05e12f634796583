/*
 * Applies SQL migration files to a database and records each in schema_migrations with a SHA-256
 * checksum of its bytes. SqlFiles keeps the top-level .sql names and sorts them by name, and
 * MigrationVersion takes the number before the first underscore. Pending lists file versions that
 * have no row yet, and reads that table only when it exists. Apply creates the table, checks every
 * name and rejects duplicate versions before anything runs, then hands each file in name order to
 * ApplyMigration. ApplyMigration skips a file whose recorded checksum matches, refuses one whose
 * checksum differs, and otherwise runs the script and records it in one write transaction.
 */
#include "internal/repository/sqlite/migration_runner.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <string>

#include "internal/domain/sha256.h"

namespace kelmira::sqlite {
namespace {

constexpr char kCreateSchemaMigrationsSql[] =
    "CREATE TABLE IF NOT EXISTS schema_migrations ("
    " version INTEGER PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " checksum TEXT NOT NULL,"
    " applied_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP"
    ") STRICT";
constexpr char kCountSchemaMigrationsTableSql[] =
    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_migrations'";
constexpr char kSelectAppliedVersionsSql[] = "SELECT version FROM schema_migrations ORDER BY version";
constexpr char kSelectChecksumSql[] = "SELECT checksum FROM schema_migrations WHERE version = ?";
constexpr char kInsertMigrationSql[] = "INSERT INTO schema_migrations (version, name, checksum) VALUES (?, ?, ?)";

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A migration file with its version, in name order.
struct Migration {
  std::int64_t version = 0;
  MigrationFile file;
};

}  // namespace

// Examples: "007_init" gives 7, "+5_x" gives 5, and "0_x", "-3_x", "5a_x" and "_x" all fail; a
// number too large for int64 fails through from_chars' error code.
Result<std::int64_t> MigrationVersion(std::string_view name) {
  const auto underscore = name.find('_');
  if (underscore == std::string_view::npos || underscore == 0) {
    return Fail(Error::New("neispravan naziv migracije " + Quote(name)));
  }
  std::string_view digits = name.substr(0, underscore);
  // A leading plus sign is accepted, as by the usual integer parsers.
  if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
  std::int64_t version = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), version, 10);
  if (ec != std::errc() || end != digits.data() + digits.size() || version < 1) {
    return Fail(Error::New("neispravna verzija migracije " + Quote(name)));
  }
  return version;
}

std::vector<MigrationFile> MigrationRunner::SqlFiles() const {
  std::vector<MigrationFile> out;
  for (const MigrationFile& file : files_) {
    if (file.name.find('/') == std::string_view::npos && EndsWith(file.name, ".sql")) out.push_back(file);
  }
  std::sort(out.begin(), out.end(), [](const MigrationFile& a, const MigrationFile& b) { return a.name < b.name; });
  return out;
}

// 0 when there are no .sql files; the first bad name fails the whole call.
Result<std::int64_t> MigrationRunner::LatestVersion() const {
  std::int64_t latest = 0;
  for (const MigrationFile& file : SqlFiles()) {
    ASSIGN_OR_RETURN(const std::int64_t version, MigrationVersion(file.name));
    latest = std::max(latest, version);
  }
  return latest;
}

Result<std::vector<std::int64_t>> MigrationRunner::Pending(const Context& ctx, Database& db) const {
  const std::vector<MigrationFile> files = SqlFiles();
  ASSIGN_OR_RETURN(Connection conn, db.Acquire(ctx));

  std::set<std::int64_t> applied;
  ASSIGN_OR_RETURN(Statement count, conn.Prepare(ctx, kCountSchemaMigrationsTableSql));
  RETURN_IF_ERROR(count.StepRow(ctx));
  // On a database that has never been migrated the table is absent, and preparing the SELECT on it
  // would fail.
  if (count.ColumnInt64(0) == 1) {
    ASSIGN_OR_RETURN(Statement versions, conn.Prepare(ctx, kSelectAppliedVersionsSql));
    for (;;) {
      ASSIGN_OR_RETURN(const Statement::StepResult step, versions.Step(ctx));
      if (step == Statement::StepResult::kDone) break;
      applied.insert(versions.ColumnInt64(0));
    }
  }

  std::vector<std::int64_t> pending;
  for (const MigrationFile& file : files) {
    ASSIGN_OR_RETURN(const std::int64_t version, MigrationVersion(file.name));
    if (!applied.contains(version)) pending.push_back(version);
  }
  std::sort(pending.begin(), pending.end());
  return pending;
}

Status MigrationRunner::Apply(const Context& ctx, Database& db) const {
  // The added text labels any error with the step that failed.
  ASSIGN_OR_RETURN(Connection conn, db.Acquire(ctx), "kreiranje schema_migrations");
  RETURN_IF_ERROR(conn.Exec(ctx, kCreateSchemaMigrationsSql), "kreiranje schema_migrations");

  const std::vector<MigrationFile> files = SqlFiles();

  // Every name and version is checked before the first migration runs, so a
  // bad set changes nothing.
  std::vector<Migration> migrations;
  std::map<std::int64_t, std::string_view> seen;
  for (const MigrationFile& file : files) {
    ASSIGN_OR_RETURN(const std::int64_t version, MigrationVersion(file.name));
    if (const auto it = seen.find(version); it != seen.end()) {
      return Fail(Error::New("duplikat verzije migracije " + std::to_string(version) + ": " + std::string(it->second) +
                             " i " + std::string(file.name)));
    }
    seen.emplace(version, file.name);
    migrations.push_back(Migration{version, file});
  }

  // Migrations share one held connection; a failure stops at that file, and the ones before it
  // stay committed.
  for (const Migration& migration : migrations) {
    RETURN_IF_ERROR(ApplyMigration(ctx, conn, migration.version, migration.file.name, migration.file.bytes));
  }
  return {};
}

Status ApplyMigration(const Context& ctx, Connection& conn, std::int64_t version, std::string_view name,
                      std::string_view bytes) {
  const std::string checksum = Sha256Hex(bytes);
  const std::string label(name);

  {
    // The lookup's statement ends when the lambda returns, so no statement is still mid-step when
    // the transaction begins.
    auto lookup = [&]() -> Result<std::optional<std::string>> {
      ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, kSelectChecksumSql));
      RETURN_IF_ERROR(stmt.Bind(1, version));
      ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
      if (step == Statement::StepResult::kDone) return std::nullopt;
      return stmt.ColumnText(0);
    };
    ASSIGN_OR_RETURN(const std::optional<std::string> recorded, lookup(), "provjera migracije " + label);
    if (recorded.has_value()) {
      // An identical file already applied is a no-op, which makes Apply safe to run again on each
      // start.
      if (*recorded == checksum) return {};
      return Fail(Error::New("checksum migracije " + label + " ne odgovara primijenjenoj verziji"));
    }
  }

  ASSIGN_OR_RETURN(Transaction tx, Transaction::Begin(ctx, conn), "transakcija migracije " + label);
  // The script runs on conn while tx is open, so its changes and the record below commit together;
  // on any failure tx's destructor rolls both back, and the file is tried again on the next Apply.
  RETURN_IF_ERROR(conn.ExecScript(ctx, bytes), "izvršavanje migracije " + label);
  RETURN_IF_ERROR(tx.Exec(ctx, kInsertMigrationSql, version, name, checksum), "evidentiranje migracije " + label);
  RETURN_IF_ERROR(tx.Commit(ctx), "potvrda migracije " + label);
  return {};
}

}  // namespace kelmira::sqlite
