/*
 * Tests the payroll record rows and audit images against a store fixture. Filled gives every field
 * a value derived from its position, so two columns swapped in a read or a write change the JSON
 * text by which records are compared. Each test saves a filled record, overwrites the fields that
 * must hold valid or store-set values, then reads it back through every store call that scans it.
 * Further tests check that RowReader finds columns by label, and that the period read picks the
 * period's own latest reopen reason.
 */
#include "internal/repository/sqlite/payroll_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "internal/domain/json.h"
#include "internal/repository/sqlite/store.h"
#include "internal/repository/sqlite/testing/payroll_fixture.h"

namespace kelmira::sqlite {
namespace {

using test_support::PayrollStoreFixture;

// Every field of a record set to a value of its own (a number or a text
// that names its place), so that two columns read or written in each
// other's place show. Text codes get `code`, which the tables accept.
template <typename R>
R Filled(std::string_view code) {
  // n counts the fields from 1 in visit order. Optional strings get "oN" and optional numbers get
  // N; amounts get N×101, so field 21 becomes 2121; integers get N; bools become true; text codes
  // get the given code. Other text gets "tN <č&\">", whose characters JSON must escape.
  R record{};
  int n = 0;
  json_detail::Fields<R>::Visit(record, [&](const char*, auto& field) {
    ++n;
    using T = std::remove_cvref_t<decltype(field)>;
    if constexpr (json_detail::IsOptional<T>::value) {
      if constexpr (std::same_as<typename T::value_type, std::string>) {
        field = "o" + std::to_string(n);
      } else {
        field = n;
      }
    } else if constexpr (json_detail::IsTextCode<T>::value) {
      field = T(code);
    } else if constexpr (json_detail::Amount<T>) {
      field = T(n * 101);
    } else if constexpr (std::same_as<T, bool>) {
      field = true;
    } else if constexpr (json_detail::Integer<T>) {
      field = static_cast<T>(n);
    } else {
      field = "t" + std::to_string(n) + " <č&\">";
    }
  });
  return record;
}

// Records are compared through their audit JSON encoding, so a mismatch names the field.
std::string Text(const auto& record) { return EncodeAuditJSON(ToJSON(record)); }

// The audit image keeps its own key names (the rate snapshots, the fixed
// result under "fixedAmount") and leaves out identity, note and stamps.
TEST(PayrollEntryAuditTest, FilledEntryKeepsItsImage) {
  PayrollEntry entry = Filled<PayrollEntry>("SAT");
  entry.transport_mode = TransportMode("PER_DAY");
  EXPECT_EQ(AuditFieldsImage(entry).Text(),
            R"({"accountPayment":3131,"advance":2121,"allowancesTotal":6060,)"
            R"("calculationVersion":"t47 \u003cč\u0026\"\u003e","cashPayment":3232,"creditRepayment":2323,)"
            R"("deductionsTotal":6161,"destimulation":2828,"drinks":2525,"employeeId":3,"fixedAmount":5757,)"
            R"("fixedAmountSnapshot":3939,"holidayAmount":5454,"holidayMinutes":1616,)"
            R"("holidayRateSnapshot":3636,"hoursTotal":5959,"loanDisbursement":2222,)"
            R"("mobileAllowanceSnapshot":4343,"mobileBill":1919,"mobileDeduction":2020,"nightAmount":5151,)"
            R"("nightBonusSnapshotBp":4646,"nightMinutes":1313,"otherAllowance":2929,"otherDeduction":2626,)"
            R"("overtimeAmount":5050,"overtimeBonusSnapshotBp":4545,"overtimeMinutes":1212,)"
            R"("payrollType":"SAT","periodId":2,"regularAmount":4848,"regularMinutes":1010,)"
            R"("regularRateSnapshot":3333,"sickAmount":5252,"sickMinutes":1414,"sickRateSnapshot":3434,)"
            R"("status":"SAT","stimulation":2727,"sundayAmount":4949,"sundayBonusSnapshotBp":4444,)"
            R"("sundayMinutes":1111,"totalPayment":6262,"transportAmount":5858,"transportDays":42,)"
            R"("transportModeSnapshot":"PER_DAY","transportSnapshot":4040,"vacationAmount":5353,)"
            R"("vacationMinutes":1515,"vacationRateSnapshot":3535,"waitingAmount":5656,)"
            R"("waitingMinutes":1818,"waitingRateSnapshot":3838,"workFromHomeAmount":5555,)"
            R"("workFromHomeMinutes":1717,"workFromHomeRateSnapshot":3737})");
}

class RecordRowsTest : public PayrollStoreFixture {};

// A record written with every field set reads back field for field, through
// each read that scans it; only what the store sets itself differs.
TEST_F(RecordRowsTest, FilledEntryReadsBackThroughEveryRead) {
  // Employee 1 and the March 2026 period that the entry refers to.
  AddEmployee(1, "E1", "Ivo", "Ivić");
  const std::int64_t march = AddPeriod(2026, 3);
  PayrollEntry entry = Filled<PayrollEntry>("SAT");
  entry.period_id = march;
  entry.employee_id = 1;
  // Status, transport mode and days are overwritten with values the table accepts; Save returns
  // the row id.
  entry.status = PayrollEntryStatus(kEntryStatusCompleted);
  entry.transport_mode = TransportMode(kTransportModePerDay);
  entry.transport_days = 21;
  entry.id = Save(entry);
  ASSERT_GT(entry.id, 0);
  // The stamps are set by the store, so they are read back into the expected record.
  const std::string stamps = Query("SELECT created_at || '|' || updated_at FROM payroll_entries");
  entry.created_at = stamps.substr(0, stamps.find('|'));
  entry.updated_at = stamps.substr(stamps.find('|') + 1);
  // The saved entry has no finalized_at, and the snapshot fields hold the store's values for
  // employee 1 and its department, not the filled ones.
  entry.finalized_at.reset();
  entry.employee_code_snapshot = "E1";
  entry.employee_name_snapshot = "Ivo Ivić";
  entry.department_id_snapshot = 1;
  entry.department_name_snapshot = "Prodaja";
  const std::string want = Text(entry);

  // The same expected text must come back through the single context, the month's contexts and the
  // report.
  Result<PayrollEntryContext> context = store_->GetPayrollEntryContext(ctx_, march, 1);
  ASSERT_TRUE(context.has_value()) << context.error().Text();
  ASSERT_TRUE(context->entry.has_value());
  EXPECT_EQ(Text(*context->entry), want) << "entry context";

  Result<std::vector<PayrollEntryContext>> contexts = store_->ListPayrollEntryContexts(ctx_, march);
  ASSERT_TRUE(contexts.has_value()) << contexts.error().Text();
  ASSERT_EQ(contexts->size(), 1u);
  ASSERT_TRUE((*contexts)[0].entry.has_value());
  EXPECT_EQ(Text(*(*contexts)[0].entry), want) << "month's contexts";

  ReportFilter filter;
  filter.type = ReportType(kReportTypeMonthlyOverview);
  filter.period_id = march;
  // The entry is not finalized, so the report must include unfinalized entries to list it.
  filter.include_unfinalized = true;
  Result<std::vector<ReportEntry>> report = store_->ListReportEntries(ctx_, filter);
  ASSERT_TRUE(report.has_value()) << report.error().Text();
  ASSERT_EQ(report->size(), 1u);
  EXPECT_EQ(Text((*report)[0].entry), want) << "report";
  EXPECT_EQ((*report)[0].period_year, 2026);
  EXPECT_EQ((*report)[0].period_month, 3);
}

// The reader finds its columns by label: a select that lists them in
// another order reads the same record, and one that lacks a column is
// refused by name instead of read in the wrong places.
TEST_F(RecordRowsTest, ReaderFindsColumnsByLabel) {
  AddEmployee(1, "E1", "Ivo", "Ivić");
  PayrollEntry entry = Filled<PayrollEntry>("SAT");
  entry.period_id = AddPeriod(2026, 3);
  entry.employee_id = 1;
  entry.status = PayrollEntryStatus(kEntryStatusDraft);
  entry.transport_mode = TransportMode(kTransportModeFixed);
  entry.transport_days = 3;
  ASSERT_GT(Save(entry), 0);
  Result<PayrollEntryContext> context = store_->GetPayrollEntryContext(ctx_, entry.period_id, 1);
  ASSERT_TRUE(context.has_value()) << context.error().Text();
  ASSERT_TRUE(context->entry.has_value());

  // Splits the select list on ", " from the end and rebuilds it reversed, so "a, b, c" becomes "c,
  // b, a".
  std::string reversed;
  std::string_view list = detail::SelectList<PayrollEntry>();
  while (!list.empty()) {
    const std::size_t comma = list.rfind(", ");
    const std::string_view last = comma == std::string_view::npos ? list : list.substr(comma + 2);
    reversed += (reversed.empty() ? "" : ", ") + std::string(last);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(0, comma);
  }
  Result<Connection> conn = db_->Acquire(ctx_);
  ASSERT_TRUE(conn.has_value()) << conn.error().Text();
  {
    // An extra leading column also shifts every position, so a reader that used column indexes
    // would misread the row.
    Result<Statement> stmt = conn->Prepare(ctx_, "SELECT 7 AS other, " + reversed + " FROM payroll_entries pe");
    ASSERT_TRUE(stmt.has_value()) << stmt.error().Text();
    // The row must be stepped onto before For and Read inspect it.
    ASSERT_TRUE(stmt->StepRow(ctx_).has_value());
    Result<detail::RowReader<PayrollEntry>> reader = detail::RowReader<PayrollEntry>::For(*stmt);
    ASSERT_TRUE(reader.has_value()) << reader.error().Text();
    EXPECT_EQ(Text(reader->Read(*stmt)), Text(*context->entry));
  }
  Result<Statement> narrow = conn->Prepare(ctx_, "SELECT pe.id AS pe_id, pe.note AS pe_note FROM payroll_entries pe");
  ASSERT_TRUE(narrow.has_value()) << narrow.error().Text();
  // A select without pe_period_id is refused, and the error names that label.
  Result<detail::RowReader<PayrollEntry>> refused = detail::RowReader<PayrollEntry>::For(*narrow);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Text(), "stupac pe_period_id nije u upitu");
}

TEST_F(RecordRowsTest, FilledEmployeeAndSettingsReadBack) {
  // Department 4 and branch 9 exist so the employee's references hold, and their names come back
  // joined.
  Exec(
      "INSERT INTO departments (id, code, name) VALUES (4, 'P', 'Prodaja');"
      "INSERT INTO branches (id, code, name) VALUES (9, 'C', 'Centar');");
  Employee employee = Filled<Employee>("FIX");
  employee.department_id = 4;
  employee.branch_id = 9;
  EmployeePaySettings settings = Filled<EmployeePaySettings>("FIX");
  settings.valid_from = "2024-05-01";
  settings.transport_mode = TransportMode(kTransportModePerDay);
  Result<std::int64_t> id = store_->CreateEmployee(ctx_, employee, settings, "Ana");
  ASSERT_TRUE(id.has_value()) << id.error().Text();

  Result<EmployeeDetail> detail = store_->GetEmployee(ctx_, *id);
  ASSERT_TRUE(detail.has_value()) << detail.error().Text();
  ASSERT_TRUE(detail->settings.has_value());
  // Fields set by the store: the id, the joined department and branch names, active, and the
  // stamps.
  employee.id = *id;
  employee.department_name = "Prodaja";
  employee.branch_name = "Centar";
  employee.active = true;
  employee.created_at = detail->employee.created_at;
  employee.updated_at = detail->employee.updated_at;
  EXPECT_EQ(Text(detail->employee), Text(employee));
  settings.id = detail->settings->id;
  settings.employee_id = *id;
  // The first settings row is open-ended until a later row closes it.
  settings.valid_to.reset();
  settings.created_at = detail->settings->created_at;
  EXPECT_EQ(Text(*detail->settings), Text(settings));

  // A later row closes this one; both read back through the month's context.
  const std::int64_t june = AddPeriod(2024, 6);
  EmployeePaySettings later = settings;
  later.valid_from = "2024-07-01";
  later.regular_rate = Money(777);
  // Saving a row valid from 2024-07-01 closes the earlier one on 2024-06-30, the day before, and
  // June still reads that earlier row.
  ASSERT_TRUE(store_->SavePaySettings(ctx_, later, "Ana").has_value());
  Result<PayrollEntryContext> context = store_->GetPayrollEntryContext(ctx_, june, *id);
  ASSERT_TRUE(context.has_value()) << context.error().Text();
  settings.valid_to = "2024-06-30";
  EXPECT_EQ(Text(context->settings), Text(settings));
  // The later row also sets the employee's payroll type, which stamps the row.
  employee.updated_at = Query("SELECT updated_at FROM employees");
  EXPECT_EQ(Text(context->employee), Text(employee));
}

TEST_F(RecordRowsTest, FilledPeriodReadsBack) {
  // An operator with id 7 exists so the period's locked_by_operator_id can refer to it.
  Exec(
      "INSERT INTO operators (id, display_name, pin_algorithm, pin_version, pin_iterations, pin_salt, pin_hash) "
      "VALUES (7, 'Ana', 'PBKDF2-SHA256', 1, 100000, zeroblob(16), zeroblob(32));");
  // Two reopen rows for period 5 and one for period 6: the expected lastReopenReason is "drugi",
  // period 5's later row, and period 6's reason is ignored.
  Exec(
      "INSERT INTO payroll_periods (id, year, month, status, created_at, locked_at, locked_by, "
      "locked_by_operator_id, updated_at) VALUES (5, 2025, 11, 'LOCKED', 'c', 'l', 'Ana', 7, 'u');"
      "INSERT INTO audit_log (actor, action, entity_type, entity_id, reason) VALUES "
      "('Ana', 'PAYROLL_PERIOD_REOPENED', 'payroll_period', 5, 'prvi'), "
      "('Ana', 'PAYROLL_PERIOD_REOPENED', 'payroll_period', 5, 'drugi'), "
      "('Ana', 'PAYROLL_PERIOD_REOPENED', 'payroll_period', 6, 'tuđi');");
  constexpr char kWant[] =
      R"({"id":5,"year":2025,"month":11,"status":"LOCKED","createdAt":"c","lockedAt":"l","lockedBy":"Ana",)"
      R"("lockedByOperatorId":7,"updatedAt":"u","lastReopenReason":"drugi"})";
  // The single read and the list give identical JSON for the period.
  Result<PayrollPeriod> period = store_->GetPayrollPeriod(ctx_, 5);
  ASSERT_TRUE(period.has_value()) << period.error().Text();
  EXPECT_EQ(Text(*period), kWant);
  Result<std::vector<PayrollPeriod>> periods = store_->ListPayrollPeriods(ctx_);
  ASSERT_TRUE(periods.has_value()) << periods.error().Text();
  ASSERT_EQ(periods->size(), 1u);
  EXPECT_EQ(Text((*periods)[0]), kWant);
}

}  // namespace
}  // namespace kelmira::sqlite
