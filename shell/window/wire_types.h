// The TypeScript form of what crosses the bridge, written from the program's
// own field lists: one interface per record and each bound operation's
// argument and result types. The page's wire module is generated from it.
// One WireTypes per thread.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "internal/domain/error.h"
#include "internal/domain/json.h"

namespace kelmira::window {

class WireTypes {
 public:
  // The TypeScript type of T: boolean, number (integers and amounts), string
  // (texts and text codes), `X | null` for an optional, `X[]` for a list,
  // unknown for a free JSON tree, and for a record the name of its interface,
  // which is added on first use with its fields in JSON order.
  template <typename T>
  std::string TypeOf();

  void AddOperation(std::string name, std::vector<std::string> arguments, std::string result);

  // The whole TypeScript module: the interfaces by name, WireOperations (each
  // operation's `args` tuple and `result`) and OperationName. Fails when two
  // records of different namespaces have one name.
  Result<std::string> Module() const;

 private:
  struct Field {
    std::string key;
    std::string type;
  };
  struct Operation {
    std::vector<std::string> arguments;
    std::string result;
  };

  // The unqualified C++ name of a record type ("EmployeeView").
  static std::string RecordName(const std::type_info& type);

  // Adds the interface `name`; REQUIRES: no other record has that name.
  void AddRecord(const std::string& name, std::string cpp_type, std::vector<Field> fields);
  bool HasRecord(const std::string& name, const std::string& cpp_type);

  std::map<std::string, std::pair<std::string, std::vector<Field>>> records_;  // name → (C++ type, fields)
  std::map<std::string, Operation> operations_;
  std::string clash_;
};

template <typename T>
std::string WireTypes::TypeOf() {
  if constexpr (std::is_same_v<T, bool>) {
    return "boolean";
  } else if constexpr (json_detail::Record<T>) {
    const std::string name = RecordName(typeid(T));
    if (!HasRecord(name, typeid(T).name())) {
      AddRecord(name, typeid(T).name(), {});  // first, so that a record inside itself ends
      std::vector<Field> fields;
      T sample{};
      json_detail::Fields<T>::Visit(sample, [&](const char* key, const auto& field) {
        fields.push_back(Field{key, TypeOf<std::remove_cvref_t<decltype(field)>>()});
      });
      AddRecord(name, typeid(T).name(), std::move(fields));
    }
    return name;
  } else if constexpr (json_detail::IsOptional<T>::value) {
    return TypeOf<typename T::value_type>() + " | null";
  } else if constexpr (json_detail::IsVector<T>::value) {
    const std::string item = TypeOf<typename T::value_type>();
    return item.find(' ') == std::string::npos ? item + "[]" : "(" + item + ")[]";
  } else if constexpr (json_detail::IsTextCode<T>::value || std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (json_detail::Amount<T> || std::is_integral_v<T>) {
    return "number";
  } else if constexpr (std::is_same_v<T, nlohmann::json> || std::is_same_v<T, nlohmann::ordered_json>) {
    return "unknown";
  } else {
    static_assert(sizeof(T) == 0, "a type that crosses the bridge needs a JSON field list (KELMIRA_JSON_FIELDS)");
    return {};
  }
}

}  // namespace kelmira::window
