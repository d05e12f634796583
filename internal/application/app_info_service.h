// The program's name and version and whether its database answers, for the
// interface's about and status views. Safe to use from several threads (the
// store serialises the one read).
#pragma once

#include <cstdint>
#include <string>

#include "internal/domain/context.h"
#include "internal/repository/app_info_store.h"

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
  // `store` may be null (the status then reads not ready); it must outlive
  // the service.
  AppInfoService(std::string name, std::string version, AppInfoStore* store)
      : name_(std::move(name)), version_(std::move(version)), store_(store) {}

  // Never fails: the database is ready with "SQLite baza je spremna" and its
  // schema version when it answers and schema_migrations can be read, and
  // otherwise not ready with "Baza nije dostupna" and schema version 0.
  AppInfo Get(const Context& ctx) const;

 private:
  std::string name_;
  std::string version_;
  AppInfoStore* store_;
};

}  // namespace kelmira
