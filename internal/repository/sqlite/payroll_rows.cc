#include "internal/repository/sqlite/payroll_rows.h"

#include "internal/domain/audit_actor.h"
#include "internal/domain/errors.h"
#include "internal/domain/json.h"

namespace kelmira::sqlite::detail {
namespace {

constexpr char kSelectPayrollEntrySql[] =
    "SELECT " KELMIRA_PAYROLL_ENTRY_COLUMNS " FROM payroll_entries pe WHERE pe.period_id = ? AND pe.employee_id = ?";

constexpr char kSelectPayrollPeriodSql[] = KELMIRA_PAYROLL_PERIOD_SELECT "WHERE p.id = ?";

constexpr char kSelectPayrollPeriodStatusSql[] = "SELECT status FROM payroll_periods WHERE id = ?";

}  // namespace

PayrollEntry ScanPayrollEntry(const Statement& stmt, int first) {
  PayrollEntry e;
  ScanPayrollEntryInto(stmt, first, e);
  return e;
}

void ScanPayrollEntryInto(const Statement& stmt, int c, PayrollEntry& e) {
  auto money = [&](int i) { return Money(stmt.ColumnInt64(c + i)); };
  auto minutes = [&](int i) { return WorkMinutes(stmt.ColumnInt64(c + i)); };
  auto bp = [&](int i) { return BasisPoints(stmt.ColumnInt64(c + i)); };
  e.id = stmt.ColumnInt64(c + 0);
  e.period_id = stmt.ColumnInt64(c + 1);
  e.employee_id = stmt.ColumnInt64(c + 2);
  e.status = PayrollEntryStatus(stmt.ColumnText(c + 3));
  e.payroll_type = PayrollType(stmt.ColumnText(c + 4));
  e.employee_code_snapshot = stmt.ColumnText(c + 5);
  e.employee_name_snapshot = stmt.ColumnText(c + 6);
  e.department_id_snapshot = stmt.ColumnOptionalInt64(c + 7);
  e.department_name_snapshot = stmt.ColumnText(c + 8);
  e.regular_minutes = minutes(9);
  e.sunday_minutes = minutes(10);
  e.overtime_minutes = minutes(11);
  e.night_minutes = minutes(12);
  e.sick_minutes = minutes(13);
  e.vacation_minutes = minutes(14);
  e.holiday_minutes = minutes(15);
  e.work_from_home_minutes = minutes(16);
  e.waiting_minutes = minutes(17);
  e.mobile_bill = money(18);
  e.mobile_deduction = money(19);
  e.advance = money(20);
  e.credit_repayment = money(21);
  e.drinks = money(22);
  e.other_deduction = money(23);
  e.stimulation = money(24);
  e.destimulation = money(25);
  e.other_allowance = money(26);
  e.note = stmt.ColumnText(c + 27);
  e.account_payment = money(28);
  e.cash_payment = money(29);
  e.regular_rate = money(30);
  e.sick_rate = money(31);
  e.vacation_rate = money(32);
  e.holiday_rate = money(33);
  e.work_from_home_rate = money(34);
  e.waiting_rate = money(35);
  e.fixed_amount = money(36);
  e.transport = money(37);
  e.transport_mode = TransportMode(stmt.ColumnText(c + 38));
  e.transport_days = stmt.ColumnOptionalInt64(c + 39);
  e.mobile_allowance = money(40);
  e.sunday_bonus_bp = bp(41);
  e.overtime_bonus_bp = bp(42);
  e.night_bonus_bp = bp(43);
  e.hours_total = money(44);
  e.allowances_total = money(45);
  e.deductions_total = money(46);
  e.total_payment = money(47);
  e.calculation_version = stmt.ColumnText(c + 48);
  e.regular_amount = money(49);
  e.sunday_amount = money(50);
  e.overtime_amount = money(51);
  e.night_amount = money(52);
  e.sick_amount = money(53);
  e.vacation_amount = money(54);
  e.holiday_amount = money(55);
  e.work_from_home_amount = money(56);
  e.waiting_amount = money(57);
  e.fixed_result_amount = money(58);
  e.transport_amount = money(59);
  e.loan_disbursement = money(60);
  e.legacy_credit_repayment = money(61);
  e.finalized_at = stmt.ColumnOptionalText(c + 62);
  e.created_at = stmt.ColumnText(c + 63);
  e.updated_at = stmt.ColumnText(c + 64);
}

void ScanEmployeeInto(const Statement& stmt, Employee& e) {
  e.id = stmt.ColumnInt64(0);
  e.code = stmt.ColumnText(1);
  e.first_name = stmt.ColumnText(2);
  e.last_name = stmt.ColumnText(3);
  e.department_id = stmt.ColumnOptionalInt64(4);
  e.department_name = stmt.ColumnText(5);
  e.branch_id = stmt.ColumnOptionalInt64(6);
  e.branch_name = stmt.ColumnText(7);
  e.payroll_type = PayrollType(stmt.ColumnText(8));
  e.active = stmt.ColumnInt64(9) == 1;
  e.created_at = stmt.ColumnText(10);
  e.updated_at = stmt.ColumnText(11);
}

void ScanPaySettingsInto(const Statement& stmt, int c, EmployeePaySettings& s) {
  auto money = [&](int i) { return Money(stmt.ColumnInt64(c + i)); };
  auto bp = [&](int i) { return BasisPoints(stmt.ColumnInt64(c + i)); };
  s.id = stmt.ColumnInt64(c + 0);
  s.employee_id = stmt.ColumnInt64(c + 1);
  s.valid_from = stmt.ColumnText(c + 2);
  s.valid_to = stmt.ColumnOptionalText(c + 3);
  s.payroll_type = PayrollType(stmt.ColumnText(c + 4));
  s.regular_rate = money(5);
  s.sick_rate = money(6);
  s.vacation_rate = money(7);
  s.holiday_rate = money(8);
  s.work_from_home_rate = money(9);
  s.waiting_rate = money(10);
  s.fixed_amount = money(11);
  s.transport = money(12);
  s.transport_mode = TransportMode(stmt.ColumnText(c + 13));
  s.mobile_allowance = money(14);
  s.sunday_bonus_bp = bp(15);
  s.overtime_bonus_bp = bp(16);
  s.night_bonus_bp = bp(17);
  s.created_at = stmt.ColumnText(c + 18);
}

Result<std::optional<PayrollEntry>> ReadPayrollEntry(const Context& ctx, Connection& conn, std::int64_t period_id,
                                                     std::int64_t employee_id) {
  ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, kSelectPayrollEntrySql));
  RETURN_IF_ERROR(stmt.BindAll(period_id, employee_id));
  ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
  if (step == Statement::StepResult::kDone) return std::optional<PayrollEntry>();
  return std::optional<PayrollEntry>(ScanPayrollEntry(stmt, 0));
}

PayrollPeriod ScanPayrollPeriod(const Statement& stmt) {
  PayrollPeriod p;
  p.id = stmt.ColumnInt64(0);
  p.year = static_cast<int>(stmt.ColumnInt64(1));
  p.month = static_cast<int>(stmt.ColumnInt64(2));
  p.status = PayrollPeriodStatus(stmt.ColumnText(3));
  p.created_at = stmt.ColumnText(4);
  p.locked_at = stmt.ColumnOptionalText(5);
  p.locked_by = stmt.ColumnOptionalText(6);
  p.locked_by_operator_id = stmt.ColumnOptionalInt64(7);
  p.updated_at = stmt.ColumnText(8);
  p.last_reopen_reason = stmt.ColumnOptionalText(9);
  return p;
}

Result<PayrollPeriod> ReadPayrollPeriod(const Context& ctx, Connection& conn, std::int64_t period_id) {
  ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, kSelectPayrollPeriodSql));
  RETURN_IF_ERROR(stmt.BindAll(period_id));
  ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
  if (step == Statement::StepResult::kDone) return Fail(kErrPayrollPeriodNotFound);
  return ScanPayrollPeriod(stmt);
}

Result<std::string> ReadPayrollPeriodStatus(const Context& ctx, Connection& conn, std::int64_t period_id) {
  ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, kSelectPayrollPeriodStatusSql));
  RETURN_IF_ERROR(stmt.BindAll(period_id));
  ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
  if (step == Statement::StepResult::kDone) return Fail(kErrPayrollPeriodNotFound);
  return stmt.ColumnText(0);
}

Result<Money> SumMoneyColumn(const Context& ctx, Statement& stmt) {
  Money total(0);
  for (;;) {
    ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
    if (step == Statement::StepResult::kDone) return total;
    ASSIGN_OR_RETURN(total, total.Add(Money(stmt.ColumnInt64(0))));
  }
}

std::optional<std::int64_t> AuditOperatorID(const Context& ctx) {
  const ContextAuditActor actor = AuditActorFromContext(ctx);
  if (actor.operator_id > 0) return actor.operator_id;
  return std::nullopt;
}

nlohmann::ordered_json PayrollEntryAudit(const PayrollEntry& e) {
  const nlohmann::ordered_json transport_days =
      e.transport_days.has_value() ? nlohmann::ordered_json(*e.transport_days) : nlohmann::ordered_json(nullptr);
  return SortedObject({
      {"periodId", e.period_id},
      {"employeeId", e.employee_id},
      {"status", e.status.Text()},
      {"payrollType", e.payroll_type.Text()},
      {"regularMinutes", e.regular_minutes.Value()},
      {"sundayMinutes", e.sunday_minutes.Value()},
      {"overtimeMinutes", e.overtime_minutes.Value()},
      {"nightMinutes", e.night_minutes.Value()},
      {"sickMinutes", e.sick_minutes.Value()},
      {"vacationMinutes", e.vacation_minutes.Value()},
      {"holidayMinutes", e.holiday_minutes.Value()},
      {"workFromHomeMinutes", e.work_from_home_minutes.Value()},
      {"waitingMinutes", e.waiting_minutes.Value()},
      {"mobileBill", e.mobile_bill.Value()},
      {"mobileDeduction", e.mobile_deduction.Value()},
      {"advance", e.advance.Value()},
      {"creditRepayment", e.credit_repayment.Value()},
      {"drinks", e.drinks.Value()},
      {"otherDeduction", e.other_deduction.Value()},
      {"stimulation", e.stimulation.Value()},
      {"destimulation", e.destimulation.Value()},
      {"otherAllowance", e.other_allowance.Value()},
      {"accountPayment", e.account_payment.Value()},
      {"cashPayment", e.cash_payment.Value()},
      {"regularRateSnapshot", e.regular_rate.Value()},
      {"sickRateSnapshot", e.sick_rate.Value()},
      {"vacationRateSnapshot", e.vacation_rate.Value()},
      {"holidayRateSnapshot", e.holiday_rate.Value()},
      {"workFromHomeRateSnapshot", e.work_from_home_rate.Value()},
      {"waitingRateSnapshot", e.waiting_rate.Value()},
      {"fixedAmountSnapshot", e.fixed_amount.Value()},
      {"transportSnapshot", e.transport.Value()},
      {"transportModeSnapshot", e.transport_mode.Text()},
      {"transportDays", transport_days},
      {"mobileAllowanceSnapshot", e.mobile_allowance.Value()},
      {"sundayBonusSnapshotBp", e.sunday_bonus_bp.Value()},
      {"overtimeBonusSnapshotBp", e.overtime_bonus_bp.Value()},
      {"nightBonusSnapshotBp", e.night_bonus_bp.Value()},
      {"calculationVersion", e.calculation_version},
      {"regularAmount", e.regular_amount.Value()},
      {"sundayAmount", e.sunday_amount.Value()},
      {"overtimeAmount", e.overtime_amount.Value()},
      {"nightAmount", e.night_amount.Value()},
      {"sickAmount", e.sick_amount.Value()},
      {"vacationAmount", e.vacation_amount.Value()},
      {"holidayAmount", e.holiday_amount.Value()},
      {"workFromHomeAmount", e.work_from_home_amount.Value()},
      {"waitingAmount", e.waiting_amount.Value()},
      {"fixedAmount", e.fixed_result_amount.Value()},
      {"transportAmount", e.transport_amount.Value()},
      {"loanDisbursement", e.loan_disbursement.Value()},
      {"hoursTotal", e.hours_total.Value()},
      {"allowancesTotal", e.allowances_total.Value()},
      {"deductionsTotal", e.deductions_total.Value()},
      {"totalPayment", e.total_payment.Value()},
  });
}

}  // namespace kelmira::sqlite::detail
