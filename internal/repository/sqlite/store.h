// The one repository object over the program's one database connection, the
// audit writer every write calls inside its transaction, and the mapping of
// uniqueness failures to the domain error. Store is safe to use from several
// threads: every operation takes the connection for its whole duration.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "internal/domain/audit_image.h"
#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/payroll/release_policy.h"
#include "internal/repository/app_info_store.h"
#include "internal/repository/data_protection_store.h"
#include "internal/repository/employee_store.h"
#include "internal/repository/loan_store.h"
#include "internal/repository/operator_store.h"
#include "internal/repository/payroll_entry_store.h"
#include "internal/repository/payroll_period_store.h"
#include "internal/repository/report_store.h"
#include "internal/repository/sqlite/database.h"

namespace kelmira::sqlite {

namespace store_detail {
template <typename T>
struct IsResult : std::false_type {};
template <typename T>
struct IsResult<Result<T>> : std::true_type {};
}  // namespace store_detail

// Operations of the repository areas are member functions declared below and
// defined in their own files (store_employees.cc, store_operators.cc, ...).
// Each one runs its statements inside WithConnection (reads) or
// WithTransaction (writes with their audit rows).
class Store : public EmployeeStore,
              public OperatorStore,
              public PayrollPeriodStore,
              public PayrollEntryStore,
              public LoanStore,
              public ReportStore,
              public DataProtectionStore,
              public AppInfoStore {
 public:
  explicit Store(std::shared_ptr<Database> db);
  virtual ~Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Runs fn(Connection&) holding the connection; returns fn's result. Fails,
  // without calling fn, when the connection cannot be had before the
  // context is done or the database is closed.
  template <typename Fn>
  auto WithConnection(const Context& ctx, Fn&& fn) -> std::invoke_result_t<Fn, Connection&> {
    using R = std::invoke_result_t<Fn, Connection&>;
    static_assert(store_detail::IsResult<R>::value, "fn must return Result<T> or Status");
    ASSIGN_OR_RETURN(Connection conn, db_->Acquire(ctx));
    return std::invoke(std::forward<Fn>(fn), conn);
  }

  // Like WithConnection, with fn's reads in one read transaction: they see
  // one state of the database, and the shared lock is taken once for all of
  // them rather than once per statement.
  template <typename Fn>
  auto WithReadSnapshot(const Context& ctx, Fn&& fn) -> std::invoke_result_t<Fn, Connection&> {
    using R = std::invoke_result_t<Fn, Connection&>;
    static_assert(store_detail::IsResult<R>::value, "fn must return Result<T> or Status");
    ASSIGN_OR_RETURN(Connection conn, db_->Acquire(ctx));
    ASSIGN_OR_RETURN(ReadTransaction snapshot, ReadTransaction::Begin(ctx, conn));
    R result = std::invoke(std::forward<Fn>(fn), conn);
    const Status ended = snapshot.End();
    if (!result.has_value()) return result;
    RETURN_IF_ERROR(ended);
    return result;
  }

  // Runs fn(Transaction&) inside BEGIN IMMEDIATE ... COMMIT holding the
  // connection. A failure of fn (returned unchanged) or of the commit rolls
  // everything back, audit rows included.
  template <typename Fn>
  auto WithTransaction(const Context& ctx, Fn&& fn) -> std::invoke_result_t<Fn, Transaction&> {
    using R = std::invoke_result_t<Fn, Transaction&>;
    static_assert(store_detail::IsResult<R>::value, "fn must return Result<T> or Status");
    ASSIGN_OR_RETURN(Connection conn, db_->Acquire(ctx));
    ASSIGN_OR_RETURN(Transaction tx, Transaction::Begin(ctx, conn));
    R result = std::invoke(std::forward<Fn>(fn), tx);
    if (!result.has_value()) return result;
    RETURN_IF_ERROR(tx.Commit(ctx));
    return result;
  }

  Database& database() const { return *db_; }
  const std::shared_ptr<Database>& database_handle() const { return db_; }

  // Decides whether a calculation version may be finalized (period lock).
  const ReleasePolicy& release_policy() const { return *release_policy_; }
  void set_release_policy(std::shared_ptr<const ReleasePolicy> policy) { release_policy_ = std::move(policy); }

  // Employees, lookups, organization settings (store_employees.cc,
  // store_employee_lookups.cc).
  Result<std::int64_t> CreateEmployee(const Context& ctx, const Employee& employee, const EmployeePaySettings& settings,
                                      std::string_view actor) override;
  Status DeactivateEmployee(const Context& ctx, std::int64_t employee_id, std::string_view reason,
                            std::string_view actor) override;
  Result<EmployeeDetail> GetEmployee(const Context& ctx, std::int64_t employee_id) override;
  Result<OrganizationSettings> GetOrganizationSettings(const Context& ctx) override;
  Result<std::vector<Branch>> ListBranches(const Context& ctx, bool include_inactive) override;
  Result<std::vector<Department>> ListDepartments(const Context& ctx, bool include_inactive) override;
  Result<std::vector<AuditEntry>> ListEmployeeAudit(const Context& ctx, std::int64_t employee_id) override;
  Result<std::vector<EmployeeDetail>> ListEmployees(const Context& ctx, std::string_view search,
                                                    bool include_inactive) override;
  Result<std::int64_t> SaveBranch(const Context& ctx, const Branch& branch, std::string_view actor) override;
  Result<std::int64_t> SaveDepartment(const Context& ctx, const Department& department,
                                      std::string_view actor) override;
  Status SaveOrganizationSettings(const Context& ctx, const OrganizationSettings& settings,
                                  std::string_view actor) override;
  Status SavePaySettings(const Context& ctx, const EmployeePaySettings& settings, std::string_view actor) override;
  Status UpdateEmployee(const Context& ctx, const Employee& employee, std::string_view actor) override;

  // Operators, their PIN records and the active operator (store_operators.cc).
  Result<Operator> CreateOperator(const Context& ctx, std::string_view display_name, const OperatorPIN& pin) override;
  Status DeactivateOperator(const Context& ctx, std::int64_t id) override;
  Result<Operator> GetActiveOperator(const Context& ctx) override;
  Result<std::string> GetOperatorNameSuggestion(const Context& ctx) override;
  Result<OperatorPIN> GetOperatorPIN(const Context& ctx, std::int64_t id) override;
  Result<std::vector<Operator>> ListOperators(const Context& ctx, bool include_inactive) override;
  Result<Operator> SetActiveOperator(const Context& ctx, std::int64_t id) override;
  Result<Operator> UpdateOperator(const Context& ctx, std::int64_t id, std::string_view display_name,
                                  const std::optional<OperatorPIN>& pin) override;

  // Payroll periods: lock check, finalization, reopening
  // (store_payroll_periods.cc).
  Result<std::vector<PayrollPeriod>> ListPayrollPeriods(const Context& ctx) override;
  Result<PayrollPeriod> GetPayrollPeriod(const Context& ctx, std::int64_t period_id) override;
  Result<std::int64_t> CreatePayrollPeriod(const Context& ctx, int year, int month, std::string_view actor) override;
  Result<std::vector<PayrollPeriodLockBlocker>> ValidatePayrollPeriodLock(const Context& ctx,
                                                                          std::int64_t period_id) override;
  Result<std::vector<PayrollPeriodLockBlocker>> FinalizePayrollPeriod(const Context& ctx, std::int64_t period_id,
                                                                      std::string_view actor) override;
  Status ReopenPayrollPeriod(const Context& ctx, std::int64_t period_id, std::string_view reason,
                             std::string_view actor) override;
  Result<PayrollPeriodReopenSummary> GetPayrollPeriodReopenSummary(const Context& ctx, std::int64_t period_id) override;
  Status EnsurePayrollPeriodOpen(const Context& ctx, std::int64_t period_id) override;
  Result<std::vector<PayrollPeriodAuditEntry>> ListPayrollPeriodAudit(const Context& ctx,
                                                                      std::int64_t period_id) override;

  // Payroll entries, month inclusion, entry saves with loan repayments
  // (store_payroll_entries.cc).
  Result<std::vector<PayrollEmployeeSummary>> ListPayrollEmployees(const Context& ctx, std::int64_t period_id) override;
  Result<std::vector<PayrollEmployeeCandidate>> ListPayrollEmployeeCandidates(const Context& ctx,
                                                                              std::int64_t period_id) override;
  Status SetPayrollEmployeeIncluded(const Context& ctx, std::int64_t period_id, std::int64_t employee_id, bool included,
                                    std::string_view actor) override;
  Result<PayrollEntryContext> GetPayrollEntryContext(const Context& ctx, std::int64_t period_id,
                                                     std::int64_t employee_id) override;
  Result<std::vector<PayrollEntryContext>> ListPayrollEntryContexts(const Context& ctx,
                                                                    std::int64_t period_id) override;
  Result<std::int64_t> SavePayrollEntry(const Context& ctx, const PayrollEntry& entry, std::string_view actor) override;
  Result<std::vector<PayrollPeriod>> ListOpenPeriodsWithStaleEntry(const Context& ctx,
                                                                   std::int64_t employee_id) override;
  Result<std::int64_t> SavePayrollEntryWithLoanRepayments(const Context& ctx, const PayrollEntry& entry,
                                                          const std::vector<LoanRepayment>& repayments,
                                                          std::string_view actor) override;

  // Loans and their balances (store_loans.cc).
  Result<std::int64_t> CreateEmployeeLoan(const Context& ctx, const EmployeeLoan& loan,
                                          std::string_view actor) override;
  Result<std::vector<EmployeeLoan>> ListEmployeeLoans(const Context& ctx, std::int64_t employee_id) override;
  Result<std::vector<PayrollLoan>> ListPayrollLoans(const Context& ctx, std::int64_t period_id,
                                                    std::int64_t employee_id) override;
  Result<Money> LoanDisbursementTotal(const Context& ctx, std::int64_t period_id, std::int64_t employee_id) override;

  // Report selection and the export audit row (store_reports.cc).
  Result<std::vector<ReportEntry>> ListReportEntries(const Context& ctx, const ReportFilter& filter) override;
  Status RecordReportExportAudit(const Context& ctx, const ReportExportAudit& audit) override;

  // Audit rows of backups and restores (store_data_protection.cc).
  Result<std::vector<DataProtectionAuditEntry>> ListDataProtectionAudit(const Context& ctx, int limit) override;
  Status RecordDataProtectionAudit(const Context& ctx, std::string_view action, std::string_view reason,
                                   const BackupInfo& backup) override;

  // The schema version of the about and status views (store_app_info.cc).
  Result<std::int64_t> SchemaVersion(const Context& ctx) override;

 private:
  std::shared_ptr<Database> db_;
  std::shared_ptr<const ReleasePolicy> release_policy_;
};

// Changes a new store before NewStore returns it.
using StoreOption = std::function<void(Store&)>;

// The store with the given release policy instead of the production one.
StoreOption WithReleasePolicy(std::shared_ptr<const ReleasePolicy> policy);

// The store over `db` with ProductionReleasePolicy, then each option applied
// in order.
std::unique_ptr<Store> NewStore(std::shared_ptr<Database> db, std::initializer_list<StoreOption> options = {});

// Writes one audit_log row inside `tx`. The actor is the context operator's
// name and id when the context carries an operator with an id above 0 and a
// non-blank name, else `actor` with a NULL id; trimmed, and "sustav" when
// blank. Images are stored as compact JSON (NULL when absent); a blank
// reason is stored as NULL. Never begins or ends the transaction; errors are
// returned unwrapped.
Status InsertAudit(const Context& ctx, Transaction& tx, std::string_view actor, std::string_view action,
                   std::string_view entity_type, std::int64_t entity_id, const std::optional<AuditImage>& before,
                   const std::optional<AuditImage>& after, std::string_view reason);

// kErrDuplicate for a uniqueness failure ("UNIQUE constraint failed" in the
// text); any other error unchanged.
Error MapConstraint(const Error& error);

// The same for a result: success passes through.
template <typename T>
Result<T> MapConstraint(Result<T> result) {
  if (result.has_value()) return result;
  return Fail(MapConstraint(result.error()));
}

}  // namespace kelmira::sqlite
