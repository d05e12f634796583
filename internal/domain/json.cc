#include "internal/domain/json.h"

#include <cstring>
#include <map>

namespace kelmira {
namespace json_detail {

Error DecodeError(const std::string& path, std::string_view problem) {
  if (path.empty()) return Error::WithDetail(kErrInvalidJSON, problem);
  std::string detail = "polje ";
  detail.append(Quote(path)).append(": ").append(problem);
  return Error::WithDetail(kErrInvalidJSON, detail);
}

Error UnknownKeyError(const std::string& path) {
  std::string detail = "polje ";
  detail.append(Quote(path)).append(" nije poznato");
  return Error::WithDetail(kErrUnknownJSONKey, detail);
}

std::string ExceptionDetail(const char* what) {
  std::string_view text(what);
  if (text.starts_with("[json.exception.")) {
    const auto end = text.find("] ");
    if (end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

// nlohmann's serializer escapes only what JSON requires; the audit and file
// forms also escape the HTML-significant characters so that an image can
// never be read as markup. They occur in the serialised text only inside
// strings, so a plain byte replacement is exact.
std::string EscapeMarkup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '<':
        out.append("\\u003c");
        break;
      case '>':
        out.append("\\u003e");
        break;
      case '&':
        out.append("\\u0026");
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace json_detail

namespace {

std::string Dump(const nlohmann::ordered_json& value, int indent) {
  return json_detail::EscapeMarkup(
      value.dump(indent, ' ', /*ensure_ascii=*/false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace

Result<nlohmann::json> ParseJSON(std::string_view text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    return Fail(Error::WithDetail(kErrInvalidJSON, "tekst nije ispravan JSON (bajt " + std::to_string(e.byte) + ")"));
  } catch (const nlohmann::json::exception& e) {
    return Fail(Error::WithDetail(kErrInvalidJSON, json_detail::ExceptionDetail(e.what())));
  }
}

std::string EncodeAuditJSON(const nlohmann::ordered_json& value) { return Dump(value, -1); }

std::string EncodeIndentedJSON(const nlohmann::ordered_json& value) { return Dump(value, 2); }

nlohmann::ordered_json SortedObject(std::initializer_list<std::pair<std::string, nlohmann::ordered_json>> members) {
  // std::string compares as unsigned bytes, which is the order required.
  std::map<std::string, nlohmann::ordered_json> sorted;
  for (const auto& [key, value] : members) sorted.insert_or_assign(key, value);
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (auto& [key, value] : sorted) object.emplace(key, std::move(value));
  return object;
}

}  // namespace kelmira
