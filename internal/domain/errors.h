// Every domain error of the program: fixed texts created once and compared by
// identity through any wrapping (see Is in error.h).
#pragma once

#include "internal/domain/error.h"

namespace kelmira {

inline constexpr Sentinel kErrEmployeeNotFound{"djelatnik nije pronađen"};
inline constexpr Sentinel kErrInvalidEmployee{"podaci djelatnika nisu ispravni"};
inline constexpr Sentinel kErrUnknownPayrollType{"nepoznata vrsta obračuna"};
inline constexpr Sentinel kErrInvalidPaySettings{"postavke plaće nisu ispravne"};
inline constexpr Sentinel kErrInvalidLookup{"šifrarnik nije ispravan"};
inline constexpr Sentinel kErrReasonRequired{"razlog je obvezan"};
inline constexpr Sentinel kErrReasonTooLong{"razlog smije sadržavati najviše 500 znakova"};
inline constexpr Sentinel kErrInvalidReason{"razlog sadrži nedopuštene znakove"};
inline constexpr Sentinel kErrDepartmentNotFound{"odjel nije pronađen"};
inline constexpr Sentinel kErrBranchNotFound{"poslovnica nije pronađena"};
inline constexpr Sentinel kErrSearchTooLong{"tekst pretrage smije sadržavati najviše 200 znakova"};
inline constexpr Sentinel kErrInvalidSearch{"tekst pretrage sadrži nedopuštene znakove"};
inline constexpr Sentinel kErrDuplicate{"šifra ili naziv već postoji"};
inline constexpr Sentinel kErrLoanNotFound{"kredit nije pronađen"};
inline constexpr Sentinel kErrInvalidLoan{"podaci kredita nisu ispravni"};
inline constexpr Sentinel kErrLoanRepaymentTooLarge{"povrat kredita ne može biti veći od preostalog duga"};
inline constexpr Sentinel kErrInvalidMoney{"neispravan novčani iznos"};
inline constexpr Sentinel kErrInvalidPercent{"neispravan postotak"};
inline constexpr Sentinel kErrMoneyOutOfRange{"novčani iznos je izvan podržanog raspona"};
inline constexpr Sentinel kErrUnknownRounding{"nepoznato pravilo zaokruživanja"};
inline constexpr Sentinel kErrInvalidOperator{"operator nije ispravan"};
inline constexpr Sentinel kErrOperatorNotFound{"operator nije pronađen"};
inline constexpr Sentinel kErrNoActiveOperator{"prije rada potrebno je postaviti aktivnog operatora"};
inline constexpr Sentinel kErrOperatorInactive{"operator nije aktivan"};
inline constexpr Sentinel kErrInvalidOperatorPIN{"PIN operatora nije ispravan"};
inline constexpr Sentinel kErrCannotDeactivateActiveOperator{
    "aktivnog operatora nije moguće deaktivirati; prvo odaberite drugog operatora"};
inline constexpr Sentinel kErrInvalidOrganizationSettings{"organizacijske postavke nisu ispravne"};
inline constexpr Sentinel kErrPayrollEntryNotFound{"obračun djelatnika nije pronađen"};
inline constexpr Sentinel kErrInvalidPayrollEntry{"mjesečni obračun nije ispravan"};
inline constexpr Sentinel kErrPaySettingsForPeriodNotFound{"postavke plaće za obračunski mjesec nisu pronađene"};
inline constexpr Sentinel kErrUnsupportedPayrollType{"vrsta obračuna još nije podržana u ovoj fazi"};
inline constexpr Sentinel kErrAccountPaymentTooLarge{"iznos na račun ne može biti veći od ukupne isplate"};
inline constexpr Sentinel kErrPayrollPeriodNotFound{"obračunski period nije pronađen"};
inline constexpr Sentinel kErrInvalidPayrollPeriod{"obračunski period nije ispravan"};
inline constexpr Sentinel kErrPayrollPeriodExists{"obračunski period za odabrani mjesec već postoji"};
inline constexpr Sentinel kErrPayrollPeriodLocked{"obračunski mjesec je zaključan"};
inline constexpr Sentinel kErrPayrollPeriodAlreadyOpen{"obračunski mjesec je već otvoren"};
inline constexpr Sentinel kErrEmployeeNotInPeriod{"djelatnik nije uključen u odabrani obračunski mjesec"};
inline constexpr Sentinel kErrOnlyActiveEmployeeCanBeIncluded{"samo aktivan djelatnik može biti dodan u obračunski mjesec"};
inline constexpr Sentinel kErrInvalidReportFilter{"parametri izvještaja nisu ispravni"};
inline constexpr Sentinel kErrReportRequiresLockedPeriod{"izvještaj je dostupan tek nakon zaključavanja mjeseca"};
inline constexpr Sentinel kErrNoFinishedEntries{"nema dovršenih obračuna za odabrani izvještaj"};
inline constexpr Sentinel kErrInvalidWorkTime{"neispravno radno vrijeme"};
inline constexpr Sentinel kErrWorkTimeOutOfRange{"radno vrijeme je izvan podržanog raspona"};
inline constexpr Sentinel kErrUnsupportedPath{
    "putanja datoteke sadrži znakove koje sustav ne podržava; odaberite drugi naziv"};

}  // namespace kelmira
