// Names of the temporary files of backups and restores, and the start-up
// clean-up of what a run that ended midway (a crash, a killed process, a
// power cut) left of them. The names are stateless and safe from any thread;
// RemoveLeftovers belongs on the start-up thread, before any copy is made.
//
// Every file that must never be seen half-written is first written as its
// final name + kPartialSuffix and renamed into place. The data folder and
// its "backups" folder are the program's own, so anything there with a
// temporary name is a leftover. A manual copy is written beside a file the
// user chose, anywhere: for it a record in the data folder names the target
// while the copy is being made, so that the next start finds exactly the
// temporary files beside it and nothing else of the user's.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "internal/domain/error.h"

namespace kelmira::backup {

inline constexpr std::string_view kPartialSuffix = ".kelmira.partial";

// The name under which `final_path` is written before its rename.
std::string PartialPath(std::string_view final_path);

// SQLite's rollback journal beside the partial copy that VACUUM INTO writes.
std::string PartialJournalPath(std::string_view final_path);

// Records in `data_dir` that a manual copy to `target` begins, written and
// flushed before any file beside `target` is created. Returns the record's
// path, to be removed with files::RemoveIfExists once the copy has ended
// either way and its temporary files are gone.
Result<std::string> RecordManualBackup(std::string_view data_dir, std::string_view target,
                                       std::chrono::system_clock::time_point now);

struct LeftoverCleanup {
  std::vector<std::string> removed;  // absolute paths, in the order removed
  std::vector<Error> failures;       // files that could not be removed (they stay)
};

// Removes what interrupted operations of earlier runs left:
// - in the data folder and in its "backups" folder, every file with a
//   temporary name (also the ".partial" names of older versions) and its
//   SQLite journal;
// - in "backups", a manifest whose copy is missing (a copy is renamed into
//   place only after its manifest is written, and retention removes a copy
//   before its manifest);
// - beside the target of every recorded manual copy, that copy's temporary
//   files and, when the copy itself never arrived, the manifest written for
//   it; then the record. A record whose target folder is not there (a
//   removed USB stick) is kept for a later start.
// The restore files of a staged restore and the kept rollback copies are
// not touched (see restore.h). Never fails as a whole.
LeftoverCleanup RemoveLeftovers(std::string_view data_dir);

}  // namespace kelmira::backup
