// Reports: a request of the report screen turned into a preview table, a PDF
// document or the month-overview workbook (each with the data of its export
// audit row), and the audit row of a saved report file. Reads only finalized
// entries of locked months, except the control printout of an open month's
// overview. Stateless apart from the store and the actor provider: safe to
// call from several threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/application/actor_provider.h"
#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"
#include "internal/repository/report_store.h"

namespace kelmira {

// The request as the interface sends it; 0 means "not given".
struct ReportFilterInput {
  std::string type;
  std::int64_t period_id = 0;
  std::int64_t department_id = 0;
  std::int64_t employee_id = 0;
};

struct ReportValueView {
  std::string label;
  std::string value;
};

// A report laid out as texts: everything the screen, the PDF and the
// workbook show comes from here.
struct ReportPreview {
  std::string type;
  std::string title;
  std::string subtitle;
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
  std::vector<ReportValueView> totals;
  std::string note;
  std::int64_t entry_count = 0;
  bool locked = false;
  std::string pdf_file_name;
  std::string employer_name;
  std::string employer_address;
  std::string employer_tax_id;
  std::string operator_name;
  std::string employee_code;
  std::string employee_name;
  std::string department_name;
  std::string payroll_type;
};

// Never sent to the interface.
struct GeneratedReport {
  ReportPreview preview;
  std::string pdf;
  std::string file_name;
  ReportExportAudit audit;
};

// Never sent to the interface.
struct GeneratedSpreadsheet {
  ReportPreview preview;
  std::string xlsx;
  std::string file_name;
  ReportExportAudit audit;
};

// " · " (blank, middle dot, blank) between the parts of a subtitle.
inline constexpr std::string_view kReportSeparator = " \u00B7 ";

// The payslip of one entry. `label` is the period label, the other texts of
// `base` (organization and operator) are copied.
ReportPreview BuildPayslipPreview(const ReportPreview& base, std::string_view label, const ReportEntry& entry);

// The monthly overview with the ten department-overview columns and no
// total row, for the PDF.
ReportPreview BuildCompactMonthlyPreview(const ReportPreview& preview, const std::vector<ReportEntry>& entries);

// Lower-case ASCII letters, digits, "-" and "_" of the trimmed text, blanks as
// "-"; "djelatnik" when nothing is left.
std::string SafeFilePart(std::string_view text);

// The sum of an entry's nine minute fields.
WorkMinutes TotalMinutes(const PayrollEntry& entry);

class ReportService {
 public:
  // `actors` nullptr means SystemActorProvider(). Both must outlive the service.
  explicit ReportService(ReportStore& store, ActorProvider* actors = nullptr);

  // Errors: kErrInvalidReportFilter, kErrReportRequiresLockedPeriod,
  // kErrNoFinishedEntries, kErrPayrollPeriodNotFound, kErrMoneyOutOfRange
  // (a total beyond the 64-bit range), the actor provider's.
  Result<ReportPreview> Preview(const Context& ctx, const ReportFilterInput& input);

  // Preview's errors and the renderer's.
  Result<GeneratedReport> GeneratePDF(const Context& ctx, const ReportFilterInput& input);

  // Only for MONTHLY_OVERVIEW (else kErrInvalidReportFilter); Preview's
  // errors and the workbook writer's.
  Result<GeneratedSpreadsheet> GenerateExcel(const Context& ctx, const ReportFilterInput& input);

  // The audit row of a saved file. `saved_name` must be a bare file name
  // (kErrInvalidReportFilter); the digest is taken again over the bytes.
  Status RecordExport(const Context& ctx, const GeneratedReport& report, std::string_view saved_name);
  Status RecordSpreadsheetExport(const Context& ctx, const GeneratedSpreadsheet& sheet, std::string_view saved_name);

 private:
  struct Prepared {
    ReportFilter filter;
    PayrollPeriod period;
    std::vector<ReportEntry> entries;
    ReportPreview preview;
  };
  Result<Prepared> Prepare(const Context& ctx, const ReportFilterInput& input);
  Status Record(const Context& ctx, ReportExportAudit audit, std::string_view bytes, std::string_view saved_name);

  ReportStore& store_;
  ActorProvider& actors_;
};

}  // namespace kelmira
