/*
 * Turns the employee screens' text inputs into domain records, checks them and passes them to the
 * EmployeeStore. It then maps stored records back into views, formatting amounts and percentages
 * as they are typed into input fields. Writes resolve the acting operator through the
 * ActorProvider, and the store receives that actor's context and display name. Input that fails
 * its checks is rejected before the actor is resolved. Create and Update read the employee back
 * through Get, so the caller sees the stored state, and SaveSettings also lists the open payroll
 * periods whose entry for the employee is stale.
 */
#include "internal/application/employee_service.h"

#include <algorithm>
#include <array>
#include <utility>

#include "internal/application/payroll_period_service.h"
#include "internal/domain/errors.h"
#include "internal/domain/money.h"
#include "internal/domain/validation.h"

namespace kelmira {
namespace {

// Shown as the main compensation of an employee who has no pay settings.
constexpr std::string_view kNoCompensation = "—";

// Organization text limits, counted in UTF-8 bytes rather than characters.
constexpr std::size_t kEmployerNameMaxBytes = 160;
constexpr std::size_t kEmployerAddressMaxBytes = 240;
constexpr std::size_t kEmployerTaxIDMaxBytes = 50;
constexpr std::size_t kOperatorNameMaxBytes = 120;
// Longer than any code or "first last" name can be; also keeps the search
// pattern far below what the database's pattern matcher accepts.
constexpr std::size_t kMaxSearchLength = 200;

struct ActionLabel {
  std::string_view action;
  std::string_view label;
};

// Audit actions that have a readable label; EmployeeAuditActionLabel shows any action not listed
// as its raw code.
constexpr std::array<ActionLabel, 6> kActionLabels{{
    {"EMPLOYEE_CREATED", "Djelatnik je dodan"},
    {"EMPLOYEE_UPDATED", "Osnovni podaci su izmijenjeni"},
    {"PAY_SETTINGS_CREATED", "Postavke plaće su dodane"},
    {"PAY_SETTINGS_CHANGED", "Postavke plaće su izmijenjene"},
    {"PAYROLL_TYPE_CHANGED", "Promijenjena je vrsta obračuna"},
    {"EMPLOYEE_DEACTIVATED", "Djelatnik je deaktiviran"},
}};

// A blank text is 0; anything else must parse. Errors are the parser's.
Result<Money> ParseMoneyOrZero(std::string_view text) {
  if (IsBlank(text)) return Money(0);
  return ParseMoney(text);
}

// Same rule as ParseMoneyOrZero for percentages: a blank text means 0 basis points.
Result<BasisPoints> ParsePercentOrZero(std::string_view text) {
  if (IsBlank(text)) return BasisPoints(0);
  return ParsePercent(text);
}

// Cuts the suffix only when the text ends with it; for example, "12,50 %" with " %" gives "12,50",
// while "12,50" comes back unchanged. The size check keeps substr from being called with an offset
// below zero on short text.
std::string WithoutSuffix(std::string text, std::string_view suffix) {
  if (text.size() >= suffix.size() && std::string_view(text).substr(text.size() - suffix.size()) == suffix) {
    text.resize(text.size() - suffix.size());
  }
  return text;
}

// The amount as typed back into an input field: "1.234,50".
std::string MoneyInput(Money amount) { return WithoutSuffix(FormatKM(amount), " KM"); }

// The percentage as typed back into an input field: "12,50".
std::string PercentInput(BasisPoints bp) { return WithoutSuffix(FormatPercent(bp), " %"); }

// The payroll type is parsed first, so a bad type fails before anything else. An id of 0 or less
// leaves the department or branch unset. Text fields are copied untrimmed, and their checking is
// left to ValidateEmployee in the callers.
Result<Employee> ParseEmployee(const EmployeeInput& input) {
  ASSIGN_OR_RETURN(PayrollType type, ParsePayrollType(input.payroll_type));
  Employee employee;
  employee.id = input.id;
  employee.code = input.code;
  employee.first_name = input.first_name;
  employee.last_name = input.last_name;
  if (input.department_id > 0) employee.department_id = input.department_id;
  if (input.branch_id > 0) employee.branch_id = input.branch_id;
  employee.payroll_type = std::move(type);
  employee.active = true;
  return employee;
}

Result<EmployeePaySettings> ParsePaySettings(std::int64_t employee_id, const PaySettingsInput& input) {
  EmployeePaySettings settings;
  settings.employee_id = employee_id;
  // Errors from the type and transport-mode parsers are returned as given, unlike the amount
  // errors below, which are wrapped.
  ASSIGN_OR_RETURN(settings.payroll_type, ParsePayrollType(input.payroll_type));
  ASSIGN_OR_RETURN(settings.transport_mode, ParseTransportMode(input.transport_mode));

  // Pairs each input text with the field it fills, so one loop parses all nine amounts. The first
  // bad amount stops parsing, and its parser message becomes the detail of kErrInvalidPaySettings.
  const std::array<std::pair<const std::string*, Money*>, 9> money{{
      {&input.regular_rate, &settings.regular_rate},
      {&input.sick_rate, &settings.sick_rate},
      {&input.vacation_rate, &settings.vacation_rate},
      {&input.holiday_rate, &settings.holiday_rate},
      {&input.work_from_home_rate, &settings.work_from_home_rate},
      {&input.waiting_rate, &settings.waiting_rate},
      {&input.fixed_amount, &settings.fixed_amount},
      {&input.transport, &settings.transport},
      {&input.mobile_allowance, &settings.mobile_allowance},
  }};
  for (const auto& [text, out] : money) {
    auto parsed = ParseMoneyOrZero(*text);
    if (!parsed.has_value()) return Fail(Error::WithDetail(kErrInvalidPaySettings, parsed.error().Text()));
    *out = *parsed;
  }

  const std::array<std::pair<const std::string*, BasisPoints*>, 3> bonuses{{
      {&input.sunday_bonus, &settings.sunday_bonus_bp},
      {&input.overtime_bonus, &settings.overtime_bonus_bp},
      {&input.night_bonus, &settings.night_bonus_bp},
  }};
  for (const auto& [text, out] : bonuses) {
    auto parsed = ParsePercentOrZero(*text);
    if (!parsed.has_value()) return Fail(Error::WithDetail(kErrInvalidPaySettings, parsed.error().Text()));
    *out = *parsed;
  }

  // valid_from is only trimmed here; its format and the amounts' ranges are left to
  // ValidatePaySettings.
  settings.valid_from = std::string(TrimSpace(input.valid_from));
  RETURN_IF_ERROR(ValidatePaySettings(settings));
  return settings;
}

// Renders every amount and percentage in input form, without the currency or percent suffix, so
// the edit screen shows text such as "1.234,50" that ParsePaySettings can read again.
PaySettingsView SettingsView(const EmployeePaySettings& s) {
  PaySettingsView view;
  view.valid_from = s.valid_from;
  view.payroll_type = s.payroll_type.Text();
  view.regular_rate = MoneyInput(s.regular_rate);
  view.sick_rate = MoneyInput(s.sick_rate);
  view.vacation_rate = MoneyInput(s.vacation_rate);
  view.holiday_rate = MoneyInput(s.holiday_rate);
  view.work_from_home_rate = MoneyInput(s.work_from_home_rate);
  view.waiting_rate = MoneyInput(s.waiting_rate);
  view.fixed_amount = MoneyInput(s.fixed_amount);
  view.transport = MoneyInput(s.transport);
  view.transport_mode = s.transport_mode.Text();
  view.mobile_allowance = MoneyInput(s.mobile_allowance);
  view.sunday_bonus = PercentInput(s.sunday_bonus_bp);
  view.overtime_bonus = PercentInput(s.overtime_bonus_bp);
  view.night_bonus = PercentInput(s.night_bonus_bp);
  return view;
}

EmployeeView MakeEmployeeView(const EmployeeDetail& detail) {
  const Employee& e = detail.employee;
  EmployeeView view;
  view.employee.id = e.id;
  view.employee.code = e.code;
  view.employee.first_name = e.first_name;
  view.employee.last_name = e.last_name;
  // A missing department or branch becomes 0, which ParseEmployee reads back as unset.
  view.employee.department_id = e.department_id.value_or(0);
  view.employee.branch_id = e.branch_id.value_or(0);
  view.employee.payroll_type = e.payroll_type.Text();
  view.active = e.active;
  if (detail.settings.has_value()) view.settings = SettingsView(*detail.settings);
  return view;
}

EmployeeListItem MakeListItem(const EmployeeDetail& detail) {
  const Employee& e = detail.employee;
  EmployeeListItem item;
  item.id = e.id;
  item.code = e.code;
  item.full_name = FullName(e.first_name, e.last_name);
  item.department_name = e.department_name;
  item.branch_name = e.branch_name;
  item.payroll_type = e.payroll_type.Text();
  // The list shows the fixed amount for FIX payroll, the regular rate for every other type, and
  // the dash when there are no settings.
  if (!detail.settings.has_value()) {
    item.main_compensation = std::string(kNoCompensation);
  } else if (detail.settings->payroll_type == kPayrollTypeFIX) {
    item.main_compensation = FormatKM(detail.settings->fixed_amount);
  } else {
    item.main_compensation = FormatKM(detail.settings->regular_rate);
  }
  item.active = e.active;
  return item;
}

template <typename Lookup>
bool HasId(const std::vector<Lookup>& lookups, std::int64_t id) {
  return std::any_of(lookups.begin(), lookups.end(), [&](const Lookup& l) { return l.id == id; });
}

// The employee's department and branch must exist (active or not); checked
// here so that the user reads which one is missing.
// Errors: kErrDepartmentNotFound, kErrBranchNotFound.
Status CheckLookups(const Context& ctx, EmployeeStore& store, const Employee& employee) {
  if (employee.department_id.has_value()) {
    ASSIGN_OR_RETURN(const std::vector<Department> departments, store.ListDepartments(ctx, true));
    if (!HasId(departments, *employee.department_id)) return Fail(kErrDepartmentNotFound);
  }
  if (employee.branch_id.has_value()) {
    ASSIGN_OR_RETURN(const std::vector<Branch> branches, store.ListBranches(ctx, true));
    if (!HasId(branches, *employee.branch_id)) return Fail(kErrBranchNotFound);
  }
  return {};
}

// A department or branch from the input, code and name trimmed and checked.
template <typename Lookup>
Result<Lookup> ParseLookup(const LookupInput& input) {
  // The id and active flag are taken as given; only the code and name are trimmed before
  // ValidateLookup.
  Lookup lookup{input.id, std::string(TrimSpace(input.code)), std::string(TrimSpace(input.name)), input.active};
  RETURN_IF_ERROR(ValidateLookup(lookup.code, lookup.name));
  return lookup;
}

}  // namespace

std::string_view EmployeeAuditActionLabel(std::string_view action) {
  for (const ActionLabel& entry : kActionLabels) {
    if (entry.action == action) return entry.label;
  }
  // An unknown action falls back to its raw text, so a label is never empty while the action text
  // is not.
  return action;
}

EmployeeService::EmployeeService(EmployeeStore& store, ActorProvider* actors)
    : store_(store), actors_(actors != nullptr ? *actors : SystemActorProvider()) {}

Result<std::vector<EmployeeListItem>> EmployeeService::List(const Context& ctx, std::string_view search,
                                                            bool include_inactive) {
  // The checks run on the trimmed text, and its length is counted in code points rather than
  // bytes, but the store receives the search as it arrived.
  const std::string_view trimmed = TrimSpace(search);
  if (!IsPlainText(trimmed)) return Fail(kErrInvalidSearch);
  if (CodePointLength(trimmed) > kMaxSearchLength) return Fail(kErrSearchTooLong);
  ASSIGN_OR_RETURN(std::vector<EmployeeDetail> details, store_.ListEmployees(ctx, search, include_inactive));
  std::vector<EmployeeListItem> items;
  items.reserve(details.size());
  for (const EmployeeDetail& detail : details) items.push_back(MakeListItem(detail));
  return items;
}

Result<EmployeeView> EmployeeService::Get(const Context& ctx, std::int64_t employee_id) {
  ASSIGN_OR_RETURN(EmployeeDetail detail, store_.GetEmployee(ctx, employee_id));
  return MakeEmployeeView(detail);
}

Result<EmployeeView> EmployeeService::Create(const Context& ctx, const CreateEmployeeInput& input) {
  ASSIGN_OR_RETURN(Employee employee, ParseEmployee(input.employee));
  ASSIGN_OR_RETURN(EmployeePaySettings settings, ParsePaySettings(0, input.settings));
  // The pay settings decide the payroll type. The employee input's type is overwritten here,
  // although ParseEmployee has already required it to parse.
  employee.payroll_type = settings.payroll_type;
  RETURN_IF_ERROR(ValidateEmployee(employee));
  RETURN_IF_ERROR(CheckLookups(ctx, store_, employee));
  ASSIGN_OR_RETURN(ActorContext actor, MakeActorContext(ctx, actors_));
  ASSIGN_OR_RETURN(std::int64_t id, store_.CreateEmployee(actor.ctx, employee, settings, actor.display_name));
  // Read back with the caller's ctx, so the view shows what the store saved, including department
  // and branch names and the settings.
  return Get(ctx, id);
}

Result<EmployeeView> EmployeeService::Update(const Context& ctx, const EmployeeInput& input) {
  if (input.id <= 0) return Fail(kErrInvalidEmployee);
  // The stored record must exist. Its payroll type and active flag replace the input's, so Update
  // can change neither.
  ASSIGN_OR_RETURN(EmployeeDetail stored, store_.GetEmployee(ctx, input.id));
  ASSIGN_OR_RETURN(Employee employee, ParseEmployee(input));
  employee.payroll_type = stored.employee.payroll_type;
  employee.active = stored.employee.active;
  RETURN_IF_ERROR(ValidateEmployee(employee));
  RETURN_IF_ERROR(CheckLookups(ctx, store_, employee));
  ASSIGN_OR_RETURN(ActorContext actor, MakeActorContext(ctx, actors_));
  RETURN_IF_ERROR(store_.UpdateEmployee(actor.ctx, employee, actor.display_name));
  return Get(ctx, input.id);
}

Result<EmployeeView> EmployeeService::SaveSettings(const Context& ctx, std::int64_t employee_id,
                                                   const PaySettingsInput& input) {
  if (employee_id <= 0) return Fail(kErrInvalidEmployee);
  ASSIGN_OR_RETURN(EmployeePaySettings settings, ParsePaySettings(employee_id, input));
  ASSIGN_OR_RETURN(ActorContext actor, MakeActorContext(ctx, actors_));
  RETURN_IF_ERROR(store_.SavePaySettings(actor.ctx, settings, actor.display_name));
  ASSIGN_OR_RETURN(EmployeeView view, Get(ctx, employee_id));
  // Queried after the save, so the view lists the open periods whose entry for this employee the
  // store reports as stale.
  ASSIGN_OR_RETURN(const std::vector<PayrollPeriod> stale, store_.ListOpenPeriodsWithStaleEntry(ctx, employee_id));
  for (const PayrollPeriod& period : stale) {
    view.stale_entries.push_back(StaleEntryView{period.id, PayrollPeriodLabel(period.year, period.month)});
  }
  return view;
}

Status EmployeeService::Deactivate(const Context& ctx, std::int64_t employee_id, std::string_view reason) {
  if (employee_id <= 0) return Fail(kErrInvalidEmployee);
  const std::string_view trimmed = TrimSpace(reason);
  // A blank or whitespace-only reason is rejected. Multi-line text is allowed, and the store
  // receives the trimmed reason.
  if (trimmed.empty()) return Fail(kErrReasonRequired);
  if (!IsPlainText(trimmed, /*multi_line=*/true)) return Fail(kErrInvalidReason);
  ASSIGN_OR_RETURN(ActorContext actor, MakeActorContext(ctx, actors_));
  return store_.DeactivateEmployee(actor.ctx, employee_id, trimmed, actor.display_name);
}

Result<std::vector<AuditEntryView>> EmployeeService::Audit(const Context& ctx, std::int64_t employee_id) {
  ASSIGN_OR_RETURN(std::vector<AuditEntry> entries, store_.ListEmployeeAudit(ctx, employee_id));
  // Each entry's action is turned into a label through EmployeeAuditActionLabel.
  return MakeAuditViews(std::move(entries), EmployeeAuditActionLabel);
}

Result<std::vector<Department>> EmployeeService::ListDepartments(const Context& ctx, bool include_inactive) {
  return store_.ListDepartments(ctx, include_inactive);
}

Result<Department> EmployeeService::SaveDepartment(const Context& ctx, const LookupInput& input) {
  ASSIGN_OR_RETURN(Department department, ParseLookup<Department>(input));
  ASSIGN_OR_RETURN(ActorContext actor, MakeActorContext(ctx, actors_));
  // The id the store returns replaces the parsed one, so the returned department carries the id it
  // was saved under.
  ASSIGN_OR_RETURN(department.id, store_.SaveDepartment(actor.ctx, department, actor.display_name));
  return department;
}

Result<std::vector<Branch>> EmployeeService::ListBranches(const Context& ctx, bool include_inactive) {
  return store_.ListBranches(ctx, include_inactive);
}

Result<Branch> EmployeeService::SaveBranch(const Context& ctx, const LookupInput& input) {
  ASSIGN_OR_RETURN(Branch branch, ParseLookup<Branch>(input));
  ASSIGN_OR_RETURN(ActorContext actor, MakeActorContext(ctx, actors_));
  ASSIGN_OR_RETURN(branch.id, store_.SaveBranch(actor.ctx, branch, actor.display_name));
  return branch;
}

Result<OrganizationSettings> EmployeeService::GetOrganizationSettings(const Context& ctx) {
  return store_.GetOrganizationSettings(ctx);
}

Result<OrganizationSettings> EmployeeService::SaveOrganizationSettings(const Context& ctx,
                                                                       const OrganizationSettingsInput& input) {
  OrganizationSettings settings{
      std::string(TrimSpace(input.employer_name)), std::string(TrimSpace(input.employer_address)),
      std::string(TrimSpace(input.employer_tax_id)), std::string(TrimSpace(input.operator_name))};
  // The limits count bytes, so 100 two-byte letters (200 bytes) already exceed the employer name's
  // 160. Only the employer name is required; the other fields may be empty.
  if (settings.employer_name.empty() || settings.employer_name.size() > kEmployerNameMaxBytes ||
      settings.employer_address.size() > kEmployerAddressMaxBytes ||
      settings.employer_tax_id.size() > kEmployerTaxIDMaxBytes ||
      settings.operator_name.size() > kOperatorNameMaxBytes || !IsPlainText(settings.employer_name) ||
      !IsPlainText(settings.employer_address) || !IsPlainText(settings.employer_tax_id) ||
      !IsPlainText(settings.operator_name)) {
    return Fail(kErrInvalidOrganizationSettings);
  }
  ASSIGN_OR_RETURN(ActorContext actor, MakeActorContext(ctx, actors_));
  RETURN_IF_ERROR(store_.SaveOrganizationSettings(actor.ctx, settings, actor.display_name));
  // Returns the trimmed values as saved, not the raw input.
  return settings;
}

}  // namespace kelmira
