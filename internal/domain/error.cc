#include "internal/domain/error.h"

#include <cstdio>

namespace kelmira {

Error::Error(const Sentinel& sentinel)
    : node_(std::make_shared<const Node>(Node{std::string(sentinel.Text()), &sentinel, nullptr})) {}

Error Error::New(std::string text) { return Error(std::make_shared<const Node>(Node{std::move(text), nullptr, nullptr})); }

Error Error::Wrap(std::string_view prefix, const Error& inner) {
  std::string text;
  text.reserve(prefix.size() + 2 + inner.Text().size());
  text.append(prefix).append(": ").append(inner.Text());
  return Error(std::make_shared<const Node>(Node{std::move(text), nullptr, std::make_shared<const Error>(inner)}));
}

Error Error::WithDetail(const Error& inner, std::string_view detail) {
  std::string text = inner.Text();
  text.append(": ").append(detail);
  return Error(std::make_shared<const Node>(Node{std::move(text), nullptr, std::make_shared<const Error>(inner)}));
}

Error Error::Format(std::string_view format, const Error& inner) {
  std::string text;
  const auto at = format.find("%w");
  if (at == std::string_view::npos) {
    text.append(format).append(": ").append(inner.Text());
  } else {
    text.append(format.substr(0, at)).append(inner.Text()).append(format.substr(at + 2));
  }
  return Error(std::make_shared<const Node>(Node{std::move(text), nullptr, std::make_shared<const Error>(inner)}));
}

bool Is(const Error& error, const Sentinel& sentinel) {
  for (const Error* e = &error; e != nullptr; e = e->Cause()) {
    if (e->Own() == &sentinel) return true;
  }
  return false;
}

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (u < 0x20 || u == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", u);
          out.append(buf);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace kelmira
