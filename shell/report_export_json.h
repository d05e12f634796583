// The JSON field lists of the report export's records, with the interface's key
// names. Included only where those records are encoded or decoded (the bound
// operations, tests), so that nlohmann/json stays out of the other files.
#pragma once

#include "internal/domain/json.h"
#include "shell/report_export.h"

namespace kelmira::json_detail {

KELMIRA_JSON_FIELDS(ReportExportResult) {
  f("saved", r.saved);
  f("path", r.path);
}

}  // namespace kelmira::json_detail
