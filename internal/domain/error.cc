/*
 * Builds errors as shared immutable nodes. A leaf holds a text and perhaps a sentinel, while each
 * wrapper holds its composed text and a pointer to the inner error, so Is and CodeOf find
 * sentinels by walking Cause links. A node stores a separate full text only when some error
 * beneath it carries system words, and Around composes both texts at once so wrapping keeps them.
 */
#include "internal/domain/error.h"

#include <cstdio>
#include <utility>

namespace kelmira {

Error::Error(const Sentinel& sentinel)
    : node_(std::make_shared<const Node>(Node{std::string(sentinel.Text()), &sentinel, nullptr, {}})) {}

Error Error::New(std::string text) {
  return Error(std::make_shared<const Node>(Node{std::move(text), nullptr, nullptr, {}}));
}

Error Error::Worded(const Sentinel& sentinel, std::string text) {
  return Error(std::make_shared<const Node>(Node{std::move(text), &sentinel, nullptr, {}}));
}

namespace {

// `before` + inner text + `after`; the same around the inner full text, kept
// only when it differs.
std::pair<std::string, std::string> Around(std::string_view before, const Error& inner, std::string_view after) {
  const auto join = [&](const std::string& middle) {
    std::string text;
    text.reserve(before.size() + middle.size() + after.size());
    text.append(before).append(middle).append(after);
    return text;
  };
  std::string text = join(inner.Text());
  // FullText returns a reference to text when no full text is stored, so equal addresses mean no
  // system words lie below and full stays empty.
  std::string full = &inner.FullText() == &inner.Text() ? std::string() : join(inner.FullText());
  return {std::move(text), std::move(full)};
}

}  // namespace

Error Error::Wrap(std::string_view prefix, const Error& inner) {
  // Wrap("izrada", inner) with inner text "Disk je pun" gives "izrada: Disk je pun".
  auto [text, full] = Around(std::string(prefix) + ": ", inner, "");
  return Error(std::make_shared<const Node>(
      Node{std::move(text), nullptr, std::make_shared<const Error>(inner), std::move(full)}));
}

Error Error::WithDetail(const Error& inner, std::string_view detail) {
  auto [text, full] = Around("", inner, ": " + std::string(detail));
  return Error(std::make_shared<const Node>(
      Node{std::move(text), nullptr, std::make_shared<const Error>(inner), std::move(full)}));
}

Error Error::Format(std::string_view format, const Error& inner) {
  const auto at = format.find("%w");
  // Without "%w" the format acts as a prefix, as in Wrap; with it, "a %w b" around inner text "x"
  // gives "a x b", where at + 2 skips the two characters of %w.
  auto [text, full] = at == std::string_view::npos ? Around(std::string(format) + ": ", inner, "")
                                                   : Around(format.substr(0, at), inner, format.substr(at + 2));
  return Error(std::make_shared<const Node>(
      Node{std::move(text), nullptr, std::make_shared<const Error>(inner), std::move(full)}));
}

Error Error::WithOriginal(const Sentinel& sentinel, std::string_view original) {
  std::string text(sentinel.Text());
  // Only the full text names the original words; Text() stays the sentinel's own sentence.
  std::string full = text;
  full.append(" (").append(original).append(")");
  return Error(std::make_shared<const Node>(Node{std::move(text), &sentinel, nullptr, std::move(full)}));
}

bool Is(const Error& error, const Sentinel& sentinel) {
  // The comparison is by address, so a Worded error with different text still matches its
  // sentinel.
  for (const Error* e = &error; e != nullptr; e = e->Cause()) {
    if (e->Own() == &sentinel) return true;
  }
  return false;
}

std::string_view CodeOf(const Error& error) {
  for (const Error* e = &error; e != nullptr; e = e->Cause()) {
    // Wrapper nodes carry no sentinel, so the first node with a non-empty code, counting from the
    // outside in, wins.
    if (e->Own() != nullptr && !e->Own()->Code().empty()) return e->Own()->Code();
  }
  return {};
}

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        // Other control bytes and DEL become \x plus two lowercase hex digits, so byte 0x01
        // becomes \x01. Comparing the unsigned value lets bytes from 0x80 up pass through
        // unchanged.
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
