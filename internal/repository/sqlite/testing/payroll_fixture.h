// Test helpers for the payroll parts of the store: employees with pay
// settings, months and completed entries that would pass the lock check.
// For tests only; each object belongs to one test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/domain/records.h"
#include "internal/repository/sqlite/testing/store_fixture.h"

namespace kelmira::sqlite::test_support {

// Only the error of a result, for tables of refused calls.
template <typename T>
Status Discard(const Result<T>& result) {
  if (!result.has_value()) return Fail(result.error());
  return {};
}

// A COMPLETED entry with the current calculator's label for its type and a
// payment split that adds up: 1.000,00 KM total, 600,00 KM to the account.
inline PayrollEntry CompletedEntry(std::int64_t period_id, std::int64_t employee_id,
                                   std::string_view type = kPayrollTypeSAT) {
  PayrollEntry e;
  e.period_id = period_id;
  e.employee_id = employee_id;
  e.status = PayrollEntryStatus(kEntryStatusCompleted);
  e.payroll_type = PayrollType(type);
  e.transport_mode = TransportMode(kTransportModeFixed);
  e.calculation_version = type == kPayrollTypeSAT   ? "SAT_VALIDATED_V2"
                          : type == kPayrollTypeFIX ? "FIX_LEGACY_PARITY_V3"
                                                    : "SEZ_LEGACY_PARITY_V3";
  e.regular_minutes = WorkMinutes(160 * 60);
  e.regular_rate = Money(625);
  e.regular_amount = Money(100000);
  e.hours_total = Money(100000);
  e.total_payment = Money(100000);
  e.account_payment = Money(60000);
  e.cash_payment = Money(40000);
  return e;
}

class PayrollStoreFixture : public StoreFixture {
 protected:
  // An active employee with id `id`, code `code`, in department 1 ("Prodaja")
  // unless `department` says otherwise (0 = none), with one open-ended
  // settings row from 2020-01-01 of the same type unless `with_settings`
  // is false.
  void AddEmployee(std::int64_t id, std::string_view code, std::string_view first, std::string_view last,
                   std::string_view type = kPayrollTypeSAT, std::int64_t department = 1, bool with_settings = true) {
    Exec("INSERT OR IGNORE INTO departments (id, code, name) VALUES (1, 'P', 'Prodaja'), (2, 'N', 'Nabava');");
    Exec("INSERT INTO employees (id, legacy_code, first_name, last_name, department_id, payroll_type) VALUES (" +
         std::to_string(id) + ", '" + std::string(code) + "', '" + std::string(first) + "', '" + std::string(last) +
         "', " + (department > 0 ? std::to_string(department) : "NULL") + ", '" + std::string(type) + "');");
    if (with_settings) {
      Exec("INSERT INTO employee_pay_settings (employee_id, valid_from, payroll_type, regular_rate_money) VALUES (" +
           std::to_string(id) + ", '2020-01-01', '" + std::string(type) + "', 625);");
    }
  }

  std::int64_t AddPeriod(int year, int month) {
    Result<std::int64_t> id = store_->CreatePayrollPeriod(ctx_, year, month, "Ana");
    EXPECT_TRUE(id.has_value()) << id.error().Text();
    return id.value_or(0);
  }

  std::int64_t Save(const PayrollEntry& entry) {
    Result<std::int64_t> id = store_->SavePayrollEntry(ctx_, entry, "Ana");
    EXPECT_TRUE(id.has_value()) << id.error().Text();
    return id.value_or(0);
  }

  // Locks the month, failing the test on an error or a blocker.
  void Lock(std::int64_t period_id) {
    Result<std::vector<PayrollPeriodLockBlocker>> blockers = store_->FinalizePayrollPeriod(ctx_, period_id, "Ana");
    ASSERT_TRUE(blockers.has_value()) << blockers.error().Text();
    ASSERT_TRUE(blockers->empty()) << blockers->front().code << " " << blockers->front().employee_code;
  }

  // The operator row an audit actor must name.
  void AddOperator(std::int64_t id, std::string_view name) {
    Exec(
        "INSERT INTO operators (id, display_name, pin_algorithm, pin_version, pin_iterations, pin_salt, pin_hash) "
        "VALUES (" +
        std::to_string(id) + ", '" + std::string(name) + "', 'PBKDF2-SHA256', 1, 210000, zeroblob(16), zeroblob(32));");
  }
};

}  // namespace kelmira::sqlite::test_support
