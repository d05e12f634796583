/*
 * Maps system failures to the program's error sentinels. A single table lists each sentinel with
 * the errno values and message fragments (from SQLite and the C library) that signal it. Lookups
 * by errno or by text walk the table in order and return the first matching row, or null.
 * ErrnoError builds an Error with the English errno description, using a general failure sentinel
 * when no row matches.
 */
#include "internal/domain/system_error.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

namespace kelmira {
namespace {

// One condition. Unused places hold 0 (no errno is 0) or an empty text.
struct SystemErrorCase {
  // A reference to the sentinel itself; its address is what the lookups return.
  const Sentinel& sentinel;
  // Unused slots are 0. Lookup rejects errno 0 first, so these padding zeros never match.
  std::array<int, 2> errnos;
  std::array<std::string_view, 4> texts;  // as SQLite and the C library write them
};

// Order matters because the first match wins. For example, text containing "database or disk is
// full" maps to the disk-full sentinel before any later row is checked.
constexpr SystemErrorCase kCases[] = {
    {kErrDiskFull, {ENOSPC, EDQUOT}, {"database or disk is full", "No space left on device", "Disk quota exceeded"}},
    {kErrDiskIO, {EIO}, {"disk I/O error", "Input/output error"}},
    {kErrReadOnly, {EROFS}, {"attempt to write a readonly database", "Read-only file system"}},
    {kErrPermissionDenied,
     {EACCES, EPERM},
     {"access permission denied", "authorization denied", "Permission denied", "Operation not permitted"}},
    {kErrCannotOpenFile, {}, {"unable to open database file"}},
    {kErrNotADatabase, {}, {"file is not a database"}},
    {kErrDatabaseCorrupt, {}, {"database disk image is malformed"}},
    {kErrDatabaseBusy, {}, {"database is locked"}},
    {kErrOutOfMemory, {ENOMEM}, {"out of memory", "Cannot allocate memory"}},
    {kErrFileNotFound, {ENOENT}, {"No such file or directory"}},
    {kErrNotAFolder, {ENOTDIR}, {"Not a directory"}},
    {kErrIsAFolder, {EISDIR}, {"Is a directory"}},
    {kErrNameTooLong, {ENAMETOOLONG}, {"File name too long"}},
    {kErrUnsupportedPath, {EILSEQ}, {"Invalid or incomplete multibyte or wide character"}},
    {kErrMoneyOutOfRange, {}, {"integer overflow"}},
};

template <typename Matches>
const Sentinel* Find(Matches&& matches) {
  for (const SystemErrorCase& c : kCases) {
    if (matches(c)) return &c.sentinel;
  }
  return nullptr;
}

bool Has(const auto& values, const auto& value) {
  for (const auto& v : values) {
    if (v == value) return true;
  }
  return false;
}

// The C library's English description of `errnum`, whatever the locale.
std::string ErrnoDescription(int errnum) {
  // strerrordesc_np returns the English text independent of the locale, or null for an unknown
  // number. In that case the number itself is written.
  if (const char* text = strerrordesc_np(errnum); text != nullptr) return text;
  return "errno " + std::to_string(errnum);
}

}  // namespace

const Sentinel* SystemErrorForErrno(int errnum) {
  if (errnum == 0) return nullptr;
  return Find([&](const SystemErrorCase& c) { return Has(c.errnos, errnum); });
}

const Sentinel* SystemErrorForText(std::string_view text) {
  return Find([&](const SystemErrorCase& c) {
    for (const std::string_view known : c.texts) {
      // Empty slots are skipped, because finding an empty string succeeds in any text and would
      // match every row.
      if (!known.empty() && text.find(known) != std::string_view::npos) return true;
    }
    return false;
  });
}

Error ErrnoError(int errnum, std::string_view what) {
  const Sentinel* row = SystemErrorForErrno(errnum);
  std::string original(what);
  if (!original.empty()) original.append(": ");
  original.append(ErrnoDescription(errnum));
  // For example, what "open" with ENOENT gives the file-not-found sentinel with the original text
  // "open: No such file or directory". An errno missing from the table falls back to the general
  // system-failure sentinel.
  return Error::WithOriginal(row != nullptr ? *row : kErrSystemFailure, original);
}

}  // namespace kelmira
