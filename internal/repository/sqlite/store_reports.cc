// The completed entries a report covers and the audit row of a saved report
// file.
#include <string>
#include <vector>

#include "internal/domain/json.h"
#include "internal/repository/sqlite/payroll_rows.h"
#include "internal/repository/sqlite/store.h"

namespace kelmira::sqlite {
namespace {

// The selection is put together from these fixed pieces only; no input text
// ever becomes SQL. Parameters are bound in the order the pieces are added.
constexpr char kReportBaseSql[] =
    "SELECT " KELMIRA_PAYROLL_ENTRY_COLUMNS ", p.year, p.month FROM payroll_entries pe "
    "JOIN payroll_periods p ON p.id = pe.period_id WHERE pe.entry_status = 'COMPLETED'";
constexpr char kReportFinalizedSql[] = " AND pe.finalized_at IS NOT NULL";
constexpr char kReportLockedMonthsSql[] = " AND p.status = 'LOCKED'";
constexpr char kReportPeriodSql[] = " AND pe.period_id = ?";
constexpr char kReportDepartmentSql[] = " AND pe.department_id_snapshot = ?";
constexpr char kReportEmployeeSql[] = " AND pe.employee_id = ?";
// Upper bounds of the selection's size (index-only counts), so that the
// list of large records is allocated once instead of growing by copies.
constexpr char kCountPeriodEntriesSql[] = "SELECT COUNT(*) FROM payroll_entries WHERE period_id = ?";
constexpr char kCountEmployeeEntriesSql[] = "SELECT COUNT(*) FROM payroll_entries WHERE employee_id = ?";

constexpr char kReportOrderSql[] =
    " ORDER BY p.year, p.month, pe.employee_name_snapshot COLLATE NOCASE, pe.employee_code_snapshot COLLATE NOCASE, "
    "pe.id";

}  // namespace

Result<std::vector<ReportEntry>> Store::ListReportEntries(const Context& ctx, const ReportFilter& filter) {
  std::string sql = kReportBaseSql;
  std::vector<std::int64_t> args;
  if (!filter.include_unfinalized) sql += kReportFinalizedSql;
  if (filter.type == kReportTypeEmployeeCard) {
    sql += kReportLockedMonthsSql;
  } else {
    sql += kReportPeriodSql;
    args.push_back(filter.period_id);
  }
  if (filter.department_id.has_value()) {
    sql += kReportDepartmentSql;
    args.push_back(*filter.department_id);
  }
  if (filter.employee_id.has_value()) {
    sql += kReportEmployeeSql;
    args.push_back(*filter.employee_id);
  }
  sql += kReportOrderSql;

  return WithConnection(ctx, [&](Connection& conn) -> Result<std::vector<ReportEntry>> {
    constexpr std::string_view kFailed = "dohvat podataka izvještaja";
    ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, sql), kFailed);
    for (std::size_t i = 0; i < args.size(); ++i) {
      RETURN_IF_ERROR(stmt.Bind(static_cast<int>(i) + 1, args[i]), kFailed);
    }
    std::vector<ReportEntry> out;
    const bool card = filter.type == kReportTypeEmployeeCard;
    if (!card || filter.employee_id.has_value()) {
      ASSIGN_OR_RETURN(Statement count, conn.Prepare(ctx, card ? kCountEmployeeEntriesSql : kCountPeriodEntriesSql),
                       kFailed);
      RETURN_IF_ERROR(count.BindAll(card ? *filter.employee_id : filter.period_id), kFailed);
      RETURN_IF_ERROR(count.StepRow(ctx), kFailed);
      out.reserve(static_cast<std::size_t>(count.ColumnInt64(0)));
    }
    for (;;) {
      ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
      if (step == Statement::StepResult::kDone) {
        if (out.size() < out.capacity() / 2) out.shrink_to_fit();
        return out;
      }
      constexpr int kPeriod = detail::kPayrollEntryColumnCount;
      ReportEntry& row = out.emplace_back();
      detail::ScanPayrollEntryInto(stmt, 0, row.entry);
      row.period_year = static_cast<int>(stmt.ColumnInt64(kPeriod));
      row.period_month = static_cast<int>(stmt.ColumnInt64(kPeriod + 1));
    }
  });
}

Status Store::RecordReportExportAudit(const Context& ctx, const ReportExportAudit& audit) {
  auto optional_id = [](const std::optional<std::int64_t>& id) {
    return id.has_value() ? nlohmann::ordered_json(*id) : nlohmann::ordered_json(nullptr);
  };
  const nlohmann::ordered_json payload = SortedObject({
      {"calculationVersions", audit.calculation_versions},
      {"departmentId", optional_id(audit.department_id)},
      {"employeeId", optional_id(audit.employee_id)},
      {"fileName", audit.file_name},
      {"periodId", audit.period_id},
      {"reportType", audit.report_type.Text()},
      {"sha256", audit.sha256},
      {"totalAmountMoney", audit.total_amount.Value()},
  });
  return WithTransaction(ctx, [&](Transaction& tx) -> Status {
    return InsertAudit(ctx, tx, "", "REPORT_EXPORTED", "report_export", audit.period_id, std::nullopt, payload, "");
  });
}

}  // namespace kelmira::sqlite
