/*
 * Stages a restore in the data folder and swaps it in at the next start. StageRestore validates
 * the chosen file, takes a safety backup, copies the file under a partial name, checks the copy's
 * digest, renames it to the pending name and writes the plan last. The plan file is what marks a
 * restore as staged. BeginPendingRestore reads the plan, checks the pending copy again, copies it
 * to a working name, gives the current database a rollback name and renames the working copy over
 * the database path. The returned RestoreSwap must then be committed or rolled back; Abandon drops
 * the plan and copy after a rollback.
 */
#include "internal/application/backup/restore.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "internal/application/backup/leftovers.h"
#include "internal/application/backup/step_hook.h"
#include "internal/domain/errors.h"
#include "internal/domain/json.h"
#include "internal/domain/validation.h"
#include "internal/platform/files/files.h"

namespace kelmira::backup {
namespace {

// Uses std::filesystem's separator, so Join("a", "b") gives "a/b" on POSIX.
std::string Join(std::string_view folder, std::string_view name) {
  return (std::filesystem::path(folder) / name).string();
}

// Any kind other than kMissing counts, a folder included. A failing Stat is returned as an error,
// not as false.
Result<bool> Exists(const std::string& path) {
  ASSIGN_OR_RETURN(const files::Info info, files::Stat(path));
  return info.kind != files::Kind::kMissing;
}

// BeginPendingRestore names each new rollback file with this prefix, a time stamp and ".db", which
// is the pattern searched for below.
constexpr std::string_view kRollbackPrefix = "restore-rollback-";

// The rollback file of a swap that was cut short (the process ended between
// setting the previous database aside and committing or rolling back): it
// holds the database from before that swap. The oldest one when there are
// several; none when there is none.
Result<std::optional<std::string>> LeftoverRollback(const std::string& data_dir) {
  ASSIGN_OR_RETURN(std::vector<std::string> names, files::List(data_dir));
  // Sorting makes the result independent of listing order. The ".db" test skips the "-wal" and
  // "-shm" companions and the ".failed" files that Rollback leaves.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name.starts_with(kRollbackPrefix) && name.ends_with(".db")) return std::optional(Join(data_dir, name));
  }
  return std::optional<std::string>();
}

}  // namespace

Result<RestorePlan> Manager::StageRestore(const Context& ctx, const std::string& source, std::string_view raw_reason) {
  const Operation op(*this);
  // Surrounding whitespace is trimmed before any check. The length limit counts code points, so
  // 500 copies of "č" (1000 bytes) pass and 501 fail.
  const std::string_view reason = TrimSpace(raw_reason);
  if (reason.empty() || CodePointLength(reason) > kMaxRestoreReasonChars) return Fail(kErrRestoreReasonRequired);
  // Line breaks are allowed; other control characters such as NUL make the reason fail.
  if (!IsPlainText(reason, /*multi_line=*/true)) return Fail(kErrInvalidReason);

  const std::string pending = Join(data_dir_, kPendingCopyName);
  const std::string plan_path = Join(data_dir_, kPlanName);
  ASSIGN_OR_RETURN(const bool pending_exists, Exists(pending));
  ASSIGN_OR_RETURN(const bool plan_exists, Exists(plan_path));
  // A pending copy without a plan also blocks staging until BeginPendingRestore clears it at the
  // next start.
  if (pending_exists || plan_exists) return Fail(kErrRestoreAlreadyPending);

  // The live database itself is no backup (and cannot be read consistently
  // from beside the running program).
  ASSIGN_OR_RETURN(const std::string source_path, detail::CleanPath(source));
  // The empty suffix compares against the database file itself. Case is ignored, so a path that
  // differs only in letter case is refused as well.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    if (detail::SamePathIgnoringCase(source_path, database_path_ + suffix)) return Fail(kErrInvalidBackup);
  }
  // Validation comes before the safety backup, so a refused file leaves no backup behind.
  ASSIGN_OR_RETURN(BackupInfo checked, ValidateFile(ctx, source_path, schema_));
  // Backs up the live database with the pre-restore reason; its info is recorded in the plan.
  ASSIGN_OR_RETURN(BackupInfo safety, CreateManagedLocked(ctx, kReasonPreRestore));

  const std::string partial = PartialPath(pending);
  // Clears a partial file left by an interrupted staging before copying.
  RETURN_IF_ERROR(files::RemoveIfExists(partial));
  RETURN_IF_ERROR(files::Copy(source_path, partial));
  detail::Reached("stage:copied");
  // Validates the copy again and requires the source's digest. This catches a source that changed
  // after validation, or a damaged copy, before the pending name is ever used.
  const Result<BackupInfo> copy = ValidateFile(ctx, partial, schema_);
  if (!copy.has_value() || copy->sha256 != checked.sha256) {
    (void)files::RemoveIfExists(partial);
    if (!copy.has_value()) return Fail(copy.error());
    return Fail(kErrInvalidBackup);
  }
  // The pending name only ever receives a copy that has passed verification.
  if (const Status renamed = files::Rename(partial, pending); !renamed.has_value()) {
    (void)files::RemoveIfExists(partial);
    return Fail(renamed.error());
  }
  detail::Reached("stage:copy-renamed");

  RestorePlan plan;
  plan.backup = std::move(checked);
  // The plan points at the pending copy, not at the user's source file.
  plan.backup.path = pending;
  plan.safety_backup = std::move(safety);
  plan.staged_at = detail::RFC3339(now_());
  plan.reason = std::string(reason);
  // The plan is written last and atomically. On failure the pending copy is removed, while the
  // safety backup stays.
  if (const Status written = detail::WriteJSONAtomic(plan_path, EncodeIndentedJSON(ToJSON(plan)));
      !written.has_value()) {
    (void)files::RemoveIfExists(pending);
    return Fail(written.error());
  }
  detail::Reached("stage:plan-written");
  return plan;
}

// Errors are ignored, and the safety backup is kept.
void Manager::CancelPendingRestore() {
  // The plan first: a staged copy without a plan is never applied.
  (void)files::RemoveIfExists(Join(data_dir_, kPlanName));
  (void)files::RemoveIfExists(Join(data_dir_, kPendingCopyName));
  (void)files::SyncDirectory(data_dir_);
}

// Reads the whole file into memory and decodes it. An absent plan gives an empty optional, while a
// read or decode failure is returned as an error.
Result<std::optional<RestorePlan>> PendingPlan(std::string_view data_dir) {
  const std::string plan_path = Join(data_dir, kPlanName);
  ASSIGN_OR_RETURN(const bool exists, Exists(plan_path));
  if (!exists) return std::optional<RestorePlan>();
  std::ifstream in(plan_path, std::ios::binary);
  if (!in) return Fail(Error::New("čitanje " + plan_path + " nije uspjelo"));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reading to the end sets eofbit, so only bad() marks a real read error.
  if (in.bad()) return Fail(Error::New("čitanje " + plan_path + " nije uspjelo"));
  ASSIGN_OR_RETURN(RestorePlan plan, DecodeJSONText<RestorePlan>(text));
  // The copy's path always comes from the folder, never from the JSON.
  plan.backup.path = Join(data_dir, kPendingCopyName);
  return std::optional<RestorePlan>(std::move(plan));
}

// Derives every path once. Each companion is its database name plus "-wal" or "-shm".
RestoreSwap::RestoreSwap(RestorePlan plan, std::string data_dir, std::string database_path, std::string rollback_path)
    : plan_(std::move(plan)),
      database_path_(std::move(database_path)),
      pending_path_(Join(data_dir, kPendingCopyName)),
      working_path_(Join(data_dir, kWorkingCopyName)),
      plan_path_(Join(data_dir, kPlanName)),
      rollback_path_(std::move(rollback_path)),
      rollback_wal_(rollback_path_ + "-wal"),
      rollback_shm_(rollback_path_ + "-shm"),
      database_wal_(database_path_ + "-wal"),
      database_shm_(database_path_ + "-shm") {}

// Returns a null swap with success when nothing is staged. The pending copy is never moved; a
// working copy of it is moved instead, so the plan keeps a copy to point at after a rollback.
Result<std::unique_ptr<RestoreSwap>> BeginPendingRestore(const Context& ctx, std::string_view data_dir_in,
                                                         std::string_view database_path, const KnownSchema& schema) {
  ASSIGN_OR_RETURN(const std::string data_dir, detail::CleanPath(data_dir_in));
  ASSIGN_OR_RETURN(std::optional<RestorePlan> plan, PendingPlan(data_dir));
  if (!plan.has_value()) {
    // Left by a staging that stopped before its plan was written; never applied.
    for (const std::string_view name : {kPendingCopyName, kWorkingCopyName}) {
      RETURN_IF_ERROR(files::RemoveIfExists(Join(data_dir, name)), "provjera pripremljenog restorea");
    }
    RETURN_IF_ERROR(files::RemoveIfExists(PartialPath(Join(data_dir, kPendingCopyName))),
                    "provjera pripremljenog restorea");
    return std::unique_ptr<RestoreSwap>();
  }
  const std::string expected_digest = plan->backup.sha256;
  ASSIGN_OR_RETURN(const BackupInfo staged, ValidateFile(ctx, plan->backup.path, schema),
                   "provjera pripremljenog restorea");
  // A changed staged copy is refused before anything touches the database.
  if (staged.sha256 != expected_digest) {
    return Fail(Error::WithDetail(kErrInvalidBackup, "checksum pripremljene kopije ne odgovara planu"));
  }
  ASSIGN_OR_RETURN(std::string db_path, detail::CleanPath(database_path));
  // A leftover rollback file is reused instead of getting a fresh name, so a later rollback
  // returns the database from before the first cut-short swap.
  ASSIGN_OR_RETURN(const std::optional<std::string> leftover, LeftoverRollback(data_dir),
                   "provjera pripremljenog restorea");
  std::string rollback_path =
      leftover.has_value()
          ? *leftover
          : Join(data_dir, std::string(kRollbackPrefix) + detail::Stamp(std::chrono::system_clock::now()) + ".db");
  auto swap = std::make_unique<RestoreSwap>(*std::move(plan), data_dir, std::move(db_path), std::move(rollback_path));
  RestoreSwap& s = *swap;

  // Removes any working copy left by an earlier cut-short start before copying.
  RETURN_IF_ERROR(files::RemoveIfExists(s.working_path_), "priprema radne restore kopije");
  RETURN_IF_ERROR(files::Copy(s.pending_path_, s.working_path_), "priprema radne restore kopije");
  detail::Reached("swap:working-copied");
  // The working copy must pass validation with the plan's digest. It is removed on failure, and
  // the database has not been touched yet.
  const Result<BackupInfo> working = ValidateFile(ctx, s.working_path_, schema);
  if (!working.has_value() || working->sha256 != expected_digest) {
    (void)files::RemoveIfExists(s.working_path_);
    if (!working.has_value()) return Fail(working.error());
    return Fail(kErrInvalidBackup);
  }

  if (leftover.has_value()) {
    // An earlier swap of this restore was cut short: its rollback file is
    // the previous database. What the database path holds is either that
    // same file (the swap ended before the copy was put in place) or a
    // restored copy that never started, whose companions are of no use.
    ASSIGN_OR_RETURN(const bool same, files::SameFile(s.database_path_, s.rollback_path_),
                     "odvajanje postojeće baze prije restorea");
    // SameFile true means the database path still holds the previous database, so its companions
    // follow it to the rollback name. Otherwise the path holds a restored copy, and that copy's
    // companions are removed.
    if (same) {
      files::MoveIfExists(s.database_wal_, s.rollback_wal_);
      files::MoveIfExists(s.database_shm_, s.rollback_shm_);
    } else {
      RETURN_IF_ERROR(files::RemoveIfExists(s.database_wal_), "odvajanje postojeće baze prije restorea");
      RETURN_IF_ERROR(files::RemoveIfExists(s.database_shm_), "odvajanje postojeće baze prije restorea");
    }
  } else {
    // The previous database keeps its own name while it gains the rollback
    // name, so the database path is never empty.
    if (const Status linked = files::Link(s.database_path_, s.rollback_path_); !linked.has_value()) {
      (void)files::RemoveIfExists(s.working_path_);
      return Fail("odvajanje postojeće baze prije restorea", linked.error());
    }
    detail::Reached("swap:rollback-linked");
    files::MoveIfExists(s.database_wal_, s.rollback_wal_);
    files::MoveIfExists(s.database_shm_, s.rollback_shm_);
    detail::Reached("swap:companions-moved");
  }
  // After this rename, the previous database can be reached only through the rollback name.
  if (const Status renamed = files::Rename(s.working_path_, s.database_path_); !renamed.has_value()) {
    (void)files::RemoveIfExists(s.working_path_);
    // In a fresh swap, the companions go back and the second link is dropped; the database path
    // still names the previous database. A reused leftover rollback file is kept for the next
    // start.
    if (!leftover.has_value()) {
      files::MoveIfExists(s.rollback_wal_, s.database_wal_);
      files::MoveIfExists(s.rollback_shm_, s.database_shm_);
      (void)files::RemoveIfExists(s.rollback_path_);
    }
    return Fail("aktiviranje sigurnosne kopije", renamed.error());
  }
  detail::Reached("swap:activated");
  // Only this point sets completed_, which Commit and Rollback require.
  s.completed_ = true;
  return swap;
}

Status RestoreSwap::Commit() {
  if (!completed_) return {};
  // The previous database first: a rollback file left by a crash always
  // belongs to a restore that is still staged. The plan before its copy: a
  // plan never points at a missing copy.
  const std::pair<const std::string*, std::string_view> removals[] = {
      {&rollback_path_, "commit:rollback-removed"},    {&rollback_wal_, "commit:rollback-wal-removed"},
      {&rollback_shm_, "commit:rollback-shm-removed"}, {&plan_path_, "commit:plan-removed"},
      {&pending_path_, "commit:copy-removed"},
  };
  // Each removal is followed by its step name for detail::Reached. Because files already gone are
  // no error, Commit can be called again after a failure.
  for (const auto& [path, step] : removals) {
    RETURN_IF_ERROR(files::RemoveIfExists(*path));
    detail::Reached(step);
  }
  // completed_ is cleared only after the folder sync succeeds.
  RETURN_IF_ERROR(files::SyncDirectory(std::filesystem::path(plan_path_).parent_path().string()));
  completed_ = false;
  return {};
}

// Gives the restored database a second name before moving the rollback file over the database
// path, so the database path always holds a database.
Status RestoreSwap::Rollback() {
  if (!completed_) return {};
  // For example, "restore-rollback-S.db" becomes "restore-rollback-S.db.failed", which
  // LeftoverRollback's ".db" test does not match.
  const std::string failed = rollback_path_ + ".failed";
  const std::string failed_wal = failed + "-wal";
  const std::string failed_shm = failed + "-shm";
  // Clears a ".failed" file from an earlier rollback so the link has a free name.
  RETURN_IF_ERROR(files::RemoveIfExists(failed), "odvajanje neuspjele restore baze");
  RETURN_IF_ERROR(files::Link(database_path_, failed), "odvajanje neuspjele restore baze");
  detail::Reached("rollback:failed-linked");
  files::MoveIfExists(database_wal_, failed_wal);
  files::MoveIfExists(database_shm_, failed_shm);
  // On failure, the restored database's companions return and its ".failed" name is removed,
  // leaving the restored database in place.
  if (const Status renamed = files::Rename(rollback_path_, database_path_); !renamed.has_value()) {
    files::MoveIfExists(failed_wal, database_wal_);
    files::MoveIfExists(failed_shm, database_shm_);
    (void)files::RemoveIfExists(failed);
    return Fail("vraćanje izvorne baze nakon neuspjelog restorea", renamed.error());
  }
  detail::Reached("rollback:restored");
  files::MoveIfExists(rollback_wal_, database_wal_);
  files::MoveIfExists(rollback_shm_, database_shm_);
  // The plan and pending copy stay, so the restore remains staged unless Abandon is called.
  completed_ = false;
  return {};
}

// Does not check completed_. It removes the plan before the copy so that a plan never points at a
// missing copy.
Status RestoreSwap::Abandon() {
  RETURN_IF_ERROR(files::RemoveIfExists(plan_path_));
  detail::Reached("abandon:plan-removed");
  RETURN_IF_ERROR(files::RemoveIfExists(pending_path_));
  return files::SyncDirectory(std::filesystem::path(plan_path_).parent_path().string());
}

}  // namespace kelmira::backup
