// The restore files in the data folder and the start-up swap: the plan of a
// staged restore, swapping its verified copy in before the database opens,
// and committing or rolling the swap back. Used on the start-up thread
// alone, while nothing else touches these files.
//
// Crash safety: the database path holds a complete database at every
// moment. The previous database gets its rollback name as a second link
// before the restored copy is renamed over the database path, every copy is
// flushed before its rename, and every rename, link and removal is flushed
// with its folder.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/application/backup/manager.h"
#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"

namespace kelmira::backup {

inline constexpr std::string_view kPendingCopyName = "restore-pending.db";
inline constexpr std::string_view kPlanName = "restore-pending.json";
inline constexpr std::string_view kWorkingCopyName = "restore-working.db";

// The plan staged in `data_dir`, with its backup's path set to the staged
// copy; none when no plan file exists. Read and decoding errors are returned.
Result<std::optional<RestorePlan>> PendingPlan(std::string_view data_dir);

class RestoreSwap {
 public:
  RestoreSwap(RestorePlan plan, std::string data_dir, std::string database_path, std::string rollback_path);

  const RestorePlan& Plan() const { return plan_; }
  bool Completed() const { return completed_; }
  const std::string& RollbackPath() const { return rollback_path_; }

  // Removes the previous database with its companions, then the plan, then
  // the staged copy (a crash in between leaves neither a rollback file of a
  // committed restore nor a plan that points at a missing copy). Files
  // already gone are no error; the first other error is returned and the
  // remaining files stay. Nothing for a swap that is not completed.
  Status Commit();

  // Puts the previous database back and keeps the restored one as the
  // rollback name + ".failed". Errors: "odvajanje neuspjele restore baze: ...",
  // "vraćanje izvorne baze nakon neuspjelog restorea: ..." (the restored
  // database is then back in place). Nothing for a swap that is not completed.
  Status Rollback();

  // After a rollback: removes the plan and the staged copy (plan first), so
  // that a restore which cannot start is not tried again at every start; the
  // ".failed" copy stays for inspection.
  Status Abandon();

 private:
  friend Result<std::unique_ptr<RestoreSwap>> BeginPendingRestore(const Context&, std::string_view, std::string_view,
                                                                  const KnownSchema&);

  RestorePlan plan_;
  std::string database_path_;
  std::string pending_path_;
  std::string working_path_;
  std::string plan_path_;
  std::string rollback_path_;
  std::string rollback_wal_;
  std::string rollback_shm_;
  std::string database_wal_;
  std::string database_shm_;
  bool completed_ = false;
};

// Swaps a staged restore in while the database is closed; null when no plan
// is staged (a staged copy without a plan, left by an interrupted staging,
// is removed then). A rollback file left by a swap of this restore that was
// cut short is taken over as this swap's previous database. Errors: "provjera pripremljenog restorea: ...",
// kErrInvalidBackup with "checksum pripremljene kopije ne odgovara planu",
// "priprema radne restore kopije: ...", "odvajanje postojeće baze prije
// restorea: ...", "aktiviranje sigurnosne kopije: ..." (the previous
// database is then in place). REQUIRES: no connection to the database is open.
Result<std::unique_ptr<RestoreSwap>> BeginPendingRestore(const Context& ctx, std::string_view data_dir,
                                                         std::string_view database_path, const KnownSchema& schema);

}  // namespace kelmira::backup
