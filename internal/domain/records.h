// The shared records and enumerations of every layer: plain values without
// behaviour. Safe to copy between threads.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/domain/money.h"

namespace kelmira {

// An upper-case text code (payroll type, status, ...). Kept as text rather
// than a C++ enum because stored rows may hold any text and lookups must match
// it exactly ("sat" is not "SAT").
template <typename Tag>
class TextCode {
 public:
  // A default code holds empty text, so Empty() is true until a text is given; stored rows may
  // still yield an empty code.
  TextCode() = default;
  // The text is kept exactly as given, with no trimming or case folding, so TextCode("sat") does
  // not equal kPayrollTypeSAT.
  explicit TextCode(std::string_view text) : text_(text) {}
  const std::string& Text() const { return text_; }
  bool Empty() const { return text_.empty(); }
  // Equality compares the stored text byte for byte. Each Tag makes a distinct type, so a
  // PayrollType cannot be compared with a TransportMode, even when both hold the same text.
  friend bool operator==(const TextCode&, const TextCode&) = default;
  // Ordering is std::string's lexicographic byte order: "FIX" < "SAT" < "SEZ", and every
  // upper-case code sorts before any lower-case one.
  friend auto operator<=>(const TextCode&, const TextCode&) = default;
  // Lets a code be tested against the constants below, e.g. payroll_type == kPayrollTypeSAT. Under
  // C++20 rewriting, kPayrollTypeSAT == payroll_type also compiles through this one operator.
  friend bool operator==(const TextCode& a, std::string_view b) { return a.text_ == b; }

 private:
  std::string text_;
};

using PayrollType = TextCode<struct PayrollTypeTag>;
using TransportMode = TextCode<struct TransportModeTag>;
using LoanType = TextCode<struct LoanTypeTag>;
using PayrollEntryStatus = TextCode<struct PayrollEntryStatusTag>;
using PayrollPeriodStatus = TextCode<struct PayrollPeriodStatusTag>;
using ReportType = TextCode<struct ReportTypeTag>;

// These are the exact texts that codes are compared with; a stored code whose text matches none of
// them equals none of these constants.
inline constexpr std::string_view kPayrollTypeSAT = "SAT";
inline constexpr std::string_view kPayrollTypeFIX = "FIX";
inline constexpr std::string_view kPayrollTypeSEZ = "SEZ";
inline constexpr std::string_view kTransportModeFixed = "FIXED";
inline constexpr std::string_view kTransportModePerDay = "PER_DAY";
inline constexpr std::string_view kLoanTypeDisbursement = "DISBURSEMENT";
inline constexpr std::string_view kLoanTypeOpeningBalance = "OPENING_BALANCE";
inline constexpr std::string_view kEntryStatusDraft = "DRAFT";
inline constexpr std::string_view kEntryStatusCompleted = "COMPLETED";
inline constexpr std::string_view kPeriodStatusOpen = "OPEN";
inline constexpr std::string_view kPeriodStatusLocked = "LOCKED";
inline constexpr std::string_view kReportTypePayslip = "PAYSLIP";
inline constexpr std::string_view kReportTypePayslipBatch = "PAYSLIP_BATCH";
inline constexpr std::string_view kReportTypeCashOrder = "CASH_ORDER";
inline constexpr std::string_view kReportTypeEmployeeCard = "EMPLOYEE_CARD";
inline constexpr std::string_view kReportTypeMonthlyOverview = "MONTHLY_OVERVIEW";
inline constexpr std::string_view kReportTypeDepartmentOverview = "DEPARTMENT_OVERVIEW";

// The operator on whose behalf a request runs; never serialised.
struct AuditActor {
  std::int64_t operator_id = 0;
  std::string display_name;
};

// FieldTable<Employee> maps these members to columns. department_name and branch_name are read
// through COALESCE over the select's joins, so they are empty strings rather than missing when no
// department or branch row joins.
struct Employee {
  std::int64_t id = 0;
  std::string code;
  std::string first_name;
  std::string last_name;
  std::optional<std::int64_t> department_id;
  std::string department_name;
  std::optional<std::int64_t> branch_id;
  std::string branch_name;
  // payroll_type and active are kInserted, so the employee's update leaves them alone; changing
  // either needs a statement of its own.
  PayrollType payroll_type;
  bool active = false;
  std::string created_at;
  std::string updated_at;
};

// valid_to and created_at are kReadOnly in the field table, so neither the insert nor the update
// of settings writes them. None of these members has an audit key, so settings leave no audit
// image.
struct EmployeePaySettings {
  std::int64_t id = 0;
  std::int64_t employee_id = 0;
  std::string valid_from;
  std::optional<std::string> valid_to;
  PayrollType payroll_type;
  Money regular_rate;
  Money sick_rate;
  Money vacation_rate;
  Money holiday_rate;
  Money work_from_home_rate;
  Money waiting_rate;
  Money fixed_amount;
  Money transport;
  TransportMode transport_mode;
  Money mobile_allowance;
  BasisPoints sunday_bonus_bp;
  BasisPoints overtime_bonus_bp;
  BasisPoints night_bonus_bp;
  std::string created_at;
};

struct EmployeeDetail {
  Employee employee;
  // Optional, so code working from a detail has to handle an employee without pay settings.
  std::optional<EmployeePaySettings> settings;
};

struct Department {
  std::int64_t id = 0;
  std::string code;
  std::string name;
  bool active = false;
};

struct Branch {
  std::int64_t id = 0;
  std::string code;
  std::string name;
  bool active = false;
};

struct OrganizationSettings {
  std::string employer_name;
  std::string employer_address;
  std::string employer_tax_id;
  std::string operator_name;
};

// Every field of a period is kReadOnly or kExpression, so the field table gives a period no insert
// or update columns. last_reopen_reason comes from a subquery that takes the
// PAYROLL_PERIOD_REOPENED audit row with the highest id for this period.
struct PayrollPeriod {
  std::int64_t id = 0;
  int year = 0;
  int month = 0;
  PayrollPeriodStatus status;
  std::string created_at;
  std::optional<std::string> locked_at;
  std::optional<std::string> locked_by;
  std::optional<std::int64_t> locked_by_operator_id;
  std::string updated_at;
  std::optional<std::string> last_reopen_reason;
};

// The member order here matches FieldTable<PayrollEntry>::kFields, which also fixes the JSON key
// order. When adding a member, add its Field in the same place. period_id and employee_id are
// kInserted, so an update never moves an entry to another period or employee.
struct PayrollEntry {
  std::int64_t id = 0;
  std::int64_t period_id = 0;
  std::int64_t employee_id = 0;
  PayrollEntryStatus status;
  PayrollType payroll_type;
  std::string employee_code_snapshot;
  std::string employee_name_snapshot;
  std::optional<std::int64_t> department_id_snapshot;
  std::string department_name_snapshot;
  WorkMinutes regular_minutes;
  WorkMinutes sunday_minutes;
  WorkMinutes overtime_minutes;
  WorkMinutes night_minutes;
  WorkMinutes sick_minutes;
  WorkMinutes vacation_minutes;
  WorkMinutes holiday_minutes;
  WorkMinutes work_from_home_minutes;
  WorkMinutes waiting_minutes;
  Money mobile_bill;
  Money mobile_deduction;
  Money advance;
  Money loan_disbursement;
  Money credit_repayment;
  // It has no audit key, so it is left out of the audit image, as are the name and department
  // snapshots and note.
  Money legacy_credit_repayment;
  Money drinks;
  Money other_deduction;
  Money stimulation;
  Money destimulation;
  Money other_allowance;
  std::string note;
  Money account_payment;
  Money cash_payment;
  Money regular_rate;
  Money sick_rate;
  Money vacation_rate;
  Money holiday_rate;
  Money work_from_home_rate;
  Money waiting_rate;
  // This is the settings' monthly amount as saved with the entry. Its JSON key is "fixedAmount"
  // but its audit key is "fixedAmountSnapshot", because the audit key "fixedAmount" belongs to
  // fixed_result_amount.
  Money fixed_amount;
  Money transport;
  TransportMode transport_mode;
  // Optional, unlike the other snapshot members; its column is transport_days, without a _snapshot
  // suffix.
  std::optional<std::int64_t> transport_days;
  Money mobile_allowance;
  BasisPoints sunday_bonus_bp;
  BasisPoints overtime_bonus_bp;
  BasisPoints night_bonus_bp;
  std::string calculation_version;
  Money regular_amount;
  Money sunday_amount;
  Money overtime_amount;
  Money night_amount;
  Money sick_amount;
  Money vacation_amount;
  Money holiday_amount;
  Money work_from_home_amount;
  Money waiting_amount;
  // This is the amount actually paid for the fixed part. It is stored in fixed_amount_money, with
  // JSON key "fixedResultAmount" and audit key "fixedAmount"; see fixed_amount above for the
  // crossed keys.
  Money fixed_result_amount;
  Money transport_amount;
  Money hours_total;
  Money allowances_total;
  Money deductions_total;
  Money total_payment;
  // kReadOnly: the entry's insert and update never set it, so it changes only by a statement of
  // its own or by the database.
  std::optional<std::string> finalized_at;
  std::string created_at;
  std::string updated_at;
};

struct PayrollEntryContext {
  PayrollPeriod period;
  Employee employee;
  EmployeePaySettings settings;
  // Optional, so the context also serves an employee who has no entry in the period yet.
  std::optional<PayrollEntry> entry;
};

struct PayrollEmployeeSummary {
  std::int64_t employee_id = 0;
  std::string code;
  std::string full_name;
  std::string department_name;
  PayrollType payroll_type;
  std::int64_t entry_id = 0;
  std::string entry_status;
  Money total_payment;
  // A summary row may still carry an employee with no settings; check this flag before relying on
  // rate-based values.
  bool has_settings = false;
};

struct PayrollEmployeeCandidate {
  std::int64_t employee_id = 0;
  std::string code;
  std::string full_name;
  std::string department_name;
  PayrollType payroll_type;
  std::string entry_status;
};

struct PayrollPeriodLockBlocker {
  std::string code;
  std::int64_t employee_id = 0;
  std::string employee_code;
  std::string message;
};

struct PayrollPeriodReopenSummary {
  PayrollPeriod period;
  std::int64_t finalized_count = 0;
  Money total_payment;
  Money account_payment;
  Money cash_payment;
};

struct EmployeeLoan {
  std::int64_t id = 0;
  std::int64_t employee_id = 0;
  LoanType type;
  std::string issued_on;
  Money principal;
  Money planned_installment;
  Money repaid;
  Money remaining;
  std::string note;
  std::string created_at;
};

// A loan as seen from one payroll entry (EmployeeLoan's fields at the same
// level in JSON, plus the two below).
struct PayrollLoan {
  EmployeeLoan loan;
  Money current_repayment;
  Money remaining_before;
};

struct LoanRepayment {
  std::int64_t loan_id = 0;
  Money amount;
};

struct Operator {
  std::int64_t id = 0;
  std::string display_name;
  bool active = false;
  std::string created_at;
  std::string updated_at;
};

// Never serialised.
struct OperatorPIN {
  std::int64_t operator_id = 0;
  std::string algorithm;
  int version = 0;
  std::int64_t iterations = 0;
  // std::string holds these bytes with their length, including any zero bytes, so use size() and
  // never a C-string view.
  std::string salt;  // raw bytes
  std::string hash;  // raw bytes
};

struct AuditEntry {
  std::string created_at;
  std::string actor;
  std::optional<std::int64_t> actor_id;
  std::string action;
  std::optional<std::string> reason;
};
using PayrollPeriodAuditEntry = AuditEntry;

struct DataProtectionAuditEntry {
  std::string created_at;
  std::string actor;
  std::optional<std::int64_t> actor_id;
  std::string action;
  // Unlike AuditEntry::reason, this is always present, as a possibly empty string.
  std::string reason;
};

// Never serialised.
struct ReportFilter {
  ReportType type;
  std::int64_t period_id = 0;
  std::optional<std::int64_t> department_id;
  std::optional<std::int64_t> employee_id;
  bool include_unfinalized = false;
};

// PayrollEntry's fields at the same level in JSON, plus the period.
struct ReportEntry {
  PayrollEntry entry;
  int period_year = 0;
  int period_month = 0;
};

// Never serialised.
struct ReportExportAudit {
  ReportType report_type;
  std::int64_t period_id = 0;
  std::optional<std::int64_t> department_id;
  std::optional<std::int64_t> employee_id;
  // A vector, so one export can record several distinct calculation versions.
  std::vector<std::string> calculation_versions;
  Money total_amount;
  std::string sha256;
  std::string file_name;
};

struct BackupInfo {
  std::string file_name;
  std::string path;
  std::string created_at;
  std::string reason;
  std::int64_t schema_version = 0;
  std::int64_t size_bytes = 0;
  std::string sha256;
  bool valid = false;
  bool managed = false;
};

struct RestorePlan {
  BackupInfo backup;
  // A separate BackupInfo with its own file name, path, checksum and validity flags, independent
  // of backup.
  BackupInfo safety_backup;
  std::string staged_at;
  std::string reason;
};

}  // namespace kelmira
