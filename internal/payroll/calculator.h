// The versioned payroll calculators: one per payroll type, sharing one exact
// integer routine. Calculators hold no state and may be used from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/domain/error.h"
#include "internal/domain/money.h"
#include "internal/domain/records.h"

namespace kelmira {

// The labels stored with every entry a current calculator produced.
inline constexpr std::string_view kSATCalculationVersion = "SAT_VALIDATED_V2";
inline constexpr std::string_view kFIXCalculationVersion = "FIX_LEGACY_PARITY_V3";
inline constexpr std::string_view kSEZCalculationVersion = "SEZ_LEGACY_PARITY_V3";

// The amounts of one calculated entry. The entry service copies them into the
// entry's calculated fields (fixed_amount to fixed_result_amount).
struct CalculationResult {
  Money regular_amount{};
  Money sunday_amount{};
  Money overtime_amount{};
  Money night_amount{};
  Money sick_amount{};
  Money vacation_amount{};
  Money holiday_amount{};
  Money work_from_home_amount{};
  Money waiting_amount{};
  Money fixed_amount{};
  Money transport_amount{};
  Money loan_disbursement{};
  Money mobile_deduction{};
  Money hours_total{};
  Money allowances_total{};
  Money deductions_total{};
  Money total_payment{};
  Money cash_payment{};

  friend bool operator==(const CalculationResult&, const CalculationResult&) = default;
};

// One payroll type's arithmetic under a fixed version label. A failed
// calculation yields only the error: there is no partial result.
class VersionedCalculator {
 public:
  virtual ~VersionedCalculator() = default;

  // The amounts of `entry`. Errors (unwrapped): kErrUnsupportedPayrollType when
  // the entry's type is not Type(); kErrInvalidPayrollEntry for a negative
  // rate, minutes or bonus, an unknown transport mode, more than 31 transport
  // days or a negative or overflowing payout; kErrWorkTimeOutOfRange when
  // minutes × (10000 + bonus) exceeds 64 bits; kErrAccountPaymentTooLarge when
  // the bank part exceeds the payout; kErrMoneyOutOfRange for any other
  // overflow.
  virtual Result<CalculationResult> Calculate(const PayrollEntry& entry) const = 0;

  // The label stored in the entry's calculation_version.
  virtual std::string CalculationVersion() const = 0;

  // The payroll type served, matched exactly against the entry's type.
  virtual PayrollType Type() const = 0;
};

class SATCalculator final : public VersionedCalculator {
 public:
  Result<CalculationResult> Calculate(const PayrollEntry& entry) const override;
  std::string CalculationVersion() const override;
  PayrollType Type() const override;
};

class FIXCalculator final : public VersionedCalculator {
 public:
  Result<CalculationResult> Calculate(const PayrollEntry& entry) const override;
  std::string CalculationVersion() const override;
  PayrollType Type() const override;
};

class SEZCalculator final : public VersionedCalculator {
 public:
  Result<CalculationResult> Calculate(const PayrollEntry& entry) const override;
  std::string CalculationVersion() const override;
  PayrollType Type() const override;
};

// The calculators in force: SAT, FIX and SEZ, in that order.
std::vector<std::shared_ptr<const VersionedCalculator>> ProductionCalculators();

}  // namespace kelmira
