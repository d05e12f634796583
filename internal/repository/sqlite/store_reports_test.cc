/*
 * Checks which completed payroll entries the report selection returns, and what the audit row of
 * an exported report file holds. The first test builds three employees, two locked months and one
 * open month. It then runs a table of filters through ListReportEntries and flattens each result
 * to "month/code" text, so membership and order are compared in one string. The second test writes
 * two export audits, the first without and the second with an operator in the context, and
 * compares the stored audit_log rows as pipe-joined text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "internal/domain/audit_actor.h"
#include "internal/domain/errors.h"
#include "internal/repository/sqlite/store.h"
#include "internal/repository/sqlite/testing/payroll_fixture.h"

namespace kelmira::sqlite {
namespace {

using test_support::CompletedEntry;

// Adds nothing to the payroll fixture; it only gives the report tests their own suite name.
class ReportStoreTest : public test_support::PayrollStoreFixture {};

// January and February 2026 locked, March open with one completed and one
// draft entry. E1 moved from Prodaja (1) to Nabava (2) in February.
TEST_F(ReportStoreTest, SelectionByFilter) {
  // Employees 1 and 2 have the same name ignoring case, so the report order falls back to the
  // code, compared without case: "E0" sorts before "e1".
  AddEmployee(1, "e1", "ivo", "Ivić");
  AddEmployee(2, "E0", "Ivo", "Ivić");
  AddEmployee(3, "A9", "Ana", "Anić", kPayrollTypeFIX);
  const std::int64_t jan = AddPeriod(2026, 1);
  const std::int64_t feb = AddPeriod(2026, 2);
  const std::int64_t mar = AddPeriod(2026, 3);
  for (std::int64_t employee : {1, 2}) Save(CompletedEntry(jan, employee));
  Save(CompletedEntry(jan, 3, kPayrollTypeFIX));
  Lock(jan);
  // The January entries were saved with department 1 in their snapshot, and the February entries
  // saved after this update carry department 2.
  Exec("UPDATE employees SET department_id = 2 WHERE id = 1;");
  for (std::int64_t employee : {1, 2}) Save(CompletedEntry(feb, employee));
  Save(CompletedEntry(feb, 3, kPayrollTypeFIX));
  Lock(feb);
  // March is never locked: employee 1's entry is completed but unfinalized, and employee 2's is a
  // draft, which no filter returns.
  Save(CompletedEntry(mar, 1));
  PayrollEntry draft = CompletedEntry(mar, 2);
  draft.status = PayrollEntryStatus(kEntryStatusDraft);
  Save(draft);

  struct Case {
    const char* name;
    ReportFilter filter;
    // Codes are space-separated; an empty string means the filter selects nothing.
    const char* expected;  // "month/code" rows
  };
  // Filter fields are given as type, period, department, employee and include-unfinalized.
  // Employee-card filters ignore the period and keep only locked months, so March is left out even
  // with unfinalized entries allowed. With period 0 and department 1, only January is left,
  // because employee 1's February snapshot holds department 2.
  const Case kCases[] = {
      {"locked month, name ties ordered by code ignoring case",
       {ReportType(kReportTypeMonthlyOverview), jan, std::nullopt, std::nullopt, false},
       "1/A9 1/E0 1/e1"},
      {"open month without unfinalized entries",
       {ReportType(kReportTypeMonthlyOverview), mar, std::nullopt, std::nullopt, false},
       ""},
      {"open month with unfinalized entries, drafts never",
       {ReportType(kReportTypePayslipBatch), mar, std::nullopt, std::nullopt, true},
       "3/e1"},
      {"department of the snapshot, not the current one",
       {ReportType(kReportTypeDepartmentOverview), jan, 1, std::nullopt, false},
       "1/A9 1/E0 1/e1"},
      {"department after the move", {ReportType(kReportTypeDepartmentOverview), feb, 2, std::nullopt, false}, "2/e1"},
      {"one employee", {ReportType(kReportTypePayslip), feb, std::nullopt, 3, false}, "2/A9"},
      {"employee card spans the locked months whatever the period",
       {ReportType(kReportTypeEmployeeCard), mar, std::nullopt, 1, true},
       "1/e1 2/e1"},
      {"employee card with a department", {ReportType(kReportTypeEmployeeCard), 0, 1, 1, false}, "1/e1"},
  };
  for (const Case& c : kCases) {
    Result<std::vector<ReportEntry>> rows = store_->ListReportEntries(ctx_, c.filter);
    ASSERT_TRUE(rows.has_value()) << c.name << ": " << rows.error().Text();
    std::string got;
    for (const ReportEntry& r : *rows) {
      got += (got.empty() ? "" : " ") + std::to_string(r.period_month) + "/" + r.entry.employee_code_snapshot;
      // Every entry comes from CompletedEntry, so all rows share the year 2026 and the 1.000,00 KM
      // total.
      EXPECT_EQ(r.period_year, 2026) << c.name;
      EXPECT_EQ(r.entry.total_payment, Money(100000)) << c.name;
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }

  // A department-less entry reads back without a department.
  Exec("UPDATE employees SET department_id = NULL WHERE id = 1;");
  // Saved after the department is cleared, this March entry keeps a NULL department snapshot, and
  // the read must map that NULL back to an empty optional.
  Save(CompletedEntry(mar, 1));
  Result<std::vector<ReportEntry>> rows =
      store_->ListReportEntries(ctx_, {ReportType(kReportTypePayslip), mar, std::nullopt, 1, true});
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front().entry.department_id_snapshot, std::nullopt);
  EXPECT_EQ(rows->front().entry.calculation_version, "SAT_VALIDATED_V2");
}

TEST_F(ReportStoreTest, ExportAuditPayload) {
  // The second export names operator 7 in its context, and an audit row naming an operator with no
  // row fails on the foreign key.
  AddOperator(7, "Ana");
  ReportExportAudit audit;
  audit.report_type = ReportType(kReportTypeMonthlyOverview);
  audit.period_id = 3;
  audit.calculation_versions = {"FIX_LEGACY_PARITY_V3", "SAT_VALIDATED_V2"};
  audit.total_amount = Money(1234567);
  audit.sha256 = std::string(64, 'f');
  audit.file_name = "pregled-2026-03.pdf";
  // Without an operator in the context and with an empty actor, the row is stored as "sustav" with
  // a NULL actor id.
  ASSERT_TRUE(store_->RecordReportExportAudit(ctx_, audit).has_value());
  // The same audit is reused with changed fields; the cleared versions must still be written as an
  // empty JSON array rather than omitted.
  audit.report_type = ReportType(kReportTypePayslip);
  audit.department_id = 2;
  audit.employee_id = 5;
  audit.calculation_versions.clear();
  ASSERT_TRUE(store_->RecordReportExportAudit(ContextWithAuditActor(ctx_, AuditActor{7, "Ana"}), audit).has_value());

  const std::string sha(64, 'f');
  // The payload keys come out in alphabetical order, unset department and employee are JSON null,
  // entity_id is the period id, and there is no before image or reason.
  EXPECT_EQ(Query("SELECT actor, COALESCE(actor_id, 'NULL'), action, entity_type, entity_id, "
                  "COALESCE(before_json, 'NULL'), after_json, COALESCE(reason, 'NULL') FROM audit_log ORDER BY id"),
            "sustav|NULL|REPORT_EXPORTED|report_export|3|NULL|{\"calculationVersions\":[\"FIX_LEGACY_PARITY_V3\","
            "\"SAT_VALIDATED_V2\"],\"departmentId\":null,\"employeeId\":null,\"fileName\":\"pregled-2026-03.pdf\","
            "\"periodId\":3,\"reportType\":\"MONTHLY_OVERVIEW\",\"sha256\":\"" +
                sha +
                "\",\"totalAmountMoney\":1234567}|NULL\n"
                "Ana|7|REPORT_EXPORTED|report_export|3|NULL|{\"calculationVersions\":[],\"departmentId\":2,"
                "\"employeeId\":5,\"fileName\":\"pregled-2026-03.pdf\",\"periodId\":3,\"reportType\":\"PAYSLIP\","
                "\"sha256\":\"" +
                sha + "\",\"totalAmountMoney\":1234567}|NULL");
}

}  // namespace
}  // namespace kelmira::sqlite
