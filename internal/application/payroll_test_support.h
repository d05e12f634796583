// Shared pieces of the payroll service tests: an actor provider with a known
// PIN, and a fixture with a fresh database, operator 7 "Ana" and the
// production calculators. For tests only; each object belongs to one test.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "internal/application/actor_provider.h"
#include "internal/application/payroll_entry_service.h"
#include "internal/domain/errors.h"
#include "internal/payroll/engine.h"
#include "internal/repository/sqlite/testing/payroll_fixture.h"

namespace kelmira::test_support {

inline constexpr std::string_view kTestPIN = "4821";

// The active operator as a test sets it (none when `current` is empty); its
// PIN is kTestPIN. Counts the PIN checks.
class FakeActors final : public ActorProvider {
 public:
  Result<AuditActor> CurrentActor(const Context&) override {
    if (!current.has_value()) return Fail(kErrNoActiveOperator);
    return *current;
  }
  Result<AuditActor> AuthorizeCurrentActor(const Context& ctx, std::string_view pin) override {
    ++pin_checks;
    ASSIGN_OR_RETURN(AuditActor actor, CurrentActor(ctx));
    if (pin != kTestPIN) return Fail(kErrInvalidOperatorPIN);
    return actor;
  }

  std::optional<AuditActor> current;
  std::atomic<int> pin_checks{0};
};

// An entry form with the regular time, the transport days and the finished
// mark filled in and everything else blank.
inline PayrollEntryInput Form(std::string regular_time, std::string transport_days = "", bool completed = false) {
  PayrollEntryInput in;
  in.regular_time = std::move(regular_time);
  in.transport_days = std::move(transport_days);
  in.completed = completed;
  return in;
}

class PayrollServiceFixture : public sqlite::test_support::PayrollStoreFixture {
 protected:
  void SetUp() override {
    PayrollStoreFixture::SetUp();
    AddOperator(7, "Ana");
    actors_.current = AuditActor{7, "Ana"};
  }

  // A count of rows that a refused call must leave as they were: entries,
  // repayments, loans, exclusions, periods and audit rows, with the sums of
  // the entries' amounts and the periods' states.
  std::string Snapshot() {
    return Query(
        "SELECT (SELECT COUNT(*) FROM payroll_entries), (SELECT COALESCE(SUM(total_payment_money), 0) || ':' || "
        "COALESCE(GROUP_CONCAT(entry_status || updated_at), '') FROM payroll_entries), "
        "(SELECT COUNT(*) FROM loan_repayments), (SELECT COUNT(*) FROM employee_loans), "
        "(SELECT COUNT(*) FROM payroll_period_employee_exclusions), "
        "(SELECT GROUP_CONCAT(status || updated_at) FROM payroll_periods), (SELECT COUNT(*) FROM audit_log)");
  }

  FakeActors actors_;
  std::unique_ptr<Engine> engine_ = NewCalculatorEngine(ProductionCalculators());
};

}  // namespace kelmira::test_support
