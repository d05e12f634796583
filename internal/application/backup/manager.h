// The backup manager: verified copies of the live database (managed ones in
// the data folder's "backups", manual ones where the user chooses) with a
// JSON manifest beside each, validation of backup files, the live-database
// check, the monthly-backup decision and restore staging. Safe to use from
// several threads: copies and staging are serialised by one operation lock,
// status reads do not wait for it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/application/backup/managed_backup_creator.h"
#include "internal/domain/context.h"
#include "internal/domain/error.h"
#include "internal/domain/records.h"
#include "internal/platform/embedded/embedded.h"

namespace kelmira::sqlite {
class Database;
}  // namespace kelmira::sqlite

namespace kelmira::backup {

inline constexpr Sentinel kErrInvalidBackup{"sigurnosna kopija nije valjana Kelmira SQLite baza", "INVALID_BACKUP"};
inline constexpr Sentinel kErrNewerBackup{"sigurnosna kopija je izrađena novijom verzijom aplikacije", "NEWER_BACKUP"};
inline constexpr Sentinel kErrTargetExists{"odabrana datoteka već postoji; odaberite novi naziv", "TARGET_EXISTS"};
inline constexpr Sentinel kErrTargetFolderUnavailable{"odredišni direktorij nije dostupan",
                                                      "TARGET_FOLDER_UNAVAILABLE"};
inline constexpr Sentinel kErrRestoreReasonRequired{"razlog restorea je obvezan", "RESTORE_REASON_REQUIRED"};
inline constexpr Sentinel kErrRestoreAlreadyPending{"jedan restore već čeka ponovno pokretanje aplikacije",
                                                    "RESTORE_ALREADY_PENDING"};

inline constexpr int kRetention = 20;
inline constexpr std::size_t kMaxRestoreReasonChars = 500;

inline constexpr std::string_view kReasonMonthlyStartup = "MONTHLY_STARTUP";
inline constexpr std::string_view kReasonPreMigration = "PRE_MIGRATION";
inline constexpr std::string_view kReasonPreRestoreStartup = "PRE_RESTORE_STARTUP";
inline constexpr std::string_view kReasonPreRestore = "PRE_RESTORE";
inline constexpr std::string_view kReasonManual = "MANUAL";

// What this build knows of the schema: its newest migration and the checksum
// of every migration file. A copy is refused when it is newer, or when it
// records a migration that this build does not have or has with other bytes
// (it could never be brought up to date).
struct KnownSchema {
  std::int64_t max_version = 0;
  std::map<std::int64_t, std::string> checksums;  // version -> SHA-256 hex
};

// The schema knowledge of a set of migration files ("001_bootstrap.sql", ...).
Result<KnownSchema> KnownSchemaOf(const std::vector<embedded::File>& migrations);

struct MonthlyBackupResult {
  bool created = false;  // a new monthly backup was made
  BackupInfo backup;     // the monthly backup found or made
};

struct MonthlyBackupStatus {
  std::string last_successful_at;  // createdAt of the newest valid managed backup; "" when none
  bool fresh = false;              // this month has its valid monthly backup
  bool in_progress = false;        // a copy or a staging runs or waits
};

// Checks a backup file on a connection of its own, opened read-only on the
// file as it is (no journal or lock files are created beside it): a regular
// file of at least 100 bytes that passes integrity_check, holds exactly one
// app_settings table, has a schema `schema` knows and passes
// foreign_key_check; when a manifest (the path + ".json") lies beside it, its
// digest must be the file's. Returns its name, absolute path, schema
// version, size and digest, valid and not managed. Errors: kErrInvalidBackup
// (with the failing row or a detail, such as a file changed after its
// manifest was written), kErrNewerBackup, the context's error, read errors.
Result<BackupInfo> ValidateFile(const Context& ctx, const std::string& path, const KnownSchema& schema);

class Manager final : public ManagedBackupCreator {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  Manager(std::shared_ptr<sqlite::Database> db, std::string database_path, std::string data_dir, KnownSchema schema);

  const std::string& BackupDirectory() const { return backup_dir_; }
  const std::string& DatabasePath() const { return database_path_; }
  const std::string& DataDirectory() const { return data_dir_; }
  int Retention() const { return kRetention; }
  const KnownSchema& Schema() const { return schema_; }

  // Replaces the clock (tests). REQUIRES: no operation runs.
  void SetClock(Clock clock) { now_ = std::move(clock); }

  // A managed copy in the backup folder named after `reason` and the time,
  // then retention. Errors: see Create below; a retention error is returned
  // after the copy was made (the copy stays).
  Result<BackupInfo> CreateManaged(const Context& ctx, std::string_view reason) override;

  // CheckCurrent on a read-only connection of its own, begun now on a
  // thread of its own.
  LiveCheck StartLiveCheck(const Context& ctx) override;
  Result<BackupInfo> CreateManagedAfterCheck(const Context& ctx, std::string_view reason, LiveCheck check) override;

  // A copy at `target` chosen by the user, reason "MANUAL", never counted by
  // retention. The live database is checked (integrity_check,
  // foreign_key_check) while the copy is made and validated; no copy is kept
  // when it fails. Errors: kErrTargetExists, kErrTargetFolderUnavailable,
  // kErrInvalidBackup (the target is the live database), "izvorna baza nije
  // prošla provjeru integriteta: ...", "izrada SQLite sigurnosne kopije: ...",
  // "dovršavanje sigurnosne kopije: ...", "zapis o sigurnosnoj kopiji: ...",
  // "evidencija ručne sigurnosne kopije: ..." (the data folder cannot record
  // the copy in progress), validation errors. Every copy is written under a
  // temporary name (leftovers.h) and renamed into place after its manifest,
  // so a failure or a crash never leaves a copy without manifest.
  Result<BackupInfo> CreateManual(const Context& ctx, const std::string& target);

  // The valid "MONTHLY_STARTUP" backup of the current local month, made when
  // there is none.
  Result<MonthlyBackupResult> EnsureMonthlyManaged(const Context& ctx);

  // The monthly situation without waiting for the operation lock.
  Result<MonthlyBackupStatus> MonthlyStatus(const Context& ctx);

  // True while a copy or a staging runs or waits for the operation lock.
  bool BackupInProgress() const { return in_progress_.load() > 0; }

  // ValidateFile with this manager's schema knowledge.
  Result<BackupInfo> Validate(const Context& ctx, const std::string& path) const {
    return ValidateFile(ctx, path, schema_);
  }

  // The live database checked on the application's connection
  // (integrity_check, foreign_key_check): its name, path, schema version and
  // size, valid. Errors: kErrInvalidBackup with the failing row or detail.
  Result<BackupInfo> CheckCurrent(const Context& ctx);

  // The managed backups, newest first. A copy without a readable manifest is
  // described from the file itself and not valid.
  Result<std::vector<BackupInfo>> ListManaged() const;

  // Validates `source`, takes a "PRE_RESTORE" safety backup and parks a
  // verified copy with its plan in the data folder for the next start.
  // Errors: kErrRestoreReasonRequired (blank or over 500 characters, before
  // any file is touched), kErrRestoreAlreadyPending, validation errors of the
  // source (no safety backup is taken then), backup and file errors.
  Result<RestorePlan> StageRestore(const Context& ctx, const std::string& source, std::string_view reason);

  // Removes the staged copy and its plan, ignoring errors; the safety backup
  // stays.
  void CancelPendingRestore();

 private:
  // Holds the operation lock and counts the operation as in progress.
  class Operation {
   public:
    explicit Operation(Manager& m);
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

   private:
    Manager& m_;
    std::unique_lock<std::mutex> lock_;
  };

  // CheckCurrent on a read-only connection of its own to the live file
  // instead of the application's, so it can run while that one makes a copy.
  Result<BackupInfo> CheckCurrentApart(const Context& ctx) const;
  // The live database described as checked, once its checks have passed.
  Result<BackupInfo> CheckedCurrent(std::int64_t schema_version) const;
  // `check` not valid(): the live check begins here.
  Result<BackupInfo> Create(const Context& ctx, const std::string& target, std::string_view reason, bool managed,
                            LiveCheck check = {});
  Result<BackupInfo> CreateManagedLocked(const Context& ctx, std::string_view reason, LiveCheck check = {});
  Status EnforceRetention();
  std::optional<BackupInfo> ValidMonthlyBackup(const Context& ctx, const std::vector<BackupInfo>& list,
                                               std::chrono::system_clock::time_point now) const;

  std::shared_ptr<sqlite::Database> db_;
  std::string database_path_;
  std::string data_dir_;
  std::string backup_dir_;
  KnownSchema schema_;
  Clock now_;
  std::mutex operation_mu_;
  std::atomic<int> in_progress_{0};
};

// The manager over `db`; cleans the paths and creates the backup folder
// (0700). Errors: "kreiranje backup direktorija: ...", path errors.
Result<std::unique_ptr<Manager>> NewManager(std::shared_ptr<sqlite::Database> db, std::string_view database_path,
                                            std::string_view data_dir, KnownSchema schema);

namespace detail {
// "kelmira-<safe reason>-<YYYYMMDDThhmmss.mmmZ>.db".
std::string ManagedFileName(std::string_view reason, std::chrono::system_clock::time_point t);
// The reason trimmed and lower-cased, keeping only a-z, '_' and '-'; "backup" when nothing is left.
std::string SafeReason(std::string_view reason);
// RFC 3339 UTC with seconds: "2025-01-31T10:15:02Z".
std::string RFC3339(std::chrono::system_clock::time_point t);
// Parses RFC3339 (as written above, or with fractional seconds / an offset).
std::optional<std::chrono::system_clock::time_point> ParseRFC3339(std::string_view text);
// UTC "YYYYMMDDThhmmss.mmmZ".
std::string Stamp(std::chrono::system_clock::time_point t);
// Writes `bytes` to the partial name of `path` (owner only, flushed) and
// renames it over `path`; a failure removes the partial file.
Status WriteFileAtomic(const std::string& path, std::string_view bytes);
// WriteFileAtomic of an encoded manifest or plan.
inline Status WriteJSONAtomic(const std::string& path, const std::string& text) { return WriteFileAtomic(path, text); }
// True when `a` and `b` are the same path ignoring letter case.
bool SamePathIgnoringCase(std::string_view a, std::string_view b);
// `path` made absolute and lexically normal.
Result<std::string> CleanPath(std::string_view path);
}  // namespace detail

}  // namespace kelmira::backup
