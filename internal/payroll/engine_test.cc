/*
 * Checks CalculatorEngine with the production calculators and with fakes. Type lookup is exact,
 * with no case folding or trimming. A calculator's own error reaches the caller unchanged. Later
 * registrations override earlier ones and nulls are skipped. An engine built from only a null
 * reports every type unsupported.
 */
#include "internal/payroll/engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string_view>

#include "internal/domain/errors.h"

namespace kelmira {
namespace {

// Stands in for a calculator of another version: answers with a fixed
// result or error so that the engine's routing and pass-through show.
class FakeCalculator final : public VersionedCalculator {
 public:
  FakeCalculator(std::string_view type, std::string_view version, Result<CalculationResult> answer)
      : type_(type), version_(version), answer_(std::move(answer)) {}

  Result<CalculationResult> Calculate(const PayrollEntry&) const override { return answer_; }
  std::string CalculationVersion() const override { return version_; }
  PayrollType Type() const override { return PayrollType(type_); }

 private:
  std::string type_;
  std::string version_;
  Result<CalculationResult> answer_;
};

// The total is 250000 and 200000 goes to the account, so each supported production calculator is
// expected to report a cash payment of 250000 - 200000 = 50000.
PayrollEntry EntryOfType(std::string_view type) {
  PayrollEntry entry;
  entry.payroll_type = PayrollType(type);
  entry.fixed_amount = Money(250000);
  entry.account_payment = Money(200000);
  return entry;
}

TEST(CalculatorEngineTest, LooksUpTheTypeExactly) {
  struct Case {
    std::string_view type;
    std::optional<std::string_view> version;
  };
  // The "sat", "SAT " and empty cases show that Find compares the text byte for byte; HOURLY has
  // no production calculator at all.
  static constexpr Case kCases[] = {
      {"SAT", "SAT_VALIDATED_V2"}, {"FIX", "FIX_LEGACY_PARITY_V3"}, {"SEZ", "SEZ_LEGACY_PARITY_V3"},
      {"sat", std::nullopt},       {"SAT ", std::nullopt},          {"", std::nullopt},
      {"HOURLY", std::nullopt},
  };
  const auto engine = NewCalculatorEngine(ProductionCalculators());
  for (const auto& c : kCases) {
    const PayrollType type(c.type);
    EXPECT_EQ(engine->Supports(type), c.version.has_value()) << Quote(c.type);
    EXPECT_EQ(engine->CalculationVersion(type), c.version) << Quote(c.type);
    const auto got = engine->Calculate(EntryOfType(c.type));
    if (c.version.has_value()) {
      ASSERT_TRUE(got.has_value()) << Quote(c.type) << ": " << got.error().Text();
      EXPECT_EQ(got->total_payment, Money(250000)) << Quote(c.type);
      EXPECT_EQ(got->cash_payment, Money(50000)) << Quote(c.type);
    } else {
      ASSERT_FALSE(got.has_value()) << Quote(c.type);
      // Compares the pointer from Own() with the address of the constant, so the check is on the
      // error's identity as well as its text.
      EXPECT_EQ(got.error().Own(), &kErrUnsupportedPayrollType) << Quote(c.type);
      EXPECT_EQ(got.error().Text(), "vrsta obračuna još nije podržana u ovoj fazi");
    }
  }
}

TEST(CalculatorEngineTest, PassesTheCalculatorsErrorThroughUnchanged) {
  const auto engine = NewCalculatorEngine(ProductionCalculators());
  PayrollEntry entry = EntryOfType("FIX");
  // This is one more than the 250000 total, so the FIX calculator rejects the entry, and the
  // engine must return that error as is.
  entry.account_payment = Money(250001);
  const auto got = engine->Calculate(entry);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Own(), &kErrAccountPaymentTooLarge);
  EXPECT_EQ(got.error().Text(), "iznos na račun ne može biti veći od ukupne isplate");
}

TEST(CalculatorEngineTest, LaterCalculatorReplacesEarlierAndNullIsSkipped) {
  const CalculationResult fake_result{.total_payment = Money(7), .cash_payment = Money(7)};
  auto calculators = ProductionCalculators();
  // The constructor skips the null. The two fakes come after the production list, so they replace
  // its SAT and SEZ entries while FIX stays production.
  calculators.push_back(nullptr);
  calculators.push_back(std::make_shared<FakeCalculator>("SAT", "SAT_TEST_V9", fake_result));
  calculators.push_back(std::make_shared<FakeCalculator>(
      "SEZ", "SEZ_TEST_V9", Fail(Error::Wrap("vanjski izračun", kErrInvalidPayrollEntry))));
  const auto engine = NewCalculatorEngine(calculators);

  EXPECT_EQ(engine->CalculationVersion(PayrollType("SAT")), "SAT_TEST_V9");
  EXPECT_EQ(engine->CalculationVersion(PayrollType("FIX")), "FIX_LEGACY_PARITY_V3");
  const auto sat = engine->Calculate(EntryOfType("SAT"));
  ASSERT_TRUE(sat.has_value());
  EXPECT_TRUE(*sat == fake_result);

  const auto sez = engine->Calculate(EntryOfType("SEZ"));
  ASSERT_FALSE(sez.has_value());
  // The fake's own prefix leads the text and Is still finds kErrInvalidPayrollEntry underneath,
  // which shows the engine adds no wrapping of its own.
  EXPECT_EQ(sez.error().Text(), "vanjski izračun: mjesečni obračun nije ispravan");
  EXPECT_TRUE(Is(sez.error(), kErrInvalidPayrollEntry));
}

TEST(CalculatorEngineTest, EmptyEngineSupportsNothing) {
  // A vector holding only a null leaves the map empty, so every call takes the not-found path.
  const auto engine = NewCalculatorEngine({nullptr});
  EXPECT_FALSE(engine->Supports(PayrollType("SAT")));
  EXPECT_EQ(engine->CalculationVersion(PayrollType("SAT")), std::nullopt);
  const auto got = engine->Calculate(EntryOfType("SAT"));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Own(), &kErrUnsupportedPayrollType);
}

}  // namespace
}  // namespace kelmira
