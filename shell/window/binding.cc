#include "shell/window/binding.h"

#include <string>

namespace kelmira::window {

namespace detail {

Error ArgumentError(std::string_view operation, std::size_t index, std::string_view what) {
  std::string text = "argument ";
  text += std::to_string(index);
  text += " operacije ";
  text += operation;
  text += " nije ispravan: ";
  text += what;
  return Error::New(std::move(text));
}

Error ArgumentCountError(std::string_view operation, std::size_t expected, std::size_t got) {
  std::string text = "neispravni argumenti operacije ";
  text += operation;
  text += ": očekivano ";
  text += std::to_string(expected);
  text += ", primljeno ";
  text += std::to_string(got);
  return Error::New(std::move(text));
}

Error EncodingError(std::string_view operation) {
  std::string text = "kodiranje rezultata operacije ";
  text += operation;
  text += " nije uspjelo";
  return Error::New(std::move(text));
}

}  // namespace detail

void Binder::Startup(std::shared_ptr<WindowContext> context) {
  if (startup_) startup_(std::move(context));
}

Result<nlohmann::ordered_json> Binder::Call(std::string_view operation, const nlohmann::json& args) {
  const auto it = handlers_.find(operation);
  if (it == handlers_.end()) return Fail(Error::New("nepoznata operacija " + Quote(operation)));
  if (args.is_null()) return it->second(nlohmann::json::array());
  if (!args.is_array()) {
    return Fail(Error::New("neispravni argumenti operacije " + std::string(operation) +
                           ": očekivan popis argumenata"));
  }
  return it->second(args);
}

std::vector<std::string> Binder::Operations() const {
  std::vector<std::string> names;
  names.reserve(handlers_.size());
  for (const auto& [name, handler] : handlers_) names.push_back(name);
  return names;
}

}  // namespace kelmira::window
