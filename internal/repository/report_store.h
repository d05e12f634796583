// What the report service reads and writes: the organization, the period,
// the completed entries a report covers and the audit row of a saved
// report file. Implementations must be safe to call from several threads.
#pragma once

#include <cstdint>
#include <vector>

#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"

namespace kelmira {

class ReportStore {
 public:
  virtual ~ReportStore() = default;

  // The four organization texts; a missing key reads as empty text.
  virtual Result<OrganizationSettings> GetOrganizationSettings(const Context& ctx) = 0;

  // Errors: kErrPayrollPeriodNotFound.
  virtual Result<PayrollPeriod> GetPayrollPeriod(const Context& ctx, std::int64_t period_id) = 0;

  // The COMPLETED entries the filter selects (finalized ones only unless
  // include_unfinalized; for EMPLOYEE_CARD every locked month instead of the
  // period), ordered by year, month, name and code. Empty is no error.
  virtual Result<std::vector<ReportEntry>> ListReportEntries(const Context& ctx, const ReportFilter& filter) = 0;

  // One audit row REPORT_EXPORTED under the audit's period id.
  virtual Status RecordReportExportAudit(const Context& ctx, const ReportExportAudit& audit) = 0;
};

}  // namespace kelmira
