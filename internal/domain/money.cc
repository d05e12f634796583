/*
 * Parses and formats the Croatian text forms of money, percentages and work time, and implements
 * Money's checked arithmetic. ParseMoney and ParsePercent both trim the text, drop their unit and
 * pass the rest to ParseHundredths, which collects the whole and fraction digits into one digit
 * string and converts it with an explicit range check; the two differ only in whether thousands
 * dots are allowed. FormatKM and FormatPercent both go through FormatHundredths, which performs
 * the reverse split. MulBasisPoints and MulRatio form an exact 128-bit product and pass it to
 * DivideRounded for half-away-from-zero rounding.
 */
#include "internal/domain/money.h"

#include <cstddef>
#include <limits>

#include "internal/domain/errors.h"
#include "internal/domain/validation.h"

namespace kelmira {
namespace {

// kMinInt64Magnitude is 2^63, which fits in uint64 but not in int64; it is the limit
// ParseHundredths uses for negative texts.
constexpr std::int64_t kMaxInt64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinInt64 = std::numeric_limits<std::int64_t>::min();
// Magnitude of the smallest value, the largest magnitude a signed text may have.
constexpr std::uint64_t kMinInt64Magnitude = static_cast<std::uint64_t>(kMaxInt64) + 1;

// The exact products need 127 bits; __extension__ keeps -Wpedantic quiet.
__extension__ typedef __int128 Int128;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns true for an empty view, so every caller checks for emptiness itself.
bool AllDigits(std::string_view s) {
  for (const char c : s) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

bool EqualsIgnoringCaseKM(std::string_view s) {
  return s.size() == 2 && (s[0] == 'K' || s[0] == 'k') && (s[1] == 'M' || s[1] == 'm');
}

// The whole part of a money text: plain digits, or groups of one to three
// digits followed by groups of exactly three, joined by dots. Appends the
// digits to out.
bool AppendWholeMoneyDigits(std::string_view whole, std::string& out) {
  // An empty whole part, as in ",50", is malformed.
  if (whole.empty()) return false;
  if (whole.find('.') == std::string_view::npos) {
    if (!AllDigits(whole)) return false;
    out.append(whole);
    return true;
  }
  // Example: "1.234.567" gives groups "1", "234" and "567" and appends "1234567"; "1234.567" fails
  // on a four-digit first group, "1.23" on a short later group, and "1." on the empty group after
  // the final dot.
  bool first = true;
  while (true) {
    const std::size_t dot = whole.find('.');
    const std::string_view group = whole.substr(0, dot);
    const bool size_ok = first ? (!group.empty() && group.size() <= 3) : group.size() == 3;
    if (!size_ok || !AllDigits(group)) return false;
    out.append(group);
    if (dot == std::string_view::npos) return true;
    whole.remove_prefix(dot + 1);
    first = false;
  }
}

// Appends the two fraction digits (absent fraction means "00").
bool AppendFractionDigits(bool has_fraction, std::string_view fraction, std::string& out) {
  if (!has_fraction) {
    out.append("00");
    return true;
  }
  // A comma must be followed by one or two digits, so "12," and "12,345" fail; a single digit is
  // padded, so ",5" counts as 50 hundredths.
  if (fraction.empty() || fraction.size() > 2 || !AllDigits(fraction)) return false;
  out.append(fraction);
  if (fraction.size() == 1) out.push_back('0');
  return true;
}

enum class DecimalStatus { kOk, kMalformed, kOutOfRange };

// Default-constructed parts are kMalformed, so each bare `return {}` in ParseHundredths reports a
// malformed text.
struct DecimalParts {
  DecimalStatus status = DecimalStatus::kMalformed;
  std::int64_t value = 0;
};

// Turns "sign + whole + ',' + fraction" into hundredths. `grouping` allows
// thousands dots in the whole part. The text has been trimmed and stripped of
// its unit.
DecimalParts ParseHundredths(std::string_view text, bool grouping) {
  if (text.empty()) return {};
  bool negative = false;
  // A sign with nothing after it is malformed; "-0" and "-0,00" still parse, to zero.
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text.remove_prefix(1);
    if (text.empty()) return {};
  }
  const std::size_t comma = text.find(',');
  const bool has_fraction = comma != std::string_view::npos;
  // A second comma anywhere makes the text malformed, as in "1,2,3".
  if (has_fraction && text.find(',', comma + 1) != std::string_view::npos) return {};
  const std::string_view whole = text.substr(0, comma);
  const std::string_view fraction = has_fraction ? text.substr(comma + 1) : std::string_view();

  // digits ends up as the whole digits followed by exactly two fraction digits, so its integer
  // value is the amount in hundredths: "1.234,5" becomes "123450".
  std::string digits;
  digits.reserve(text.size() + 2);
  if (grouping) {
    if (!AppendWholeMoneyDigits(whole, digits)) return {};
  } else {
    if (whole.empty() || !AllDigits(whole)) return {};
    digits.append(whole);
  }
  if (!AppendFractionDigits(has_fraction, fraction, digits)) return {};

  // Leading zeros are dropped before the length check, so heavily padded inputs still parse; a
  // string of only zeros is 0 whatever the sign.
  const std::size_t first_significant = digits.find_first_not_of('0');
  if (first_significant == std::string::npos) return {DecimalStatus::kOk, 0};
  const std::string_view significant = std::string_view(digits).substr(first_significant);
  // 2^63 has 19 digits; anything longer cannot fit.
  if (significant.size() > 19) return {DecimalStatus::kOutOfRange, 0};
  std::uint64_t magnitude = 0;
  for (const char c : significant) magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
  // The negative limit is one higher than the positive one, so 2^63 is accepted only with a minus
  // sign and yields the int64 minimum.
  const std::uint64_t limit = negative ? kMinInt64Magnitude : static_cast<std::uint64_t>(kMaxInt64);
  if (magnitude > limit) return {DecimalStatus::kOutOfRange, 0};
  // Negating in unsigned arithmetic and then converting gives the negative value, including the
  // int64 minimum, where negating a signed value would overflow.
  const std::int64_t value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return {DecimalStatus::kOk, value};
}

// Unsigned negation maps the int64 minimum to 2^63 without signed overflow.
std::uint64_t Magnitude(std::int64_t v) {
  return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// Hundredths as "whole,ff" (with grouping dots when asked), a leading minus
// for negative values.
std::string FormatHundredths(std::int64_t value, bool grouping) {
  // Pads to at least three digits, so there is always one whole digit and two fraction digits: 5
  // becomes "005", which splits into "0" and "05".
  std::string digits = std::to_string(Magnitude(value));
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  const std::string_view whole = std::string_view(digits).substr(0, digits.size() - 2);
  const std::string_view fraction = std::string_view(digits).substr(digits.size() - 2);

  std::string out;
  out.reserve(digits.size() + digits.size() / 3 + 8);
  if (value < 0) out.push_back('-');
  if (!grouping) {
    out.append(whole);
  } else {
    // The first group takes the leftover digits so that every later group has exactly three: whole
    // "1234567" has a head of 1 and gives "1.234.567", and a length divisible by three takes a
    // head of 3, so no empty group appears.
    const std::size_t head = whole.size() % 3 == 0 ? 3 : whole.size() % 3;
    out.append(whole.substr(0, head));
    for (std::size_t i = head; i < whole.size(); i += 3) {
      out.push_back('.');
      out.append(whole.substr(i, 3));
    }
  }
  out.push_back(',');
  out.append(fraction);
  return out;
}

// product ÷ divisor rounded half away from zero; kErrMoneyOutOfRange when the
// quotient does not fit. REQUIRES: divisor > 0.
Result<Money> DivideRounded(Int128 product, std::int64_t divisor) {
  if (product >= kMinInt64 && product <= kMaxInt64) {
    // Typical payroll products fit in 64 bits, where division is several
    // times cheaper than the 128-bit library routine. The rounding test is
    // 2 × |r| >= divisor, written so that it cannot overflow.
    const auto p = static_cast<std::int64_t>(product);
    std::int64_t quotient = p / divisor;
    const std::uint64_t abs_remainder = Magnitude(p % divisor);
    // C++ division truncates toward zero, so rounding a half means stepping one further from zero.
    // Example: p = -15000 with divisor 10000 gives quotient -1 and |r| = 5000; since 5000 >= 10000
    // - 5000, the quotient becomes -2.
    if (abs_remainder >= static_cast<std::uint64_t>(divisor) - abs_remainder) quotient += p < 0 ? -1 : 1;
    return Money(quotient);
  }
  Int128 quotient = product / divisor;
  const Int128 remainder = product % divisor;
  // The remainder is below a divisor that fits in int64, so doubling it in 128 bits cannot
  // overflow.
  const Int128 twice_abs_remainder = 2 * (remainder < 0 ? -remainder : remainder);
  if (twice_abs_remainder >= divisor) quotient += product < 0 ? -1 : 1;
  // Only this wide branch can leave the int64 range; a wide product can still give a quotient that
  // fits, as with 9×10^17 × 100 ÷ 10000.
  if (quotient > kMaxInt64 || quotient < kMinInt64) return Fail(kErrMoneyOutOfRange);
  return Money(static_cast<std::int64_t>(quotient));
}

}  // namespace

Result<Money> ParseMoney(std::string_view text) {
  text = TrimSpace(text);
  // The unit counts only as the last two characters, in any letter case and with or without a
  // space before it; the size check keeps the suffix from being longer than the text.
  if (text.size() > 1 && EqualsIgnoringCaseKM(text.substr(text.size() - 2))) {
    text.remove_suffix(2);
    text = TrimSpace(text);
  }
  const DecimalParts parts = ParseHundredths(text, /*grouping=*/true);
  switch (parts.status) {
    case DecimalStatus::kOk:
      return Money(parts.value);
    case DecimalStatus::kOutOfRange:
      return Fail(kErrMoneyOutOfRange);
    case DecimalStatus::kMalformed:
      break;
  }
  return Fail(kErrInvalidMoney);
}

// Only one trailing % is removed, so "5%%" leaves "5%" and fails; a value out of range reports
// kErrMoneyOutOfRange, the range sentinel shared with money.
Result<BasisPoints> ParsePercent(std::string_view text) {
  text = TrimSpace(text);
  if (!text.empty() && text.back() == '%') {
    text.remove_suffix(1);
    text = TrimSpace(text);
  }
  const DecimalParts parts = ParseHundredths(text, /*grouping=*/false);
  switch (parts.status) {
    case DecimalStatus::kOk:
      return BasisPoints(parts.value);
    case DecimalStatus::kOutOfRange:
      return Fail(kErrMoneyOutOfRange);
    case DecimalStatus::kMalformed:
      break;
  }
  return Fail(kErrInvalidPercent);
}

Result<WorkMinutes> ParseWorkMinutes(std::string_view text) {
  text = TrimSpace(text);
  const std::size_t colon = text.find(':');
  // Exactly one colon is required, so "8" and "8:30:00" both fail; hours take any number of
  // unsigned digits, and minutes take exactly two.
  if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) {
    return Fail(kErrInvalidWorkTime);
  }
  const std::string_view hours_text = text.substr(0, colon);
  const std::string_view minutes_text = text.substr(colon + 1);
  if (hours_text.empty() || !AllDigits(hours_text)) return Fail(kErrInvalidWorkTime);
  if (minutes_text.size() != 2 || !AllDigits(minutes_text)) return Fail(kErrInvalidWorkTime);

  std::int64_t hours = 0;
  for (const char c : hours_text) {
    const int digit = c - '0';
    // The check runs before multiplying, so the accumulator never overflows; leading zeros keep
    // hours at 0 and cost nothing.
    if (hours > (kMaxInt64 - digit) / 10) return Fail(kErrWorkTimeOutOfRange);
    hours = hours * 10 + digit;
  }
  const std::int64_t minutes = (minutes_text[0] - '0') * 10 + (minutes_text[1] - '0');
  // This runs only after the hours loop, so an hours overflow is reported even when the minutes
  // are invalid as well.
  if (minutes >= 60) return Fail(kErrInvalidWorkTime);
  // The total must fit in int64: the largest accepted text is 153722867280912930:07, and one more
  // minute fails here.
  if ((kMaxInt64 - minutes) / 60 < hours) return Fail(kErrWorkTimeOutOfRange);
  return WorkMinutes(hours * 60 + minutes);
}

std::string FormatKM(Money amount) { return FormatHundredths(amount.Value(), /*grouping=*/true) + " KM"; }

std::string FormatPercent(BasisPoints bp) { return FormatHundredths(bp.Value(), /*grouping=*/false) + " %"; }

// Splitting the magnitude and adding the sign separately gives -90 → "-1:30" instead of floor
// division's "-2:30"; the int64 minimum works because Magnitude is unsigned.
std::string FormatHoursMinutes(WorkMinutes minutes) {
  const std::uint64_t magnitude = Magnitude(minutes.Value());
  const std::uint64_t rest = magnitude % 60;
  std::string out;
  if (minutes.Value() < 0) out.push_back('-');
  out.append(std::to_string(magnitude / 60));
  out.push_back(':');
  out.push_back(static_cast<char>('0' + rest / 10));
  out.push_back(static_cast<char>('0' + rest % 10));
  return out;
}

std::string Money::String() const { return FormatKM(*this); }

std::string WorkMinutes::String() const { return FormatHoursMinutes(*this); }

Result<Money> Money::Add(Money other) const {
  std::int64_t sum = 0;
  // The builtin reports overflow instead of returning a silently wrapped sum; only that flag
  // decides the result.
  if (__builtin_add_overflow(value_, other.value_, &sum)) return Fail(kErrMoneyOutOfRange);
  return Money(sum);
}

Result<Money> Money::Sub(Money other) const {
  std::int64_t difference = 0;
  // Fails for 0 minus the int64 minimum, whose true difference exceeds the largest value.
  if (__builtin_sub_overflow(value_, other.value_, &difference)) return Fail(kErrMoneyOutOfRange);
  return Money(difference);
}

Result<Money> Money::MulBasisPoints(BasisPoints bp, RoundingMode mode) const {
  // The mode is checked first, so an unknown mode fails even when the product would overflow.
  if (mode != kRoundHalfAwayFromZero) return Fail(kErrUnknownRounding);
  return DivideRounded(static_cast<Int128>(value_) * bp.Value(), 10000);
}

Result<Money> Money::MulRatio(std::int64_t numerator, std::int64_t denominator, RoundingMode mode) const {
  if (mode != kRoundHalfAwayFromZero) return Fail(kErrUnknownRounding);
  // The sign of the result comes only from the amount; a negative amount is accepted here.
  if (denominator <= 0 || numerator < 0) return Fail(kErrInvalidMoney);
  // Example: 8:30 at 10,00 KM per hour is 1000 × 5100000 ÷ 600000 = 8500.
  return DivideRounded(static_cast<Int128>(value_) * numerator, denominator);
}

}  // namespace kelmira
