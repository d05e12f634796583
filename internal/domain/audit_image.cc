/*
 * Builds audit images by hand: each member is held as its key and its finished JSON text. Put
 * keeps the members sorted by key unless the image is a record's ordered JSON form, and Text joins
 * them into one object and escapes the markup characters. The record images walk a field table or
 * a JSON field visitor and send every value through ValueText.
 */
#include "internal/domain/audit_image.h"

#include <algorithm>

#include "internal/domain/json_text.h"
#include "internal/domain/record_fields.h"

namespace kelmira {
namespace {

template <typename T>
std::string ValueText(const T& value) {
  std::string out;
  json_detail::AppendText(out, value);
  return out;
}

}  // namespace

template <typename R>
AuditImage AuditImage::OfAuditFields(const R& record) {
  AuditImage image;
  ForEachField<R>([&](const auto& field) {
    // Only fields with an audit key are kept; Put then sorts them, since in_order_ stays false
    // here.
    if (!field.audit.empty()) image.Put(field.audit, ValueText(record.*(field.member)));
  });
  return image;
}

AuditImage& AuditImage::Put(std::string_view key, std::string value) {
  // Ordered mode appends as given, with no search and no merging of repeated keys.
  if (in_order_) {
    members_.emplace_back(std::string(key), std::move(value));
    return *this;
  }
  // std::string compares as unsigned bytes, which is the order required.
  const auto at = std::lower_bound(members_.begin(), members_.end(), key,
                                   [](const auto& member, std::string_view k) { return member.first < k; });
  if (at != members_.end() && at->first == key) {
    at->second = std::move(value);
  } else {
    members_.emplace(at, std::string(key), std::move(value));
  }
  return *this;
}

AuditImage& AuditImage::Add(std::string_view key, std::string_view text) {
  std::string value;
  AppendJSONString(value, text);
  return Put(key, std::move(value));
}

AuditImage& AuditImage::Add(std::string_view key, bool value) { return Put(key, value ? "true" : "false"); }

AuditImage& AuditImage::Add(std::string_view key, std::int64_t value) { return Put(key, ValueText(value)); }

AuditImage& AuditImage::Add(std::string_view key, const std::optional<std::int64_t>& value) {
  return Put(key, ValueText(value));
}

AuditImage& AuditImage::Add(std::string_view key, const std::vector<std::string>& texts) {
  return Put(key, ValueText(texts));
}

std::string AuditImage::Text() const {
  std::string out = "{";
  for (const auto& [key, value] : members_) {
    // A size of 1 means only "{" so far, so the first member gets no comma.
    if (out.size() > 1) out.push_back(',');
    AppendJSONString(out, key);
    out.push_back(':');
    out.append(value);
  }
  out.push_back('}');
  // The escaping runs once over the finished text, keys included, not separately for each value.
  return json_detail::EscapeMarkup(out);
}

AuditImage AuditFieldsImage(const Employee& employee) { return AuditImage::OfAuditFields(employee); }

AuditImage AuditFieldsImage(const PayrollEntry& entry) { return AuditImage::OfAuditFields(entry); }

AuditImage JSONImage(const EmployeePaySettings& settings) {
  AuditImage image;
  // This is set before any Put, so the members keep the visitor's order.
  image.in_order_ = true;
  json_detail::Fields<EmployeePaySettings>::Visit(
      settings, [&image](const char* key, const auto& field) { image.Put(key, ValueText(field)); });
  return image;
}

}  // namespace kelmira
