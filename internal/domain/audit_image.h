// The before and after images of the audit trail, built without a JSON tree:
// an object of scalar members written in the audit form (compact, UTF-8 kept
// with invalid sequences replaced, <, > and & inside strings as \u003c,
// \u003e and \u0026), and the images of the wide records. Values; safe to
// use from several threads as long as each image is built by one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/domain/records.h"

namespace kelmira {

class AuditImage {
 public:
  // An empty object ("{}"). Members added with Add are written in ascending
  // byte order of their keys, whatever order they are added in; the last
  // value wins for a repeated key.
  AuditImage() = default;

  AuditImage& Add(std::string_view key, std::string_view text);
  AuditImage& Add(std::string_view key, const char* text) { return Add(key, std::string_view(text)); }
  AuditImage& Add(std::string_view key, const std::string& text) { return Add(key, std::string_view(text)); }
  AuditImage& Add(std::string_view key, bool value);
  AuditImage& Add(std::string_view key, std::int64_t value);
  AuditImage& Add(std::string_view key, int value) { return Add(key, static_cast<std::int64_t>(value)); }
  // null when absent.
  AuditImage& Add(std::string_view key, const std::optional<std::int64_t>& value);
  // An array of strings, empty rather than null.
  AuditImage& Add(std::string_view key, const std::vector<std::string>& texts);

  // The image in the audit form, e.g. {"active":true,"name":"A\u0026B"}.
  std::string Text() const;

 private:
  friend AuditImage AuditFieldsImage(const Employee& employee);
  friend AuditImage AuditFieldsImage(const PayrollEntry& entry);
  friend AuditImage JSONImage(const EmployeePaySettings& settings);

  // The images of a wide record; defined and used in the .cc file only.
  template <typename R>
  static AuditImage OfAuditFields(const R& record);

  // Each member as its key and its value's JSON text, in the order written.
  std::vector<std::pair<std::string, std::string>> members_;
  // Set for a record's JSON form, whose members keep the record's order.
  bool in_order_ = false;

  // Adds a member whose value is already JSON text.
  AuditImage& Put(std::string_view key, std::string value);
};

// The fields of the record that its field table gives an audit key (see
// record_fields.h), keys in ascending byte order.
AuditImage AuditFieldsImage(const Employee& employee);
AuditImage AuditFieldsImage(const PayrollEntry& entry);

// The record's whole JSON form (ToJSON), keys in the record's order.
AuditImage JSONImage(const EmployeePaySettings& settings);

}  // namespace kelmira
