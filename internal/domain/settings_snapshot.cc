/*
 * Copies, compares and restores the pay-settings snapshot carried by a payroll entry. One private
 * list pairs each snapshot member of the settings with its counterpart in the entry. All three
 * public functions walk that list through member pointers, so adding a pair there updates copying,
 * comparing and restoring together. Fields outside the list, such as the settings id and validity
 * dates, are never touched.
 */
#include "internal/domain/settings_snapshot.h"

namespace kelmira {
namespace {

// Calls visit(settings member, entry member) for every snapshot field; the
// one list that copying, comparing and reading back a snapshot share.
template <typename Visit>
void ForEachSnapshotField(Visit&& visit) {
  visit(&EmployeePaySettings::payroll_type, &PayrollEntry::payroll_type);
  visit(&EmployeePaySettings::regular_rate, &PayrollEntry::regular_rate);
  visit(&EmployeePaySettings::sick_rate, &PayrollEntry::sick_rate);
  visit(&EmployeePaySettings::vacation_rate, &PayrollEntry::vacation_rate);
  visit(&EmployeePaySettings::holiday_rate, &PayrollEntry::holiday_rate);
  visit(&EmployeePaySettings::work_from_home_rate, &PayrollEntry::work_from_home_rate);
  visit(&EmployeePaySettings::waiting_rate, &PayrollEntry::waiting_rate);
  visit(&EmployeePaySettings::fixed_amount, &PayrollEntry::fixed_amount);
  visit(&EmployeePaySettings::transport, &PayrollEntry::transport);
  visit(&EmployeePaySettings::transport_mode, &PayrollEntry::transport_mode);
  visit(&EmployeePaySettings::mobile_allowance, &PayrollEntry::mobile_allowance);
  visit(&EmployeePaySettings::sunday_bonus_bp, &PayrollEntry::sunday_bonus_bp);
  visit(&EmployeePaySettings::overtime_bonus_bp, &PayrollEntry::overtime_bonus_bp);
  visit(&EmployeePaySettings::night_bonus_bp, &PayrollEntry::night_bonus_bp);
}

}  // namespace

void ApplySettingsSnapshot(PayrollEntry& entry, const EmployeePaySettings& settings) {
  // Member-pointer assignment copies each listed field in turn. Entry fields outside the list keep
  // their values.
  ForEachSnapshotField([&](auto from, auto to) { entry.*to = settings.*from; });
}

bool SettingsSnapshotMatches(const PayrollEntry& entry, const EmployeePaySettings& settings) {
  bool same = true;
  // Once one pair differs, the && short-circuits the remaining comparisons, but the walk still
  // visits every pair.
  ForEachSnapshotField(
      [&](auto in_settings, auto in_entry) { same = same && entry.*in_entry == settings.*in_settings; });
  return same;
}

EmployeePaySettings SettingsFromSnapshot(const PayrollEntry& entry) {
  EmployeePaySettings settings;
  // The employee id is not in the snapshot list, so it is copied separately. The id and dates stay
  // at their defaults (0 and empty).
  settings.employee_id = entry.employee_id;
  // The list passes the settings member first, so "to" is the settings side here even though the
  // data flows from the entry.
  ForEachSnapshotField([&](auto to, auto from) { settings.*to = entry.*from; });
  return settings;
}

}  // namespace kelmira
