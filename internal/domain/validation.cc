/*
 * Implements the validators and the shared text and date helpers declared in validation.h on top
 * of a small UTF-8 decoder. DecodeRune reads one sequence from the front and DecodeLastRune one
 * from the back. TrimSpace, IsPlainText, IsValidUTF8 and CodePointLength walk text with them,
 * classifying each code point through IsSpaceRune, IsLineBreakRune and IsHiddenRune. The record
 * validators trim, count length in code points, require IsPlainText and then reuse the enumeration
 * parsers, which upper-case through UpperForCode. Dates go through ParseDate, which both
 * IsValidDate and DayBefore use.
 */
#include "internal/domain/validation.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "internal/domain/errors.h"

namespace kelmira {
namespace {

// Limits are counted in code points, not bytes. A code of 50 two-byte letters (100 bytes) is still
// accepted.
constexpr std::size_t kMaxCodeLength = 50;
constexpr std::size_t kMaxNameLength = 100;
constexpr std::size_t kMinOperatorNameLength = 2;
constexpr std::size_t kMaxOperatorNameLength = 120;

// The default value is an invalid rune one byte wide, so each bare `return {}` in the decoders
// yields exactly that.
struct Rune {
  char32_t code_point = 0;
  std::size_t width = 1;
  bool valid = false;
};

// One UTF-8 sequence at the start of `s` (REQUIRES: !s.empty()). Overlong
// forms, surrogates and values above U+10FFFF are invalid; an invalid
// sequence is one byte wide.
Rune DecodeRune(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  // ASCII bytes decode to themselves at once. Every other byte starts a multi-byte sequence or is
  // invalid.
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t width = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  // Lead bytes 0xC0 and 0xC1 fall through to invalid, since they could only encode overlong
  // two-byte forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    width = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    width = 3;
    // Narrowing the second byte's range is what rejects the remaining bad forms. With lead 0xE0
    // the byte must reach 0xA0 (no overlong), and with 0xED it must stay below 0xA0 (no
    // surrogates).
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    width = 4;
    // With lead 0xF0 the second byte must reach 0x90 (no overlong four-byte form). With lead 0xF4
    // it must stay at or below 0x8F, so nothing exceeds U+10FFFF.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {};
  }
  // A sequence cut off by the end of the text is invalid, which also keeps the reads below within
  // bounds.
  if (s.size() < width) return {};
  const auto b1 = static_cast<unsigned char>(s[1]);
  if (b1 < lo || b1 > hi) return {};
  // The mask keeps the lead byte's payload bits. Width 2 gives 0xFF >> 3 = 0x1F (5 bits), width 3
  // gives 0x0F, and width 4 gives 0x07. Each continuation byte then adds 6 bits.
  char32_t cp = b0 & (0xFF >> (width + 1));
  cp = (cp << 6) | (b1 & 0x3F);
  for (std::size_t i = 2; i < width; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Bytes after the second only need to be plain continuation bytes, because the special ranges
    // were already enforced on the second byte.
    if (b < 0x80 || b > 0xBF) return {};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, width, true};
}

// The last UTF-8 sequence of `s` (REQUIRES: !s.empty()); invalid trailing
// bytes are one byte wide.
Rune DecodeLastRune(std::string_view s) {
  const std::size_t end = s.size();
  std::size_t start = end - 1;
  if (static_cast<unsigned char>(s[start]) < 0x80) return {static_cast<unsigned char>(s[start]), 1, true};
  // A sequence is at most 4 bytes, so the backward scan never looks further than 4 bytes before
  // the end.
  const std::size_t limit = end >= 4 ? end - 4 : 0;
  // Step back over continuation bytes to the byte that may begin the sequence.
  while (start > limit && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  const Rune r = DecodeRune(s.substr(start));
  // The decoded sequence must end exactly at the text's end. For "X \x80", the scan stops on the
  // space, which decodes as 1 byte, and 1 + 1 != 3, so the tail is treated as invalid.
  if (!r.valid || start + r.width != end) return {};
  return r;
}

// Takes only code points from the White_Space set. Zero-width characters such as U+200B are not
// space here, so TrimSpace leaves them for IsPlainText to refuse.
bool IsSpaceRune(char32_t c) {
  switch (c) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // Covers the run of typographic spaces from en quad to hair space.
      return c >= 0x2000 && c <= 0x200A;
  }
}

// IsPlainText checks this before IsHiddenRune, because \n and \r are control characters that
// IsHiddenRune would otherwise refuse even in multi-line mode.
bool IsLineBreakRune(char32_t c) { return c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029; }

// Control characters and the format characters that show nothing: soft
// hyphen, Arabic letter mark, Mongolian vowel separator, zero-width space and
// joiners, direction marks, embeddings and isolates, word joiner and
// invisible operators, the byte order mark and interlinear annotation.
bool IsHiddenRune(char32_t c) {
  // Covers C0 controls (tab and NUL included), DEL and the C1 range. U+0085 is thus hidden inside
  // text even though IsSpaceRune lets TrimSpace remove it at the edges.
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case 0xAD:
    case 0x61C:
    case 0x180E:
    case 0xFEFF:
      return true;
    default:
      return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
             (c >= 0xFFF9 && c <= 0xFFFB);
  }
}

// Upper case for matching the enumeration codes: ASCII letters, plus the two
// non-ASCII letters whose simple upper case is an ASCII letter (dotless i and
// long s), so that the codes match as they would under full Unicode casing.
std::string UpperForCode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Bytes other than a-z and the two two-byte letters are copied unchanged, so multi-byte
  // characters pass through intact.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= 'a' && c <= 'z') {
      out.push_back(static_cast<char>(c - 'a' + 'A'));
    } else if (text.substr(i, 2) == "\xC4\xB1") {
      out.push_back('I');
      ++i;
    } else if (text.substr(i, 2) == "\xC5\xBF") {
      out.push_back('S');
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
};

// Gregorian rule: 2024 and 2000 are leap years, but 1900 and 2100 are not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year)) return 29;
  // Callers must pass a month from 1 to 12. ParseDate checks the month before calling, so the
  // index stays inside the table.
  return kDays[static_cast<std::size_t>(month - 1)];
}

std::optional<Date> ParseDate(std::string_view text) {
  // Requires exactly 10 bytes with hyphens at positions 4 and 7. Signs, spaces, slashes,
  // single-digit parts and appended times are therefore all refused.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // Reads `count` decimal digits starting at `from`. Any non-digit makes the whole date invalid.
  auto number = [&](std::size_t from, std::size_t count) -> std::optional<int> {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const auto year = number(0, 4);
  const auto month = number(5, 2);
  const auto day = number(8, 2);
  if (!year || !month || !day) return std::nullopt;
  if (*month < 1 || *month > 12) return std::nullopt;
  // The day is checked against its real month length, so 2024-02-29 passes but 2023-02-29 and
  // 2024-04-31 fail.
  if (*day < 1 || *day > DaysInMonth(*year, *month)) return std::nullopt;
  return Date{*year, *month, *day};
}

}  // namespace

Result<PayrollType> ParsePayrollType(std::string_view text) {
  // Trimming before upper-casing lets "  sat \t" and a no-break-space-padded "sez" both match. An
  // inner space still fails, as in "S AT".
  const std::string upper = UpperForCode(TrimSpace(text));
  if (upper == kPayrollTypeSAT || upper == kPayrollTypeFIX || upper == kPayrollTypeSEZ) return PayrollType(upper);
  return Fail(kErrUnknownPayrollType);
}

Result<TransportMode> ParseTransportMode(std::string_view text) {
  const std::string upper = UpperForCode(TrimSpace(text));
  // An empty or blank value defaults to FIXED. Any other text must be one of the two exact codes,
  // so "PER-DAY" fails.
  if (upper.empty()) return TransportMode(kTransportModeFixed);
  if (upper == kTransportModeFixed || upper == kTransportModePerDay) return TransportMode(upper);
  return Fail(kErrInvalidPaySettings);
}

Status ValidateEmployee(Employee& employee) {
  // The three fields are overwritten with their trimmed copies before anything is checked. The
  // caller keeps the trimmed values even when validation then fails.
  employee.code = std::string(TrimSpace(employee.code));
  employee.first_name = std::string(TrimSpace(employee.first_name));
  employee.last_name = std::string(TrimSpace(employee.last_name));
  // Also rejects a field that trimmed to empty, so a field of only spaces or tabs is invalid.
  const auto within = [](const std::string& text, std::size_t max) {
    return !text.empty() && CodePointLength(text) <= max;
  };
  if (!within(employee.code, kMaxCodeLength) || !within(employee.first_name, kMaxNameLength) ||
      !within(employee.last_name, kMaxNameLength) || !IsPlainText(employee.code) || !IsPlainText(employee.first_name) ||
      !IsPlainText(employee.last_name)) {
    return Fail(kErrInvalidEmployee);
  }
  // Field errors are returned first. Only when the fields pass is the payroll type parsed, and its
  // parsed value is discarded, so the stored type text is not rewritten.
  RETURN_IF_ERROR(ParsePayrollType(employee.payroll_type.Text()));
  return {};
}

Status ValidateLookup(std::string_view code, std::string_view name) {
  // Only local views are trimmed. Nothing is written back, unlike ValidateEmployee.
  code = TrimSpace(code);
  name = TrimSpace(name);
  if (code.empty() || name.empty() || CodePointLength(code) > kMaxCodeLength ||
      CodePointLength(name) > kMaxNameLength || !IsPlainText(code) || !IsPlainText(name)) {
    return Fail(kErrInvalidLookup);
  }
  return {};
}

Status ValidatePaySettings(const EmployeePaySettings& s) {
  // The date is checked first, so a bad date is reported as kErrInvalidPaySettings even when the
  // payroll type is also bad.
  if (!IsValidDate(s.valid_from)) return Fail(kErrInvalidPaySettings);
  RETURN_IF_ERROR(ParsePayrollType(s.payroll_type.Text()));
  RETURN_IF_ERROR(ParseTransportMode(s.transport_mode.Text()));
  const std::array<Money, 9> amounts = {s.regular_rate, s.sick_rate,           s.vacation_rate,
                                        s.holiday_rate, s.work_from_home_rate, s.waiting_rate,
                                        s.fixed_amount, s.transport,           s.mobile_allowance};
  // Zero is allowed. Only a negative amount fails.
  for (const Money m : amounts) {
    if (m.Value() < 0) return Fail(kErrInvalidPaySettings);
  }
  // The three bonus percentages follow the same non-negative rule as the amounts.
  for (const BasisPoints bp : {s.sunday_bonus_bp, s.overtime_bonus_bp, s.night_bonus_bp}) {
    if (bp.Value() < 0) return Fail(kErrInvalidPaySettings);
  }
  return {};
}

Result<std::string> ValidateOperatorDisplayName(std::string_view name) {
  name = TrimSpace(name);
  const std::size_t length = CodePointLength(name);
  // The length is counted after trimming. A single letter or a name that was only white space
  // therefore fails the minimum of 2.
  if (length < kMinOperatorNameLength || length > kMaxOperatorNameLength || !IsPlainText(name)) {
    return Fail(kErrInvalidOperator);
  }
  return std::string(name);
}

bool IsPlainText(std::string_view text, bool multi_line) {
  while (!text.empty()) {
    const Rune r = DecodeRune(text);
    if (!r.valid) return false;
    // A line break is allowed only when `multi_line` is set. Any other code point fails when
    // IsHiddenRune flags it, so a tab is refused in both modes.
    if (IsLineBreakRune(r.code_point) ? !multi_line : IsHiddenRune(r.code_point)) return false;
    text.remove_prefix(r.width);
  }
  return true;
}

bool IsValidUTF8(std::string_view text) {
  while (!text.empty()) {
    const Rune r = DecodeRune(text);
    if (!r.valid) return false;
    text.remove_prefix(r.width);
  }
  return true;
}

// The front and the back are trimmed separately. Each loop stops at the first invalid sequence, so
// bytes that are not valid UTF-8 stay in the result together with any space behind them.
std::string_view TrimSpace(std::string_view text) {
  while (!text.empty()) {
    const Rune r = DecodeRune(text);
    if (!r.valid || !IsSpaceRune(r.code_point)) break;
    text.remove_prefix(r.width);
  }
  while (!text.empty()) {
    const Rune r = DecodeLastRune(text);
    if (!r.valid || !IsSpaceRune(r.code_point)) break;
    text.remove_suffix(r.width);
  }
  return text;
}

std::string FullName(std::string_view first, std::string_view last) {
  std::string name(first);
  name += ' ';
  name += last;
  // Trimming after the join drops the separator when one part is empty, e.g. "Ana" and "" give
  // "Ana".
  return std::string(TrimSpace(name));
}

bool IsBlank(std::string_view text) { return TrimSpace(text).empty(); }

std::size_t CodePointLength(std::string_view text) {
  std::size_t count = 0;
  while (!text.empty()) {
    // An invalid rune reports width 1, so each stray byte counts as one. This also guarantees
    // progress on any input.
    text.remove_prefix(DecodeRune(text).width);
    ++count;
  }
  return count;
}

std::string ToUpperASCII(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool IsValidDate(std::string_view date) { return ParseDate(date).has_value(); }

Result<std::string> DayBefore(std::string_view date) {
  const auto parsed = ParseDate(date);
  if (!parsed) return Fail(Error::WithDetail(kErrInvalidDate, Quote(date)));
  Date d = *parsed;
  // The previous day falls back first to the end of the previous month, then to 31 December of the
  // previous year. Only when the year is 0 is there no four-digit answer.
  if (d.day > 1) {
    --d.day;
  } else if (d.month > 1) {
    --d.month;
    d.day = DaysInMonth(d.year, d.month);
  } else if (d.year > 0) {
    --d.year;
    d.month = 12;
    d.day = 31;
  } else {
    return Fail(Error::WithDetail(kErrInvalidDate, Quote(date)));
  }
  // ParseDate limits the year to four digits and the month and day to two, so the formatted date
  // is 10 characters and fits in the buffer with its terminator.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return std::string(buf);
}

}  // namespace kelmira
