// The completed entries a report covers and the audit row of a saved report
// file.
#include <string>
#include <unordered_map>
#include <vector>

#include "internal/repository/sqlite/payroll_rows.h"
#include "internal/repository/sqlite/store.h"

namespace kelmira::sqlite {
namespace {

// The selection is put together from these fixed pieces only; no input text
// ever becomes SQL. Parameters are bound in the order the pieces are added.
//
// It runs in two steps inside one read transaction: the ids in report order
// first, then the whole rows in table order, each put in its place. Sorting
// only the ids keeps SQLite from carrying every wide row through its sorter.
constexpr char kReportOrderSelectSql[] = "SELECT pe.id FROM payroll_entries pe";
const std::string& ReportRowsSelectSql() {
  static const std::string sql = "SELECT " + detail::SelectList<PayrollEntry>() +
                                 ", p.year AS period_year, p.month AS period_month "
                                 "FROM payroll_entries pe";
  return sql;
}
// An employee marked as not worked in a month is in none of its reports,
// whatever his entry there says.
constexpr char kReportWhereSql[] =
    " JOIN payroll_periods p ON p.id = pe.period_id WHERE pe.entry_status = 'COMPLETED' AND NOT EXISTS "
    "(SELECT 1 FROM payroll_period_employee_exclusions x WHERE x.period_id = pe.period_id "
    "AND x.employee_id = pe.employee_id)";
constexpr char kReportFinalizedSql[] = " AND pe.finalized_at IS NOT NULL";
constexpr char kReportLockedMonthsSql[] = " AND p.status = 'LOCKED'";
constexpr char kReportPeriodSql[] = " AND pe.period_id = ?";
constexpr char kReportDepartmentSql[] = " AND pe.department_id_snapshot = ?";
constexpr char kReportEmployeeSql[] = " AND pe.employee_id = ?";
constexpr char kReportOrderSql[] =
    " ORDER BY p.year, p.month, pe.employee_name_snapshot COLLATE NOCASE, pe.employee_code_snapshot COLLATE NOCASE, "
    "pe.id";

}  // namespace

Result<std::vector<ReportEntry>> Store::ListReportEntries(const Context& ctx, const ReportFilter& filter) {
  std::string where = kReportWhereSql;
  std::vector<std::int64_t> args;
  if (!filter.include_unfinalized) where += kReportFinalizedSql;
  if (filter.type == kReportTypeEmployeeCard) {
    where += kReportLockedMonthsSql;
  } else {
    where += kReportPeriodSql;
    args.push_back(filter.period_id);
  }
  if (filter.department_id.has_value()) {
    where += kReportDepartmentSql;
    args.push_back(*filter.department_id);
  }
  if (filter.employee_id.has_value()) {
    where += kReportEmployeeSql;
    args.push_back(*filter.employee_id);
  }

  return WithReadSnapshot(ctx, [&](Connection& conn) -> Result<std::vector<ReportEntry>> {
    constexpr std::string_view kFailed = "dohvat podataka izvještaja";
    const auto prepare = [&](std::string sql) -> Result<Statement> {
      ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, sql));
      for (std::size_t i = 0; i < args.size(); ++i) RETURN_IF_ERROR(stmt.Bind(static_cast<int>(i) + 1, args[i]));
      return stmt;
    };

    // Each entry's place in the report.
    std::unordered_map<std::int64_t, std::size_t> place;
    {
      ASSIGN_OR_RETURN(Statement order, prepare(std::string(kReportOrderSelectSql) + where + kReportOrderSql), kFailed);
      for (;;) {
        ASSIGN_OR_RETURN(const Statement::StepResult step, order.Step(ctx), kFailed);
        if (step == Statement::StepResult::kDone) break;
        place.emplace(order.ColumnInt64(0), place.size());
      }
    }

    std::vector<ReportEntry> out(place.size());
    ASSIGN_OR_RETURN(Statement rows, prepare(ReportRowsSelectSql() + where), kFailed);
    ASSIGN_OR_RETURN(const detail::RowReader<PayrollEntry> entries, detail::RowReader<PayrollEntry>::For(rows),
                     kFailed);
    ASSIGN_OR_RETURN(const int period_year, detail::FindColumn(rows, "period_year"), kFailed);
    ASSIGN_OR_RETURN(const int period_month, detail::FindColumn(rows, "period_month"), kFailed);
    std::size_t filled = 0;
    for (;;) {
      ASSIGN_OR_RETURN(const Statement::StepResult step, rows.Step(ctx), kFailed);
      if (step == Statement::StepResult::kDone) break;
      // Both steps read one state of the database, so every row has its place.
      const auto at = place.find(rows.ColumnInt64(entries.IdColumn()));
      if (at == place.end()) return Fail(Error::New(std::string(kFailed)));
      ReportEntry& row = out[at->second];
      entries.Read(rows, row.entry);
      row.period_year = static_cast<int>(rows.ColumnInt64(period_year));
      row.period_month = static_cast<int>(rows.ColumnInt64(period_month));
      ++filled;
    }
    if (filled != out.size()) return Fail(Error::New(std::string(kFailed)));
    return out;
  });
}

Status Store::RecordReportExportAudit(const Context& ctx, const ReportExportAudit& audit) {
  const AuditImage payload = AuditImage()
                                 .Add("calculationVersions", audit.calculation_versions)
                                 .Add("departmentId", audit.department_id)
                                 .Add("employeeId", audit.employee_id)
                                 .Add("fileName", audit.file_name)
                                 .Add("periodId", audit.period_id)
                                 .Add("reportType", audit.report_type.Text())
                                 .Add("sha256", audit.sha256)
                                 .Add("totalAmountMoney", audit.total_amount.Value());
  return WithTransaction(ctx, [&](Transaction& tx) -> Status {
    return InsertAudit(ctx, tx, "", "REPORT_EXPORTED", "report_export", audit.period_id, std::nullopt, payload, "");
  });
}

}  // namespace kelmira::sqlite
