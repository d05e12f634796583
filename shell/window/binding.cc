/*
 * Holds the non-template half of Binder: the texts for wrongly made calls, lookup of the handler
 * by name, logging of failures and the two answer forms. Call and CallText both go through Run,
 * which goes through Dispatch to a handler that Bind stored from the header's templates. Call
 * always hands back a tree and CallText always hands back text; each converts the other kind of
 * answer when it has to.
 */
#include "shell/window/binding.h"

#include <string>

#include "shell/window/page.h"

namespace kelmira::window {

namespace detail {

// The caller passes a 1-based index. The kErrInvalidArgument code lets the page tell refused input
// apart from other failures without reading the text.
Error ArgumentError(std::string_view operation, std::size_t index, std::string_view what) {
  std::string text = "argument ";
  text += std::to_string(index);
  text += " operacije ";
  text += operation;
  text += " nije ispravan: ";
  text += what;
  return Error::Worded(kErrInvalidArgument, std::move(text));
}

Error ArgumentCountError(std::string_view operation, std::size_t expected, std::size_t got) {
  std::string text = "neispravni argumenti operacije ";
  text += operation;
  text += ": očekivano ";
  text += std::to_string(expected);
  text += ", primljeno ";
  text += std::to_string(got);
  return Error::Worded(kErrInvalidArgument, std::move(text));
}

// No sentinel, so this failure carries no code of its own, unlike the refusals above.
Error EncodingError(std::string_view operation) {
  std::string text = "kodiranje rezultata operacije ";
  text += operation;
  text += " nije uspjelo";
  return Error::New(std::move(text));
}

}  // namespace detail

// Without a hook the context is dropped and nothing runs.
void Binder::Startup(std::shared_ptr<WindowContext> context) {
  if (startup_) startup_(std::move(context));
}

// A tree answer is returned as it is. Encoded text is parsed with exceptions off into
// ordered_json, so keys keep the text's order. Malformed text becomes EncodingError rather than a
// thrown exception.
Result<nlohmann::ordered_json> Binder::Call(std::string_view operation, const nlohmann::json& args) {
  Result<detail::Answer> answer = Run(operation, args);
  if (!answer.has_value()) return Fail(answer.error());
  if (auto* tree = std::get_if<nlohmann::ordered_json>(&*answer)) return std::move(*tree);
  nlohmann::ordered_json parsed =
      nlohmann::ordered_json::parse(std::get<EncodedJSON>(*answer).text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return Fail(detail::EncodingError(operation));
  return parsed;
}

// The reverse of Call: encoded text passes through byte for byte, and only a tree is dumped.
Result<std::string> Binder::CallText(std::string_view operation, const nlohmann::json& args) {
  Result<detail::Answer> answer = Run(operation, args);
  if (!answer.has_value()) return Fail(answer.error());
  if (auto* text = std::get_if<EncodedJSON>(&*answer)) return std::move(text->text);
  return detail::JsonText(std::get<nlohmann::ordered_json>(*answer));
}

Result<detail::Answer> Binder::Run(std::string_view operation, const nlohmann::json& args) {
  Result<detail::Answer> answer = Dispatch(operation, args);
  // Logs only errors whose FullText differs from Text, that is, ones carrying the system's own
  // words. Both Call and CallText come through here, so each failed call writes at most one line.
  if (!answer.has_value() && failure_log_ && answer.error().FullText() != answer.error().Text()) {
    failure_log_("operacija " + std::string(operation) + " nije uspjela: " + answer.error().FullText());
  }
  return answer;
}

// handlers_ compares with std::less<>, so a string_view finds its handler without building a
// string. Null becomes an empty array, which satisfies a zero-argument operation and gives any
// other operation a count error.
Result<detail::Answer> Binder::Dispatch(std::string_view operation, const nlohmann::json& args) {
  const auto it = handlers_.find(operation);
  if (it == handlers_.end())
    return Fail(Error::Worded(kErrUnknownOperation, "nepoznata operacija " + Quote(operation)));
  if (args.is_null()) return it->second(nlohmann::json::array());
  if (!args.is_array()) {
    return Fail(Error::Worded(kErrInvalidArgument, "neispravni argumenti operacije " + std::string(operation) +
                                                       ": očekivan popis argumenata"));
  }
  return it->second(args);
}

void Binder::Describe(WireTypes& types) const {
  for (const auto& [name, describe] : describers_) describe(types, name);
}

// handlers_ is a std::map, so the names come out sorted.
std::vector<std::string> Binder::Operations() const {
  std::vector<std::string> names;
  names.reserve(handlers_.size());
  for (const auto& [name, handler] : handlers_) names.push_back(name);
  return names;
}

}  // namespace kelmira::window
