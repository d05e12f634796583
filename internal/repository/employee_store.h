// The employee register as the employee service sees it: employees with their
// dated pay settings, departments, branches and the organization settings.
// Implementations must be safe to call from several threads.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"

namespace kelmira {

// Every write is one transaction together with its audit rows; `actor` is the
// acting operator's display name, used by the audit writer when the context
// carries no operator.
class EmployeeStore {
 public:
  virtual ~EmployeeStore() = default;

  // Stores an active employee with its first (current) pay settings and
  // returns the new id. Errors: kErrDuplicate for a code already used.
  virtual Result<std::int64_t> CreateEmployee(const Context& ctx, const Employee& employee,
                                              const EmployeePaySettings& settings, std::string_view actor) = 0;

  // Marks the employee inactive; an inactive employee is left as it is
  // without an audit row. Errors: kErrEmployeeNotFound.
  virtual Status DeactivateEmployee(const Context& ctx, std::int64_t employee_id, std::string_view reason,
                                    std::string_view actor) = 0;

  // The employee with its current pay settings. Errors: kErrEmployeeNotFound.
  virtual Result<EmployeeDetail> GetEmployee(const Context& ctx, std::int64_t employee_id) = 0;

  // The four organization texts; a missing key reads as empty text.
  virtual Result<OrganizationSettings> GetOrganizationSettings(const Context& ctx) = 0;

  // Ordered by name, ASCII case ignored; inactive rows only when asked for.
  virtual Result<std::vector<Branch>> ListBranches(const Context& ctx, bool include_inactive) = 0;
  virtual Result<std::vector<Department>> ListDepartments(const Context& ctx, bool include_inactive) = 0;

  // The employee's and its pay settings' audit rows, newest first.
  virtual Result<std::vector<AuditEntry>> ListEmployeeAudit(const Context& ctx, std::int64_t employee_id) = 0;

  // Employees whose code, first name, last name or "first last" matches the
  // trimmed search as a LIKE pattern (ASCII case ignored); active first, then
  // by last and first name.
  virtual Result<std::vector<EmployeeDetail>> ListEmployees(const Context& ctx, std::string_view search,
                                                            bool include_inactive) = 0;

  // The open months, oldest first, in which the employee (active, not left
  // out of the month) has a saved entry whose pay-settings snapshot is not
  // the settings now in force for that month: entries a settings change
  // left behind, to be saved again.
  virtual Result<std::vector<PayrollPeriod>> ListOpenPeriodsWithStaleEntry(const Context& ctx,
                                                                           std::int64_t employee_id) = 0;

  // Inserts (id 0) or updates the row and returns its id. Errors:
  // kErrDuplicate, kErrInvalidLookup for an id without a row.
  virtual Result<std::int64_t> SaveBranch(const Context& ctx, const Branch& branch, std::string_view actor) = 0;
  virtual Result<std::int64_t> SaveDepartment(const Context& ctx, const Department& department,
                                              std::string_view actor) = 0;

  // Writes all four organization keys, empty values included.
  virtual Status SaveOrganizationSettings(const Context& ctx, const OrganizationSettings& settings,
                                          std::string_view actor) = 0;

  // Adds or corrects the employee's dated pay settings, keeping the validity
  // chain closed, and makes the employee's payroll type follow them.
  // REQUIRES: settings.employee_id names the employee. Errors:
  // kErrEmployeeNotFound, kErrInvalidPaySettings when the start would move
  // onto or before the previous period's start, kErrDuplicate.
  virtual Status SavePaySettings(const Context& ctx, const EmployeePaySettings& settings, std::string_view actor) = 0;

  // Writes code, names, department and branch (not the payroll type nor the
  // active flag). Errors: kErrEmployeeNotFound, kErrDuplicate.
  virtual Status UpdateEmployee(const Context& ctx, const Employee& employee, std::string_view actor) = 0;
};

}  // namespace kelmira
