// Shared pieces of the backup tests: a data folder with a migrated live
// database and a manager over it, and raw SQLite helpers for shaping files.
// For tests only.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "internal/application/backup/manager.h"
#include "internal/repository/sqlite/testing/store_fixture.h"
#include "migrations/migrations.h"

namespace kelmira::backup::test_support {

// Reads the whole file as bytes. A missing file gives an empty string because the stream simply
// fails.
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  // The temporary stream creates or truncates the file, and write errors are not checked.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Keeps only the permission bits. If stat fails, the failure is recorded and the zeroed struct
// yields 0.
inline unsigned Mode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

// Runs `script` on the file with a plain connection of its own.
inline void RawExec(const std::string& path, const std::string& script) {
  sqlite3* db = nullptr;
  // A plain connection that bypasses the program's own wrapper. ASSERT returns from this void
  // helper when the open fails.
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  char* error = nullptr;
  // The SQLite message is printed only on failure, and sqlite3_free accepts the null left when
  // there is none.
  EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

inline KnownSchema Schema() {
  auto schema = KnownSchemaOf(embedded::MigrationFiles());
  EXPECT_TRUE(schema.has_value());
  // An empty KnownSchema is returned after recording the failure, so the fixture can still build.
  return schema.value_or(KnownSchema{});
}

class ManagerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The data folder inside the temporary folder holds the live database, which is migrated
    // before the manager is built over it with the known schema.
    data_dir_ = dir_.File("data");
    std::filesystem::create_directories(data_dir_);
    db_path_ = data_dir_ + "/kelmira.db";
    auto db = sqlite::test_support::OpenMigrated(db_path_);
    ASSERT_TRUE(db.has_value()) << db.error().Text();
    db_ = *db;
    auto manager = NewManager(db_, db_path_, data_dir_, Schema());
    ASSERT_TRUE(manager.has_value()) << manager.error().Text();
    manager_ = *std::move(manager);
  }

  void Exec(const std::string& script) {
    ASSERT_TRUE(sqlite::test_support::ExecScript(ctx_, *db_, script).has_value());
  }

  // A valid backup of the live database outside the data folder.
  std::string ValidBackup(const std::string& name) {
    const std::string path = dir_.File(name);
    // After CreateManual writes the backup, any file at path + ".json" is removed so only the
    // database file remains.
    const auto made = manager_->CreateManual(ctx_, path);
    EXPECT_TRUE(made.has_value()) << made.error().Text();
    std::filesystem::remove(path + ".json");
    return path;
  }

  std::vector<std::string> BackupFolder() const {
    std::vector<std::string> names;
    // directory_iterator throws if the backup folder does not exist. The names are sorted so
    // comparisons do not depend on iteration order.
    for (const auto& e : std::filesystem::directory_iterator(manager_->BackupDirectory())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  Context ctx_ = Context::Background();
  sqlite::test_support::TempDir dir_;
  std::string data_dir_;
  std::string db_path_;
  std::shared_ptr<sqlite::Database> db_;
  std::unique_ptr<Manager> manager_;
};

}  // namespace kelmira::backup::test_support
