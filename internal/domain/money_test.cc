/*
 * Pins down the grammar, formatting, round trips and int64 edge cases of the money, percent and
 * work-time helpers. Every parse and arithmetic result is checked through ExpectOutcome, which
 * requires a failure to be the bare sentinel with no cause, as the header promises. Money parsing
 * cases are read from a JSON table under KELMIRA_TESTDATA_DIR, while the other tables are written
 * inline and reach both int64 limits.
 */
#include "internal/domain/money.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "internal/domain/errors.h"

namespace kelmira {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
// Values on either side of the only defined rounding mode.
constexpr RoundingMode kUnknownMode0{0};
constexpr RoundingMode kUnknownMode2{2};

// Checks a result against either a value (err == nullptr) or an error that
// must be exactly the sentinel: same identity and same text, no wrapping.
template <typename T>
void ExpectOutcome(const Result<T>& got, std::int64_t want, const Sentinel* err, std::string_view name) {
  if (err == nullptr) {
    // An ASSERT inside a void helper returns from the helper only, so the calling loop still goes
    // on to the next case.
    ASSERT_TRUE(got.has_value()) << name << ": " << got.error().Text();
    EXPECT_EQ(got->Value(), want) << name;
    return;
  }
  ASSERT_FALSE(got.has_value()) << name << ": got " << got->Value();
  // The sentinel is compared by address, so another sentinel with the same text would still fail.
  EXPECT_EQ(got.error().Own(), err) << name;
  EXPECT_EQ(got.error().Text(), err->Text()) << name;
  EXPECT_EQ(got.error().Cause(), nullptr) << name;
}

struct ParseCase {
  std::string_view name;
  std::string_view input;
  std::int64_t want;
  const Sentinel* err;
};

// The cases live in testdata/cases/money_input.json, which the page's own
// check of typed amounts reads too, so both read every text alike.
TEST(ParseMoneyTest, Grammar) {
  std::ifstream file(std::string(KELMIRA_TESTDATA_DIR) + "/cases/money_input.json");
  // Fails at once if the table is missing, rather than passing with no cases; the emptiness check
  // below does the same for an empty list.
  ASSERT_TRUE(file.is_open());
  const nlohmann::json table = nlohmann::json::parse(file);
  const std::map<std::string, const Sentinel*, std::less<>> errors = {
      {"invalid_money", &kErrInvalidMoney},
      {"money_out_of_range", &kErrMoneyOutOfRange},
  };
  ASSERT_FALSE(table.at("cases").empty());
  for (const nlohmann::json& c : table.at("cases")) {
    const std::string name = c.at("name").get<std::string>();
    const Result<Money> got = ParseMoney(c.at("text").get<std::string>());
    // A case with neither hundredths nor an error name it knows fails, either through at()
    // throwing or through the ASSERT below.
    if (c.contains("hundredths")) {
      ExpectOutcome(got, std::stoll(c.at("hundredths").get<std::string>()), nullptr, name);
    } else {
      const auto err = errors.find(c.at("error").get<std::string>());
      ASSERT_NE(err, errors.end()) << name;
      ExpectOutcome(got, 0, err->second, name);
    }
  }
}

struct FormatCase {
  std::string_view name;
  std::int64_t value;
  std::string_view want;
};

TEST(FormatKMTest, GroupsThousandsAndPadsFraction) {
  // The limits show grouping over six groups, and show that the int64 minimum is formatted through
  // its unsigned magnitude.
  static constexpr FormatCase kCases[] = {
      {"zero", 0, "0,00 KM"},
      {"one digit", 5, "0,05 KM"},
      {"below one KM", 99, "0,99 KM"},
      {"three whole digits, no dot", 99999, "999,99 KM"},
      {"one thousand", 100000, "1.000,00 KM"},
      {"two groups", 123456789, "1.234.567,89 KM"},
      {"negative", -100, "-1,00 KM"},
      {"negative below one KM", -5, "-0,05 KM"},
      {"largest value", kMax, "92.233.720.368.547.758,07 KM"},
      {"smallest value", kMin, "-92.233.720.368.547.758,08 KM"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FormatKM(Money(c.value)), c.want) << c.name;
    EXPECT_EQ(Money(c.value).String(), c.want) << c.name;
  }
}

TEST(FormatKMTest, TextParsesBackToTheSameValue) {
  // The limits and their neighbours check that formatting and parsing agree where ParseHundredths
  // applies different negative and positive bounds.
  static constexpr std::int64_t kValues[] = {kMin, kMin + 1, -123456789, -1, 0, 1, 100000, 123456789, kMax - 1, kMax};
  for (const std::int64_t v : kValues) {
    const std::string text = FormatKM(Money(v));
    const auto parsed = ParseMoney(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(parsed->Value(), v) << text;
  }
}

TEST(ParsePercentTest, Grammar) {
  // Dots fail because percent parsing runs without grouping, and a KM unit is not stripped; the
  // maximum plus one hundredth reports the shared money range sentinel.
  static constexpr ParseCase kCases[] = {
      {"fraction and sign with space", "12,5 %", 1250, nullptr},
      {"negative, sign attached", "-0,05%", -5, nullptr},
      {"half a percent", "0,5", 50, nullptr},
      {"whole percent", "100", 10000, nullptr},
      {"plus sign and spaces", "  +3,25 % ", 325, nullptr},
      {"decimal dot", "12.5", 0, &kErrInvalidPercent},
      {"grouping dot", "1.000", 0, &kErrInvalidPercent},
      {"percent sign alone", "%", 0, &kErrInvalidPercent},
      {"two percent signs", "5%%", 0, &kErrInvalidPercent},
      {"empty", "", 0, &kErrInvalidPercent},
      {"sign alone", "-%", 0, &kErrInvalidPercent},
      {"nothing after comma", "12,", 0, &kErrInvalidPercent},
      {"three fraction digits", "12,345", 0, &kErrInvalidPercent},
      {"two commas", "1,2,3", 0, &kErrInvalidPercent},
      {"unit of money", "5 KM", 0, &kErrInvalidPercent},
      {"largest value", "92233720368547758,07", kMax, nullptr},
      {"largest plus one is a money range error", "92233720368547758,08", 0, &kErrMoneyOutOfRange},
      {"smallest value", "-92233720368547758,08 %", kMin, nullptr},
  };
  for (const auto& c : kCases) ExpectOutcome(ParsePercent(c.input), c.want, c.err, c.name);
}

TEST(FormatPercentTest, NoGrouping) {
  static constexpr FormatCase kCases[] = {
      {"typical", 1250, "12,50 %"},
      {"one digit", 5, "0,05 %"},
      {"negative", -5, "-0,05 %"},
      {"zero", 0, "0,00 %"},
      {"no thousands dot", 1000000, "10000,00 %"},
      {"smallest value", kMin, "-92233720368547758,08 %"},
  };
  for (const auto& c : kCases) {
    // Each formatted text is also parsed back, so the no-grouping output is checked as valid
    // ParsePercent input.
    const std::string text = FormatPercent(BasisPoints(c.value));
    EXPECT_EQ(text, c.want) << c.name;
    const auto parsed = ParsePercent(text);
    ASSERT_TRUE(parsed.has_value()) << c.name;
    EXPECT_EQ(parsed->Value(), c.value) << c.name;
  }
}

TEST(ParseWorkMinutesTest, Grammar) {
  // A sign is never accepted, so a negative duration cannot be parsed even though
  // FormatHoursMinutes writes one; the 24-character padded case passes because the overflow check
  // looks only at the value.
  static constexpr ParseCase kCases[] = {
      {"typical", "8:30", 510, nullptr},
      {"padded hours", "08:30", 510, nullptr},
      {"spaces around", "  7:45 ", 465, nullptr},
      {"a month of hours", "176:00", 10560, nullptr},
      {"minutes only", "0:05", 5, nullptr},
      {"one minute digit", "8:5", 0, &kErrInvalidWorkTime},
      {"no colon", "8", 0, &kErrInvalidWorkTime},
      {"sixty minutes", "8:60", 0, &kErrInvalidWorkTime},
      {"negative", "-1:00", 0, &kErrInvalidWorkTime},
      {"plus sign", "+1:00", 0, &kErrInvalidWorkTime},
      {"decimal comma", "8,5", 0, &kErrInvalidWorkTime},
      {"seconds", "8:30:00", 0, &kErrInvalidWorkTime},
      {"no hours", ":30", 0, &kErrInvalidWorkTime},
      {"no minutes", "7:", 0, &kErrInvalidWorkTime},
      {"space inside", "8: 30", 0, &kErrInvalidWorkTime},
      {"empty", "", 0, &kErrInvalidWorkTime},
      {"largest value", "153722867280912930:07", kMax, nullptr},
      {"one minute more", "153722867280912930:08", 0, &kErrWorkTimeOutOfRange},
      {"one hour more", "153722867280912931:00", 0, &kErrWorkTimeOutOfRange},
      {"hours beyond 64 bits", "9223372036854775808:00", 0, &kErrWorkTimeOutOfRange},
      {"hours range is checked before minutes", "99999999999999999999:60", 0, &kErrWorkTimeOutOfRange},
      {"leading zeros do not count", "000000000000000000000008:30", 510, nullptr},
  };
  for (const auto& c : kCases) ExpectOutcome(ParseWorkMinutes(c.input), c.want, c.err, c.name);
}

TEST(FormatHoursMinutesTest, HoursUnpaddedMinutesTwoDigits) {
  // Hours are never padded and the minus sign comes before them, as with -90 → "-1:30".
  static constexpr FormatCase kCases[] = {
      {"typical", 510, "8:30"},
      {"minutes only", 5, "0:05"},
      {"three-digit hours", 6000, "100:00"},
      {"negative", -90, "-1:30"},
      {"zero", 0, "0:00"},
      {"largest value", kMax, "153722867280912930:07"},
      {"smallest value", kMin, "-153722867280912930:08"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FormatHoursMinutes(WorkMinutes(c.value)), c.want) << c.name;
    EXPECT_EQ(WorkMinutes(c.value).String(), c.want) << c.name;
  }
}

struct AddSubCase {
  std::string_view name;
  std::int64_t a;
  std::int64_t b;
  std::int64_t want;
  const Sentinel* err;
};

TEST(MoneyArithmeticTest, AddDetectsOverflow) {
  static constexpr AddSubCase kCases[] = {
      {"ordinary", 150, 250, 400, nullptr},
      {"largest plus one", kMax, 1, 0, &kErrMoneyOutOfRange},
      {"largest plus minus one", kMax, -1, kMax - 1, nullptr},
      {"smallest plus minus one", kMin, -1, 0, &kErrMoneyOutOfRange},
      {"smallest plus largest", kMin, kMax, -1, nullptr},
  };
  for (const auto& c : kCases) ExpectOutcome(Money(c.a).Add(Money(c.b)), c.want, c.err, c.name);
}

TEST(MoneyArithmeticTest, SubDetectsOverflow) {
  // Zero minus the minimum overflows because its negation exceeds the largest value, while -1
  // minus the minimum is exactly the largest value.
  static constexpr AddSubCase kCases[] = {
      {"ordinary", 150, 250, -100, nullptr},
      {"smallest minus one", kMin, 1, 0, &kErrMoneyOutOfRange},
      {"largest minus minus one", kMax, -1, 0, &kErrMoneyOutOfRange},
      {"zero minus smallest", 0, kMin, 0, &kErrMoneyOutOfRange},
      {"minus one minus smallest", -1, kMin, kMax, nullptr},
  };
  for (const auto& c : kCases) ExpectOutcome(Money(c.a).Sub(Money(c.b)), c.want, c.err, c.name);
}

struct MulBasisPointsCase {
  std::string_view name;
  std::int64_t amount;
  std::int64_t bp;
  RoundingMode mode;
  std::int64_t want;
  const Sentinel* err;
};

TEST(MoneyArithmeticTest, MulBasisPointsRoundsHalfAwayFromZero) {
  // In the wide cases the product exceeds int64, so DivideRounded takes the 128-bit branch:
  // 922337203685477581 × 5000 ÷ 10000 = 461168601842738790.5, which rounds away from zero to
  // ...791.
  static constexpr MulBasisPointsCase kCases[] = {
      {"1000 KM at 12,50 %", 100000, 1250, kRoundHalfAwayFromZero, 12500, nullptr},
      {"half a hundredth goes up", 1, 5000, kRoundHalfAwayFromZero, 1, nullptr},
      {"negative half goes down", -1, 5000, kRoundHalfAwayFromZero, -1, nullptr},
      {"just below half", 1, 4999, kRoundHalfAwayFromZero, 0, nullptr},
      {"one and a half", 3, 5000, kRoundHalfAwayFromZero, 2, nullptr},
      {"minus one and a half", -3, 5000, kRoundHalfAwayFromZero, -2, nullptr},
      {"negative percentage", 100000, -1250, kRoundHalfAwayFromZero, -12500, nullptr},
      {"mode 0 fails even for zero", 0, 0, kUnknownMode0, 0, &kErrUnknownRounding},
      {"mode 2", 100, 100, kUnknownMode2, 0, &kErrUnknownRounding},
      {"mode is checked before range", kMax, kMax, kUnknownMode0, 0, &kErrUnknownRounding},
      {"product beyond 64 bits, result fits", 900000000000000000, 100, kRoundHalfAwayFromZero, 9000000000000000,
       nullptr},
      {"wide product, half rounds up", 922337203685477581, 5000, kRoundHalfAwayFromZero, 461168601842738791, nullptr},
      {"wide product, negative half rounds down", -922337203685477581, 5000, kRoundHalfAwayFromZero,
       -461168601842738791, nullptr},
      {"largest at 100 %", kMax, 10000, kRoundHalfAwayFromZero, kMax, nullptr},
      {"largest at 100,01 %", kMax, 10001, kRoundHalfAwayFromZero, 0, &kErrMoneyOutOfRange},
      {"smallest at 100 %", kMin, 10000, kRoundHalfAwayFromZero, kMin, nullptr},
      {"smallest at minus 100 %", kMin, -10000, kRoundHalfAwayFromZero, 0, &kErrMoneyOutOfRange},
      {"largest squared", kMax, kMax, kRoundHalfAwayFromZero, 0, &kErrMoneyOutOfRange},
  };
  for (const auto& c : kCases) {
    ExpectOutcome(Money(c.amount).MulBasisPoints(BasisPoints(c.bp), c.mode), c.want, c.err, c.name);
  }
}

struct MulRatioCase {
  std::string_view name;
  std::int64_t amount;
  std::int64_t numerator;
  std::int64_t denominator;
  RoundingMode mode;
  std::int64_t want;
  const Sentinel* err;
};

TEST(MoneyArithmeticTest, MulRatioRoundsHalfAwayFromZero) {
  // The largest-denominator case runs the 64-bit branch with |r| = 2^62 against a divisor of 2^63
  // - 1, where doubling the remainder would overflow int64; it rounds up because 2^62 >= 2^62 - 1.
  static constexpr MulRatioCase kCases[] = {
      {"half rounds up", 1, 1, 2, kRoundHalfAwayFromZero, 1, nullptr},
      {"negative half rounds down", -1, 1, 2, kRoundHalfAwayFromZero, -1, nullptr},
      {"a third rounds to zero", 1, 1, 3, kRoundHalfAwayFromZero, 0, nullptr},
      {"two thirds round up", 2, 1, 3, kRoundHalfAwayFromZero, 1, nullptr},
      {"zero numerator", 12345, 0, 7, kRoundHalfAwayFromZero, 0, nullptr},
      {"8:30 at 10,00 KM", 1000, 510 * 10000, 600000, kRoundHalfAwayFromZero, 8500, nullptr},
      {"denominator zero", 1, 1, 0, kRoundHalfAwayFromZero, 0, &kErrInvalidMoney},
      {"negative denominator", 1, 1, -2, kRoundHalfAwayFromZero, 0, &kErrInvalidMoney},
      {"negative numerator", 1, -1, 2, kRoundHalfAwayFromZero, 0, &kErrInvalidMoney},
      {"mode is checked before the ratio", 1, 1, 0, kUnknownMode0, 0, &kErrUnknownRounding},
      {"product beyond 64 bits, result fits", 4611686018427387904, 3, 3, kRoundHalfAwayFromZero, 4611686018427387904,
       nullptr},
      {"half of the largest denominator", 1, 4611686018427387904, kMax, kRoundHalfAwayFromZero, 1, nullptr},
      {"result beyond 64 bits", kMax, 2, 1, kRoundHalfAwayFromZero, 0, &kErrMoneyOutOfRange},
      {"smallest times one", kMin, 1, 1, kRoundHalfAwayFromZero, kMin, nullptr},
      {"largest ratio of largest", kMax, kMax, kMax, kRoundHalfAwayFromZero, kMax, nullptr},
  };
  for (const auto& c : kCases) {
    ExpectOutcome(Money(c.amount).MulRatio(c.numerator, c.denominator, c.mode), c.want, c.err, c.name);
  }
}

}  // namespace
}  // namespace kelmira
