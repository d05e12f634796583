// Which calculation versions may be finalized when a month is locked.
// Policies hold no state and may be used from any thread.
#pragma once

#include <string_view>

#include "internal/domain/records.h"

namespace kelmira {

class ReleasePolicy {
 public:
  virtual ~ReleasePolicy() = default;

  // True when an entry of `type` calculated under `calculation_version` may be
  // finalized.
  virtual bool AllowsFinalization(const PayrollType& type, std::string_view calculation_version) const = 0;
};

// Allows only the labels of the current calculators: the type is matched
// exactly, the label after trimming and in any letter case, and a provisional
// label never.
class ProductionReleasePolicy final : public ReleasePolicy {
 public:
  bool AllowsFinalization(const PayrollType& type, std::string_view calculation_version) const override;
};

}  // namespace kelmira
