/*
 * Turns the entry form's texts into payroll entries, checks and calculates them with the engine,
 * and builds the form, employee list, candidate list and transport-day views. Every write method
 * first takes a hold from the operation gate, then confirms the period is open, then reads the
 * employee's context, and keeps the hold until it returns. In an open month an entry is shown with
 * the current settings snapshot and a live calculation. In a locked month it keeps its stored
 * snapshot and stored amounts. Save answers with a view built from what it read and wrote, while
 * SaveTransportDays reads the saved row back.
 */
#include "internal/application/payroll_entry_service.h"

#include <array>
#include <set>
#include <utility>

#include "internal/application/payroll_period_service.h"
#include "internal/domain/errors.h"
#include "internal/domain/money.h"
#include "internal/domain/settings_snapshot.h"
#include "internal/domain/validation.h"

namespace kelmira {
namespace {

constexpr std::string_view kTimeDetail = "vrijeme mora biti u obliku sati:minute";
constexpr std::string_view kTransportDaysDetail = "broj dana prijevoza mora biti cijeli broj od 0 do 31";
constexpr std::string_view kMoneyDetail = "novčani iznos nije ispravan";
constexpr std::string_view kMissingDaysDetail = "unesite broj dana prijevoza";
constexpr std::string_view kRepaymentDetail = "iznos povrata kredita nije ispravan";

constexpr std::string_view kStatusMissingSettings = "MISSING_SETTINGS";
constexpr std::string_view kStatusUnsupported = "UNSUPPORTED";
constexpr std::string_view kStatusNotStarted = "NOT_STARTED";

// An unsaved entry is always "not started" whatever its status; a saved one is "finished" only for
// the completed status and "in progress" otherwise.
std::string_view EntryStatusLabel(bool saved, std::string_view status) {
  if (!saved) return "Nije započeto";
  return status == kEntryStatusCompleted ? "Dovršeno" : "U tijeku";
}

// Any type other than the opening balance is labelled as a new disbursement.
std::string_view LoanTypeLabel(std::string_view type) {
  return type == kLoanTypeOpeningBalance ? "Preneseno stanje" : "Nova isplata";
}

std::string PercentText(BasisPoints bp) { return FormatPercent(bp); }

// The nine work-time fields of the form with the entry members they fill.
struct TimeField {
  // Pointer-to-member pairs let the parse, format and sum loops walk all nine fields without
  // naming each one.
  std::string PayrollEntryInput::*text;
  WorkMinutes PayrollEntry::*minutes;
};
constexpr std::array<TimeField, 9> kTimeFields{{
    {&PayrollEntryInput::regular_time, &PayrollEntry::regular_minutes},
    {&PayrollEntryInput::sunday_time, &PayrollEntry::sunday_minutes},
    {&PayrollEntryInput::overtime_time, &PayrollEntry::overtime_minutes},
    {&PayrollEntryInput::night_time, &PayrollEntry::night_minutes},
    {&PayrollEntryInput::sick_time, &PayrollEntry::sick_minutes},
    {&PayrollEntryInput::vacation_time, &PayrollEntry::vacation_minutes},
    {&PayrollEntryInput::holiday_time, &PayrollEntry::holiday_minutes},
    {&PayrollEntryInput::work_from_home_time, &PayrollEntry::work_from_home_minutes},
    {&PayrollEntryInput::waiting_time, &PayrollEntry::waiting_minutes},
}};

// The nine money fields of the form. The typed credit repayment is kept as
// its legacy part; loan repayments are added to it on save.
struct MoneyField {
  std::string PayrollEntryInput::*text;
  Money PayrollEntry::*amount;
};
// The credit repayment text maps to legacy_credit_repayment, not to credit_repayment.
constexpr std::array<MoneyField, 9> kMoneyFields{{
    {&PayrollEntryInput::mobile_bill, &PayrollEntry::mobile_bill},
    {&PayrollEntryInput::advance, &PayrollEntry::advance},
    {&PayrollEntryInput::credit_repayment, &PayrollEntry::legacy_credit_repayment},
    {&PayrollEntryInput::drinks, &PayrollEntry::drinks},
    {&PayrollEntryInput::other_deduction, &PayrollEntry::other_deduction},
    {&PayrollEntryInput::stimulation, &PayrollEntry::stimulation},
    {&PayrollEntryInput::destimulation, &PayrollEntry::destimulation},
    {&PayrollEntryInput::other_allowance, &PayrollEntry::other_allowance},
    {&PayrollEntryInput::account_payment, &PayrollEntry::account_payment},
}};

// Blank → 0; the work-time parser otherwise; never negative nor above 744:00.
Result<WorkMinutes> ParseWorkMinutesOrZero(std::string_view text) {
  if (IsBlank(text)) return WorkMinutes(0);
  const Result<WorkMinutes> parsed = ParseWorkMinutes(text);
  // Any parser failure is replaced by the one time-format detail, so the parser's own error text
  // is not passed on.
  if (!parsed.has_value() || parsed->Value() < 0 || parsed->Value() > kMaxEntryMinutes) {
    return Fail(Error::WithDetail(kErrInvalidPayrollEntry, kTimeDetail));
  }
  return *parsed;
}

// Blank → 0; the money parser otherwise; never negative.
Result<Money> ParseAmountOrZero(std::string_view text, const Error& wrapped, std::string_view detail) {
  // A blank field counts as zero, so the clerk can leave it empty.
  if (IsBlank(text)) return Money(0);
  const Result<Money> parsed = ParseMoney(text);
  // The caller chooses the error: ParsePayrollEntry passes the invalid-entry error and
  // ParseLoanRepayments the invalid-loan error.
  if (!parsed.has_value() || *parsed < Money(0)) return Fail(Error::WithDetail(wrapped, detail));
  return *parsed;
}

// A fresh draft carrying the current settings snapshot; its inputs and amounts keep their
// defaults.
PayrollEntry NewEntry(const PayrollEntryContext& context) {
  PayrollEntry e;
  e.period_id = context.period.id;
  e.employee_id = context.employee.id;
  e.status = PayrollEntryStatus(kEntryStatusDraft);
  ApplySettingsSnapshot(e, context.settings);
  return e;
}

bool Locked(const PayrollEntryContext& context) { return context.period.status == kPeriodStatusLocked; }

// The entry a view or a grid row shows: the saved one (with the current
// settings in an open month) or a new one.
PayrollEntry ShownEntry(const PayrollEntryContext& context) {
  if (!context.entry.has_value()) return NewEntry(context);
  PayrollEntry e = *context.entry;
  // In an open month the saved entry takes the current settings, so views and recalculation use
  // today's rates. A locked entry keeps the snapshot that its stored amounts were calculated with.
  if (!Locked(context)) ApplySettingsSnapshot(e, context.settings);
  return e;
}

bool PaysTransportPerDay(const EmployeePaySettings& s) {
  // Per-day mode with a zero or negative rate does not count as paying per day.
  return s.transport_mode == kTransportModePerDay && s.transport > Money(0);
}

// A finished entry paid transport per day must say on how many days.
Status CheckTransportDays(const PayrollEntry& e) {
  // A draft may leave the day count out. A count of 0 has a value and passes.
  if (e.status == kEntryStatusCompleted && e.transport_mode == kTransportModePerDay && e.transport > Money(0) &&
      !e.transport_days.has_value()) {
    return Fail(Error::WithDetail(kErrInvalidPayrollEntry, kMissingDaysDetail));
  }
  return {};
}

// What an open month shows of an entry's amounts. When its stored inputs no
// longer calculate (settings changed after the save), the error is kept and
// the amounts that do not depend on the failing part are still shown: with
// the bank part above the total, every amount but the cash part.
struct ShownCalculation {
  // The result is empty when nothing could be calculated, or else it holds the totals of the retry
  // without the bank part.
  std::optional<CalculationResult> result;
  // False whenever result comes from the retry, because that cash part would ignore the typed bank
  // part.
  bool cash_known = false;
  std::optional<Error> error;
};

ShownCalculation CalculateForDisplay(const Engine& engine, const PayrollEntry& entry) {
  Result<CalculationResult> calculated = engine.Calculate(entry);
  // A normal calculation is shown in full, cash part included.
  if (calculated.has_value()) return ShownCalculation{*std::move(calculated), true, std::nullopt};
  ShownCalculation shown{std::nullopt, false, calculated.error()};
  // Only this error triggers a retry with the bank part set to zero. For example, a total of 1000
  // with a bank part of 1200 fails; the retry supplies every amount, and the cash part stays
  // hidden. With any other error every amount stays empty.
  if (Is(calculated.error(), kErrAccountPaymentTooLarge)) {
    PayrollEntry whole = entry;
    whole.account_payment = Money(0);
    Result<CalculationResult> totals = engine.Calculate(whole);
    if (totals.has_value()) shown.result = *std::move(totals);
  }
  return shown;
}

// Copies every calculated amount onto the entry together with the engine version that produced it;
// StoredResult reads the same fields back.
void ApplyResult(PayrollEntry& e, const CalculationResult& r, std::string version) {
  e.calculation_version = std::move(version);
  e.regular_amount = r.regular_amount;
  e.sunday_amount = r.sunday_amount;
  e.overtime_amount = r.overtime_amount;
  e.night_amount = r.night_amount;
  e.sick_amount = r.sick_amount;
  e.vacation_amount = r.vacation_amount;
  e.holiday_amount = r.holiday_amount;
  e.work_from_home_amount = r.work_from_home_amount;
  e.waiting_amount = r.waiting_amount;
  e.fixed_result_amount = r.fixed_amount;
  e.transport_amount = r.transport_amount;
  e.loan_disbursement = r.loan_disbursement;
  e.mobile_deduction = r.mobile_deduction;
  e.hours_total = r.hours_total;
  e.allowances_total = r.allowances_total;
  e.deductions_total = r.deductions_total;
  e.total_payment = r.total_payment;
  e.cash_payment = r.cash_payment;
}

// The amounts a locked month shows: those stored with the entry.
CalculationResult StoredResult(const PayrollEntry& e) {
  CalculationResult r;
  r.regular_amount = e.regular_amount;
  r.sunday_amount = e.sunday_amount;
  r.overtime_amount = e.overtime_amount;
  r.night_amount = e.night_amount;
  r.sick_amount = e.sick_amount;
  r.vacation_amount = e.vacation_amount;
  r.holiday_amount = e.holiday_amount;
  r.work_from_home_amount = e.work_from_home_amount;
  r.waiting_amount = e.waiting_amount;
  r.fixed_amount = e.fixed_result_amount;
  r.transport_amount = e.transport_amount;
  r.loan_disbursement = e.loan_disbursement;
  r.mobile_deduction = e.mobile_deduction;
  r.hours_total = e.hours_total;
  r.allowances_total = e.allowances_total;
  r.deductions_total = e.deductions_total;
  r.total_payment = e.total_payment;
  r.cash_payment = e.cash_payment;
  return r;
}

// Rates and bonuses come from the entry's own settings snapshot, so they match the amounts it is
// shown with.
PayrollRatesView RatesView(const PayrollEntry& e) {
  PayrollRatesView v;
  v.regular_rate = FormatKM(e.regular_rate);
  v.sick_rate = FormatKM(e.sick_rate);
  v.vacation_rate = FormatKM(e.vacation_rate);
  v.holiday_rate = FormatKM(e.holiday_rate);
  v.work_from_home_rate = FormatKM(e.work_from_home_rate);
  v.waiting_rate = FormatKM(e.waiting_rate);
  v.fixed_amount = FormatKM(e.fixed_amount);
  v.transport = FormatKM(e.transport);
  v.mobile_allowance = FormatKM(e.mobile_allowance);
  v.transport_mode = e.transport_mode.Text();
  v.sunday_bonus = PercentText(e.sunday_bonus_bp);
  v.overtime_bonus = PercentText(e.overtime_bonus_bp);
  v.night_bonus = PercentText(e.night_bonus_bp);
  return v;
}

// Amounts that could not be calculated are empty texts; the total time and
// the typed bank part are always shown.
PayrollResultView ResultView(const PayrollEntry& e, const ShownCalculation& shown) {
  PayrollResultView v;
  std::int64_t minutes = 0;
  // The total time is summed from the nine minute fields without the engine, so it is shown even
  // when calculation fails.
  for (const TimeField& field : kTimeFields) minutes += (e.*field.minutes).Value();
  v.total_time = FormatHoursMinutes(WorkMinutes(minutes));
  v.account_payment = FormatKM(e.account_payment);
  // Leaving here keeps every amount text empty.
  if (!shown.result.has_value()) return v;
  const CalculationResult& r = *shown.result;
  v.regular_amount = FormatKM(r.regular_amount);
  v.sunday_amount = FormatKM(r.sunday_amount);
  v.overtime_amount = FormatKM(r.overtime_amount);
  v.night_amount = FormatKM(r.night_amount);
  v.sick_amount = FormatKM(r.sick_amount);
  v.vacation_amount = FormatKM(r.vacation_amount);
  v.holiday_amount = FormatKM(r.holiday_amount);
  v.work_from_home_amount = FormatKM(r.work_from_home_amount);
  v.waiting_amount = FormatKM(r.waiting_amount);
  v.fixed_amount = FormatKM(r.fixed_amount);
  v.transport_amount = FormatKM(r.transport_amount);
  v.loan_disbursement = FormatKM(r.loan_disbursement);
  v.mobile_deduction = FormatKM(r.mobile_deduction);
  v.hours_total = FormatKM(r.hours_total);
  v.allowances_total = FormatKM(r.allowances_total);
  v.deductions_total = FormatKM(r.deductions_total);
  v.total_payment = FormatKM(r.total_payment);
  // The cash part is formatted only when it is known.
  if (shown.cash_known) v.cash_payment = FormatKM(r.cash_payment);
  return v;
}

PayrollEntryInput InputView(const PayrollEntry& e, const std::vector<PayrollLoanView>& loans) {
  PayrollEntryInput in;
  // Zero minutes and zero amounts are formatted too, so the form shows a value in every field.
  for (const TimeField& field : kTimeFields) in.*field.text = FormatHoursMinutes(e.*field.minutes);
  if (e.transport_days.has_value()) in.transport_days = std::to_string(*e.transport_days);
  for (const MoneyField& field : kMoneyFields) in.*field.text = MoneyInputText(e.*field.amount);
  // Entries saved before loans were kept apart carry the whole repayment in
  // credit_repayment.
  if (e.legacy_credit_repayment == Money(0) && e.credit_repayment > Money(0) && loans.empty()) {
    in.credit_repayment = MoneyInputText(e.credit_repayment);
  }
  // Always present, empty if there are no loans, for supported types; EntryView removes it for
  // unsupported ones, and Save treats a missing list as empty.
  in.loan_repayments.emplace();
  for (const PayrollLoanView& loan : loans) {
    in.loan_repayments->push_back(PayrollLoanRepaymentInput{loan.loan_id, loan.current_repayment});
  }
  in.note = e.note;
  in.completed = e.status == kEntryStatusCompleted;
  return in;
}

PayrollLoanView LoanView(const PayrollLoan& p) {
  PayrollLoanView v;
  v.loan_id = p.loan.id;
  v.type = p.loan.type.Text();
  v.type_label = std::string(LoanTypeLabel(p.loan.type.Text()));
  v.issued_on = p.loan.issued_on;
  v.principal = FormatKM(p.loan.principal);
  v.planned_installment = FormatKM(p.loan.planned_installment);
  v.remaining_before = FormatKM(p.remaining_before);
  // Written as input text, without the currency suffix, because it fills the repayment field of
  // the form.
  v.current_repayment = MoneyInputText(p.current_repayment);
  v.note = p.loan.note;
  return v;
}

// The loan as the month shows it once the entry's repayments are
// `repayments`. A loan has at most one repayment per entry, and only its own
// employee's entry repays it, so this month's repayment is the entry's; the
// debt before the month stays as it was.
PayrollLoanView SavedLoanView(PayrollLoan loan, const std::vector<LoanRepayment>& repayments) {
  // Reset first, so a loan this save did not repay shows zero even if an earlier save had repaid
  // it.
  loan.current_repayment = Money(0);
  for (const LoanRepayment& r : repayments) {
    // ParseLoanRepayments rejects duplicate loan ids, so at most one repayment matches.
    if (r.loan_id == loan.loan.id) loan.current_repayment = r.amount;
  }
  return LoanView(loan);
}

// The period and employee part of the form.
PayrollEntryView HeadView(const PayrollEntryContext& context, const PayrollEntry& entry) {
  PayrollEntryView view;
  view.period_id = context.period.id;
  view.period_label = PayrollPeriodLabel(context.period.year, context.period.month);
  view.period_status = context.period.status.Text();
  view.employee_id = context.employee.id;
  view.employee_code = context.employee.code;
  view.employee_name = FullName(context.employee.first_name, context.employee.last_name);
  view.department_name = context.employee.department_name;
  // The payroll type comes from the entry shown, which in an open month carries the current
  // settings.
  view.payroll_type = entry.payroll_type.Text();
  return view;
}

// The rest of the form of a supported payroll type.
void FillFormView(PayrollEntryView& view, const PayrollEntryContext& context, const PayrollEntry& entry,
                  std::vector<PayrollLoanView> loans, const ShownCalculation& shown) {
  view.input = InputView(entry, loans);
  view.rates = RatesView(entry);
  view.result = ResultView(entry, shown);
  // Set only in an open month for a saved entry whose stored snapshot differs from the current
  // settings.
  view.settings_changed =
      !Locked(context) && context.entry.has_value() && !SettingsSnapshotMatches(*context.entry, context.settings);
  view.read_only = Locked(context);
  view.status = entry.status.Text();
  // The label depends on whether a saved entry exists, not on the status of the shown one.
  view.status_label = std::string(EntryStatusLabel(context.entry.has_value(), entry.status.Text()));
  view.loans = std::move(loans);
}

}  // namespace

// The FormatKM text with a trailing " KM" removed, so the value can be typed back into a money
// field.
std::string MoneyInputText(Money amount) {
  std::string text = FormatKM(amount);
  constexpr std::string_view kSuffix = " KM";
  if (text.ends_with(kSuffix)) text.resize(text.size() - kSuffix.size());
  return text;
}

// Surrounding spaces are ignored, and an empty text gives "no value", not zero. One sign is
// allowed: "+07" gives 7 and "-0" gives 0, while "-3", "-", "1a" and "1.5" fail. Failing as soon
// as the running value passes kMaxTransportDays keeps long digit strings from overflowing.
Result<std::optional<std::int64_t>> ParseTransportDays(std::string_view text) {
  text = TrimSpace(text);
  if (text.empty()) return std::optional<std::int64_t>();
  const Error invalid = Error::WithDetail(kErrInvalidPayrollEntry, kTransportDaysDetail);
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return Fail(invalid);
  std::int64_t days = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return Fail(invalid);
    days = days * 10 + (c - '0');
    if (days > kMaxTransportDays) return Fail(invalid);
  }
  if (negative && days != 0) return Fail(invalid);
  return std::optional<std::int64_t>(days);
}

// Parses fields in a fixed order and returns the first failure. The result carries no settings
// snapshot, and its status is completed or draft as the checkbox says.
Result<PayrollEntry> ParsePayrollEntry(std::int64_t period_id, std::int64_t employee_id,
                                       const PayrollEntryInput& input) {
  PayrollEntry e;
  for (const TimeField& field : kTimeFields) {
    // A blank field becomes zero minutes.
    ASSIGN_OR_RETURN(e.*field.minutes, ParseWorkMinutesOrZero(input.*field.text));
  }
  // A blank day count stays without a value, which CheckTransportDays rejects only for a finished
  // per-day entry.
  ASSIGN_OR_RETURN(e.transport_days, ParseTransportDays(input.transport_days));
  for (const MoneyField& field : kMoneyFields) {
    ASSIGN_OR_RETURN(e.*field.amount,
                     ParseAmountOrZero(input.*field.text, Error(kErrInvalidPayrollEntry), kMoneyDetail));
  }
  const std::string_view note = TrimSpace(input.note);
  // The note is counted in code points after trimming, and line breaks are allowed. This failure
  // carries no detail text.
  if (CodePointLength(note) > kMaxEntryNoteChars || !IsPlainText(note, /*multi_line=*/true)) {
    return Fail(kErrInvalidPayrollEntry);
  }
  e.note = std::string(note);
  e.period_id = period_id;
  e.employee_id = employee_id;
  e.status = PayrollEntryStatus(input.completed ? kEntryStatusCompleted : kEntryStatusDraft);
  // Starts the total credit repayment at the legacy part; Save adds the loan repayments to it.
  e.credit_repayment = e.legacy_credit_repayment;
  return e;
}

// Returns only non-zero repayments, so a blank or zero amount means the loan is not repaid this
// month.
Result<std::vector<LoanRepayment>> ParseLoanRepayments(const std::vector<PayrollLoanRepaymentInput>& items) {
  std::vector<LoanRepayment> out;
  std::set<std::int64_t> seen;
  for (const PayrollLoanRepaymentInput& item : items) {
    // Checked before the amount is parsed: an id below 1, or the same loan given twice, fails the
    // whole list.
    if (item.loan_id < 1 || !seen.insert(item.loan_id).second) return Fail(kErrInvalidLoan);
    ASSIGN_OR_RETURN(const Money amount, ParseAmountOrZero(item.amount, Error(kErrInvalidLoan), kRepaymentDetail));
    if (amount != Money(0)) out.push_back(LoanRepayment{item.loan_id, amount});
  }
  return out;
}

PayrollEntryService::PayrollEntryService(PayrollEntryStore& entries, PayrollPeriodStore& periods, const Engine& engine,
                                         LoanStore& loans, ActorProvider* actor, PayrollOperationGate& gate)
    : entries_(entries),
      periods_(periods),
      engine_(engine),
      loans_(loans),
      actor_(actor != nullptr ? *actor : SystemActorProvider()),
      gate_(gate) {}

// The entry changes only when both the calculation and the version lookup succeed; on either
// failure it is left as it was.
Result<CalculationResult> PayrollEntryService::Calculate(PayrollEntry& entry) const {
  ASSIGN_OR_RETURN(const CalculationResult result, engine_.Calculate(entry));
  std::optional<std::string> version = engine_.CalculationVersion(entry.payroll_type);
  if (!version.has_value()) return Fail(kErrUnsupportedPayrollType);
  ApplyResult(entry, result, *std::move(version));
  return result;
}

Result<std::vector<PayrollEmployeeListItem>> PayrollEntryService::ListEmployees(const Context& ctx,
                                                                                std::int64_t period_id) {
  // A non-positive id fails before any store read.
  if (period_id <= 0) return Fail(kErrInvalidPayrollPeriod);
  ASSIGN_OR_RETURN(std::vector<PayrollEmployeeSummary> rows, entries_.ListPayrollEmployees(ctx, period_id));
  std::vector<PayrollEmployeeListItem> items;
  items.reserve(rows.size());
  for (PayrollEmployeeSummary& row : rows) {
    PayrollEmployeeListItem item;
    item.employee_id = row.employee_id;
    item.code = std::move(row.code);
    item.full_name = std::move(row.full_name);
    item.department_name = std::move(row.department_name);
    item.payroll_type = row.payroll_type.Text();
    // Employees without an entry show a zero total.
    item.total_payment = FormatKM(row.entry_id > 0 ? row.total_payment : Money(0));
    item.supported = engine_.Supports(row.payroll_type);
    // Missing settings is checked before support and support before the entry status; a row with
    // no saved entry falls through to "not started".
    if (!row.has_settings) {
      item.status = kStatusMissingSettings;
      item.status_label = "Nedostaju postavke";
    } else if (!item.supported) {
      item.status = kStatusUnsupported;
      item.status_label = "Sljedeća faza";
    } else if (row.entry_status == kEntryStatusCompleted) {
      item.status = kEntryStatusCompleted;
      item.status_label = "Dovršeno";
    } else if (row.entry_status == kEntryStatusDraft) {
      item.status = kEntryStatusDraft;
      item.status_label = "U tijeku";
    } else {
      item.status = kStatusNotStarted;
      item.status_label = "Nije započeto";
    }
    items.push_back(std::move(item));
  }
  return items;
}

Result<std::vector<PayrollEmployeeCandidateView>> PayrollEntryService::ListCandidates(const Context& ctx,
                                                                                      std::int64_t period_id) {
  if (period_id <= 0) return Fail(kErrInvalidPayrollPeriod);
  ASSIGN_OR_RETURN(std::vector<PayrollEmployeeCandidate> rows, entries_.ListPayrollEmployeeCandidates(ctx, period_id));
  std::vector<PayrollEmployeeCandidateView> views;
  views.reserve(rows.size());
  for (PayrollEmployeeCandidate& row : rows) {
    PayrollEmployeeCandidateView view;
    view.employee_id = row.employee_id;
    view.code = std::move(row.code);
    view.full_name = std::move(row.full_name);
    view.department_name = std::move(row.department_name);
    view.payroll_type = row.payroll_type.Text();
    // Only draft and completed entries count as saved; anything else is shown as not having worked
    // this month.
    if (row.entry_status == kEntryStatusDraft) {
      view.has_saved_entry = true;
      view.entry_label = "Spremljena skica";
    } else if (row.entry_status == kEntryStatusCompleted) {
      view.has_saved_entry = true;
      view.entry_label = "Spremljen dovršeni obračun";
    } else {
      view.entry_label = "Nije radio ovaj mjesec";
    }
    views.push_back(std::move(view));
  }
  return views;
}

Result<PayrollTransportEntryView> PayrollEntryService::TransportEntryView(const PayrollEntryContext& context,
                                                                          const PayrollEntry& entry) {
  PayrollTransportEntryView view;
  view.employee_id = context.employee.id;
  view.employee_code = context.employee.code;
  view.employee_name = FullName(context.employee.first_name, context.employee.last_name);
  view.department_name = context.employee.department_name;
  view.daily_rate = FormatKM(entry.transport);
  if (entry.transport_days.has_value()) view.transport_days = std::to_string(*entry.transport_days);
  // A locked month shows the stored amount. An open one calculates live and passes any calculation
  // error on as text.
  if (Locked(context)) {
    view.transport_amount = FormatKM(entry.transport_amount);
  } else {
    const ShownCalculation shown = CalculateForDisplay(engine_, entry);
    if (shown.result.has_value()) view.transport_amount = FormatKM(shown.result->transport_amount);
    if (shown.error.has_value()) view.error = shown.error->Text();
  }
  view.status = entry.status.Text();
  view.status_label = std::string(EntryStatusLabel(context.entry.has_value(), entry.status.Text()));
  view.read_only = Locked(context);
  return view;
}

Result<std::vector<PayrollTransportEntryView>> PayrollEntryService::ListTransportEntries(const Context& ctx,
                                                                                         std::int64_t period_id) {
  if (period_id <= 0) return Fail(kErrInvalidPayrollPeriod);
  // One read for the whole month: the employees with settings, each with
  // the context the entry form would load.
  ASSIGN_OR_RETURN(const std::vector<PayrollEntryContext> contexts, entries_.ListPayrollEntryContexts(ctx, period_id));
  std::vector<PayrollTransportEntryView> views;
  for (const PayrollEntryContext& context : contexts) {
    // The payroll type of a saved entry wins over the employee's current type.
    const PayrollType& listed = context.entry.has_value() ? context.entry->payroll_type : context.employee.payroll_type;
    // Employees of unsupported types or not paid per day are left out of the list.
    if (!engine_.Supports(listed) || !PaysTransportPerDay(context.settings)) continue;
    ASSIGN_OR_RETURN(PayrollTransportEntryView view, TransportEntryView(context, ShownEntry(context)));
    views.push_back(std::move(view));
  }
  return views;
}

Result<PayrollTransportEntryView> PayrollEntryService::SaveTransportDays(const Context& ctx, std::int64_t period_id,
                                                                         std::int64_t employee_id,
                                                                         std::string_view days) {
  // Ids and days are checked before the gate is taken, so bad input never waits behind a lock.
  if (period_id < 1 || employee_id < 1) return Fail(kErrInvalidPayrollEntry);
  const Result<std::optional<std::int64_t>> parsed = ParseTransportDays(days);
  // Unlike the form, where a blank count is allowed, a blank count is refused here.
  if (!parsed.has_value() || !parsed->has_value()) {
    return Fail(Error::WithDetail(kErrInvalidPayrollEntry, kTransportDaysDetail));
  }

  // The hold lives until the method returns, so the open check, the read, the calculation, the
  // save and the read-back happen under it.
  ASSIGN_OR_RETURN(const PayrollOperationGate::Hold hold, gate_.BeginPayrollWrite(ctx));
  RETURN_IF_ERROR(periods_.EnsurePayrollPeriodOpen(ctx, period_id));
  ASSIGN_OR_RETURN(const PayrollEntryContext context, entries_.GetPayrollEntryContext(ctx, period_id, employee_id));
  // Checked against the current settings, which can change after the list was shown.
  if (!PaysTransportPerDay(context.settings)) return Fail(kErrInvalidPayrollEntry);

  // Only the day count changes; the other inputs of a saved entry are kept, and an unsaved
  // employee gets a new draft.
  PayrollEntry entry = ShownEntry(context);
  entry.transport_days = **parsed;
  // Recalculates with the new count, and stores the amounts and the engine version on the entry
  // before it is saved.
  RETURN_IF_ERROR(Calculate(entry));
  ASSIGN_OR_RETURN(const ActorContext actor, MakeActorContext(ctx, actor_));
  RETURN_IF_ERROR(entries_.SavePayrollEntry(actor.ctx, entry, actor.display_name));

  // Reads the entry back so the returned view reflects the stored row.
  ASSIGN_OR_RETURN(const PayrollEntryContext saved, entries_.GetPayrollEntryContext(actor.ctx, period_id, employee_id));
  if (!saved.entry.has_value()) return Fail(kErrPayrollEntryNotFound);
  return TransportEntryView(saved, ShownEntry(saved));
}

Status PayrollEntryService::SetEmployeeIncluded(const Context& ctx, std::int64_t period_id, std::int64_t employee_id,
                                                bool included) {
  // Bad ids are reported as an invalid period here, not as an invalid entry.
  if (period_id < 1 || employee_id < 1) return Fail(kErrInvalidPayrollPeriod);
  ASSIGN_OR_RETURN(const PayrollOperationGate::Hold hold, gate_.BeginPayrollWrite(ctx));
  RETURN_IF_ERROR(periods_.EnsurePayrollPeriodOpen(ctx, period_id));
  ASSIGN_OR_RETURN(const ActorContext actor, MakeActorContext(ctx, actor_));
  return entries_.SetPayrollEmployeeIncluded(actor.ctx, period_id, employee_id, included, actor.display_name);
}

Result<PayrollEntryView> PayrollEntryService::Get(const Context& ctx, std::int64_t period_id,
                                                  std::int64_t employee_id) {
  // A read only, so it takes no hold from the gate.
  if (period_id < 1 || employee_id < 1) return Fail(kErrInvalidPayrollEntry);
  ASSIGN_OR_RETURN(const PayrollEntryContext context, entries_.GetPayrollEntryContext(ctx, period_id, employee_id));
  return EntryView(ctx, context, ShownEntry(context));
}

Result<PayrollEntryView> PayrollEntryService::EntryView(const Context& ctx, const PayrollEntryContext& context,
                                                        PayrollEntry entry) {
  PayrollEntryView view = HeadView(context, entry);
  view.supported = engine_.Supports(entry.payroll_type);
  // An unsupported type shows only the head part, read-only and without a loan list, so no
  // repayments can be sent.
  if (!view.supported) {
    view.read_only = true;
    view.input.loan_repayments.reset();
    return view;
  }

  const bool locked = Locked(context);
  if (!locked) {
    // An open month takes the current disbursement total from the loan store; a locked one keeps
    // the stored total that matches its stored amounts.
    ASSIGN_OR_RETURN(entry.loan_disbursement, loans_.LoanDisbursementTotal(ctx, context.period.id, entry.employee_id));
  }
  ASSIGN_OR_RETURN(const std::vector<PayrollLoan> listed,
                   loans_.ListPayrollLoans(ctx, context.period.id, entry.employee_id));
  std::vector<PayrollLoanView> loans;
  loans.reserve(listed.size());
  for (const PayrollLoan& loan : listed) loans.push_back(LoanView(loan));

  if (locked) {
    // A locked month shows the stored amounts with the cash part known and no error.
    FillFormView(view, context, entry, std::move(loans), ShownCalculation{StoredResult(entry), true, std::nullopt});
    return view;
  }
  // What a save of these inputs would refuse is shown, not returned: the
  // clerk must be able to open the form to correct it.
  if (const Status days = CheckTransportDays(entry); !days.has_value()) {
    // The field name matches the form field the error is shown beside.
    view.field_errors.push_back(PayrollEntryFieldError{"transportDays", days.error().Text()});
  }
  const ShownCalculation shown = CalculateForDisplay(engine_, entry);
  if (shown.error.has_value()) {
    // Only the bank-part error belongs to a single field; any other calculation error is shown for
    // the whole form.
    if (Is(*shown.error, kErrAccountPaymentTooLarge)) {
      view.field_errors.push_back(PayrollEntryFieldError{"accountPayment", shown.error->Text()});
    } else {
      view.form_error = shown.error->Text();
    }
  }
  FillFormView(view, context, entry, std::move(loans), shown);
  return view;
}

Result<PayrollEntryView> PayrollEntryService::Save(const Context& ctx, std::int64_t period_id, std::int64_t employee_id,
                                                   const PayrollEntryInput& input) {
  if (period_id < 1 || employee_id < 1) return Fail(kErrInvalidPayrollEntry);
  ASSIGN_OR_RETURN(const PayrollOperationGate::Hold hold, gate_.BeginPayrollWrite(ctx));
  RETURN_IF_ERROR(periods_.EnsurePayrollPeriodOpen(ctx, period_id));
  // The context is read only after the open check, while the hold is kept.
  ASSIGN_OR_RETURN(PayrollEntryContext context, entries_.GetPayrollEntryContext(ctx, period_id, employee_id));
  // Support is decided by the current settings, whose snapshot the entry gets below.
  if (!engine_.Supports(context.settings.payroll_type)) return Fail(kErrUnsupportedPayrollType);

  ASSIGN_OR_RETURN(PayrollEntry entry, ParsePayrollEntry(period_id, employee_id, input));
  // The parsed entry has no snapshot, so it always takes the current settings.
  ApplySettingsSnapshot(entry, context.settings);

  ASSIGN_OR_RETURN(entry.loan_disbursement, loans_.LoanDisbursementTotal(ctx, period_id, employee_id));
  ASSIGN_OR_RETURN(const std::vector<LoanRepayment> repayments,
                   ParseLoanRepayments(input.loan_repayments.value_or(std::vector<PayrollLoanRepaymentInput>{})));
  ASSIGN_OR_RETURN(std::vector<PayrollLoan> loans, loans_.ListPayrollLoans(ctx, period_id, employee_id));
  Money sum(0);
  for (const LoanRepayment& r : repayments) {
    const PayrollLoan* loan = nullptr;
    for (const PayrollLoan& candidate : loans) {
      if (candidate.loan.id == r.loan_id) loan = &candidate;
    }
    // Each repayment must name a loan listed for this employee and month, and must not exceed its
    // remaining debt; an unknown loan also gets the too-large error. For example, 350 against 300
    // remaining fails.
    if (loan == nullptr || r.amount > loan->remaining_before) return Fail(kErrLoanRepaymentTooLarge);
    // Add returns a Result, and its failure ends the save.
    ASSIGN_OR_RETURN(sum, sum.Add(r.amount));
  }
  // The total repayment is the legacy part plus every loan repayment: for example 50 plus 100 and
  // 30 gives 180.
  ASSIGN_OR_RETURN(entry.credit_repayment, entry.legacy_credit_repayment.Add(sum));

  // Checked before the calculation, so a finished per-day entry without a day count fails with its
  // own detail.
  RETURN_IF_ERROR(CheckTransportDays(entry));
  ASSIGN_OR_RETURN(CalculationResult result, Calculate(entry));

  ASSIGN_OR_RETURN(const ActorContext actor, MakeActorContext(ctx, actor_));
  // One store call writes both the entry and its loan repayments.
  RETURN_IF_ERROR(loans_.SavePayrollEntryWithLoanRepayments(actor.ctx, entry, repayments, actor.display_name));

  // The answer is the form Get would now read, built from what this save
  // read and wrote: the stored entry is `entry` with the same settings, its
  // repayments are `repayments`, and its amounts are `result`.
  std::vector<PayrollLoanView> loan_views;
  loan_views.reserve(loans.size());
  // The loans are moved because the listed vector is not used again.
  for (PayrollLoan& loan : loans) loan_views.push_back(SavedLoanView(std::move(loan), repayments));
  // Marking the entry as saved gives the "saved" status label, and because its snapshot is the
  // current settings, settings_changed is false.
  context.entry = entry;
  PayrollEntryView view = HeadView(context, entry);
  // Support was already checked on the settings type before the save.
  view.supported = true;
  // The save calculated without error, so the amounts are shown in full with the cash part known.
  FillFormView(view, context, entry, std::move(loan_views), ShownCalculation{std::move(result), true, std::nullopt});
  return view;
}

}  // namespace kelmira
