// The calculation engine: picks the calculator for an entry's payroll type.
// Built once and never changed afterwards, so safe to use from any thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/domain/error.h"
#include "internal/domain/records.h"
#include "internal/payroll/calculator.h"

namespace kelmira {

class Engine {
 public:
  virtual ~Engine() = default;

  // The calculator's result for the entry's payroll type (exact text), its
  // errors unchanged. Errors: kErrUnsupportedPayrollType when no calculator
  // serves the type, else those of VersionedCalculator::Calculate.
  virtual Result<CalculationResult> Calculate(const PayrollEntry& entry) const = 0;

  // The label of the calculator for `type`, or nullopt when there is none.
  virtual std::optional<std::string> CalculationVersion(const PayrollType& type) const = 0;

  virtual bool Supports(const PayrollType& type) const = 0;
};

class CalculatorEngine final : public Engine {
 public:
  // Each non-null calculator is entered under its Type(); a later one for the
  // same type replaces an earlier one.
  explicit CalculatorEngine(const std::vector<std::shared_ptr<const VersionedCalculator>>& calculators);

  Result<CalculationResult> Calculate(const PayrollEntry& entry) const override;
  std::optional<std::string> CalculationVersion(const PayrollType& type) const override;
  bool Supports(const PayrollType& type) const override;

 private:
  const VersionedCalculator* Find(std::string_view type) const;

  std::map<std::string, std::shared_ptr<const VersionedCalculator>, std::less<>> calculators_;
};

// Startup passes ProductionCalculators().
std::unique_ptr<CalculatorEngine> NewCalculatorEngine(
    const std::vector<std::shared_ptr<const VersionedCalculator>>& calculators);

}  // namespace kelmira
