// The file-system steps of backups and restores: exclusive owner-only
// creation, copies and renames that are flushed to stable storage together
// with their folder, and digests. Stateless; safe from several threads.
// Implemented once per operating system (files_linux.cc, ...).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/domain/error.h"

namespace kelmira::backup::files {

enum class Kind { kMissing, kRegular, kDirectory, kOther };

struct Info {
  Kind kind = Kind::kMissing;
  std::int64_t size = 0;
  std::int64_t mtime_unix_ms = 0;
};

// What is at `path` (symbolic links followed); kMissing when nothing is.
// Other failures (a folder that cannot be searched, ...) are returned.
Result<Info> Stat(const std::string& path);

// Creates an empty file that must not exist yet, readable and writable by
// the owner only.
Status CreateExclusive(const std::string& path);

// Creates `path` exclusively (owner only), writes `bytes`, flushes them to
// stable storage and closes it; any failure removes the new file again.
Status WriteNew(const std::string& path, std::string_view bytes);

// Copies `from` to a new file `to` (exclusive, owner only) and flushes it.
// A failure removes `to` again.
Status Copy(const std::string& from, const std::string& to);

// Flushes a file's data to stable storage.
Status SyncFile(const std::string& path);

// Renames `from` over `to`, then flushes the folder so that the rename
// survives a power loss.
Status Rename(const std::string& from, const std::string& to);

// A second name `to` for the file `from` (which keeps its name), flushed with
// the folder. `to` must not exist.
Status Link(const std::string& from, const std::string& to);

// True when both paths name the same file (one file with two names).
Result<bool> SameFile(const std::string& a, const std::string& b);

// Renames when `from` exists; every error is ignored.
void MoveIfExists(const std::string& from, const std::string& to);

// Removes a file; one that is already gone is no error.
Status RemoveIfExists(const std::string& path);

// Creates a folder accessible to the owner only when it is missing.
Status CreatePrivateDirectory(const std::string& path);

// The names in a folder (not "." or ".."), in no particular order.
Result<std::vector<std::string>> List(const std::string& folder);

// SHA-256 of the whole file as 64 lower-case hexadecimal digits.
Result<std::string> SHA256(const std::string& path);

// Flushes a folder's entries (after renames, links and removals in it).
Status SyncDirectory(const std::string& folder);

}  // namespace kelmira::backup::files
