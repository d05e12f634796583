// Brings a database's schema up to date from a set of numbered SQL files and
// verifies that files already applied have not changed since. Holds only the
// read-only file set; safe to use from several threads (the database
// serialises the work itself).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/platform/embedded/embedded.h"
#include "internal/repository/sqlite/database.h"

namespace kelmira::sqlite {

class MigrationRunner {
 public:
  // `files` is a flat file set; only names ending in ".sql" without a folder
  // part are migrations ("001_bootstrap.sql" has version 1).
  explicit MigrationRunner(std::vector<embedded::File> files) : files_(std::move(files)) {}

  // The highest version among the files, 0 when there are none.
  Result<std::int64_t> LatestVersion() const;

  // The versions not yet recorded in schema_migrations, ascending; all of
  // them when the table does not exist.
  Result<std::vector<std::int64_t>> Pending(const Context& ctx, Database& db) const;

  // Applies every unrecorded migration in name order, one transaction each,
  // and verifies the checksum of every recorded one. Bad names and duplicate
  // versions are refused before anything runs; a failing migration leaves
  // those before it applied and itself not applied at all.
  Status Apply(const Context& ctx, Database& db) const;

 private:
  std::vector<embedded::File> SqlFiles() const;

  std::vector<embedded::File> files_;
};

// The version of a migration file name: the decimal number before the first
// underscore, at least 1.
Result<std::int64_t> MigrationVersion(std::string_view name);

// Applies one migration, or only verifies its checksum when its version is
// already recorded. REQUIRES: schema_migrations exists.
Status ApplyMigration(const Context& ctx, Connection& conn, std::int64_t version, std::string_view name,
                      std::string_view bytes);

}  // namespace kelmira::sqlite
