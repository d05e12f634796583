// The employee register as the interface uses it: text input turned into
// validated domain values, writes on behalf of the active operator, and
// stored values turned back into the texts the forms edit. Stateless apart
// from the store and the actor provider: safe to call from several threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/application/actor_provider.h"
#include "internal/application/audit_view.h"
#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"
#include "internal/repository/employee_store.h"

namespace kelmira {

// An employee's basic data as the form edits it.
struct EmployeeInput {
  std::int64_t id = 0;  // 0 for a new employee
  std::string code;
  std::string first_name;
  std::string last_name;
  std::int64_t department_id = 0;  // 0 or less: no department
  std::int64_t branch_id = 0;      // 0 or less: no branch
  std::string payroll_type;
};

// Dated pay settings as texts: amounts in KM, bonuses in percent.
struct PaySettingsInput {
  std::string valid_from;
  std::string payroll_type;
  std::string regular_rate;
  std::string sick_rate;
  std::string vacation_rate;
  std::string holiday_rate;
  std::string work_from_home_rate;
  std::string waiting_rate;
  std::string fixed_amount;
  std::string transport;
  std::string transport_mode;
  std::string mobile_allowance;
  std::string sunday_bonus;
  std::string overtime_bonus;
  std::string night_bonus;
};

// The stored settings in the same text form the form sends back.
using PaySettingsView = PaySettingsInput;

struct CreateEmployeeInput {
  EmployeeInput employee;
  PaySettingsInput settings;
};

// A saved entry of an open month whose pay-settings snapshot is no longer
// the settings in force for that month: it must be saved again.
struct StaleEntryView {
  std::int64_t period_id = 0;
  std::string period_label;  // "Ožujak 2025"
};

struct EmployeeView {
  EmployeeInput employee;
  bool active = false;
  std::optional<PaySettingsView> settings;  // the current settings; null when none
  // Filled by a settings save: the employee's entries, one per open month,
  // that the saved settings left stale. Empty in every other answer.
  std::vector<StaleEntryView> stale_entries;
};

struct EmployeeListItem {
  std::int64_t id = 0;
  std::string code;
  std::string full_name;
  std::string department_name;
  std::string branch_name;
  std::string payroll_type;
  std::string main_compensation;  // "—" without current settings
  bool active = false;
};

// A department or branch as the form edits it.
struct LookupInput {
  std::int64_t id = 0;  // 0 for a new entry
  std::string code;
  std::string name;
  bool active = false;
};

struct OrganizationSettingsInput {
  std::string employer_name;
  std::string employer_address;
  std::string employer_tax_id;
  std::string operator_name;
};

// The label shown in the change history for a stored audit action; any
// action without a label is returned as it is.
std::string_view EmployeeAuditActionLabel(std::string_view action);

class EmployeeService {
 public:
  // `actors` nullptr means SystemActorProvider(). Both must outlive the service.
  explicit EmployeeService(EmployeeStore& store, ActorProvider* actors = nullptr);

  // Matching employees (see EmployeeStore::ListEmployees) with the current
  // settings' main amount formatted in KM. The trimmed search has at most
  // 200 characters and nothing hidden (IsPlainText).
  // Errors: kErrSearchTooLong, kErrInvalidSearch.
  Result<std::vector<EmployeeListItem>> List(const Context& ctx, std::string_view search, bool include_inactive);

  // Errors: kErrEmployeeNotFound.
  Result<EmployeeView> Get(const Context& ctx, std::int64_t employee_id);

  // Stores an employee with its first settings; the settings' payroll type
  // becomes the employee's. Errors: kErrUnknownPayrollType,
  // kErrInvalidPaySettings, kErrInvalidEmployee, kErrDepartmentNotFound,
  // kErrBranchNotFound, kErrNoActiveOperator, kErrDuplicate.
  Result<EmployeeView> Create(const Context& ctx, const CreateEmployeeInput& input);

  // Changes code, names, department and branch; the payroll type and the
  // active flag stay as stored. Errors: kErrInvalidEmployee,
  // kErrEmployeeNotFound, kErrUnknownPayrollType, kErrDepartmentNotFound,
  // kErrBranchNotFound, kErrNoActiveOperator, kErrDuplicate.
  Result<EmployeeView> Update(const Context& ctx, const EmployeeInput& input);

  // The view carries the open months whose saved entry of this employee no
  // longer matches the settings in force there (stale_entries). Errors:
  // kErrInvalidEmployee (id <= 0), kErrUnknownPayrollType,
  // kErrInvalidPaySettings, kErrNoActiveOperator, kErrEmployeeNotFound.
  Result<EmployeeView> SaveSettings(const Context& ctx, std::int64_t employee_id, const PaySettingsInput& input);

  // The reason may span lines but must be otherwise plain (IsPlainText).
  // Errors: kErrReasonRequired, kErrInvalidReason, kErrNoActiveOperator,
  // kErrEmployeeNotFound.
  Status Deactivate(const Context& ctx, std::int64_t employee_id, std::string_view reason);

  // The employee's change history, newest first, with Croatian labels.
  Result<std::vector<AuditEntryView>> Audit(const Context& ctx, std::int64_t employee_id);

  Result<std::vector<Department>> ListDepartments(const Context& ctx, bool include_inactive);
  // Errors: kErrInvalidLookup, kErrNoActiveOperator, kErrDuplicate.
  Result<Department> SaveDepartment(const Context& ctx, const LookupInput& input);

  Result<std::vector<Branch>> ListBranches(const Context& ctx, bool include_inactive);
  // Errors: kErrInvalidLookup, kErrNoActiveOperator, kErrDuplicate.
  Result<Branch> SaveBranch(const Context& ctx, const LookupInput& input);

  Result<OrganizationSettings> GetOrganizationSettings(const Context& ctx);
  // Returns the four trimmed texts as stored. Limits are in UTF-8 bytes.
  // Errors: kErrInvalidOrganizationSettings, kErrNoActiveOperator.
  Result<OrganizationSettings> SaveOrganizationSettings(const Context& ctx, const OrganizationSettingsInput& input);

 private:
  EmployeeStore& store_;
  ActorProvider& actors_;
};

}  // namespace kelmira
