// Exact money, percentage and work-time values (signed 64-bit counts of
// hundredths of a KM, hundredths of a percent and minutes) with their Croatian
// text forms. Plain values: safe to use from any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/domain/error.h"

namespace kelmira {

// Rounding rule selector; only kRoundHalfAwayFromZero (1) is defined.
enum class RoundingMode : std::uint8_t {};
inline constexpr RoundingMode kRoundHalfAwayFromZero{1};

class BasisPoints {
 public:
  constexpr BasisPoints() = default;
  constexpr explicit BasisPoints(std::int64_t value) : value_(value) {}
  constexpr std::int64_t Value() const { return value_; }
  constexpr auto operator<=>(const BasisPoints&) const = default;

 private:
  std::int64_t value_ = 0;
};

class Money {
 public:
  constexpr Money() = default;
  constexpr explicit Money(std::int64_t hundredths) : value_(hundredths) {}
  constexpr std::int64_t Value() const { return value_; }
  constexpr auto operator<=>(const Money&) const = default;

  // The FormatKM text.
  std::string String() const;

  // Checked arithmetic; kErrMoneyOutOfRange on overflow.
  Result<Money> Add(Money other) const;
  Result<Money> Sub(Money other) const;

  // amount × bp ÷ 10000 with an exact wide product, rounded by `mode`.
  // Errors: kErrUnknownRounding (checked first), kErrMoneyOutOfRange.
  Result<Money> MulBasisPoints(BasisPoints bp, RoundingMode mode) const;

  // amount × numerator ÷ denominator, exact, rounded by `mode`.
  // Errors: kErrUnknownRounding; kErrInvalidMoney when denominator <= 0 or
  // numerator < 0; kErrMoneyOutOfRange.
  Result<Money> MulRatio(std::int64_t numerator, std::int64_t denominator, RoundingMode mode) const;

 private:
  std::int64_t value_ = 0;
};

class WorkMinutes {
 public:
  constexpr WorkMinutes() = default;
  constexpr explicit WorkMinutes(std::int64_t minutes) : value_(minutes) {}
  constexpr std::int64_t Value() const { return value_; }
  constexpr auto operator<=>(const WorkMinutes&) const = default;

  // The FormatHoursMinutes text.
  std::string String() const;

 private:
  std::int64_t value_ = 0;
};

// "1.234,5 KM" → 123450. Fails with kErrInvalidMoney or kErrMoneyOutOfRange
// (the sentinel itself, unwrapped).
Result<Money> ParseMoney(std::string_view text);
// "12,5 %" → 1250. Fails with kErrInvalidPercent or kErrMoneyOutOfRange.
Result<BasisPoints> ParsePercent(std::string_view text);
// "8:30" → 510. Fails with kErrInvalidWorkTime or kErrWorkTimeOutOfRange.
Result<WorkMinutes> ParseWorkMinutes(std::string_view text);

// 123456789 → "1.234.567,89 KM".
std::string FormatKM(Money amount);
// 1250 → "12,50 %" (no thousands grouping).
std::string FormatPercent(BasisPoints bp);
// 510 → "8:30"; -90 → "-1:30".
std::string FormatHoursMinutes(WorkMinutes minutes);

}  // namespace kelmira
