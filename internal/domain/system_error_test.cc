/*
 * Table-driven checks that SystemErrorForErrno and SystemErrorForText map each listed errno value
 * or message to its expected sentinel, or to no row. They also check that ErrnoError, once wrapped
 * with Error::Wrap, shows only the Croatian sentence in Text. FullText, by contrast, appends the
 * context and the C library's English description in parentheses.
 */
#include "internal/domain/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace kelmira {
namespace {

TEST(SystemErrorTest, CodesAndTextsFindTheirCondition) {
  // Chooses which lookup a row exercises. Rows of kind kErrno ignore `text`, and rows of kind
  // kText ignore `code`.
  enum class By { kErrno, kText };
  struct Case {
    const char* name;
    By by;
    int code;
    const char* text;
    const Sentinel* want;  // nullptr: no row, the message stays as it is
  };
  // EDQUOT and ENOSPC share the disk-full row, and EACCES and EPERM share the permission row.
  // Errno 0 and EXDEV have no row at all. Text rows match by containment, so "Permission denied"
  // is found inside a longer message. A database constraint message or a Croatian trigger text
  // finds nothing and is left for other handling.
  const Case cases[] = {
      {"ENOSPC", By::kErrno, ENOSPC, "", &kErrDiskFull},
      {"EDQUOT", By::kErrno, EDQUOT, "", &kErrDiskFull},
      {"EIO", By::kErrno, EIO, "", &kErrDiskIO},
      {"EROFS", By::kErrno, EROFS, "", &kErrReadOnly},
      {"EACCES", By::kErrno, EACCES, "", &kErrPermissionDenied},
      {"EPERM", By::kErrno, EPERM, "", &kErrPermissionDenied},
      {"ENOENT", By::kErrno, ENOENT, "", &kErrFileNotFound},
      {"ENOTDIR", By::kErrno, ENOTDIR, "", &kErrNotAFolder},
      {"EISDIR", By::kErrno, EISDIR, "", &kErrIsAFolder},
      {"ENAMETOOLONG", By::kErrno, ENAMETOOLONG, "", &kErrNameTooLong},
      {"EILSEQ", By::kErrno, EILSEQ, "", &kErrUnsupportedPath},
      {"ENOMEM", By::kErrno, ENOMEM, "", &kErrOutOfMemory},
      {"EXDEV has no row", By::kErrno, EXDEV, "", nullptr},
      {"no errno", By::kErrno, 0, "", nullptr},
      {"database or disk is full", By::kText, 0, "database or disk is full", &kErrDiskFull},
      {"disk I/O error", By::kText, 0, "disk I/O error", &kErrDiskIO},
      {"unable to open database file", By::kText, 0, "unable to open database file", &kErrCannotOpenFile},
      {"file is not a database", By::kText, 0, "file is not a database", &kErrNotADatabase},
      {"database disk image is malformed", By::kText, 0, "database disk image is malformed", &kErrDatabaseCorrupt},
      {"attempt to write a readonly database", By::kText, 0, "attempt to write a readonly database", &kErrReadOnly},
      {"Permission denied in a longer text", By::kText, 0, "open /a/b.pdf: Permission denied", &kErrPermissionDenied},
      {"No space left on device", By::kText, 0, "No space left on device", &kErrDiskFull},
      {"Read-only file system", By::kText, 0, "Read-only file system", &kErrReadOnly},
      {"No such file or directory", By::kText, 0, "No such file or directory", &kErrFileNotFound},
      {"File name too long", By::kText, 0, "File name too long", &kErrNameTooLong},
      {"integer overflow of a money sum", By::kText, 0, "integer overflow", &kErrMoneyOutOfRange},
      {"unique index", By::kText, 0, "UNIQUE constraint failed: employees.legacy_code", nullptr},
      {"Croatian trigger text", By::kText, 0, "obračunski mjesec je zaključan", nullptr},
  };
  for (const Case& c : cases) {
    // Both lookups return a pointer into the constant table, so sentinels are compared by address
    // and not by text.
    const Sentinel* got = c.by == By::kErrno ? SystemErrorForErrno(c.code) : SystemErrorForText(c.text);
    // Prints the found sentinel's sentence, or "nullptr", so a wrong mapping shows what was
    // matched instead.
    EXPECT_EQ(got, c.want) << c.name << ": " << (got != nullptr ? got->Text() : "nullptr");
  }
}

// ErrnoError only falls back to kErrSystemFailure when no row fits. The lookup function, by
// contrast, returns nullptr in that case.
TEST(SystemErrorTest, ErrnoErrorShowsTheSentenceAndKeepsTheSystemsWordsForTheLog) {
  struct Case {
    const char* name;
    int errnum;
    const char* what;
    const char* text;
    const char* full;
  };
  // The third row passes an empty `what`. The expected FullText then holds only the English
  // description in the parentheses, with no leading ": ".
  const Case cases[] = {
      {"full disk", ENOSPC, "pisanje /mnt/usb/kopija.db.partial",
       "Disk je pun: oslobodite prostor i pokušajte ponovno.",
       "Disk je pun: oslobodite prostor i pokušajte ponovno. (pisanje /mnt/usb/kopija.db.partial: No space left on "
       "device)"},
      {"missing folder", ENOENT, "otvaranje /nema/izvjestaj.pdf",
       "Datoteka ili mapa ne postoji: provjerite putanju i pokušajte ponovno.",
       "Datoteka ili mapa ne postoji: provjerite putanju i pokušajte ponovno. (otvaranje /nema/izvjestaj.pdf: No "
       "such file or directory)"},
      {"no row, no context", EXDEV, "",
       "Operacijski sustav nije izvršio radnju: pokušajte ponovno, a ako se pogreška ponovi, ponovno pokrenite "
       "računalo.",
       "Operacijski sustav nije izvršio radnju: pokušajte ponovno, a ako se pogreška ponovi, ponovno pokrenite "
       "računalo. (Invalid cross-device link)"},
  };
  for (const Case& c : cases) {
    // Wrapping with a Croatian context shows that the prefix lands on both Text and FullText. The
    // parenthesised system words stay only in FullText.
    const Error wrapped = Error::Wrap("izrada backupa", ErrnoError(c.errnum, c.what));
    EXPECT_EQ(wrapped.Text(), std::string("izrada backupa: ") + c.text) << c.name;
    EXPECT_EQ(wrapped.FullText(), std::string("izrada backupa: ") + c.full) << c.name;
  }
  // Is matches the wrapped-free error against its sentinel. EDQUOT has no row of its own name but
  // shares kErrDiskFull, and EXDEV falls back to kErrSystemFailure.
  EXPECT_TRUE(Is(ErrnoError(EDQUOT, "x"), kErrDiskFull));
  EXPECT_TRUE(Is(ErrnoError(EXDEV, "x"), kErrSystemFailure));
}

}  // namespace
}  // namespace kelmira
