#include "internal/payroll/calculator.h"

#include <cstdint>
#include <initializer_list>
#include <limits>

#include "internal/domain/errors.h"

namespace kelmira {
namespace {

constexpr std::int64_t kMaxInt64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kNoBonusFactor = 10000;
// 60 minutes × 10000 basis points: rate × minutes × (10000 + bonus) ÷ this is
// the amount in hundredths.
constexpr std::int64_t kMinuteBasisPointsPerHour = 600000;
constexpr std::uint64_t kMaxTransportDays = 31;

// rate × minutes × (10000 + bonus) ÷ 600000, rounded half away from zero.
// Each line is rounded on its own before anything is summed.
Result<Money> AmountForMinutes(Money rate, WorkMinutes minutes, BasisPoints bonus) {
  if (rate.Value() < 0 || minutes.Value() < 0 || bonus.Value() < 0) return Fail(kErrInvalidPayrollEntry);
  // Both factors are non-negative, so an overflowing product is caught here
  // without computing it; 10000 + bonus may itself exceed 64 bits.
  const std::uint64_t factor = static_cast<std::uint64_t>(bonus.Value()) + kNoBonusFactor;
  if (static_cast<std::uint64_t>(kMaxInt64) / factor < static_cast<std::uint64_t>(minutes.Value())) {
    return Fail(kErrWorkTimeOutOfRange);
  }
  const auto numerator = static_cast<std::int64_t>(static_cast<std::uint64_t>(minutes.Value()) * factor);
  return rate.MulRatio(numerator, kMinuteBasisPointsPerHour, kRoundHalfAwayFromZero);
}

// Monthly amount for FIXED (or no mode), amount × days for PER_DAY.
Result<Money> TransportAmount(const PayrollEntry& entry) {
  const std::string& mode = entry.transport_mode.Text();
  if (mode.empty() || mode == kTransportModeFixed) return entry.transport;
  if (mode != kTransportModePerDay) return Fail(kErrInvalidPayrollEntry);
  if (!entry.transport_days.has_value()) return Money(0);
  // Negative days wrap to huge unsigned values and are refused with the rest.
  const auto days = static_cast<std::uint64_t>(*entry.transport_days);
  if (days > kMaxTransportDays) return Fail(kErrInvalidPayrollEntry);
  return entry.transport.MulRatio(static_cast<std::int64_t>(days), 1, kRoundHalfAwayFromZero);
}

// The amounts added left to right; kErrMoneyOutOfRange on overflow.
Result<Money> Sum(std::initializer_list<Money> amounts) {
  Money total;
  for (const Money amount : amounts) {
    ASSIGN_OR_RETURN(total, total.Add(amount));
  }
  return total;
}

// The entry's amounts for each kind of hours, its totals and its split into
// account and cash payment; the same for every payroll type. The steps run in
// a fixed order and the first failure ends the calculation.
Result<CalculationResult> CalculateAmountsAndPayments(const PayrollEntry& e) {
  constexpr BasisPoints kNoBonus{0};
  CalculationResult r;
  ASSIGN_OR_RETURN(r.regular_amount, AmountForMinutes(e.regular_rate, e.regular_minutes, kNoBonus));
  ASSIGN_OR_RETURN(r.sunday_amount, AmountForMinutes(e.regular_rate, e.sunday_minutes, e.sunday_bonus_bp));
  ASSIGN_OR_RETURN(r.overtime_amount, AmountForMinutes(e.regular_rate, e.overtime_minutes, e.overtime_bonus_bp));
  ASSIGN_OR_RETURN(r.night_amount, AmountForMinutes(e.regular_rate, e.night_minutes, e.night_bonus_bp));
  ASSIGN_OR_RETURN(r.sick_amount, AmountForMinutes(e.sick_rate, e.sick_minutes, kNoBonus));
  ASSIGN_OR_RETURN(r.vacation_amount, AmountForMinutes(e.vacation_rate, e.vacation_minutes, kNoBonus));
  ASSIGN_OR_RETURN(r.holiday_amount, AmountForMinutes(e.holiday_rate, e.holiday_minutes, kNoBonus));
  ASSIGN_OR_RETURN(r.work_from_home_amount,
                   AmountForMinutes(e.work_from_home_rate, e.work_from_home_minutes, kNoBonus));
  ASSIGN_OR_RETURN(r.waiting_amount, AmountForMinutes(e.waiting_rate, e.waiting_minutes, kNoBonus));
  r.fixed_amount = e.fixed_amount;
  r.loan_disbursement = e.loan_disbursement;
  ASSIGN_OR_RETURN(r.transport_amount, TransportAmount(e));
  if (e.mobile_bill > e.mobile_allowance) {
    ASSIGN_OR_RETURN(r.mobile_deduction, e.mobile_bill.Sub(e.mobile_allowance));
  }
  ASSIGN_OR_RETURN(r.hours_total,
                   Sum({r.regular_amount, r.sunday_amount, r.overtime_amount, r.night_amount, r.sick_amount,
                        r.vacation_amount, r.holiday_amount, r.work_from_home_amount, r.waiting_amount}));
  ASSIGN_OR_RETURN(r.allowances_total,
                   Sum({r.transport_amount, e.advance, r.loan_disbursement, e.stimulation, e.other_allowance}));
  ASSIGN_OR_RETURN(r.deductions_total,
                   Sum({r.mobile_deduction, e.credit_repayment, e.drinks, e.other_deduction, e.destimulation}));
  ASSIGN_OR_RETURN(const Money gross, Sum({r.fixed_amount, r.hours_total, r.allowances_total}));
  const auto total = gross.Sub(r.deductions_total);
  if (!total.has_value() || total->Value() < 0) return Fail(kErrInvalidPayrollEntry);
  r.total_payment = *total;
  if (r.total_payment < e.account_payment) return Fail(kErrAccountPaymentTooLarge);
  ASSIGN_OR_RETURN(r.cash_payment, r.total_payment.Sub(e.account_payment));
  return r;
}

Result<CalculationResult> CalculateFor(std::string_view own_type, const PayrollEntry& entry) {
  if (entry.payroll_type.Text() != own_type) return Fail(kErrUnsupportedPayrollType);
  return CalculateAmountsAndPayments(entry);
}

}  // namespace

Result<CalculationResult> SATCalculator::Calculate(const PayrollEntry& entry) const {
  return CalculateFor(kPayrollTypeSAT, entry);
}
std::string SATCalculator::CalculationVersion() const { return std::string(kSATCalculationVersion); }
PayrollType SATCalculator::Type() const { return PayrollType(kPayrollTypeSAT); }

Result<CalculationResult> FIXCalculator::Calculate(const PayrollEntry& entry) const {
  return CalculateFor(kPayrollTypeFIX, entry);
}
std::string FIXCalculator::CalculationVersion() const { return std::string(kFIXCalculationVersion); }
PayrollType FIXCalculator::Type() const { return PayrollType(kPayrollTypeFIX); }

Result<CalculationResult> SEZCalculator::Calculate(const PayrollEntry& entry) const {
  return CalculateFor(kPayrollTypeSEZ, entry);
}
std::string SEZCalculator::CalculationVersion() const { return std::string(kSEZCalculationVersion); }
PayrollType SEZCalculator::Type() const { return PayrollType(kPayrollTypeSEZ); }

std::vector<std::shared_ptr<const VersionedCalculator>> ProductionCalculators() {
  return {std::make_shared<const SATCalculator>(), std::make_shared<const FIXCalculator>(),
          std::make_shared<const SEZCalculator>()};
}

}  // namespace kelmira
