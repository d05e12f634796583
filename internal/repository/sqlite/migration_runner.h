// Brings a database's schema up to date from a set of numbered SQL files and
// verifies that files already applied have not changed since. The files are
// given by whoever wires the program (it passes those compiled into it).
// Holds only the read-only file set; safe to use from several threads (the
// database serialises the work itself).
#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/repository/sqlite/database.h"

namespace kelmira::sqlite {

// One file of a migration set. The runner does not own the bytes: they must
// outlive it.
struct MigrationFile {
  std::string_view name;   // path relative to the set's folder, '/' separated
  std::string_view bytes;  // the file's exact bytes
};

class MigrationRunner {
 public:
  // `files` is a flat file set; only names ending in ".sql" without a folder
  // part are migrations ("001_bootstrap.sql" has version 1).
  explicit MigrationRunner(std::vector<MigrationFile> files) : files_(std::move(files)) {}

  // The same from any list of records with a `name` and `bytes` (such as the
  // files compiled into the program).
  template <typename Files>
  requires requires(const Files& files) {
    { files.begin()->name } -> std::convertible_to<std::string_view>;
    { files.begin()->bytes } -> std::convertible_to<std::string_view>;
  }
  explicit MigrationRunner(const Files& files) {
    for (const auto& file : files) files_.push_back(MigrationFile{file.name, file.bytes});
  }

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
  std::vector<MigrationFile> SqlFiles() const;

  std::vector<MigrationFile> files_;
};

// The version of a migration file name: the decimal number before the first
// underscore, at least 1.
Result<std::int64_t> MigrationVersion(std::string_view name);

// Applies one migration, or only verifies its checksum when its version is
// already recorded. REQUIRES: schema_migrations exists.
Status ApplyMigration(const Context& ctx, Connection& conn, std::int64_t version, std::string_view name,
                      std::string_view bytes);

}  // namespace kelmira::sqlite
