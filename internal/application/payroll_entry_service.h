// The month's payroll entries as the interface uses them: the employee list
// with entry states, the employees left out, leaving out and putting back,
// the entry form (read and save: parse the typed texts, snapshot the month's
// pay settings, apply loan repayments, calculate) and the transport-days
// grid. Keeps no state between calls: safe to use from several threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/application/actor_provider.h"
#include "internal/application/payroll_operation_gate.h"
#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"
#include "internal/payroll/engine.h"
#include "internal/repository/loan_store.h"
#include "internal/repository/payroll_entry_store.h"
#include "internal/repository/payroll_period_store.h"

namespace kelmira {

// The largest work time of one category: 744 hours, 31 days.
inline constexpr std::int64_t kMaxEntryMinutes = 44640;
inline constexpr std::int64_t kMaxTransportDays = 31;
inline constexpr std::size_t kMaxEntryNoteChars = 2000;

struct PayrollEmployeeListItem {
  std::int64_t employee_id = 0;
  std::string code;
  std::string full_name;
  std::string department_name;
  std::string payroll_type;
  std::string status;
  std::string status_label;
  std::string total_payment;  // "0,00 KM" without an entry
  bool supported = false;
};

struct PayrollEmployeeCandidateView {
  std::int64_t employee_id = 0;
  std::string code;
  std::string full_name;
  std::string department_name;
  std::string payroll_type;
  bool has_saved_entry = false;
  std::string entry_label;
};

struct PayrollTransportEntryView {
  std::int64_t employee_id = 0;
  std::string employee_code;
  std::string employee_name;
  std::string department_name;
  std::string daily_rate;
  std::string transport_days;  // empty when none were entered
  std::string transport_amount;
  std::string status;
  std::string status_label;
  bool read_only = false;
  // Why the row's stored inputs no longer calculate (its amount is then
  // empty); empty when they do. The other rows are not affected.
  std::string error;
};

struct PayrollLoanRepaymentInput {
  std::int64_t loan_id = 0;
  std::string amount;  // money input form
};

// The entry form's texts: times as hours:minutes, money without " KM".
struct PayrollEntryInput {
  std::string regular_time;
  std::string sunday_time;
  std::string overtime_time;
  std::string night_time;
  std::string sick_time;
  std::string vacation_time;
  std::string holiday_time;
  std::string work_from_home_time;
  std::string waiting_time;
  std::string transport_days;
  std::string mobile_bill;
  std::string advance;
  std::string credit_repayment;
  std::string drinks;
  std::string other_deduction;
  std::string stimulation;
  std::string destimulation;
  std::string other_allowance;
  std::string account_payment;
  // Null in the view of an unsupported payroll type; null or absent input
  // means no repayments.
  std::optional<std::vector<PayrollLoanRepaymentInput>> loan_repayments;
  std::string note;
  bool completed = false;
};

struct PayrollRatesView {
  std::string regular_rate;
  std::string sick_rate;
  std::string vacation_rate;
  std::string holiday_rate;
  std::string work_from_home_rate;
  std::string waiting_rate;
  std::string fixed_amount;
  std::string transport;
  std::string mobile_allowance;
  std::string transport_mode;
  std::string sunday_bonus;
  std::string overtime_bonus;
  std::string night_bonus;
};

struct PayrollResultView {
  std::string regular_amount;
  std::string sunday_amount;
  std::string overtime_amount;
  std::string night_amount;
  std::string sick_amount;
  std::string vacation_amount;
  std::string holiday_amount;
  std::string work_from_home_amount;
  std::string waiting_amount;
  std::string fixed_amount;
  std::string transport_amount;
  std::string loan_disbursement;
  std::string mobile_deduction;
  std::string total_time;
  std::string hours_total;
  std::string allowances_total;
  std::string deductions_total;
  std::string total_payment;
  std::string account_payment;
  std::string cash_payment;
};

struct PayrollLoanView {
  std::int64_t loan_id = 0;
  std::string type;
  std::string type_label;
  std::string issued_on;
  std::string principal;
  std::string planned_installment;
  std::string remaining_before;
  std::string current_repayment;  // money input form
  std::string note;
};

// A check that the form's stored inputs fail, shown beside the field named
// by its input key ("accountPayment", "transportDays").
struct PayrollEntryFieldError {
  std::string field;
  std::string message;
};

struct PayrollEntryView {
  std::int64_t period_id = 0;
  std::string period_label;
  std::string period_status;
  std::int64_t employee_id = 0;
  std::string employee_code;
  std::string employee_name;
  std::string department_name;
  std::string payroll_type;
  bool supported = false;
  bool read_only = false;
  std::string status;
  std::string status_label;
  PayrollEntryInput input;
  PayrollRatesView rates;
  PayrollResultView result;
  std::optional<std::vector<PayrollLoanView>> loans;  // null for an unsupported type
  // Open month only: the saved entry's pay-settings snapshot differs from
  // the settings in force; the form shows the latter and a save renews it.
  bool settings_changed = false;
  // Open month only: what a save of the stored inputs would refuse. The
  // form still opens so the clerk can correct it; the amounts that cannot
  // be calculated are empty texts.
  std::vector<PayrollEntryFieldError> field_errors;
  std::string form_error;  // a failure that belongs to no one field; empty when none
};

// The amount as typed into an input field: FormatKM without " KM".
std::string MoneyInputText(Money amount);

// Blank → absent; otherwise a decimal integer 0..31 with an optional sign.
// Errors: "mjesečni obračun nije ispravan: broj dana prijevoza mora biti
// cijeli broj od 0 do 31" (kErrInvalidPayrollEntry).
Result<std::optional<std::int64_t>> ParseTransportDays(std::string_view text);

// The entry the form describes (inputs only, no settings, no amounts), in
// the order times, transport days, money fields, note. Errors:
// kErrInvalidPayrollEntry with the field's detail.
Result<PayrollEntry> ParsePayrollEntry(std::int64_t period_id, std::int64_t employee_id,
                                       const PayrollEntryInput& input);

// The repayments to store: zero amounts dropped. Errors: kErrInvalidLoan
// (loan id below 1 or named twice; with a detail for a bad amount).
Result<std::vector<LoanRepayment>> ParseLoanRepayments(const std::vector<PayrollLoanRepaymentInput>& items);

class PayrollEntryService {
 public:
  // `actor` null means SystemActorProvider(). `gate` is the one shared with
  // the period service: every write holds its shared side. Every reference
  // must outlive the service.
  PayrollEntryService(PayrollEntryStore& entries, PayrollPeriodStore& periods, const Engine& engine, LoanStore& loans,
                      ActorProvider* actor, PayrollOperationGate& gate);

  // Errors: kErrInvalidPayrollPeriod, kErrPayrollPeriodNotFound.
  Result<std::vector<PayrollEmployeeListItem>> ListEmployees(const Context& ctx, std::int64_t period_id);

  // Errors: kErrInvalidPayrollPeriod, kErrPayrollPeriodNotFound,
  // kErrPayrollPeriodLocked.
  Result<std::vector<PayrollEmployeeCandidateView>> ListCandidates(const Context& ctx, std::int64_t period_id);

  // The per-day transport rows in the month's list order; a row whose
  // stored inputs no longer calculate carries its error. Errors:
  // kErrInvalidPayrollPeriod, the store's errors.
  Result<std::vector<PayrollTransportEntryView>> ListTransportEntries(const Context& ctx, std::int64_t period_id);

  // Errors: kErrInvalidPayrollEntry, the parse error, kErrPayrollPeriodLocked
  // and the other store errors, kErrUnsupportedPayrollType, the engine's
  // errors, kErrPayrollEntryNotFound.
  Result<PayrollTransportEntryView> SaveTransportDays(const Context& ctx, std::int64_t period_id,
                                                      std::int64_t employee_id, std::string_view days);

  // Errors: kErrInvalidPayrollPeriod, kErrPayrollPeriodNotFound,
  // kErrPayrollPeriodLocked, kErrNoActiveOperator, kErrEmployeeNotFound,
  // kErrOnlyActiveEmployeeCanBeIncluded.
  Status SetEmployeeIncluded(const Context& ctx, std::int64_t period_id, std::int64_t employee_id, bool included);

  // The entry form. In an open month it shows the stored inputs with the
  // settings in force, and what a save of them would refuse as field or
  // form errors rather than failing. Errors: kErrInvalidPayrollEntry, the
  // store's errors (kErrEmployeeNotInPeriod,
  // kErrPaySettingsForPeriodNotFound, …).
  Result<PayrollEntryView> Get(const Context& ctx, std::int64_t period_id, std::int64_t employee_id);

  // Saves the form and returns it as Get would read it back. Nothing is
  // written on any error. Errors: see the failure texts of the form's
  // fields, the store's, the engine's and the operator's errors.
  Result<PayrollEntryView> Save(const Context& ctx, std::int64_t period_id, std::int64_t employee_id,
                                const PayrollEntryInput& input);

 private:
  Result<PayrollEntryView> EntryView(const Context& ctx, const PayrollEntryContext& context, PayrollEntry entry);
  Result<PayrollTransportEntryView> TransportEntryView(const PayrollEntryContext& context, const PayrollEntry& entry);
  // Calculates `entry`, stores the result and the calculator's label in it
  // and returns the result.
  Result<CalculationResult> Calculate(PayrollEntry& entry) const;

  PayrollEntryStore& entries_;
  PayrollPeriodStore& periods_;
  const Engine& engine_;
  LoanStore& loans_;
  ActorProvider& actor_;
  PayrollOperationGate& gate_;
};

}  // namespace kelmira
