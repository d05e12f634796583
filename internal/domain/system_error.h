// What the user is told when the operating system or the database engine
// refuses: one table whose rows are conditions (a full disk, a read-only
// file, a missing folder, ...), each a sentinel whose text is a Croatian
// sentence saying what happened and what to do, found by the errno values and
// English texts it stands for (the store finds the same sentinels by SQLite's
// result codes: internal/repository/sqlite/result_codes.h). The errors made here
// keep the system's own words for the process log (Error::FullText). Pure
// functions over constant data: safe to use from several threads.
#pragma once

#include <string_view>

#include "internal/domain/error.h"
#include "internal/domain/errors.h"

namespace kelmira {

inline constexpr Sentinel kErrDiskFull{"Disk je pun: oslobodite prostor i pokušajte ponovno.", "DISK_FULL"};
inline constexpr Sentinel kErrDiskIO{
    "Disk je javio pogrešku pri čitanju ili pisanju: provjerite je li disk ispravan i priključen, pa pokušajte "
    "ponovno.",
    "DISK_IO"};
inline constexpr Sentinel kErrReadOnly{
    "Datoteka ili disk dopuštaju samo čitanje: omogućite pisanje ili odaberite drugo mjesto.", "READ_ONLY"};
inline constexpr Sentinel kErrPermissionDenied{
    "Pristup datoteci ili mapi nije dopušten: provjerite prava pristupa ili odaberite drugo mjesto.",
    "PERMISSION_DENIED"};
inline constexpr Sentinel kErrCannotOpenFile{
    "Datoteku nije moguće otvoriti: provjerite postoje li datoteka i mapa i imate li pravo pristupa, pa pokušajte "
    "ponovno.",
    "CANNOT_OPEN_FILE"};
inline constexpr Sentinel kErrNotADatabase{"Datoteka nije baza podataka: odaberite ispravnu datoteku.",
                                           "NOT_A_DATABASE"};
inline constexpr Sentinel kErrDatabaseCorrupt{
    "Baza podataka je oštećena: vratite posljednju ispravnu sigurnosnu kopiju.", "DATABASE_CORRUPT"};
inline constexpr Sentinel kErrDatabaseBusy{
    "Bazu podataka trenutno koristi drugi program: zatvorite ga i pokušajte ponovno.", "DATABASE_BUSY"};
inline constexpr Sentinel kErrOutOfMemory{"Nema dovoljno radne memorije: zatvorite druge programe i pokušajte ponovno.",
                                          "OUT_OF_MEMORY"};
inline constexpr Sentinel kErrFileNotFound{"Datoteka ili mapa ne postoji: provjerite putanju i pokušajte ponovno.",
                                           "FILE_NOT_FOUND"};
inline constexpr Sentinel kErrNotAFolder{"Dio putanje nije mapa: provjerite putanju i pokušajte ponovno.",
                                         "NOT_A_FOLDER"};
inline constexpr Sentinel kErrIsAFolder{"Odabrana putanja je mapa, a ne datoteka: odaberite datoteku.", "IS_A_FOLDER"};
inline constexpr Sentinel kErrNameTooLong{
    "Naziv datoteke ili mape je predug: odaberite kraći naziv ili mapu bliže vrhu diska.", "NAME_TOO_LONG"};
// An errno value without a row of its own.
inline constexpr Sentinel kErrSystemFailure{
    "Operacijski sustav nije izvršio radnju: pokušajte ponovno, a ako se pogreška ponovi, ponovno pokrenite "
    "računalo.",
    "SYSTEM_FAILURE"};

// The sentinel of the row for an errno value, or for a text that contains one
// of a row's English texts; nullptr when no row has it. A money sum that
// overflows in SQL ("integer overflow") is kErrMoneyOutOfRange; a path the
// system cannot name (EILSEQ), kErrUnsupportedPath.
const Sentinel* SystemErrorForErrno(int errnum);
const Sentinel* SystemErrorForText(std::string_view text);

// What the user is told of errno `errnum`, met while doing `what` (for the
// log, e.g. "pisanje /a/b.db.partial"): its row's sentinel, or
// kErrSystemFailure, with "<what>: <the C library's English description>"
// as the original. The text never depends on the process's locale.
Error ErrnoError(int errnum, std::string_view what);

}  // namespace kelmira
