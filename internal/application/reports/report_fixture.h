// A small payroll database for report tests: three employees, a locked
// month with their finalized entries, an open month and an empty one.
// For tests only; each object belongs to one test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "internal/application/payroll_test_support.h"
#include "internal/application/reports/report_service.h"
#include "internal/repository/sqlite/testing/payroll_fixture.h"

namespace kelmira::test_support {

using sqlite::test_support::CompletedEntry;

// March 2025 locked with three employees (one paid only to the account, one
// per-day transport with 21 days); April 2025 open with one completed entry
// that is not finalized; May 2025 open with no entries.
class ReportFixture : public sqlite::test_support::PayrollStoreFixture {
 protected:
  void SetUp() override {
    PayrollStoreFixture::SetUp();
    AddOperator(7, "Ana Operaterka");
    actors_.current = AuditActor{7, "Ana Operaterka"};
    AddEmployee(1, "AB 12/č", "Ivo", "Šimić");
    AddEmployee(2, "B2", "Đuro", "Žarko", kPayrollTypeSAT, 2);
    AddEmployee(3, "C3", "Zora", "Zec", kPayrollTypeFIX);
    // The settings the first employee's March entry was saved with.
    Exec(
        "UPDATE employee_pay_settings SET transport_money = 500, transport_mode = 'PER_DAY', "
        "mobile_allowance_money = 3000, overtime_bonus_bp = 5000 WHERE employee_id = 1");
    march_ = AddPeriod(2025, 3);
    PayrollEntry a = CompletedEntry(march_, 1);
    a.transport_mode = TransportMode(kTransportModePerDay);
    a.transport_days = 21;
    a.transport = Money(500);
    a.transport_amount = Money(10500);
    a.mobile_bill = Money(5000);
    a.mobile_allowance = Money(3000);
    a.mobile_deduction = Money(2000);
    a.deductions_total = Money(2000);
    a.advance = Money(10000);
    a.allowances_total = Money(20500);
    a.total_payment = Money(118500);
    a.account_payment = Money(60000);
    a.cash_payment = Money(58500);
    a.overtime_minutes = WorkMinutes(90);
    a.overtime_bonus_bp = BasisPoints(5000);
    a.note = "prvi red\ndrugi red";
    Save(a);
    PayrollEntry b = CompletedEntry(march_, 2);
    b.account_payment = Money(100000);
    b.cash_payment = Money(0);
    Save(b);
    // A name with markup characters and leading blanks, as an older snapshot may hold it.
    Exec("UPDATE payroll_entries SET employee_name_snapshot = '  & <Žarko> \"Ćiro\"' WHERE employee_id = 2");
    Save(CompletedEntry(march_, 3, kPayrollTypeFIX));
    Lock(march_);
    april_ = AddPeriod(2025, 4);
    Save(CompletedEntry(april_, 1));
    may_ = AddPeriod(2025, 5);
  }

  // A completed entry whose settings snapshot is what SetUp gave its employee,
  // so that its month locks.
  static PayrollEntry EntryAsSet(std::int64_t period_id, std::int64_t employee_id,
                                 std::string_view type = kPayrollTypeSAT) {
    PayrollEntry e = sqlite::test_support::CompletedEntry(period_id, employee_id, type);
    if (employee_id == 1) {
      e.transport_mode = TransportMode(kTransportModePerDay);
      e.transport = Money(500);
      e.mobile_allowance = Money(3000);
      e.overtime_bonus_bp = BasisPoints(5000);
    }
    return e;
  }

  // Marks the employee as not worked in the (open) month.
  void Exclude(std::int64_t period_id, std::int64_t employee_id) {
    Exec("INSERT INTO payroll_period_employee_exclusions (period_id, employee_id) VALUES (" +
         std::to_string(period_id) + ", " + std::to_string(employee_id) + ")");
  }

  // Marks every employee but `keep` as not worked in the month.
  void ExcludeAllBut(std::int64_t period_id, std::int64_t keep) {
    for (std::int64_t id : {1, 2, 3}) {
      if (id != keep) Exclude(period_id, id);
    }
  }

  ReportService Service() { return ReportService(*store_, &actors_); }

  FakeActors actors_;
  std::int64_t march_ = 0, april_ = 0, may_ = 0;
};

}  // namespace kelmira::test_support
