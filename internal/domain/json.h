// JSON forms of the domain records (keys in declaration order, optional
// fields as null, Money/BasisPoints/WorkMinutes as integers, text codes as
// strings), a non-throwing decoder, and the compact audit encoder.
// Pure functions: safe to use from several threads.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "internal/domain/error.h"
#include "internal/domain/money.h"
#include "internal/domain/record_fields.h"
#include "internal/domain/records.h"

namespace kelmira {

// A JSON text or value that does not have the form of the record asked for.
// Decoding errors carry a detail: "neispravan JSON zapis: polje "id": očekivan
// cijeli broj".
inline constexpr Sentinel kErrInvalidJSON{"neispravan JSON zapis", "INVALID_JSON"};

// An object key the record does not have, where such keys are refused (see
// UnknownKeys): "neispravan JSON zapis: polje "employee.foo" nije poznato".
inline constexpr Sentinel kErrUnknownJSONKey{"neispravan JSON zapis", "UNKNOWN_JSON_KEY"};

// What decoding does with an object key the record does not have: records
// read back from our own files ignore it (a newer version may have written
// it); arguments from the page refuse it, so that a page and a program that
// have drifted apart fail at once instead of dropping what the user typed.
enum class UnknownKeys { kIgnore, kRefuse };

namespace json_detail {

// Each serialised record lists its fields once, as (JSON key, member) pairs in
// declaration order; encoding and decoding both walk that list. Other layers
// specialise Fields for their own views and input records in the same way and
// then get to_json/from_json, ToJSON and DecodeJSON for them. A field may be
// any type Value accepts below, including a nested record or a list. The wide
// records walk their field tables (record_fields.h) instead of a list here.
template <typename T>
struct Fields {
  static constexpr bool kDefined = false;
};

template <typename T>
concept Record = Fields<T>::kDefined;

// Opens the field list of a record; used inside namespace kelmira::json_detail
// here and by the layers above for their own records.
#define KELMIRA_JSON_FIELDS(Type)          \
  template <>                              \
  struct Fields<Type> {                    \
    static constexpr bool kDefined = true; \
    template <typename R, typename F>      \
    static void Visit(R& r, F&& f);        \
  };                                       \
  template <typename R, typename F>        \
  void Fields<Type>::Visit(R& r, F&& f)

KELMIRA_JSON_FIELDS(Employee) { VisitJSONFields<Employee>(r, f); }

KELMIRA_JSON_FIELDS(EmployeePaySettings) { VisitJSONFields<EmployeePaySettings>(r, f); }

KELMIRA_JSON_FIELDS(EmployeeDetail) {
  f("employee", r.employee);
  f("settings", r.settings);
}

KELMIRA_JSON_FIELDS(Department) {
  f("id", r.id);
  f("code", r.code);
  f("name", r.name);
  f("active", r.active);
}

KELMIRA_JSON_FIELDS(Branch) {
  f("id", r.id);
  f("code", r.code);
  f("name", r.name);
  f("active", r.active);
}

KELMIRA_JSON_FIELDS(OrganizationSettings) {
  f("employerName", r.employer_name);
  f("employerAddress", r.employer_address);
  f("employerTaxId", r.employer_tax_id);
  f("operatorName", r.operator_name);
}

KELMIRA_JSON_FIELDS(PayrollPeriod) { VisitJSONFields<PayrollPeriod>(r, f); }

KELMIRA_JSON_FIELDS(PayrollEntry) { VisitJSONFields<PayrollEntry>(r, f); }

KELMIRA_JSON_FIELDS(PayrollEntryContext) {
  f("period", r.period);
  f("employee", r.employee);
  f("settings", r.settings);
  f("entry", r.entry);
}

KELMIRA_JSON_FIELDS(PayrollEmployeeSummary) {
  f("employeeId", r.employee_id);
  f("code", r.code);
  f("fullName", r.full_name);
  f("departmentName", r.department_name);
  f("payrollType", r.payroll_type);
  f("entryId", r.entry_id);
  f("entryStatus", r.entry_status);
  f("totalPayment", r.total_payment);
  f("hasSettings", r.has_settings);
}

KELMIRA_JSON_FIELDS(PayrollEmployeeCandidate) {
  f("employeeId", r.employee_id);
  f("code", r.code);
  f("fullName", r.full_name);
  f("departmentName", r.department_name);
  f("payrollType", r.payroll_type);
  f("entryStatus", r.entry_status);
}

KELMIRA_JSON_FIELDS(PayrollPeriodLockBlocker) {
  f("code", r.code);
  f("employeeId", r.employee_id);
  f("employeeCode", r.employee_code);
  f("message", r.message);
}

KELMIRA_JSON_FIELDS(PayrollPeriodReopenSummary) {
  f("period", r.period);
  f("finalizedCount", r.finalized_count);
  f("totalPayment", r.total_payment);
  f("accountPayment", r.account_payment);
  f("cashPayment", r.cash_payment);
}

KELMIRA_JSON_FIELDS(EmployeeLoan) {
  f("id", r.id);
  f("employeeId", r.employee_id);
  f("type", r.type);
  f("issuedOn", r.issued_on);
  f("principal", r.principal);
  f("plannedInstallment", r.planned_installment);
  f("repaid", r.repaid);
  f("remaining", r.remaining);
  f("note", r.note);
  f("createdAt", r.created_at);
}

// The loan's own fields sit at the top level, not under a "loan" key.
KELMIRA_JSON_FIELDS(PayrollLoan) {
  Fields<EmployeeLoan>::Visit(r.loan, f);
  f("currentRepayment", r.current_repayment);
  f("remainingBefore", r.remaining_before);
}

KELMIRA_JSON_FIELDS(LoanRepayment) {
  f("loanId", r.loan_id);
  f("amount", r.amount);
}

KELMIRA_JSON_FIELDS(Operator) {
  f("id", r.id);
  f("displayName", r.display_name);
  f("active", r.active);
  f("createdAt", r.created_at);
  f("updatedAt", r.updated_at);
}

// Also PayrollPeriodAuditEntry, which is the same type.
KELMIRA_JSON_FIELDS(AuditEntry) {
  f("createdAt", r.created_at);
  f("actor", r.actor);
  f("actorId", r.actor_id);
  f("action", r.action);
  f("reason", r.reason);
}

KELMIRA_JSON_FIELDS(DataProtectionAuditEntry) {
  f("createdAt", r.created_at);
  f("actor", r.actor);
  f("actorId", r.actor_id);
  f("action", r.action);
  f("reason", r.reason);
}

// The entry's own fields sit at the top level, not under an "entry" key.
KELMIRA_JSON_FIELDS(ReportEntry) {
  Fields<PayrollEntry>::Visit(r.entry, f);
  f("periodYear", r.period_year);
  f("periodMonth", r.period_month);
}

KELMIRA_JSON_FIELDS(BackupInfo) {
  f("fileName", r.file_name);
  f("path", r.path);
  f("createdAt", r.created_at);
  f("reason", r.reason);
  f("schemaVersion", r.schema_version);
  f("sizeBytes", r.size_bytes);
  f("sha256", r.sha256);
  f("valid", r.valid);
  f("managed", r.managed);
}

KELMIRA_JSON_FIELDS(RestorePlan) {
  f("backup", r.backup);
  f("safetyBackup", r.safety_backup);
  f("stagedAt", r.staged_at);
  f("reason", r.reason);
}

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsTextCode : std::false_type {};
template <typename Tag>
struct IsTextCode<TextCode<Tag>> : std::true_type {};

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

template <typename T>
concept Amount = std::same_as<T, Money> || std::same_as<T, BasisPoints> || std::same_as<T, WorkMinutes>;

template <typename T>
concept Integer = std::same_as<T, int> || std::same_as<T, std::int64_t>;

template <typename T>
concept Value = Record<T> || Amount<T> || IsTextCode<T>::value || Integer<T> || std::same_as<T, bool> ||
    std::same_as<T, std::string> || IsOptional<T>::value || IsVector<T>::value;

template <typename J, typename T>
J Encode(const T& value) {
  if constexpr (Record<T>) {
    J object = J::object();
    Fields<T>::Visit(value, [&object](const char* key, const auto& field) { object[key] = Encode<J>(field); });
    return object;
  } else if constexpr (IsOptional<T>::value) {
    return value.has_value() ? Encode<J>(*value) : J(nullptr);
  } else if constexpr (IsVector<T>::value) {
    // A list is always an array, empty rather than null.
    J array = J::array();
    auto& items = array.template get_ref<typename J::array_t&>();
    items.reserve(value.size());
    for (const auto& item : value) items.push_back(Encode<J>(item));
    return array;
  } else if constexpr (IsTextCode<T>::value) {
    return J(value.Text());
  } else if constexpr (Amount<T>) {
    return J(value.Value());
  } else if constexpr (std::same_as<T, bool>) {
    return J(value);
  } else if constexpr (Integer<T>) {
    return J(static_cast<std::int64_t>(value));
  } else {
    static_assert(std::same_as<T, std::string>, "no JSON form for this type");
    return J(value);
  }
}

// `problem` at `path` ("employee.id"; empty for the whole value).
Error DecodeError(const std::string& path, std::string_view problem);

// kErrUnknownJSONKey for the key at `path` ("employee.foo").
Error UnknownKeyError(const std::string& path);

template <typename J>
Result<std::int64_t> DecodeInteger(const J& j, const std::string& path, std::int64_t min, std::int64_t max) {
  std::int64_t value = 0;
  if (j.is_number_unsigned()) {
    const auto u = j.template get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(max)) return Fail(DecodeError(path, "broj je izvan dopuštenog raspona"));
    value = static_cast<std::int64_t>(u);
  } else if (j.is_number_integer()) {
    value = j.template get<std::int64_t>();
  } else {
    return Fail(DecodeError(path, "očekivan cijeli broj"));
  }
  if (value < min || value > max) return Fail(DecodeError(path, "broj je izvan dopuštenog raspona"));
  return value;
}

template <typename J, typename T>
Status Decode(const J& j, T& out, const std::string& path, UnknownKeys unknown = UnknownKeys::kIgnore) {
  if constexpr (Record<T>) {
    if (!j.is_object()) return Fail(DecodeError(path, "očekivan objekt"));
    Status status;
    std::size_t matched = 0;
    Fields<T>::Visit(out, [&](const char* key, auto& field) {
      if (!status.has_value()) return;
      const auto it = j.find(key);
      if (it == j.end()) return;  // an absent key leaves the field at its default
      ++matched;
      status = Decode(*it, field, path.empty() ? std::string(key) : path + "." + key, unknown);
    });
    if (!status.has_value() || unknown == UnknownKeys::kIgnore || matched == j.size()) return status;
    // Some key is not the record's: name the first one in the object.
    std::vector<std::string_view> keys;
    Fields<T>::Visit(out, [&keys](const char* key, const auto&) { keys.emplace_back(key); });
    for (const auto& item : j.items()) {
      if (std::find(keys.begin(), keys.end(), item.key()) == keys.end()) {
        return Fail(UnknownKeyError(path.empty() ? item.key() : path + "." + item.key()));
      }
    }
    return status;
  } else if constexpr (IsOptional<T>::value) {
    if (j.is_null()) {
      out.reset();
      return {};
    }
    typename T::value_type inner{};
    RETURN_IF_ERROR(Decode(j, inner, path, unknown));
    out = std::move(inner);
    return {};
  } else if constexpr (IsVector<T>::value) {
    out.clear();
    if (j.is_null()) return {};  // null reads as an empty list
    if (!j.is_array()) return Fail(DecodeError(path, "očekivan niz"));
    out.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      typename T::value_type item{};
      RETURN_IF_ERROR(Decode(j[i], item, path + "[" + std::to_string(i) + "]", unknown));
      out.push_back(std::move(item));
    }
    return {};
  } else if constexpr (IsTextCode<T>::value) {
    if (!j.is_string()) return Fail(DecodeError(path, "očekivan tekst"));
    out = T(j.template get_ref<const std::string&>());
    return {};
  } else if constexpr (Amount<T>) {
    ASSIGN_OR_RETURN(const std::int64_t v, DecodeInteger(j, path, std::numeric_limits<std::int64_t>::min(),
                                                         std::numeric_limits<std::int64_t>::max()));
    out = T(v);
    return {};
  } else if constexpr (std::same_as<T, bool>) {
    if (!j.is_boolean()) return Fail(DecodeError(path, "očekivana logička vrijednost"));
    out = j.template get<bool>();
    return {};
  } else if constexpr (Integer<T>) {
    ASSIGN_OR_RETURN(const std::int64_t v,
                     DecodeInteger(j, path, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    out = static_cast<T>(v);
    return {};
  } else {
    static_assert(std::same_as<T, std::string>, "no JSON form for this type");
    if (!j.is_string()) return Fail(DecodeError(path, "očekivan tekst"));
    out = j.template get_ref<const std::string&>();
    return {};
  }
}

// `text`, a serialised JSON value, with <, > and & written as \u003c, \u003e
// and \u0026: the last step of the audit and file forms.
std::string EscapeMarkup(const std::string& text);

// The detail of a nlohmann exception without its "[json.exception...] " tag.
std::string ExceptionDetail(const char* what);

template <typename BasicJsonType>
inline constexpr bool kIsJson = nlohmann::detail::is_basic_json<BasicJsonType>::value;

template <typename BasicJsonType, typename T>
void FromJSONOrThrow(const BasicJsonType& j, T& out) {
  const Status status = Decode(j, out, std::string());
  if (!status.has_value()) throw nlohmann::detail::type_error::create(302, status.error().Text(), &j);
}

}  // namespace json_detail

// nlohmann's conversion hooks, found by argument-dependent lookup, so that
// `nlohmann::ordered_json j = employee;` and `j.get<Employee>()` work for
// nlohmann::json and nlohmann::ordered_json alike. from_json is strict (no
// coercion of types) and reports a mismatch by throwing nlohmann's type_error,
// as nlohmann requires; our own code decodes with DecodeJSON instead.
template <typename BasicJsonType, typename T,
          std::enable_if_t<json_detail::kIsJson<BasicJsonType> && json_detail::Record<T>, int> = 0>
void to_json(BasicJsonType& j, const T& value) {
  j = json_detail::Encode<BasicJsonType>(value);
}

template <typename BasicJsonType, typename T,
          std::enable_if_t<json_detail::kIsJson<BasicJsonType> && json_detail::Record<T>, int> = 0>
void from_json(const BasicJsonType& j, T& value) {
  json_detail::FromJSONOrThrow(j, value);
}

template <typename BasicJsonType, std::enable_if_t<json_detail::kIsJson<BasicJsonType>, int> = 0>
void to_json(BasicJsonType& j, Money value) {
  j = value.Value();
}
template <typename BasicJsonType, std::enable_if_t<json_detail::kIsJson<BasicJsonType>, int> = 0>
void to_json(BasicJsonType& j, BasisPoints value) {
  j = value.Value();
}
template <typename BasicJsonType, std::enable_if_t<json_detail::kIsJson<BasicJsonType>, int> = 0>
void to_json(BasicJsonType& j, WorkMinutes value) {
  j = value.Value();
}
template <typename BasicJsonType, typename Tag, std::enable_if_t<json_detail::kIsJson<BasicJsonType>, int> = 0>
void to_json(BasicJsonType& j, const TextCode<Tag>& value) {
  j = value.Text();
}

template <typename BasicJsonType, std::enable_if_t<json_detail::kIsJson<BasicJsonType>, int> = 0>
void from_json(const BasicJsonType& j, Money& value) {
  json_detail::FromJSONOrThrow(j, value);
}
template <typename BasicJsonType, std::enable_if_t<json_detail::kIsJson<BasicJsonType>, int> = 0>
void from_json(const BasicJsonType& j, BasisPoints& value) {
  json_detail::FromJSONOrThrow(j, value);
}
template <typename BasicJsonType, std::enable_if_t<json_detail::kIsJson<BasicJsonType>, int> = 0>
void from_json(const BasicJsonType& j, WorkMinutes& value) {
  json_detail::FromJSONOrThrow(j, value);
}
template <typename BasicJsonType, typename Tag, std::enable_if_t<json_detail::kIsJson<BasicJsonType>, int> = 0>
void from_json(const BasicJsonType& j, TextCode<Tag>& value) {
  json_detail::FromJSONOrThrow(j, value);
}

// The JSON image of a record, an amount, a text code, a plain field value, or
// an optional (null when absent) or list of any of these, with object keys in the
// record's declaration order.
template <typename T>
requires json_detail::Value<T> nlohmann::ordered_json ToJSON(const T& value) {
  return json_detail::Encode<nlohmann::ordered_json>(value);
}

// `j` decoded as T, strictly: a value of the wrong JSON type (a text for a
// number, a fraction or null for an integer, ...) fails rather than being
// converted; a missing key leaves the field at its default, and a key T does
// not have is ignored or refused as `unknown` says. Never throws. Errors:
// kErrInvalidJSON with a detail naming the field, e.g. `neispravan JSON
// zapis: polje "settings.sickRate": očekivan cijeli broj`; kErrUnknownJSONKey.
template <typename T, typename BasicJsonType>
requires json_detail::Value<T> && json_detail::kIsJson<BasicJsonType> Result<T> DecodeJSON(
    const BasicJsonType& j, UnknownKeys unknown = UnknownKeys::kIgnore) {
  T out{};
  try {
    RETURN_IF_ERROR(json_detail::Decode(j, out, std::string(), unknown));
  } catch (const nlohmann::json::exception& e) {
    return Fail(Error::WithDetail(kErrInvalidJSON, json_detail::ExceptionDetail(e.what())));
  }
  return out;
}

// `text` parsed as JSON (no comments, strict UTF-8). Never throws.
// Errors: kErrInvalidJSON with the byte position of the fault.
Result<nlohmann::json> ParseJSON(std::string_view text);

// ParseJSON, then DecodeJSON<T>.
template <typename T>
requires json_detail::Value<T> Result<T> DecodeJSONText(std::string_view text) {
  ASSIGN_OR_RETURN(const nlohmann::json j, ParseJSON(text));
  return DecodeJSON<T>(j);
}

// The audit form of `value`: compact (no white space), UTF-8 kept as is with
// any invalid byte sequence replaced by U+FFFD, and <, > and & inside strings
// written as \u003c, \u003e and \u0026. A nlohmann::json argument converts
// implicitly, with its keys already in ascending byte order.
std::string EncodeAuditJSON(const nlohmann::ordered_json& value);

// As EncodeAuditJSON but indented with two spaces (backup manifests and the
// restore plan).
std::string EncodeIndentedJSON(const nlohmann::ordered_json& value);

// An object image built from key/value pairs, keys in ascending byte order
// whatever order they are given in (the last value wins for a repeated key).
nlohmann::ordered_json SortedObject(std::initializer_list<std::pair<std::string, nlohmann::ordered_json>> members);

}  // namespace kelmira
