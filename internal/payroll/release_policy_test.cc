/*
 * Table-tests ProductionReleasePolicy. The type must match exactly, while the label is trimmed of
 * spaces, tabs and newlines and compared in any case. Older, provisional, suffixed, empty and
 * other-type labels are refused. A second test keeps the policy in step with the labels that
 * ProductionCalculators actually produce.
 */
#include "internal/payroll/release_policy.h"

#include <gtest/gtest.h>

#include <string_view>

#include "internal/payroll/calculator.h"

namespace kelmira {
namespace {

TEST(ProductionReleasePolicyTest, AllowsOnlyCurrentLabels) {
  struct Case {
    std::string_view name;
    std::string_view type;
    std::string_view version;
    bool want;
  };
  static constexpr Case kCases[] = {
      {"current SAT", "SAT", "SAT_VALIDATED_V2", true},
      {"label in lower case with spaces", "SAT", "  sat_validated_v2  ", true},
      {"label with tab and newline", "SAT", "\tSAT_VALIDATED_V2\n", true},
      {"older SAT label", "SAT", "SAT_VALIDATED_V1", false},
      {"provisional SAT label", "SAT", "SAT_PROVISIONAL_V2", false},
      {"type in lower case", "sat", "SAT_VALIDATED_V2", false},
      {"type with a space", "SAT ", "SAT_VALIDATED_V2", false},
      {"current FIX", "FIX", "FIX_LEGACY_PARITY_V3", true},
      {"older FIX label", "FIX", "FIX_LEGACY_PARITY_V2", false},
      {"current SEZ", "SEZ", "SEZ_LEGACY_PARITY_V3", true},
      {"older SEZ label", "SEZ", "SEZ_LEGACY_PARITY_V2", false},
      {"label of another type", "FIX", "SEZ_LEGACY_PARITY_V3", false},
      {"label with a suffix", "SEZ", "SEZ_LEGACY_PARITY_V3X", false},
      {"empty label", "SAT", "", false},
      {"unknown type", "HOURLY", "SAT_VALIDATED_V2", false},
      {"empty type", "", "SAT_VALIDATED_V2", false},
  };
  const ProductionReleasePolicy policy;
  for (const auto& c : kCases) {
    EXPECT_EQ(policy.AllowsFinalization(PayrollType(c.type), c.version), c.want) << c.name;
  }
}

// Ties the two sides together: if a production calculator's CalculationVersion() ever differs from
// the constant the policy compares for its type, its entries could not be finalized, and this test
// fails.
TEST(ProductionReleasePolicyTest, AllowsWhatTheProductionCalculatorsProduce) {
  const ProductionReleasePolicy policy;
  for (const auto& calculator : ProductionCalculators()) {
    EXPECT_TRUE(policy.AllowsFinalization(calculator->Type(), calculator->CalculationVersion()))
        << calculator->Type().Text();
  }
}

}  // namespace
}  // namespace kelmira
