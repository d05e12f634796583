// JSON text of the domain records written straight into a string, without the
// nlohmann tree: the same bytes as ToJSON(value) dumped compactly with UTF-8
// kept and invalid byte sequences replaced (the page's wire form), at a
// fraction of the cost for large answers. Pure functions: safe to use from
// several threads.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/domain/json.h"

namespace kelmira {

// Appends `text` as a JSON string literal: '"' and '\' escaped, the control
// characters below U+0020 as \b \t \n \f \r or \u00xx, everything else
// (including U+007F and non-ASCII UTF-8) as it is. A text that is not valid
// UTF-8 is written as nlohmann's serializer writes it with its replace
// handler, so the result never depends on which encoder ran.
void AppendJSONString(std::string& out, std::string_view text);

namespace json_detail {

inline void AppendJSONInteger(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

template <typename T>
void AppendText(std::string& out, const T& value) {
  if constexpr (Record<T>) {
    out.push_back('{');
    bool first = true;
    Fields<T>::Visit(value, [&out, &first](const char* key, const auto& field) {
      if (!first) out.push_back(',');
      first = false;
      AppendJSONString(out, key);
      out.push_back(':');
      AppendText(out, field);
    });
    out.push_back('}');
  } else if constexpr (IsOptional<T>::value) {
    if (value.has_value()) {
      AppendText(out, *value);
    } else {
      out.append("null");
    }
  } else if constexpr (IsVector<T>::value) {
    out.push_back('[');
    bool first = true;
    for (const auto& item : value) {
      if (!first) out.push_back(',');
      first = false;
      AppendText(out, item);
    }
    out.push_back(']');
  } else if constexpr (IsTextCode<T>::value) {
    AppendJSONString(out, value.Text());
  } else if constexpr (Amount<T>) {
    AppendJSONInteger(out, value.Value());
  } else if constexpr (std::same_as<T, bool>) {
    out.append(value ? "true" : "false");
  } else if constexpr (Integer<T>) {
    AppendJSONInteger(out, static_cast<std::int64_t>(value));
  } else {
    static_assert(std::same_as<T, std::string>, "no JSON form for this type");
    AppendJSONString(out, value);
  }
}

}  // namespace json_detail

// The compact JSON text of a record (or any value ToJSON accepts): byte for
// byte ToJSON(value).dump(-1, ' ', false, error_handler_t::replace).
// REQUIRES: no record lists the same key twice (the tree would keep one).
template <typename T>
requires json_detail::Value<T> std::string ToJSONText(const T& value) {
  std::string out;
  json_detail::AppendText(out, value);
  return out;
}

}  // namespace kelmira
