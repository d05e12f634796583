/*
 * Table-driven tests of the validation helpers. They cover enumeration parsing with case folding
 * and Unicode trimming, record limits counted in code points, the validators' order of checks and
 * exact error texts, and IsPlainText's refusals in single- and multi-line mode. They also cover
 * TrimSpace and CodePointLength on valid and broken UTF-8, the strict date form, and DayBefore's
 * calendar arithmetic. Each row carries a name so that a failure message identifies it.
 */
#include "internal/domain/validation.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "internal/domain/errors.h"

namespace kelmira {
namespace {

// Builds a field from a repeated unit so limits can be tested with multi-byte letters: 50 copies
// of a two-byte letter are 100 bytes but 50 code points.
std::string Repeat(std::string_view unit, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out.append(unit);
  return out;
}

TEST(ParsePayrollTypeTest, AcceptsKnownCodesInAnyCase) {
  struct Case {
    const char* name;
    std::string_view input;
    std::string_view want;  // empty: fails
  };
  // The dotless-i row shows UpperForCode folding that two-byte letter to ASCII 'I', so the result
  // matches "FIX". "SATI" and "S AT" show that only exact codes pass after trimming.
  static constexpr Case kCases[] = {
      {"lower case with spaces", "  sat \t", "SAT"},
      {"mixed case", "Fix", "FIX"},
      {"seasonal", "SEZ", "SEZ"},
      {"non-breaking space around", "\xC2\xA0sez\xC2\xA0", "SEZ"},
      {"dotless i upper-cases to I", "f\xC4\xB1x", "FIX"},
      {"other word", "SATI", ""},
      {"empty", "", ""},
      {"inner space", "S AT", ""},
  };
  for (const Case& c : kCases) {
    const auto got = ParsePayrollType(c.input);
    if (c.want.empty()) {
      ASSERT_FALSE(got.has_value()) << c.name;
      // A failure must carry the unwrapped sentinel and its exact Croatian text, with no context
      // prefix.
      EXPECT_TRUE(Is(got.error(), kErrUnknownPayrollType)) << c.name;
      EXPECT_EQ(got.error().Text(), "nepoznata vrsta obračuna") << c.name;
    } else {
      ASSERT_TRUE(got.has_value()) << c.name;
      EXPECT_EQ(got->Text(), c.want) << c.name;
    }
  }
}

TEST(ParseTransportModeTest, EmptyIsFixedAndOthersFail) {
  struct Case {
    const char* name;
    std::string_view input;
    std::string_view want;  // empty: fails
  };
  // Both empty and blank inputs default to FIXED, because the default is taken after trimming.
  static constexpr Case kCases[] = {
      {"empty", "", "FIXED"},
      {"blank", "  \t ", "FIXED"},
      {"per_day lower case", "per_day", "PER_DAY"},
      {"fixed padded", " fixed ", "FIXED"},
      {"hyphen", "PER-DAY", ""},
      {"other word", "MONTHLY", ""},
  };
  for (const Case& c : kCases) {
    const auto got = ParseTransportMode(c.input);
    if (c.want.empty()) {
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_TRUE(Is(got.error(), kErrInvalidPaySettings)) << c.name;
      EXPECT_EQ(got.error().Text(), "postavke plaće nisu ispravne") << c.name;
    } else {
      ASSERT_TRUE(got.has_value()) << c.name;
      EXPECT_EQ(got->Text(), c.want) << c.name;
    }
  }
}

// A record that passes validation, from which each case changes exactly one field.
Employee ValidEmployee() {
  Employee e;
  e.code = "D001";
  e.first_name = "Ana";
  e.last_name = "Kovač";
  e.payroll_type = PayrollType("SAT");
  return e;
}

TEST(ValidateEmployeeTest, LengthsAreCountedInCharacters) {
  struct Case {
    const char* name;
    std::string_view unit;  // repeated `count` times into the field
    std::size_t count;
    int field;  // 0 code, 1 first name, 2 last name
    bool ok;
  };
  // Each limit is tested at the boundary and one past it. Rows with two-byte letters show that the
  // count is in characters, since those rows would exceed the limit if bytes were counted.
  static constexpr Case kCases[] = {
      {"code of 50", "A", 50, 0, true},
      {"code of 51", "A", 51, 0, false},
      {"code of 50 two-byte letters", "č", 50, 0, true},
      {"code of 51 two-byte letters", "č", 51, 0, false},
      {"first name of 100", "ž", 100, 1, true},
      {"first name of 101", "ž", 101, 1, false},
      {"last name of 100", "b", 100, 2, true},
      {"last name of 101", "b", 101, 2, false},
      {"first name only spaces", " ", 3, 1, false},
      {"empty code", "", 0, 0, false},
      {"last name only tabs", "\t", 2, 2, false},
  };
  for (const Case& c : kCases) {
    Employee e = ValidEmployee();
    // Indexes the field to change by the row's `field` number: 0 for code, 1 for first name, 2 for
    // last name.
    std::string* fields[] = {&e.code, &e.first_name, &e.last_name};
    *fields[c.field] = Repeat(c.unit, c.count);
    const Status got = ValidateEmployee(e);
    if (c.ok) {
      EXPECT_TRUE(got.has_value()) << c.name;
    } else {
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_TRUE(Is(got.error(), kErrInvalidEmployee)) << c.name;
      EXPECT_EQ(got.error().Text(), "podaci djelatnika nisu ispravni") << c.name;
    }
  }
}

// The payroll type is invalid, yet the three text fields must still come back trimmed, because
// trimming happens before any check.
TEST(ValidateEmployeeTest, TrimsInPlaceEvenWhenPayrollTypeFails) {
  Employee e = ValidEmployee();
  e.code = "  D007\n";
  e.first_name =
      "\xC2\xA0"
      "Ana ";
  e.last_name = "\tKovač  ";
  // "HOURLY" is not one of the known codes, so ParsePayrollType fails after the fields have
  // passed.
  e.payroll_type = PayrollType("HOURLY");
  const Status got = ValidateEmployee(e);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(Is(got.error(), kErrUnknownPayrollType));
  EXPECT_EQ(e.code, "D007");
  EXPECT_EQ(e.first_name, "Ana");
  EXPECT_EQ(e.last_name, "Kovač");
}

TEST(ValidateEmployeeTest, PayrollTypeIsCheckedButNotRewritten) {
  Employee e = ValidEmployee();
  // The padded lower-case type is valid once parsed, but the record must keep its original text.
  e.payroll_type = PayrollType(" sez ");
  ASSERT_TRUE(ValidateEmployee(e).has_value());
  EXPECT_EQ(e.payroll_type.Text(), " sez ");

  // Bad fields are reported before a bad type.
  e.first_name = " ";
  // The blank first name fails the length check before the invalid type is ever parsed, so the
  // field error wins.
  e.payroll_type = PayrollType("X");
  const Status got = ValidateEmployee(e);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(Is(got.error(), kErrInvalidEmployee));
}

TEST(ValidateLookupTest, TrimmedCodeAndNameWithinLimits) {
  struct Case {
    const char* name;
    std::string_view code_unit;
    std::size_t code_count;
    std::string_view name_unit;
    std::size_t name_count;
    bool ok;
  };
  static constexpr Case kCases[] = {
      {"plain", "PR", 1, "Proizvodnja", 1, true},
      {"code of 50 letters with diacritics", "š", 50, "Skladište", 1, true},
      {"code of 51", "š", 51, "Skladište", 1, false},
      {"name of 100", "S", 1, "đ", 100, true},
      {"name of 101", "S", 1, "đ", 101, false},
      {"blank code", " ", 4, "Uprava", 1, false},
      {"blank name", "U", 1, "\xE3\x80\x80", 2, false},
  };
  for (const Case& c : kCases) {
    // Adds white space on both sides of the code and the name, so the limits are checked on the
    // trimmed values.
    const Status got =
        ValidateLookup("  " + Repeat(c.code_unit, c.code_count) + " ", " " + Repeat(c.name_unit, c.name_count) + "\t");
    if (c.ok) {
      EXPECT_TRUE(got.has_value()) << c.name;
    } else {
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error().Text(), "šifrarnik nije ispravan") << c.name;
      EXPECT_TRUE(Is(got.error(), kErrInvalidLookup)) << c.name;
    }
  }
}

// A valid settings record. Every other amount keeps its default, and zero is allowed for amounts.
EmployeePaySettings ValidSettings() {
  EmployeePaySettings s;
  s.valid_from = "2024-02-01";
  s.payroll_type = PayrollType("SAT");
  s.transport_mode = TransportMode("FIXED");
  s.regular_rate = Money(850);
  return s;
}

TEST(ValidatePaySettingsTest, RulesInOrder) {
  enum class Want { kOk, kInvalidSettings, kUnknownType };
  struct Case {
    const char* name;
    // A plain function pointer that each captureless lambda converts to, which keeps the table a
    // static constexpr array.
    void (*change)(EmployeePaySettings&);
    Want want;
  };
  static constexpr Case kCases[] = {
      {"valid", [](EmployeePaySettings&) {}, Want::kOk},
      {"single-digit month", [](EmployeePaySettings& s) { s.valid_from = "2024-2-1"; }, Want::kInvalidSettings},
      {"30 February", [](EmployeePaySettings& s) { s.valid_from = "2024-02-30"; }, Want::kInvalidSettings},
      {"29 February of a leap year", [](EmployeePaySettings& s) { s.valid_from = "2024-02-29"; }, Want::kOk},
      {"empty date", [](EmployeePaySettings& s) { s.valid_from = ""; }, Want::kInvalidSettings},
      {"bad date before bad type",
       [](EmployeePaySettings& s) {
         // A dotted date and an unknown type together: the date is checked first, so the settings
         // error is expected.
         s.valid_from = "01.02.2024";
         s.payroll_type = PayrollType("X");
       },
       Want::kInvalidSettings},
      {"unknown type", [](EmployeePaySettings& s) { s.payroll_type = PayrollType("HOURLY"); }, Want::kUnknownType},
      {"lower-case type", [](EmployeePaySettings& s) { s.payroll_type = PayrollType("fix"); }, Want::kOk},
      {"empty transport mode", [](EmployeePaySettings& s) { s.transport_mode = TransportMode(""); }, Want::kOk},
      {"unknown transport mode", [](EmployeePaySettings& s) { s.transport_mode = TransportMode("DAILY"); },
       Want::kInvalidSettings},
      {"negative transport", [](EmployeePaySettings& s) { s.transport = Money(-1); }, Want::kInvalidSettings},
      {"negative mobile allowance", [](EmployeePaySettings& s) { s.mobile_allowance = Money(-100); },
       Want::kInvalidSettings},
      {"negative waiting rate", [](EmployeePaySettings& s) { s.waiting_rate = Money(-5); }, Want::kInvalidSettings},
      {"negative night bonus", [](EmployeePaySettings& s) { s.night_bonus_bp = BasisPoints(-1); },
       Want::kInvalidSettings},
      {"zero amounts", [](EmployeePaySettings& s) { s.regular_rate = Money(0); }, Want::kOk},
      {"valid_to not examined", [](EmployeePaySettings& s) { s.valid_to = "kraj"; }, Want::kOk},
  };
  for (const Case& c : kCases) {
    EmployeePaySettings s = ValidSettings();
    c.change(s);
    const Status got = ValidatePaySettings(s);
    switch (c.want) {
      case Want::kOk:
        EXPECT_TRUE(got.has_value()) << c.name;
        break;
      case Want::kInvalidSettings:
        ASSERT_FALSE(got.has_value()) << c.name;
        EXPECT_EQ(got.error().Text(), "postavke plaće nisu ispravne") << c.name;
        EXPECT_TRUE(Is(got.error(), kErrInvalidPaySettings)) << c.name;
        break;
      case Want::kUnknownType:
        ASSERT_FALSE(got.has_value()) << c.name;
        EXPECT_EQ(got.error().Text(), "nepoznata vrsta obračuna") << c.name;
        EXPECT_TRUE(Is(got.error(), kErrUnknownPayrollType)) << c.name;
        break;
    }
  }
}

TEST(ValidateOperatorDisplayNameTest, TwoTo120CharactersAfterTrimming) {
  struct Case {
    const char* name;
    std::string_view unit;
    std::size_t count;
    bool ok;
  };
  static constexpr Case kCases[] = {
      {"one letter", "A", 1, false},       {"two letters", "Đo", 1, true}, {"120 characters", "ć", 120, true},
      {"121 characters", "ć", 121, false}, {"blank", " ", 5, false},
  };
  for (const Case& c : kCases) {
    const std::string inner = Repeat(c.unit, c.count);
    // Adds surrounding white space including a trailing "\n". Comparing *got with `inner` shows
    // that the trimmed name is what comes back.
    const auto got = ValidateOperatorDisplayName("  " + inner + "\n");
    if (c.ok) {
      ASSERT_TRUE(got.has_value()) << c.name;
      EXPECT_EQ(*got, inner) << c.name;
    } else {
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error().Text(), "operator nije ispravan") << c.name;
      EXPECT_TRUE(Is(got.error(), kErrInvalidOperator)) << c.name;
    }
  }
}

TEST(IsPlainTextTest, RefusesWhatCannotBeSeen) {
  using namespace std::string_view_literals;
  struct Case {
    const char* name;
    std::string_view text;
    bool single_line;
    bool multi_line;
  };
  // `single_line` and `multi_line` hold the expected results without and with `multi_line`. Only
  // the line-break rows differ between the two columns.
  static constexpr Case kCases[] = {
      {"empty", "", true, true},
      {"letters, digits and signs", "Ana Horvat-Kovač, 12/3 d.o.o. (Ž)", true, true},
      {"no-break space and emoji", "Obala\u00A012 \U0001F600", true, true},
      {"NUL at the end", "S\0"sv, false, false},
      {"NUL inside", "Sa\0b"sv, false, false},
      {"tab", "a\tb", false, false},
      {"line feed", "prvi\ndrugi", false, true},
      {"carriage return and line feed", "prvi\r\ndrugi", false, true},
      {"line separator", "prvi\u2028drugi", false, true},
      {"escape", "a\x1b[31mb", false, false},
      {"delete", "a\x7f", false, false},
      {"C1 next line", "a\u0085b", false, false},
      {"zero-width space", "S\u200B", false, false},
      {"zero-width joiner", "a\u200Db", false, false},
      {"right-to-left override", "a\u202Eb", false, false},
      {"word joiner", "a\u2060b", false, false},
      {"byte order mark", "\uFEFFAna", false, false},
      {"soft hyphen", "Ho\u00ADrvat", false, false},
      {"cut-off sequence", "a\xC3", false, false},
      {"overlong slash", "\xC0\xAF", false, false},
      {"surrogate", "\xED\xA0\x80", false, false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(IsPlainText(c.text), c.single_line) << c.name;
    EXPECT_EQ(IsPlainText(c.text, true), c.multi_line) << c.name;
  }
}

// Every stored text refuses hidden characters with its own field's message.
TEST(IsPlainTextTest, ValidatorsRefuseHiddenCharactersWithTheirOwnMessage) {
  using namespace std::string_view_literals;
  struct Case {
    const char* name;
    std::string_view text;
  };
  // Each text is tried in every stored field. The test expects each validator to fail with its own
  // message rather than a shared one.
  static constexpr Case kTexts[] = {
      {"NUL", "S\0"sv}, {"NUL inside", "Sa\0b"sv}, {"line feed", "Ana\nMarija"}, {"zero-width space", "Ana\u200B"}};
  for (const Case& c : kTexts) {
    for (int field = 0; field < 3; ++field) {
      Employee e = ValidEmployee();
      std::string* fields[] = {&e.code, &e.first_name, &e.last_name};
      *fields[field] = std::string(c.text);
      const Status got = ValidateEmployee(e);
      ASSERT_FALSE(got.has_value()) << c.name << " in employee field " << field;
      EXPECT_EQ(got.error().Text(), "podaci djelatnika nisu ispravni") << c.name;
    }
    for (const bool in_code : {true, false}) {
      const Status got = in_code ? ValidateLookup(c.text, "Uprava") : ValidateLookup("UPR", c.text);
      ASSERT_FALSE(got.has_value()) << c.name << (in_code ? " in lookup code" : " in lookup name");
      EXPECT_EQ(got.error().Text(), "šifrarnik nije ispravan") << c.name;
    }
    // Prefixing "Ana " keeps the name long enough, so the refusal can only come from the hidden
    // character. A trailing NUL is not white space, so trimming does not remove it.
    const Result<std::string> name = ValidateOperatorDisplayName(std::string("Ana ") + std::string(c.text));
    ASSERT_FALSE(name.has_value()) << c.name << " in operator name";
    EXPECT_EQ(name.error().Text(), "operator nije ispravan") << c.name;
  }
}

TEST(TrimSpaceTest, UnicodeWhiteSpaceOnly) {
  struct Case {
    const char* name;
    std::string_view input;
    std::string_view want;
  };
  // The rows show what counts as white space and what does not. A zero-width space is not trimmed,
  // and invalid bytes stop trimming at either end. A continuation byte after a space makes
  // DecodeLastRune report an invalid tail, so that space is kept.
  static constexpr Case kCases[] = {
      {"ascii controls", " \t\n\v\f\rAna\r\n", "Ana"},
      {"next line and no-break space",
       "\xC2\x85\xC2\xA0"
       "Ana\xC2\xA0",
       "Ana"},
      {"ogham, en quad, hair space", "\xE1\x9A\x80\xE2\x80\x80X\xE2\x80\x8A", "X"},
      {"line and paragraph separators", "\xE2\x80\xA8X\xE2\x80\xA9", "X"},
      {"narrow no-break, math, ideographic", "\xE2\x80\xAFX\xE2\x81\x9F\xE3\x80\x80", "X"},
      {"zero-width space is not white space", "\xE2\x80\x8BX", "\xE2\x80\x8BX"},
      {"inner space kept", "  Ana Marija ", "Ana Marija"},
      {"diacritic at the edge", " č ", "č"},
      {"invalid byte stops trimming", " \xFF \xC2", "\xFF \xC2"},
      {"continuation byte after a space", "X \x80", "X \x80"},
      {"all space", " \xC2\xA0\t", ""},
      {"empty", "", ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(TrimSpace(c.input), c.want) << c.name;
    // IsBlank must agree with TrimSpace, returning true exactly when trimming leaves nothing.
    EXPECT_EQ(IsBlank(c.input), c.want.empty()) << c.name;
  }
}

TEST(CodePointLengthTest, CountsCodePointsAndInvalidBytes) {
  struct Case {
    const char* name;
    std::string_view input;
    std::size_t want;
  };
  // Invalid input counts one per byte. The two-byte overlong form counts 2, and the three
  // surrogate bytes count 3, because each byte decodes as an invalid rune of width 1.
  static constexpr Case kCases[] = {
      {"ascii", "Ana", 3},
      {"two-byte letters", "čćžšđ", 5},
      {"three-byte", "\xE2\x82\xAC", 1},
      {"four-byte", "\xF0\x9F\x98\x80", 1},
      {"lone continuation bytes", "\x80\x80", 2},
      {"truncated sequence", "\xE2\x82", 2},
      {"overlong slash", "\xC0\xAF", 2},
      {"surrogate", "\xED\xA0\x80", 3},
      {"empty", "", 0},
  };
  for (const Case& c : kCases) EXPECT_EQ(CodePointLength(c.input), c.want) << c.name;
}

TEST(ToUpperASCIITest, OnlyAsciiLettersChange) { EXPECT_EQ(ToUpperASCII("per_day č9z"), "PER_DAY č9Z"); }

TEST(IsValidDateTest, StrictFormAndRealDay) {
  struct Case {
    const char* name;
    std::string_view input;
    bool want;
  };
  // Covers the century rule of leap years and every way the strict YYYY-MM-DD form can be broken.
  static constexpr Case kCases[] = {
      {"plain", "2024-03-15", true},
      {"leap day", "2024-02-29", true},
      {"leap day of a century year divisible by 400", "2000-02-29", true},
      {"no leap day in a century year", "1900-02-29", false},
      {"no leap day in an ordinary year", "2023-02-29", false},
      {"31 April", "2024-04-31", false},
      {"month 13", "2024-13-01", false},
      {"day 0", "2024-01-00", false},
      {"single digits", "2024-2-1", false},
      {"slashes", "2024/02/01", false},
      {"time appended", "2024-02-01T00:00", false},
      {"sign", "+024-02-01", false},
      {"spaces", " 2024-02-01", false},
  };
  for (const Case& c : kCases) EXPECT_EQ(IsValidDate(c.input), c.want) << c.name;
}

TEST(DayBeforeTest, CalendarArithmetic) {
  struct Case {
    const char* name;
    std::string_view input;
    std::string_view want;
  };
  // Covers the crossings into a shorter previous month, into the previous year, and into February
  // in leap and non-leap years.
  static constexpr Case kCases[] = {
      {"inside a month", "2024-05-17", "2024-05-16"},
      {"to 30-day month", "2024-05-01", "2024-04-30"},
      {"to 31-day month", "2024-08-01", "2024-07-31"},
      {"year boundary", "2025-01-01", "2024-12-31"},
      {"leap February", "2024-03-01", "2024-02-29"},
      {"ordinary February", "2023-03-01", "2023-02-28"},
      {"century without leap day", "2100-03-01", "2100-02-28"},
      {"century with leap day", "2000-03-01", "2000-02-29"},
  };
  for (const Case& c : kCases) {
    const auto got = DayBefore(c.input);
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(DayBeforeTest, RefusesInvalidDates) {
  // "0000-01-01" is itself a valid date, but the day before it would have no four-digit year, so
  // it is refused like the malformed inputs.
  for (const std::string_view input : {"2024-02-30", "2024-2-01", "", "0000-01-01"}) {
    const auto got = DayBefore(input);
    ASSERT_FALSE(got.has_value()) << input;
    EXPECT_TRUE(Is(got.error(), kErrInvalidDate)) << input;
  }
  // The error text is the sentinel's sentence, then ": ", then the input in double quotes.
  EXPECT_EQ(DayBefore("2024-02-30").error().Text(), "neispravan datum: \"2024-02-30\"");
}

}  // namespace
}  // namespace kelmira
