/*
 * Checks that the snapshot list covers exactly the pay fields. One sample settings value is copied
 * into an entry. Each case then changes a single field of a fresh copy and expects a mismatch, or
 * a match when only the id or date changes. The second test restores settings from the entry and
 * checks which fields come back and which stay at their defaults.
 */
#include "internal/domain/settings_snapshot.h"

#include <gtest/gtest.h>

namespace kelmira {
namespace {

// Every snapshot field is set to a non-default value, so zeroing any one of them makes a
// detectable difference.
EmployeePaySettings SampleSettings() {
  EmployeePaySettings s;
  s.id = 4;
  s.employee_id = 9;
  s.valid_from = "2025-03-15";
  s.payroll_type = PayrollType(kPayrollTypeFIX);
  s.regular_rate = Money(625);
  s.sick_rate = Money(500);
  s.vacation_rate = Money(510);
  s.holiday_rate = Money(520);
  s.work_from_home_rate = Money(530);
  s.waiting_rate = Money(540);
  s.fixed_amount = Money(90000);
  s.transport = Money(500);
  s.transport_mode = TransportMode(kTransportModePerDay);
  s.mobile_allowance = Money(3000);
  s.sunday_bonus_bp = BasisPoints(5000);
  s.overtime_bonus_bp = BasisPoints(2500);
  s.night_bonus_bp = BasisPoints(1000);
  return s;
}

// Every snapshot field on its own makes a saved entry differ from the
// settings; the settings' id and dates are no part of the snapshot.
TEST(SettingsSnapshotTest, EachSnapshotFieldCountsAndNothingElse) {
  struct Case {
    const char* name;
    void (*change)(EmployeePaySettings&);
    bool matches;
  };
  // Captureless lambdas convert to plain function pointers, which is what lets the table be
  // constexpr.
  static constexpr Case kCases[] = {
      {"unchanged", [](EmployeePaySettings&) {}, true},
      {"another row from another date",
       [](EmployeePaySettings& s) {
         s.id = 5;
         s.valid_from = "2025-01-01";
       },
       true},
      {"payroll type", [](EmployeePaySettings& s) { s.payroll_type = PayrollType(kPayrollTypeSAT); }, false},
      {"regular rate", [](EmployeePaySettings& s) { s.regular_rate = Money(626); }, false},
      {"sick rate", [](EmployeePaySettings& s) { s.sick_rate = Money(0); }, false},
      {"vacation rate", [](EmployeePaySettings& s) { s.vacation_rate = Money(0); }, false},
      {"holiday rate", [](EmployeePaySettings& s) { s.holiday_rate = Money(0); }, false},
      {"work from home rate", [](EmployeePaySettings& s) { s.work_from_home_rate = Money(0); }, false},
      {"waiting rate", [](EmployeePaySettings& s) { s.waiting_rate = Money(0); }, false},
      {"fixed amount", [](EmployeePaySettings& s) { s.fixed_amount = Money(100000); }, false},
      {"transport", [](EmployeePaySettings& s) { s.transport = Money(501); }, false},
      {"transport mode", [](EmployeePaySettings& s) { s.transport_mode = TransportMode(kTransportModeFixed); }, false},
      {"mobile allowance", [](EmployeePaySettings& s) { s.mobile_allowance = Money(0); }, false},
      {"Sunday bonus", [](EmployeePaySettings& s) { s.sunday_bonus_bp = BasisPoints(0); }, false},
      {"overtime bonus", [](EmployeePaySettings& s) { s.overtime_bonus_bp = BasisPoints(0); }, false},
      {"night bonus", [](EmployeePaySettings& s) { s.night_bonus_bp = BasisPoints(0); }, false},
  };
  // The entry is filled once from the sample. Every case compares against that same saved
  // snapshot.
  PayrollEntry entry;
  ApplySettingsSnapshot(entry, SampleSettings());
  for (const Case& c : kCases) {
    // A fresh copy per case ensures only one field differs at a time.
    EmployeePaySettings now = SampleSettings();
    c.change(now);
    EXPECT_EQ(SettingsSnapshotMatches(entry, now), c.matches) << c.name;
  }
}

// After a round trip through the entry, the id and date stay at their defaults and the employee
// comes from the entry. The restored settings must still match the snapshot they came from.
TEST(SettingsSnapshotTest, TheSnapshotReadsBackAsTheSettingsItCameFrom) {
  PayrollEntry entry;
  entry.employee_id = 9;
  ApplySettingsSnapshot(entry, SampleSettings());
  const EmployeePaySettings back = SettingsFromSnapshot(entry);
  EXPECT_EQ(back.employee_id, 9);
  EXPECT_EQ(back.id, 0);
  EXPECT_EQ(back.valid_from, "");
  EXPECT_TRUE(SettingsSnapshotMatches(entry, back));
  EXPECT_EQ(back.fixed_amount, Money(90000));
  EXPECT_EQ(back.transport_mode, kTransportModePerDay);
}

}  // namespace
}  // namespace kelmira
