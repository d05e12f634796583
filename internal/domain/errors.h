// Every domain error of the program: fixed texts created once and compared by
// identity through any wrapping (see Is in error.h).
#pragma once

#include "internal/domain/error.h"

namespace kelmira {

// Being inline constexpr variables in a header, each sentinel is one object with one address
// across every translation unit, which Is relies on when it compares identity; the first argument
// is the user-facing text and the second a fixed code.
inline constexpr Sentinel kErrEmployeeNotFound{"djelatnik nije pronađen", "EMPLOYEE_NOT_FOUND"};
inline constexpr Sentinel kErrInvalidEmployee{"podaci djelatnika nisu ispravni", "INVALID_EMPLOYEE"};
inline constexpr Sentinel kErrUnknownPayrollType{"nepoznata vrsta obračuna", "UNKNOWN_PAYROLL_TYPE"};
// error_test.cc expects this exact text inside a wrapped message, so rewording it breaks that
// test.
inline constexpr Sentinel kErrInvalidPaySettings{"postavke plaće nisu ispravne", "INVALID_PAY_SETTINGS"};
inline constexpr Sentinel kErrInvalidLookup{"šifrarnik nije ispravan", "INVALID_LOOKUP"};
inline constexpr Sentinel kErrReasonRequired{"razlog je obvezan", "REASON_REQUIRED"};
// The limit of 500 characters is written into the text itself, so a change to the limit must also
// change this sentence.
inline constexpr Sentinel kErrReasonTooLong{"razlog smije sadržavati najviše 500 znakova", "REASON_TOO_LONG"};
inline constexpr Sentinel kErrInvalidReason{"razlog sadrži nedopuštene znakove", "INVALID_REASON"};
inline constexpr Sentinel kErrDepartmentNotFound{"odjel nije pronađen", "DEPARTMENT_NOT_FOUND"};
inline constexpr Sentinel kErrBranchNotFound{"poslovnica nije pronađena", "BRANCH_NOT_FOUND"};
// As with the reason length, the limit of 200 characters appears only as part of the text and must
// be kept in step with the check.
inline constexpr Sentinel kErrSearchTooLong{"tekst pretrage smije sadržavati najviše 200 znakova", "SEARCH_TOO_LONG"};
inline constexpr Sentinel kErrInvalidSearch{"tekst pretrage sadrži nedopuštene znakove", "INVALID_SEARCH"};
// One sentinel covers a repeated code and a repeated name alike, so the text does not say which
// field clashed; callers that need that can add a detail.
inline constexpr Sentinel kErrDuplicate{"šifra ili naziv već postoji", "DUPLICATE"};
inline constexpr Sentinel kErrLoanNotFound{"kredit nije pronađen", "LOAN_NOT_FOUND"};
inline constexpr Sentinel kErrInvalidLoan{"podaci kredita nisu ispravni", "INVALID_LOAN"};
// Wrapped across two lines only for length; the code string on the next line belongs to the same
// sentinel.
inline constexpr Sentinel kErrLoanRepaymentTooLarge{"povrat kredita ne može biti veći od preostalog duga",
                                                    "LOAN_REPAYMENT_TOO_LARGE"};
// error_test.cc checks this text both alone and under a wrap prefix, so its wording is fixed by
// those tests.
inline constexpr Sentinel kErrInvalidMoney{"neispravan novčani iznos", "INVALID_MONEY"};
inline constexpr Sentinel kErrInvalidPercent{"neispravan postotak", "INVALID_PERCENT"};
inline constexpr Sentinel kErrMoneyOutOfRange{"novčani iznos je izvan podržanog raspona", "MONEY_OUT_OF_RANGE"};
inline constexpr Sentinel kErrUnknownRounding{"nepoznato pravilo zaokruživanja", "UNKNOWN_ROUNDING"};
inline constexpr Sentinel kErrInvalidOperator{"operator nije ispravan", "INVALID_OPERATOR"};
inline constexpr Sentinel kErrOperatorNotFound{"operator nije pronađen", "OPERATOR_NOT_FOUND"};
// The text tells the user what to do first, so it is shown without any extra hint.
inline constexpr Sentinel kErrNoActiveOperator{"prije rada potrebno je postaviti aktivnog operatora",
                                               "NO_ACTIVE_OPERATOR"};
inline constexpr Sentinel kErrOperatorInactive{"operator nije aktivan", "OPERATOR_INACTIVE"};
inline constexpr Sentinel kErrInvalidOperatorPIN{"PIN operatora nije ispravan", "INVALID_OPERATOR_PIN"};
// The text names both the refusal and the step that resolves it, which is to pick another operator
// before deactivating this one.
inline constexpr Sentinel kErrCannotDeactivateActiveOperator{
    "aktivnog operatora nije moguće deaktivirati; prvo odaberite drugog operatora",
    "CANNOT_DEACTIVATE_ACTIVE_OPERATOR"};
inline constexpr Sentinel kErrInvalidOrganizationSettings{"organizacijske postavke nisu ispravne",
                                                          "INVALID_ORGANIZATION_SETTINGS"};
inline constexpr Sentinel kErrPayrollEntryNotFound{"obračun djelatnika nije pronađen", "PAYROLL_ENTRY_NOT_FOUND"};
inline constexpr Sentinel kErrInvalidPayrollEntry{"mjesečni obračun nije ispravan", "INVALID_PAYROLL_ENTRY"};
inline constexpr Sentinel kErrPaySettingsForPeriodNotFound{"postavke plaće za obračunski mjesec nisu pronađene",
                                                           "PAY_SETTINGS_FOR_PERIOD_NOT_FOUND"};
// The text says the payroll type is not yet supported, and kErrUnknownPayrollType stays the
// separate error for a type that is not recognised at all.
inline constexpr Sentinel kErrUnsupportedPayrollType{"vrsta obračuna još nije podržana u ovoj fazi",
                                                     "UNSUPPORTED_PAYROLL_TYPE"};
inline constexpr Sentinel kErrAccountPaymentTooLarge{"iznos na račun ne može biti veći od ukupne isplate",
                                                     "ACCOUNT_PAYMENT_TOO_LARGE"};
inline constexpr Sentinel kErrPayrollPeriodNotFound{"obračunski period nije pronađen", "PAYROLL_PERIOD_NOT_FOUND"};
inline constexpr Sentinel kErrInvalidPayrollPeriod{"obračunski period nije ispravan", "INVALID_PAYROLL_PERIOD"};
inline constexpr Sentinel kErrPayrollPeriodExists{"obračunski period za odabrani mjesec već postoji",
                                                  "PAYROLL_PERIOD_EXISTS"};
// Locked and already open are separate sentinels, so a caller can tell the two period states apart
// with Is and not by reading the text.
inline constexpr Sentinel kErrPayrollPeriodLocked{"obračunski mjesec je zaključan", "PAYROLL_PERIOD_LOCKED"};
inline constexpr Sentinel kErrPayrollPeriodAlreadyOpen{"obračunski mjesec je već otvoren",
                                                       "PAYROLL_PERIOD_ALREADY_OPEN"};
inline constexpr Sentinel kErrEmployeeNotInPeriod{"djelatnik nije uključen u odabrani obračunski mjesec",
                                                  "EMPLOYEE_NOT_IN_PERIOD"};
inline constexpr Sentinel kErrOnlyActiveEmployeeCanBeIncluded{
    "samo aktivan djelatnik može biti dodan u obračunski mjesec", "ONLY_ACTIVE_EMPLOYEE_CAN_BE_INCLUDED"};
inline constexpr Sentinel kErrInvalidReportFilter{"parametri izvještaja nisu ispravni", "INVALID_REPORT_FILTER"};
// The text itself explains that the report becomes available once the month is locked.
inline constexpr Sentinel kErrReportRequiresLockedPeriod{"izvještaj je dostupan tek nakon zaključavanja mjeseca",
                                                         "REPORT_REQUIRES_LOCKED_PERIOD"};
inline constexpr Sentinel kErrNoFinishedEntries{"nema dovršenih obračuna za odabrani izvještaj", "NO_FINISHED_ENTRIES"};
inline constexpr Sentinel kErrInvalidWorkTime{"neispravno radno vrijeme", "INVALID_WORK_TIME"};
inline constexpr Sentinel kErrWorkTimeOutOfRange{"radno vrijeme je izvan podržanog raspona", "WORK_TIME_OUT_OF_RANGE"};
// The text asks the user to choose another file name, so it can be shown as it stands when a path
// is refused.
inline constexpr Sentinel kErrUnsupportedPath{
    "putanja datoteke sadrži znakove koje sustav ne podržava; odaberite drugi naziv", "UNSUPPORTED_PATH"};

}  // namespace kelmira
