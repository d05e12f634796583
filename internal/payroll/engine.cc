/*
 * Routes each payroll entry to the calculator registered under the exact text of its payroll type.
 * The constructor fills the map once, and Calculate, CalculationVersion and Supports all use the
 * same Find, so they always agree on which types exist.
 */
#include "internal/payroll/engine.h"

#include "internal/domain/errors.h"

namespace kelmira {

CalculatorEngine::CalculatorEngine(const std::vector<std::shared_ptr<const VersionedCalculator>>& calculators) {
  for (const auto& calculator : calculators) {
    if (calculator == nullptr) continue;
    // insert_or_assign lets the last calculator in the vector win for a repeated type, so a fake
    // "SAT" appended after the production list replaces the production one.
    calculators_.insert_or_assign(calculator->Type().Text(), calculator);
  }
}

const VersionedCalculator* CalculatorEngine::Find(std::string_view type) const {
  // The transparent std::less<> comparator lets the string_view be looked up without building a
  // std::string.
  const auto it = calculators_.find(type);
  return it == calculators_.end() ? nullptr : it->second.get();
}

Result<CalculationResult> CalculatorEngine::Calculate(const PayrollEntry& entry) const {
  const VersionedCalculator* calculator = Find(entry.payroll_type.Text());
  if (calculator == nullptr) return Fail(kErrUnsupportedPayrollType);
  return calculator->Calculate(entry);
}

std::optional<std::string> CalculatorEngine::CalculationVersion(const PayrollType& type) const {
  const VersionedCalculator* calculator = Find(type.Text());
  if (calculator == nullptr) return std::nullopt;
  return calculator->CalculationVersion();
}

bool CalculatorEngine::Supports(const PayrollType& type) const { return Find(type.Text()) != nullptr; }

std::unique_ptr<CalculatorEngine> NewCalculatorEngine(
    const std::vector<std::shared_ptr<const VersionedCalculator>>& calculators) {
  return std::make_unique<CalculatorEngine>(calculators);
}

}  // namespace kelmira
