// Feeds arbitrary text to the money, percentage and work-time parsers. Every
// accepted text must format to a text that parses back to the same value, and
// every refusal must be one of the parser's own errors, unwrapped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/domain/error.h"
#include "internal/domain/errors.h"
#include "internal/domain/money.h"

namespace {

using kelmira::Error;
using kelmira::Sentinel;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool IsExactly(const Error& error, const Sentinel& sentinel) {
  return error.Own() == &sentinel && error.Cause() == nullptr && error.Text() == sentinel.Text();
}

void FuzzMoney(std::string_view text) {
  const auto parsed = kelmira::ParseMoney(text);
  if (!parsed.has_value()) {
    Check(IsExactly(parsed.error(), kelmira::kErrInvalidMoney) ||
          IsExactly(parsed.error(), kelmira::kErrMoneyOutOfRange));
    return;
  }
  const std::string formatted = kelmira::FormatKM(*parsed);
  Check(parsed->String() == formatted);
  const auto again = kelmira::ParseMoney(formatted);
  Check(again.has_value() && *again == *parsed);
}

void FuzzPercent(std::string_view text) {
  const auto parsed = kelmira::ParsePercent(text);
  if (!parsed.has_value()) {
    Check(IsExactly(parsed.error(), kelmira::kErrInvalidPercent) ||
          IsExactly(parsed.error(), kelmira::kErrMoneyOutOfRange));
    return;
  }
  const auto again = kelmira::ParsePercent(kelmira::FormatPercent(*parsed));
  Check(again.has_value() && *again == *parsed);
}

void FuzzWorkMinutes(std::string_view text) {
  const auto parsed = kelmira::ParseWorkMinutes(text);
  if (!parsed.has_value()) {
    Check(IsExactly(parsed.error(), kelmira::kErrInvalidWorkTime) ||
          IsExactly(parsed.error(), kelmira::kErrWorkTimeOutOfRange));
    return;
  }
  // The grammar has no sign, so a parsed time is never negative.
  Check(parsed->Value() >= 0);
  const std::string formatted = kelmira::FormatHoursMinutes(*parsed);
  Check(parsed->String() == formatted);
  const auto again = kelmira::ParseWorkMinutes(formatted);
  Check(again.has_value() && *again == *parsed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  FuzzMoney(text);
  FuzzPercent(text);
  FuzzWorkMinutes(text);
  return 0;
}
