/*
 * Allows finalization only when the type is exactly FIX, SAT or SEZ and the trimmed, upper-cased
 * label equals that type's current version constant and contains no "_PROVISIONAL_".
 */
#include "internal/payroll/release_policy.h"

#include <string>

#include "internal/domain/validation.h"
#include "internal/payroll/calculator.h"

namespace kelmira {

bool ProductionReleasePolicy::AllowsFinalization(const PayrollType& type, std::string_view calculation_version) const {
  std::string_view expected;
  if (type == kPayrollTypeFIX) {
    expected = kFIXCalculationVersion;
  } else if (type == kPayrollTypeSAT) {
    expected = kSATCalculationVersion;
  } else if (type == kPayrollTypeSEZ) {
    expected = kSEZCalculationVersion;
  } else {
    return false;
  }
  const std::string label = ToUpperASCII(TrimSpace(calculation_version));
  return label == expected && label.find("_PROVISIONAL_") == std::string::npos;
}

}  // namespace kelmira
