// The JSON field lists of AppInfoService's records, with the interface's key
// names. Included only where those records are encoded or decoded (the bound
// operations, tests), so that nlohmann/json stays out of the other files.
#pragma once

#include "internal/application/app_info_service.h"
#include "internal/domain/json.h"

namespace kelmira::json_detail {

KELMIRA_JSON_FIELDS(DatabaseStatus) {
  f("ready", r.ready);
  f("message", r.message);
  f("schemaVersion", r.schema_version);
}

KELMIRA_JSON_FIELDS(AppInfo) {
  f("name", r.name);
  f("version", r.version);
  f("database", r.database);
}

}  // namespace kelmira::json_detail
