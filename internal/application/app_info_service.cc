/*
 * Starts from the not-ready status and upgrades it only when a store exists and its schema version
 * read succeeds, so any failure reads as not ready.
 */
#include "internal/application/app_info_service.h"

namespace kelmira {

AppInfo AppInfoService::Get(const Context& ctx) const {
  AppInfo info{name_, version_, DatabaseStatus{false, std::string(kDatabaseNotAvailable), 0}};
  if (store_ == nullptr) return info;
  const Result<std::int64_t> version = store_->SchemaVersion(ctx);
  if (version.has_value()) info.database = DatabaseStatus{true, std::string(kDatabaseReady), *version};
  return info;
}

}  // namespace kelmira
