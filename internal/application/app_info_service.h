// The program's name and version and whether its database answers, for the
// interface's about and status views. Safe to use from several threads (the
// database serialises the one read).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "internal/domain/context.h"
#include "internal/repository/sqlite/database.h"

namespace kelmira {

inline constexpr std::string_view kDatabaseNotAvailable = "Baza nije dostupna";
inline constexpr std::string_view kDatabaseReady = "SQLite baza je spremna";

struct DatabaseStatus {
  bool ready = false;
  std::string message;
  std::int64_t schema_version = 0;  // highest applied migration; 0 when unknown
};

struct AppInfo {
  std::string name;
  std::string version;
  DatabaseStatus database;
};

class AppInfoService {
 public:
  // `db` may be null (the status then reads not ready).
  AppInfoService(std::string name, std::string version, std::shared_ptr<sqlite::Database> db)
      : name_(std::move(name)), version_(std::move(version)), db_(std::move(db)) {}

  // Never fails: the database is ready with "SQLite baza je spremna" and its
  // schema version when it answers and schema_migrations can be read, and
  // otherwise not ready with "Baza nije dostupna" and schema version 0.
  AppInfo Get(const Context& ctx) const;

 private:
  std::string name_;
  std::string version_;
  std::shared_ptr<sqlite::Database> db_;
};

}  // namespace kelmira
