// Errors as values: an immutable chain of messages that may end in a
// sentinel (a fixed domain error compared by identity). A system error keeps
// the system's own words beside the user's text, for the process log only.
// Safe to share between threads; copying an Error costs one reference count.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace kelmira {

// A fixed error created once (as an inline constexpr object) and compared by
// address. Its text is what the user sees when it is returned unwrapped; its
// code ("EMPLOYEE_NOT_FOUND") is the stable name the page receives beside the
// text, empty for an error that never reaches the page on its own.
class Sentinel {
 public:
  constexpr explicit Sentinel(std::string_view text, std::string_view code = {}) : text_(text), code_(code) {}
  Sentinel(const Sentinel&) = delete;
  Sentinel& operator=(const Sentinel&) = delete;

  constexpr std::string_view Text() const { return text_; }
  constexpr std::string_view Code() const { return code_; }

 private:
  std::string_view text_;
  std::string_view code_;
};

class Error {
 public:
  // An error that is exactly the sentinel (text and identity).
  Error(const Sentinel& sentinel);  // NOLINT(google-explicit-constructor)

  // A leaf error with free text and no sentinel.
  static Error New(std::string text);

  // A leaf error that stands for `sentinel` (Is() finds it, its code is the
  // error's code) but reads `text` instead of the sentinel's own words.
  static Error Worded(const Sentinel& sentinel, std::string text);

  // "prefix: <inner text>"; Is() still finds the inner sentinel.
  static Error Wrap(std::string_view prefix, const Error& inner);

  // "<inner text>: detail" (a sentinel with a detail appended).
  static Error WithDetail(const Error& inner, std::string_view detail);

  // The format's "%w" is replaced by the inner error's text; the rest of the
  // format is kept as it stands (REQUIRES: exactly one "%w").
  static Error Format(std::string_view format, const Error& inner);

  // The sentinel (text and identity) standing for a condition the operating
  // system or the database engine reported in its own words, `original`:
  // the user sees the sentinel's text, the process log also the original.
  static Error WithOriginal(const Sentinel& sentinel, std::string_view original);

  // The whole chain as one text, outermost first: what the user sees.
  const std::string& Text() const { return node_->text; }

  // Text() with the original words of every system error in the chain after
  // its sentence, in parentheses: "izrada backupa: Disk je pun: oslobodite
  // prostor i pokušajte ponovno. (database or disk is full)". For the process
  // log; the same as Text() when the chain holds no such error.
  const std::string& FullText() const { return node_->full.empty() ? node_->text : node_->full; }

  // The next error in the chain, or nullptr at the end.
  const Error* Cause() const { return node_->cause.get(); }

  // The sentinel this node stands for, or nullptr.
  const Sentinel* Own() const { return node_->sentinel; }

 private:
  struct Node {
    std::string text;
    const Sentinel* sentinel = nullptr;
    std::shared_ptr<const Error> cause;
    std::string full;  // FullText when it differs from text, else empty
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

  std::shared_ptr<const Node> node_;
};

// True when the sentinel is anywhere in the chain.
bool Is(const Error& error, const Sentinel& sentinel);

// The code of the outermost sentinel in the chain that has one, or an empty
// view when none has.
std::string_view CodeOf(const Error& error);

template <typename T>
using Result = std::expected<T, Error>;
using Status = Result<void>;

inline std::unexpected<Error> Fail(Error error) { return std::unexpected<Error>(std::move(error)); }
inline std::unexpected<Error> Fail(const Sentinel& sentinel) { return std::unexpected<Error>(Error(sentinel)); }
inline std::unexpected<Error> Fail(std::string_view prefix, const Error& inner) {
  return std::unexpected<Error>(Error::Wrap(prefix, inner));
}

// Go-style %q: the text in double quotes with \, " and control characters escaped.
std::string Quote(std::string_view text);

}  // namespace kelmira

#define KELMIRA_CONCAT_INNER_(a, b) a##b
#define KELMIRA_CONCAT_(a, b) KELMIRA_CONCAT_INNER_(a, b)

// RETURN_IF_ERROR(expr) or RETURN_IF_ERROR(expr, "prefix"): returns the error
// of a Result/Status, wrapped with the prefix when one is given.
#define RETURN_IF_ERROR(...) KELMIRA_RIE_SELECT_(__VA_ARGS__, KELMIRA_RIE2_, KELMIRA_RIE1_)(__VA_ARGS__)
#define KELMIRA_RIE_SELECT_(_1, _2, NAME, ...) NAME
#define KELMIRA_RIE1_(expr)                                                      \
  do {                                                                           \
    auto&& kelmira_rie_ = (expr);                                                \
    if (!kelmira_rie_.has_value()) return ::kelmira::Fail(kelmira_rie_.error()); \
  } while (false)
#define KELMIRA_RIE2_(expr, prefix)                                                        \
  do {                                                                                     \
    auto&& kelmira_rie_ = (expr);                                                          \
    if (!kelmira_rie_.has_value()) return ::kelmira::Fail((prefix), kelmira_rie_.error()); \
  } while (false)

// ASSIGN_OR_RETURN(lhs, expr) or ASSIGN_OR_RETURN(lhs, expr, "prefix").
#define ASSIGN_OR_RETURN(...) KELMIRA_AOR_SELECT_(__VA_ARGS__, KELMIRA_AOR3_, KELMIRA_AOR2_)(__VA_ARGS__)
#define KELMIRA_AOR_SELECT_(_1, _2, _3, NAME, ...) NAME
#define KELMIRA_AOR2_(lhs, expr)                                        \
  KELMIRA_AOR_IMPL_(KELMIRA_CONCAT_(kelmira_aor_, __LINE__), lhs, expr, \
                    ::kelmira::Fail(KELMIRA_CONCAT_(kelmira_aor_, __LINE__).error()))
#define KELMIRA_AOR3_(lhs, expr, prefix)                                \
  KELMIRA_AOR_IMPL_(KELMIRA_CONCAT_(kelmira_aor_, __LINE__), lhs, expr, \
                    ::kelmira::Fail((prefix), KELMIRA_CONCAT_(kelmira_aor_, __LINE__).error()))
#define KELMIRA_AOR_IMPL_(tmp, lhs, expr, failure) \
  auto tmp = (expr);                               \
  if (!tmp.has_value()) return failure;            \
  lhs = std::move(*tmp)
