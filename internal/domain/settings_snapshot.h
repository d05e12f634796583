// The pay-settings snapshot a payroll entry carries: the payroll type, rates,
// amounts, transport mode and bonuses copied from the settings in force when
// the entry was saved. Pure functions: safe to use from several threads.
#pragma once

#include "internal/domain/records.h"

namespace kelmira {

// Copies the settings' snapshot fields into the entry.
void ApplySettingsSnapshot(PayrollEntry& entry, const EmployeePaySettings& settings);

// True when every snapshot field of the entry equals the settings' field:
// the entry was saved with these settings. An entry whose snapshot differs
// holds amounts calculated with other settings and must be saved again.
bool SettingsSnapshotMatches(const PayrollEntry& entry, const EmployeePaySettings& settings);

// The settings as the entry's snapshot describes them (no id, employee
// only, no validity dates).
EmployeePaySettings SettingsFromSnapshot(const PayrollEntry& entry);

}  // namespace kelmira
