// Parsing of the enumerations, validation of input records, and the text and
// calendar helpers every layer shares. Pure functions: safe to use from
// several threads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/domain/error.h"
#include "internal/domain/records.h"

namespace kelmira {

// A text that is not a calendar date in the form YYYY-MM-DD.
inline constexpr Sentinel kErrInvalidDate{"neispravan datum", "INVALID_DATE"};

// "SAT", "FIX" or "SEZ" from any case with surrounding white space.
// Errors: kErrUnknownPayrollType (unwrapped).
Result<PayrollType> ParsePayrollType(std::string_view text);

// "FIXED" or "PER_DAY" from any case with surrounding white space; an empty
// text gives "FIXED". Errors: kErrInvalidPaySettings (unwrapped).
Result<TransportMode> ParseTransportMode(std::string_view text);

// Trims code, first_name and last_name in place (also when validation then
// fails) and checks them (lengths, IsPlainText) and the payroll type. The
// payroll type is checked but not rewritten. Errors: kErrInvalidEmployee,
// kErrUnknownPayrollType.
Status ValidateEmployee(Employee& employee);

// A department or branch: code of 1 to 50 and name of 1 to 100 characters
// after trimming, both IsPlainText. Errors: kErrInvalidLookup.
Status ValidateLookup(std::string_view code, std::string_view name);

// valid_from, payroll type, transport mode and non-negative amounts; valid_to
// is not examined. Errors: kErrInvalidPaySettings, kErrUnknownPayrollType.
Status ValidatePaySettings(const EmployeePaySettings& settings);

// The trimmed name when it has 2 to 120 characters and IsPlainText.
// Errors: kErrInvalidOperator.
Result<std::string> ValidateOperatorDisplayName(std::string_view name);

// True when `text` is valid UTF-8 free of anything a reader cannot see or
// that is not text: control characters (C0, DEL, C1), zero-width and
// direction marks and the other invisible format characters, byte order
// marks, and line and paragraph breaks unless `multi_line` (then "\n",
// "\r", U+2028 and U+2029 are allowed; a tab never is).
bool IsPlainText(std::string_view text, bool multi_line = false);

// True when `text` is well-formed UTF-8: no overlong forms, no surrogates
// (so no lone surrogate carried over from UTF-16), nothing above U+10FFFF.
// NUL is a valid character here.
bool IsValidUTF8(std::string_view text);

// `text` without leading and trailing Unicode white space (ASCII space, \t,
// \n, \v, \f, \r, U+0085, U+00A0 and the other White_Space code points).
// Invalid UTF-8 is never trimmed.
std::string_view TrimSpace(std::string_view text);

// "First Last" as one name: the two joined by a space, then trimmed (so a
// missing part leaves no stray space).
std::string FullName(std::string_view first, std::string_view last);

// True when `text` is empty or only white space.
bool IsBlank(std::string_view text);

// The number of Unicode code points in `text`; each byte that is not part of
// a valid UTF-8 sequence counts as one.
std::size_t CodePointLength(std::string_view text);

// `text` with a-z turned into A-Z; every other byte unchanged.
std::string ToUpperASCII(std::string_view text);

// True for exactly YYYY-MM-DD naming a real day of the Gregorian calendar.
bool IsValidDate(std::string_view date);

// The calendar day before `date`, as YYYY-MM-DD.
// Errors: kErrInvalidDate (with the text quoted) when `date` is not valid or
// the day before has no four-digit year.
Result<std::string> DayBefore(std::string_view date);

}  // namespace kelmira
