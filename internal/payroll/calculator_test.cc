/*
 * Exercises the payroll calculators through table-driven cases. Each case starts from a fresh
 * entry of the right type, applies a setup function, then either compares every field of the
 * result or checks which error came back. ExpectResult walks a table of member pointers so that a
 * failure names the wrong field. ExpectError checks both the identity of the returned sentinel and
 * its text. The last two tests run all three calculators, showing that they produce the same
 * amounts and differ only in the type they accept and the version label they report.
 */
#include "internal/payroll/calculator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "internal/domain/errors.h"

namespace kelmira {
namespace {

// These bounds push products, sums and differences past 64 bits, so that each overflow check is
// reached by at least one case.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// ExpectResult compares only the fields listed here, so a field added to CalculationResult goes
// unchecked until it gets a row.
constexpr std::pair<std::string_view, Money CalculationResult::*> kResultFields[] = {
    {"regular_amount", &CalculationResult::regular_amount},
    {"sunday_amount", &CalculationResult::sunday_amount},
    {"overtime_amount", &CalculationResult::overtime_amount},
    {"night_amount", &CalculationResult::night_amount},
    {"sick_amount", &CalculationResult::sick_amount},
    {"vacation_amount", &CalculationResult::vacation_amount},
    {"holiday_amount", &CalculationResult::holiday_amount},
    {"work_from_home_amount", &CalculationResult::work_from_home_amount},
    {"waiting_amount", &CalculationResult::waiting_amount},
    {"fixed_amount", &CalculationResult::fixed_amount},
    {"transport_amount", &CalculationResult::transport_amount},
    {"loan_disbursement", &CalculationResult::loan_disbursement},
    {"mobile_deduction", &CalculationResult::mobile_deduction},
    {"hours_total", &CalculationResult::hours_total},
    {"allowances_total", &CalculationResult::allowances_total},
    {"deductions_total", &CalculationResult::deductions_total},
    {"total_payment", &CalculationResult::total_payment},
    {"cash_payment", &CalculationResult::cash_payment},
};

// ASSERT_TRUE ends only this helper on an error result, so the calling loop still runs the
// remaining cases.
void ExpectResult(const Result<CalculationResult>& got, const CalculationResult& want, std::string_view name) {
  ASSERT_TRUE(got.has_value()) << name << ": " << got.error().Text();
  for (const auto& [field, member] : kResultFields) {
    EXPECT_EQ(((*got).*member).Value(), (want.*member).Value()) << name << ": " << field;
  }
}

// Comparing Own() against the sentinel's address requires the very same error object, not just one
// with equal text.
void ExpectError(const Result<CalculationResult>& got, const Sentinel& err, std::string_view name) {
  ASSERT_FALSE(got.has_value()) << name << ": no error";
  EXPECT_EQ(got.error().Own(), &err) << name << ": " << got.error().Text();
  EXPECT_EQ(got.error().Text(), err.Text()) << name;
}

// Only the type is set, and every other field keeps its default. The "everything zero" case shows
// that such an entry calculates to an all-zero result.
PayrollEntry SATEntry() {
  PayrollEntry e;
  e.payroll_type = PayrollType(kPayrollTypeSAT);
  return e;
}

// A null err means the case must succeed with exactly `want`; when err is set, `want` is left
// empty and ignored.
struct CalculationCase {
  std::string_view name;
  void (*setup)(PayrollEntry&);
  CalculationResult want;
  const Sentinel* err;
};

// Every case here succeeds, so the loop calls only ExpectResult.
TEST(CalculatorTest, WorkedExamples) {
  static constexpr CalculationCase kCases[] = {
      {"8:30 regular at 10,00 KM",
       [](PayrollEntry& e) {
         // 1000 × 510 min × 10000 ÷ 600000 = 8500, that is 10,00 KM for 8,5 hours.
         e.regular_rate = Money(1000);
         e.regular_minutes = WorkMinutes(510);
       },
       {.regular_amount = Money(8500),
        .hours_total = Money(8500),
        .total_payment = Money(8500),
        .cash_payment = Money(8500)},
       nullptr},
      {"8:30 Sunday work with a 50 % bonus",
       [](PayrollEntry& e) {
         e.regular_rate = Money(1000);
         e.sunday_minutes = WorkMinutes(510);
         // The bonus raises the factor to 15000: 1000 × 510 × 15000 ÷ 600000 = 12750.
         e.sunday_bonus_bp = BasisPoints(5000);
       },
       {.sunday_amount = Money(12750),
        .hours_total = Money(12750),
        .total_payment = Money(12750),
        .cash_payment = Money(12750)},
       nullptr},
      {"half a hundredth rounds up",
       [](PayrollEntry& e) {
         // 1 × 30 × 10000 ÷ 600000 = 0,5 hundredths, which rounds half away from zero to 1.
         e.regular_rate = Money(1);
         e.regular_minutes = WorkMinutes(30);
       },
       {.regular_amount = Money(1), .hours_total = Money(1), .total_payment = Money(1), .cash_payment = Money(1)},
       nullptr},
      {"per-day transport, 21 days",
       [](PayrollEntry& e) {
         // In per-day mode the transport amount is multiplied by the days: 500 × 21 = 10500.
         e.transport = Money(500);
         e.transport_mode = TransportMode(kTransportModePerDay);
         e.transport_days = 21;
       },
       {.transport_amount = Money(10500),
        .allowances_total = Money(10500),
        .total_payment = Money(10500),
        .cash_payment = Money(10500)},
       nullptr},
      {"per-day transport, no days entered",
       [](PayrollEntry& e) {
         // Per-day mode with no days entered yields a transport amount of zero, not an error.
         e.transport = Money(500);
         e.transport_mode = TransportMode(kTransportModePerDay);
       },
       {},
       nullptr},
      {"mobile bill above the allowance",
       [](PayrollEntry& e) {
         // The bill exceeds the allowance by 2000, which becomes a deduction: 100000 − 2000 =
         // 98000.
         e.fixed_amount = Money(100000);
         e.mobile_bill = Money(5000);
         e.mobile_allowance = Money(3000);
       },
       {.fixed_amount = Money(100000),
        .mobile_deduction = Money(2000),
        .deductions_total = Money(2000),
        .total_payment = Money(98000),
        .cash_payment = Money(98000)},
       nullptr},
      {"mobile bill within the allowance",
       [](PayrollEntry& e) {
         // A bill at or below the allowance leaves mobile_deduction at zero.
         e.fixed_amount = Money(100000);
         e.mobile_bill = Money(2000);
         e.mobile_allowance = Money(3000);
       },
       {.fixed_amount = Money(100000), .total_payment = Money(100000), .cash_payment = Money(100000)},
       nullptr},
      {"fixed amount with advance, drinks and a bank part",
       [](PayrollEntry& e) {
         // Gross is 100000 + 10000 = 110000, and the payout is 110000 − 1500 = 108500. The bank
         // part leaves 108500 − 50000 = 58500 in cash.
         e.fixed_amount = Money(100000);
         e.advance = Money(10000);
         e.drinks = Money(1500);
         e.account_payment = Money(50000);
       },
       {.fixed_amount = Money(100000),
        .allowances_total = Money(10000),
        .deductions_total = Money(1500),
        .total_payment = Money(108500),
        .cash_payment = Money(58500)},
       nullptr},
  };
  const SATCalculator calculator;
  for (const auto& c : kCases) {
    PayrollEntry entry = SATEntry();
    c.setup(entry);
    ExpectResult(calculator.Calculate(entry), c.want, c.name);
  }
}

// Each case expects either a full result or one specific sentinel; the order of checks inside the
// calculator decides which error appears first.
TEST(CalculatorTest, EdgeCases) {
  static constexpr CalculationCase kCases[] = {
      {"everything zero", [](PayrollEntry&) {}, {}, nullptr},
      {"zero minutes at the largest rate and bonus",
       [](PayrollEntry& e) {
         // With zero minutes, kMax ÷ factor is 0, which is not below 0, so the overflow check
         // passes and every line comes to zero.
         e.regular_rate = Money(kMax);
         e.sunday_bonus_bp = BasisPoints(kMax);
         e.overtime_bonus_bp = BasisPoints(kMax);
         e.night_bonus_bp = BasisPoints(kMax);
       },
       {},
       nullptr},
      {"1 minute at 0,59 KM rounds up",
       [](PayrollEntry& e) {
         // 59 × 1 × 10000 ÷ 600000 ≈ 0,98 hundredths, rounded to 1.
         e.regular_rate = Money(59);
         e.regular_minutes = WorkMinutes(1);
       },
       {.regular_amount = Money(1), .hours_total = Money(1), .total_payment = Money(1), .cash_payment = Money(1)},
       nullptr},
      {"1 minute at 0,29 KM rounds down",
       [](PayrollEntry& e) {
         // 29 × 1 × 10000 ÷ 600000 ≈ 0,48 hundredths, rounded to 0.
         e.regular_rate = Money(29);
         e.regular_minutes = WorkMinutes(1);
       },
       {},
       nullptr},
      {"each line is rounded before summing",
       [](PayrollEntry& e) {
         // The two lines of ≈0,48 would sum to ≈0,97 and round to 1. Because each line is rounded
         // to 0 first, the total stays 0.
         e.regular_rate = Money(29);
         e.regular_minutes = WorkMinutes(1);
         e.sick_rate = Money(29);
         e.sick_minutes = WorkMinutes(1);
       },
       {},
       nullptr},
      {"per-day transport, 31 days",
       [](PayrollEntry& e) {
         // 31 is the largest day count accepted: 500 × 31 = 15500.
         e.transport = Money(500);
         e.transport_mode = TransportMode(kTransportModePerDay);
         e.transport_days = 31;
       },
       {.transport_amount = Money(15500),
        .allowances_total = Money(15500),
        .total_payment = Money(15500),
        .cash_payment = Money(15500)},
       nullptr},
      {"per-day transport, 32 days",
       [](PayrollEntry& e) {
         e.transport = Money(500);
         e.transport_mode = TransportMode(kTransportModePerDay);
         e.transport_days = 32;
       },
       {},
       &kErrInvalidPayrollEntry},
      {"per-day transport, negative days",
       [](PayrollEntry& e) {
         e.transport = Money(500);
         e.transport_mode = TransportMode(kTransportModePerDay);
         // −1 becomes a huge unsigned value, so it fails the same 31-day check as 32 does.
         e.transport_days = -1;
       },
       {},
       &kErrInvalidPayrollEntry},
      {"per-day transport beyond 64 bits",
       [](PayrollEntry& e) {
         // The day check passes here, but kMax × 2 overflows in MulRatio, which gives the money
         // error rather than the entry error.
         e.transport = Money(kMax);
         e.transport_mode = TransportMode(kTransportModePerDay);
         e.transport_days = 2;
       },
       {},
       &kErrMoneyOutOfRange},
      {"fixed transport ignores days",
       [](PayrollEntry& e) {
         // In fixed mode the days are never read, so even 99 is accepted.
         e.transport = Money(6000);
         e.transport_mode = TransportMode(kTransportModeFixed);
         e.transport_days = 99;
       },
       {.transport_amount = Money(6000),
        .allowances_total = Money(6000),
        .total_payment = Money(6000),
        .cash_payment = Money(6000)},
       nullptr},
      {"no transport mode is fixed",
       [](PayrollEntry& e) {
         // An empty mode takes the fixed branch.
         e.transport = Money(6000);
         e.transport_days = 99;
       },
       {.transport_amount = Money(6000),
        .allowances_total = Money(6000),
        .total_payment = Money(6000),
        .cash_payment = Money(6000)},
       nullptr},
      {"transport mode in lower case",
       [](PayrollEntry& e) { e.transport_mode = TransportMode("per_day"); },
       {},
       &kErrInvalidPayrollEntry},
      {"unknown transport mode",
       [](PayrollEntry& e) { e.transport_mode = TransportMode("WEEKLY"); },
       {},
       &kErrInvalidPayrollEntry},
      {"payout of exactly zero",
       [](PayrollEntry& e) {
         // 50000 − 30000 − 20000 = 0. A payout of zero is allowed; only a negative one is refused.
         e.fixed_amount = Money(50000);
         e.credit_repayment = Money(30000);
         e.destimulation = Money(20000);
       },
       {.fixed_amount = Money(50000), .deductions_total = Money(50000)},
       nullptr},
      {"deductions one hundredth above gross",
       [](PayrollEntry& e) {
         // The deductions reach 50001, leaving a payout of −1, which is refused.
         e.fixed_amount = Money(50000);
         e.credit_repayment = Money(30000);
         e.other_deduction = Money(20001);
       },
       {},
       &kErrInvalidPayrollEntry},
      {"bank part equal to the payout",
       [](PayrollEntry& e) {
         // A bank part equal to the payout leaves a cash part of zero.
         e.fixed_amount = Money(50000);
         e.account_payment = Money(50000);
       },
       {.fixed_amount = Money(50000), .total_payment = Money(50000)},
       nullptr},
      {"bank part one hundredth above the payout",
       [](PayrollEntry& e) {
         e.fixed_amount = Money(50000);
         e.account_payment = Money(50001);
       },
       {},
       &kErrAccountPaymentTooLarge},
      {"negative rate", [](PayrollEntry& e) { e.vacation_rate = Money(-1); }, {}, &kErrInvalidPayrollEntry},
      {"negative minutes", [](PayrollEntry& e) { e.waiting_minutes = WorkMinutes(-1); }, {}, &kErrInvalidPayrollEntry},
      {"negative bonus", [](PayrollEntry& e) { e.night_bonus_bp = BasisPoints(-1); }, {}, &kErrInvalidPayrollEntry},
      {"minutes times factor beyond 64 bits",
       [](PayrollEntry& e) { e.regular_minutes = WorkMinutes(kMax / 10000 + 1); },
       {},
       &kErrWorkTimeOutOfRange},
      {"minutes times factor at the limit",
       [](PayrollEntry& e) { e.regular_minutes = WorkMinutes(kMax / 10000); },
       {},
       nullptr},
      {"bonus makes the factor exceed 64 bits",
       [](PayrollEntry& e) {
         // 10000 + kMax exceeds int64 but still fits in uint64, so kMax ÷ factor is 0, which is
         // below the 1 minute, giving the work-time error.
         e.overtime_minutes = WorkMinutes(1);
         e.overtime_bonus_bp = BasisPoints(kMax);
       },
       {},
       &kErrWorkTimeOutOfRange},
      {"amount of one line beyond 64 bits",
       [](PayrollEntry& e) {
         // The minute check passes, but kMax × 61 ÷ 60 exceeds 64 bits when MulRatio scales the
         // rate.
         e.holiday_rate = Money(kMax);
         e.holiday_minutes = WorkMinutes(61);
       },
       {},
       &kErrMoneyOutOfRange},
      {"hours total beyond 64 bits",
       [](PayrollEntry& e) {
         // Sixty minutes at kMax come to exactly kMax, and the sick line adds 60, so only the sum
         // for hours_total overflows.
         e.regular_rate = Money(kMax);
         e.regular_minutes = WorkMinutes(60);
         e.sick_rate = Money(60);
         e.sick_minutes = WorkMinutes(60);
       },
       {},
       &kErrMoneyOutOfRange},
      {"allowances total beyond 64 bits",
       [](PayrollEntry& e) {
         // With no mode, transport is the raw kMax, and the extra hundredth overflows
         // allowances_total.
         e.transport = Money(kMax);
         e.other_allowance = Money(1);
       },
       {},
       &kErrMoneyOutOfRange},
      {"gross beyond 64 bits",
       [](PayrollEntry& e) {
         // Each partial total fits on its own; the overflow comes only when fixed_amount, the
         // hours total and the allowances are added to form gross.
         e.fixed_amount = Money(kMax);
         e.stimulation = Money(1);
       },
       {},
       &kErrMoneyOutOfRange},
      {"mobile deduction beyond 64 bits",
       [](PayrollEntry& e) {
         // Only rates, minutes and bonuses are checked for sign, so a negative allowance gets
         // through. kMax − (−1) then overflows Sub.
         e.mobile_bill = Money(kMax);
         e.mobile_allowance = Money(-1);
       },
       {},
       &kErrMoneyOutOfRange},
      {"overflowing payout subtraction",
       [](PayrollEntry& e) {
         // Gross is kMin, and subtracting 1 overflows. A failed payout subtraction is reported as
         // an invalid entry, the same way as a negative payout.
         e.fixed_amount = Money(kMin);
         e.drinks = Money(1);
       },
       {},
       &kErrInvalidPayrollEntry},
      {"cash part beyond 64 bits",
       [](PayrollEntry& e) {
         // The payout of 100 is not below kMin, so the bank check passes; then 100 − kMin
         // overflows when the cash part is computed.
         e.fixed_amount = Money(100);
         e.account_payment = Money(kMin);
       },
       {},
       &kErrMoneyOutOfRange},
      {"an earlier step's error wins",
       [](PayrollEntry& e) {
         // The regular line fails before the transport mode or the bank part is looked at, so the
         // work-time error is the one reported.
         e.regular_minutes = WorkMinutes(kMax);
         e.transport_mode = TransportMode("WEEKLY");
         e.account_payment = Money(1);
       },
       {},
       &kErrWorkTimeOutOfRange},
      {"stored results and loan disbursement",
       [](PayrollEntry& e) {
         // The calculated fields already stored on the entry are ignored, because every output is
         // rebuilt from the inputs. Only loan_disbursement is carried through, and it also counts
         // in allowances_total.
         e.loan_disbursement = Money(70000);
         e.mobile_deduction = Money(999);
         e.regular_amount = Money(999);
         e.fixed_result_amount = Money(999);
         e.transport_amount = Money(999);
         e.hours_total = Money(999);
         e.allowances_total = Money(999);
         e.deductions_total = Money(999);
         e.total_payment = Money(999);
         e.cash_payment = Money(999);
       },
       {.loan_disbursement = Money(70000),
        .allowances_total = Money(70000),
        .total_payment = Money(70000),
        .cash_payment = Money(70000)},
       nullptr},
  };
  const SATCalculator calculator;
  for (const auto& c : kCases) {
    PayrollEntry entry = SATEntry();
    c.setup(entry);
    // Which helper to call depends on whether the case declares an error.
    if (c.err == nullptr) {
      ExpectResult(calculator.Calculate(entry), c.want, c.name);
    } else {
      ExpectError(calculator.Calculate(entry), *c.err, c.name);
    }
  }
}

// A month with every kind of time and money item.
PayrollEntry FullMonth(std::string_view type) {
  // Every rate, minute count and money input is non-zero, so each line and each total in kWant
  // depends on its own input.
  PayrollEntry e;
  e.payroll_type = PayrollType(type);
  e.regular_rate = Money(1250);
  e.regular_minutes = WorkMinutes(176 * 60);
  e.sunday_minutes = WorkMinutes(480);
  e.sunday_bonus_bp = BasisPoints(5000);
  e.overtime_minutes = WorkMinutes(150);
  e.overtime_bonus_bp = BasisPoints(3000);
  e.night_minutes = WorkMinutes(90);
  e.night_bonus_bp = BasisPoints(2500);
  e.sick_rate = Money(1000);
  e.sick_minutes = WorkMinutes(960);
  e.vacation_rate = Money(1100);
  e.vacation_minutes = WorkMinutes(480);
  e.holiday_rate = Money(1500);
  e.holiday_minutes = WorkMinutes(480);
  e.work_from_home_rate = Money(1200);
  e.work_from_home_minutes = WorkMinutes(45);
  e.waiting_rate = Money(800);
  e.waiting_minutes = WorkMinutes(20);
  e.fixed_amount = Money(10000);
  e.transport = Money(450);
  e.transport_mode = TransportMode(kTransportModePerDay);
  e.transport_days = 21;
  e.mobile_bill = Money(4550);
  e.mobile_allowance = Money(3000);
  e.advance = Money(20000);
  e.loan_disbursement = Money(50000);
  e.stimulation = Money(7500);
  e.other_allowance = Money(2500);
  e.credit_repayment = Money(15000);
  e.drinks = Money(1230);
  e.other_deduction = Money(1000);
  e.destimulation = Money(500);
  e.account_payment = Money(300000);
  return e;
}

TEST(CalculatorTest, FullMonthOfEveryType) {
  // hours_total is the sum of the nine lines after each was rounded: 220000 + 15000 + 4063 + 2344
  // + 16000 + 8800 + 12000 + 900 + 267 = 279374. cash_payment is 359544 − 300000.
  constexpr CalculationResult kWant = {
      .regular_amount = Money(220000),      // 12,50 × 176 h
      .sunday_amount = Money(15000),        // 12,50 × 8 h × 1,5
      .overtime_amount = Money(4063),       // 12,50 × 2,5 h × 1,3 = 40,625
      .night_amount = Money(2344),          // 12,50 × 1,5 h × 1,25 = 23,4375
      .sick_amount = Money(16000),          // 10,00 × 16 h
      .vacation_amount = Money(8800),       // 11,00 × 8 h
      .holiday_amount = Money(12000),       // 15,00 × 8 h
      .work_from_home_amount = Money(900),  // 12,00 × 0,75 h
      .waiting_amount = Money(267),         // 8,00 × 1/3 h = 2,666…
      .fixed_amount = Money(10000),
      .transport_amount = Money(9450),  // 4,50 × 21
      .loan_disbursement = Money(50000),
      .mobile_deduction = Money(1550),  // 45,50 − 30,00
      .hours_total = Money(279374),
      .allowances_total = Money(89450),  // 94,50 + 200 + 500 + 75 + 25
      .deductions_total = Money(19280),  // 15,50 + 150 + 12,30 + 10 + 5
      .total_payment = Money(359544),    // 100 + 2.793,74 + 894,50 − 192,80
      .cash_payment = Money(59544),
  };
  // One shared expectation for all three types shows that they run the same arithmetic.
  const std::shared_ptr<const VersionedCalculator> calculators[] = {
      std::make_shared<SATCalculator>(), std::make_shared<FIXCalculator>(), std::make_shared<SEZCalculator>()};
  for (const auto& calculator : calculators) {
    // Building the entry from the calculator's own Type() is what lets each one pass its type
    // check.
    const PayrollType type = calculator->Type();
    ExpectResult(calculator->Calculate(FullMonth(type.Text())), kWant, type.Text());
  }
}

// The type must match exactly, and each calculator must report its fixed version label.
TEST(CalculatorTest, EachCalculatorServesOnlyItsOwnType) {
  struct Case {
    std::string_view name;
    std::shared_ptr<const VersionedCalculator> calculator;
    std::string_view type;
    std::string_view version;
  };
  const Case cases[] = {
      {"SAT", std::make_shared<SATCalculator>(), "SAT", "SAT_VALIDATED_V2"},
      {"FIX", std::make_shared<FIXCalculator>(), "FIX", "FIX_LEGACY_PARITY_V3"},
      {"SEZ", std::make_shared<SEZCalculator>(), "SEZ", "SEZ_LEGACY_PARITY_V3"},
  };
  // The lower-case, space-prefixed and empty types show that the match cares about case and
  // whitespace and has no default.
  static constexpr std::string_view kEntryTypes[] = {"SAT", "FIX", "SEZ", "sat", " SAT", ""};
  for (const auto& c : cases) {
    EXPECT_EQ(c.calculator->Type().Text(), c.type) << c.name;
    EXPECT_EQ(c.calculator->CalculationVersion(), c.version) << c.name;
    for (const std::string_view entry_type : kEntryTypes) {
      PayrollEntry entry;
      entry.payroll_type = PayrollType(entry_type);
      entry.fixed_amount = Money(100);
      const auto got = c.calculator->Calculate(entry);
      // Only the calculator's own type yields a result; 100 of fixed_amount passes straight
      // through to the payout and the cash part.
      if (entry_type == c.type) {
        ExpectResult(got, {.fixed_amount = Money(100), .total_payment = Money(100), .cash_payment = Money(100)},
                     c.name);
      } else {
        ExpectError(got, kErrUnsupportedPayrollType, std::string(c.name) + " given " + Quote(entry_type));
      }
    }
  }
}

}  // namespace
}  // namespace kelmira
