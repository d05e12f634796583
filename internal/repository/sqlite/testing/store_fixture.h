// Test helpers for the SQLite store: a temporary folder, a database opened
// and migrated like the program's, and queries whose rows come back as text.
// For tests only; each object belongs to one test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/platform/embedded/embedded.h"
#include "internal/repository/sqlite/database.h"
#include "internal/repository/sqlite/store.h"

namespace kelmira::sqlite::test_support {

// A new empty folder under the system's temporary folder, removed with
// everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string File(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The compiled-in migration files whose version is at most `max_version`.
std::vector<embedded::File> MigrationsUpTo(std::int64_t max_version);

// Opens `path` with synchronous FULL (as the program does) and applies
// `files` (by default every compiled-in migration).
Result<std::shared_ptr<Database>> OpenMigrated(const std::string& path,
                                               std::int64_t max_version = std::numeric_limits<std::int64_t>::max());

// The rows of `sql`: columns joined by '|', rows by '\n', NULL as "NULL".
Result<std::string> QueryText(const Context& ctx, Database& db, std::string_view sql);

// Runs a script of statements without parameters.
Status ExecScript(const Context& ctx, Database& db, std::string_view script);

// A fresh database in a temporary folder with every migration applied and a
// Store over it (production release policy). Derive a fixture from it:
//   class EmployeeStoreTest : public test_support::StoreFixture {};
class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override;

  // Runs `script`, failing the test on error (for setting up rows).
  void Exec(std::string_view script);
  // QueryText, failing the test on error.
  std::string Query(std::string_view sql);

  Context ctx_ = Context::Background();
  TempDir dir_;
  std::shared_ptr<Database> db_;
  std::unique_ptr<Store> store_;
};

}  // namespace kelmira::sqlite::test_support
