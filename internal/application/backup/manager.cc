/*
 * Makes, checks and lists SQLite copies of the program's database, both managed copies in the data
 * folder's "backups" folder and manual copies beside a path the user chose. Each public entry
 * point that changes files holds an Operation, so copies and the monthly check run one at a time.
 * Create writes the copy with VACUUM INTO to a partial name, checks that partial file with
 * ValidateFile while the live database is checked on another connection, then writes the manifest
 * and renames the copy last. ValidateFile also judges any file offered for restore, and
 * ListManaged, EnforceRetention and the monthly checks read the manifests that Create writes.
 */
#include "internal/application/backup/manager.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "internal/application/backup/leftovers.h"
#include "internal/application/backup/step_hook.h"
#include "internal/domain/json.h"
#include "internal/domain/sha256.h"
#include "internal/domain/system_error.h"
#include "internal/platform/files/files.h"
#include "internal/repository/sqlite/migration_runner.h"
#include "internal/repository/sqlite/open.h"

namespace kelmira::backup {
namespace {

using std::chrono::system_clock;

// ValidateFile refuses a file shorter than this before SQLite opens it.
constexpr std::int64_t kMinBackupBytes = 100;

constexpr char kIntegrityCheckSql[] = "PRAGMA integrity_check";
// Each row this returns is a violation, so the callers treat the first row as failure and stop
// reading.
constexpr char kForeignKeyCheckSql[] = "PRAGMA foreign_key_check";
// Makes the connection refuse writes for as long as it is open, on top of the read-only open.
constexpr char kQueryOnlySql[] = "PRAGMA query_only = ON";
constexpr char kAppSettingsTableSql[] =
    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'app_settings'";
constexpr char kSchemaVersionSql[] = "SELECT COALESCE(MAX(version), 0) FROM schema_migrations";
constexpr char kMigrationChecksumsSql[] = "SELECT version, checksum FROM schema_migrations ORDER BY version";
// Create binds the placeholder to the partial path, so the copy never appears under its final name
// half-written.
constexpr char kVacuumIntoSql[] = "VACUUM INTO ?";

// Removes the record of a manual copy in progress when the copy has ended.
class ManualBackupRecord {
 public:
  // Holds the path that RecordManualBackup returned. Create declares it before the partial file
  // exists, so it is destroyed on every return after the cleanup of the temporary files.
  explicit ManualBackupRecord(std::string path) : path_(std::move(path)) {}
  // A failed removal is ignored: the record then stays, and the next RemoveLeftovers finishes the
  // copy's cleanup and removes the record.
  ~ManualBackupRecord() { (void)files::RemoveIfExists(path_); }
  // Copying is deleted so that only one object removes the record.
  ManualBackupRecord(const ManualBackupRecord&) = delete;
  ManualBackupRecord& operator=(const ManualBackupRecord&) = delete;

 private:
  std::string path_;
};

Error ForeignKeyError() { return Error::WithDetail(kErrInvalidBackup, "narušen odnos među zapisima"); }

// A read-only connection to a backup file as it lies on disk: immutable, so
// SQLite creates no journal, WAL or lock files beside it and takes no locks.
// OpenLive reads a database in use instead, through its WAL, as one more
// reader beside the program's connection.
class BackupFile {
 public:
  ~BackupFile() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
  }

  static Result<std::unique_ptr<BackupFile>> Open(const Context& ctx, const std::string& path) {
    return OpenURI(ctx, sqlite::FileUri(path) + "?mode=ro&immutable=1");
  }

  static Result<std::unique_ptr<BackupFile>> OpenLive(const Context& ctx, const std::string& path) {
    ASSIGN_OR_RETURN(std::unique_ptr<BackupFile> file, OpenURI(ctx, sqlite::FileUri(path) + "?mode=ro"));
    // A reader waits only while another connection recovers or resets the WAL.
    sqlite3_busy_timeout(file->db_, 5000);
    return file;
  }

  // Runs `sql` and calls row(stmt) for each row; a false return stops early.
  template <typename Row>
  Status Query(const char* sql, Row&& row) {
    // A successful prepare is always finalized. SQLITE_DONE, or a false return from `row`, leaves
    // the status ok. Any other step code, including the interrupt that OnProgress causes, becomes
    // QueryError.
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) return Fail(QueryError());
    Status status;
    for (;;) {
      const int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        status = Fail(QueryError());
        break;
      }
      if (!row(stmt)) break;
    }
    sqlite3_finalize(stmt);
    return status;
  }

  // The context's error when it ended the query, otherwise kErrInvalidBackup.
  Error QueryError() const {
    // When the context has ended, the interrupt is reported as the context's error and not as a
    // damaged backup.
    if (const Status live = ctx_.Err(); !live.has_value()) return live.error();
    return kErrInvalidBackup;
  }

 private:
  explicit BackupFile(const Context& ctx) : ctx_(ctx) {}

  static Result<std::unique_ptr<BackupFile>> OpenURI(const Context& ctx, const std::string& uri) {
    // The constructor is private, so make_unique cannot reach it.
    auto file = std::unique_ptr<BackupFile>(new BackupFile(ctx));
    const int rc = sqlite3_open_v2(uri.c_str(), &file->db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) return Fail(kErrInvalidBackup);
    // SQLite calls OnProgress about every 1000 virtual machine instructions. The pointer stays
    // valid because the object lives on the heap, and moving the unique_ptr does not move it.
    sqlite3_progress_handler(file->db_, 1000, &BackupFile::OnProgress, file.get());
    return file;
  }

  static int OnProgress(void* self) { return static_cast<BackupFile*>(self)->ctx_.Done() ? 1 : 0; }

  // A reference, so the Context must outlive this file. Every caller keeps both inside one
  // function.
  const Context& ctx_;
  sqlite3* db_ = nullptr;
};

std::string Text(sqlite3_stmt* stmt, int column) {
  const unsigned char* text = sqlite3_column_text(stmt, column);
  // A NULL column gives an empty string, so a NULL checksum never equals a known one.
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

// Every integrity_check row must read "ok"; the first other row is the detail.
template <typename Query>
Status CheckIntegrityRows(Query&& query) {
  // Traced: rows {"ok"} pass, no rows fail with plain kErrInvalidBackup, and a first row other
  // than "ok" stops the query and becomes the error detail. A query error is returned before
  // either test.
  bool any_row = false;
  std::optional<std::string> bad_row;
  RETURN_IF_ERROR(query([&](const std::string& row) {
    any_row = true;
    if (row != "ok") {
      bad_row = row;
      return false;
    }
    return true;
  }));
  if (bad_row.has_value()) return Fail(Error::WithDetail(kErrInvalidBackup, *bad_row));
  if (!any_row) return Fail(kErrInvalidBackup);
  return {};
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// A copy with a manifest beside it must be the file the manifest describes:
// a copy changed afterwards can still be a sound database, and only the
// digest tells. A copy without a manifest is judged by its content alone.
Status CheckManifestDigest(const std::string& path, std::string_view sha256) {
  const std::string manifest_path = path + ".json";
  // A Stat error fails the check. A manifest that is missing, or is not a regular file, means no
  // manifest, and the copy passes on its content.
  ASSIGN_OR_RETURN(const files::Info manifest, files::Stat(manifest_path));
  if (manifest.kind != files::Kind::kRegular) return {};
  const std::string manifest_name = FileName(manifest_path);
  std::ifstream in(manifest_path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Result<BackupInfo> described = DecodeJSONText<BackupInfo>(text);
  // A manifest that cannot be read or decoded fails the copy instead of being skipped, so a
  // damaged manifest never hides a changed file.
  if (in.bad() || !described.has_value()) {
    return Fail(Error::WithDetail(kErrInvalidBackup, "zapis o kopiji " + manifest_name +
                                                         " nije moguće pročitati; odaberite drugu sigurnosnu kopiju"));
  }
  if (described->sha256 != sha256) {
    return Fail(Error::WithDetail(kErrInvalidBackup,
                                  "sadržaj datoteke ne odgovara zapisu u " + manifest_name +
                                      " (SHA-256 se razlikuje), pa je datoteka mijenjana nakon izrade kopije; "
                                      "odaberite drugu sigurnosnu kopiju"));
  }
  return {};
}

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps bytes above 127 defined for tolower.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::tm UtcTm(system_clock::time_point t) {
  const std::time_t secs = system_clock::to_time_t(t);
  std::tm tm{};
  // gmtime_r fills the caller's own struct, so concurrent calls do not share one.
  gmtime_r(&secs, &tm);
  return tm;
}

}  // namespace

namespace detail {

// Traced: "PRE_LOCK_2025_01" lowercases to "pre_lock_2025_01", the digits are dropped and
// "pre_lock__" remains. A reason with no letters, '_' or '-' becomes "backup".
std::string SafeReason(std::string_view reason) {
  std::string out;
  for (const char raw : Lower(reason)) {
    if ((raw >= 'a' && raw <= 'z') || raw == '_' || raw == '-') out.push_back(raw);
  }
  return out.empty() ? "backup" : out;
}

// UTC, whole seconds, fixed width. Strings from it therefore sort in time order, which ListManaged
// and MonthlyStatus rely on.
std::string RFC3339(system_clock::time_point t) {
  const std::tm tm = UtcTm(t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string Stamp(system_clock::time_point t) {
  const std::tm tm = UtcTm(t);
  // The remainder is negative for times before the epoch: -1 ms gives -1, and the +1000 below
  // turns it into 999.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms < 0 ? ms + 1000 : ms));
  return buf;
}

std::optional<system_clock::time_point> ParseRFC3339(std::string_view text) {
  int y, mo, d, h, mi, s;
  int consumed = 0;
  const std::string copy(text);
  // %n is not counted in the return value, so exactly six fields must match. `consumed` then marks
  // where the fraction or offset begins.
  if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &consumed) != 6) {
    return std::nullopt;
  }
  std::string_view rest = text.substr(static_cast<std::size_t>(consumed));
  // A fraction of a second is skipped and does not change the result.
  if (!rest.empty() && rest.front() == '.') {
    rest.remove_prefix(1);
    while (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
  }
  int offset_minutes = 0;
  // "Z" keeps an offset of zero. Any other text, including none, fails.
  if (rest == "Z") {
  } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
    const int oh = (rest[1] - '0') * 10 + (rest[2] - '0');
    const int om = (rest[4] - '0') * 10 + (rest[5] - '0');
    // Traced: "+02:00" gives 120 minutes, and 10:00 at that offset is subtracted to 08:00 UTC.
    offset_minutes = (rest[0] == '-' ? -1 : 1) * (oh * 60 + om);
  } else {
    return std::nullopt;
  }
  // A second of 60 passes the range test. year_month_day::ok below also rejects day 31 of a 30-day
  // month.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(mo)),
                                        std::chrono::day(static_cast<unsigned>(d))};
  if (!ymd.ok()) return std::nullopt;
  return system_clock::time_point(std::chrono::sys_days(ymd)) + std::chrono::hours(h) + std::chrono::minutes(mi) +
         std::chrono::seconds(s) - std::chrono::minutes(offset_minutes);
}

std::string ManagedFileName(std::string_view reason, system_clock::time_point t) {
  // Names are "kelmira-", the cleaned reason, "-", the millisecond stamp, then ".db". ListManaged
  // picks them up by that suffix.
  return "kelmira-" + SafeReason(reason) + "-" + Stamp(t) + ".db";
}

Status WriteFileAtomic(const std::string& path, std::string_view bytes) {
  // A partial file left by an earlier failure is removed first, so that the new bytes are written
  // from scratch.
  const std::string partial = PartialPath(path);
  RETURN_IF_ERROR(files::RemoveIfExists(partial));
  RETURN_IF_ERROR(files::WriteNew(partial, bytes));
  // On a failed rename the partial file is removed, so only the final name can remain, holding
  // either the old bytes or the new.
  if (const Status renamed = files::Rename(partial, path); !renamed.has_value()) {
    (void)files::RemoveIfExists(partial);
    return renamed;
  }
  return {};
}

bool SamePathIgnoringCase(std::string_view a, std::string_view b) { return Lower(a) == Lower(b); }

Result<std::string> CleanPath(std::string_view path) {
  std::error_code ec;
  // Traced: "a/../b.db" becomes "<current folder>/b.db". Only lexical: symbolic links are not
  // resolved.
  const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) return Fail("normaliziranje putanje", ErrnoError(ec.value(), path));
  return absolute.lexically_normal().string();
}

}  // namespace detail

Result<KnownSchema> KnownSchemaOf(const std::vector<embedded::File>& migrations) {
  KnownSchema schema;
  for (const embedded::File& file : migrations) {
    // Only top-level ".sql" entries count, so files in subfolders are ignored. A bad version in a
    // name fails the whole schema.
    if (file.name.find('/') != std::string_view::npos || !EndsWith(file.name, ".sql")) continue;
    ASSIGN_OR_RETURN(const std::int64_t version, sqlite::MigrationVersion(file.name));
    schema.checksums[version] = Sha256Hex(file.bytes);
    schema.max_version = std::max(schema.max_version, version);
  }
  return schema;
}

Result<BackupInfo> ValidateFile(const Context& ctx, const std::string& raw_path, const KnownSchema& schema) {
  ASSIGN_OR_RETURN(const std::string path, detail::CleanPath(raw_path));
  const Result<files::Info> info = files::Stat(path);
  // A Stat failure, anything but a regular file, or a file below kMinBackupBytes all give the same
  // plain kErrInvalidBackup.
  if (!info.has_value() || info->kind != files::Kind::kRegular || info->size < kMinBackupBytes) {
    return Fail(kErrInvalidBackup);
  }
  // The digest is read beside the checks; a file that fails them discards it.
  std::future<Result<std::string>> digest = std::async(std::launch::async, [&path] { return files::SHA256(path); });
  ASSIGN_OR_RETURN(const std::unique_ptr<BackupFile> file, BackupFile::Open(ctx, path));
  RETURN_IF_ERROR(file->Query(kQueryOnlySql, [](sqlite3_stmt*) { return true; }));

  RETURN_IF_ERROR(CheckIntegrityRows([&](auto&& on_row) {
    return file->Query(kIntegrityCheckSql, [&](sqlite3_stmt* stmt) { return on_row(Text(stmt, 0)); });
  }));

  std::int64_t tables = 0;
  RETURN_IF_ERROR(file->Query(kAppSettingsTableSql, [&](sqlite3_stmt* stmt) {
    tables = sqlite3_column_int64(stmt, 0);
    return false;
  }));
  // The app_settings table must exist exactly once, or the file is not treated as this program's
  // database.
  if (tables != 1) return Fail(kErrInvalidBackup);

  std::int64_t version = 0;
  RETURN_IF_ERROR(file->Query(kSchemaVersionSql, [&](sqlite3_stmt* stmt) {
    version = sqlite3_column_int64(stmt, 0);
    return false;
  }));
  // A copy from a newer build gets its own error, kErrNewerBackup, instead of kErrInvalidBackup.
  if (version > schema.max_version) return Fail(kErrNewerBackup);

  // A recorded migration this build does not have, or has with other bytes,
  // would stop every start after a restore.
  std::optional<Error> foreign_migration;
  RETURN_IF_ERROR(file->Query(kMigrationChecksumsSql, [&](sqlite3_stmt* stmt) {
    const std::int64_t v = sqlite3_column_int64(stmt, 0);
    const auto known = schema.checksums.find(v);
    // Traced: a recorded version 7 with no version 7 in `schema`, or with a different checksum,
    // stops the scan and names migration 7.
    if (known == schema.checksums.end() || known->second != Text(stmt, 1)) {
      foreign_migration = Error::WithDetail(kErrInvalidBackup,
                                            "migracija " + std::to_string(v) + " ne odgovara ovoj verziji aplikacije");
      return false;
    }
    return true;
  }));
  if (foreign_migration.has_value()) return Fail(*foreign_migration);

  bool violation = false;
  RETURN_IF_ERROR(file->Query(kForeignKeyCheckSql, [&](sqlite3_stmt*) {
    violation = true;
    return false;
  }));
  if (violation) return Fail(ForeignKeyError());

  // A read error of the digest fails the validation only here, after every SQL check has passed.
  ASSIGN_OR_RETURN(std::string sha256, digest.get());
  RETURN_IF_ERROR(CheckManifestDigest(path, sha256));
  BackupInfo result;
  result.file_name = FileName(path);
  result.path = path;
  result.schema_version = version;
  result.size_bytes = info->size;
  result.sha256 = std::move(sha256);
  result.valid = true;
  // Callers that keep the result fill in managed, reason and created_at themselves.
  result.managed = false;
  return result;
}

Manager::Manager(std::shared_ptr<sqlite::Database> db, std::string database_path, std::string data_dir,
                 KnownSchema schema)
    : db_(std::move(db)),
      database_path_(std::move(database_path)),
      data_dir_(std::move(data_dir)),
      backup_dir_((std::filesystem::path(data_dir_) / "backups").string()),
      schema_(std::move(schema)),
      now_([] { return system_clock::now(); }) {}

Result<std::unique_ptr<Manager>> NewManager(std::shared_ptr<sqlite::Database> db, std::string_view database_path,
                                            std::string_view data_dir, KnownSchema schema) {
  // Both paths are made absolute and normal here, so that Create's comparison with the live
  // database's path compares like with like.
  ASSIGN_OR_RETURN(std::string db_path, detail::CleanPath(database_path));
  ASSIGN_OR_RETURN(std::string dir, detail::CleanPath(data_dir));
  auto manager = std::make_unique<Manager>(std::move(db), std::move(db_path), std::move(dir), std::move(schema));
  // The backups folder is created here, so ListManaged can list it from the first call.
  RETURN_IF_ERROR(files::CreatePrivateDirectory(manager->BackupDirectory()), "kreiranje backup direktorija");
  return manager;
}

Manager::Operation::Operation(Manager& m) : m_(m) {
  // Counted before waiting, so the status shows a queued backup too.
  m_.in_progress_.fetch_add(1);
  lock_ = std::unique_lock(m_.operation_mu_);
}

Manager::Operation::~Operation() {
  // The lock is released before the count drops, so the count never shows zero while an operation
  // still holds the lock.
  lock_.unlock();
  m_.in_progress_.fetch_sub(1);
}

Result<BackupInfo> Manager::CheckedCurrent(std::int64_t schema_version) const {
  ASSIGN_OR_RETURN(const files::Info info, files::Stat(database_path_));
  BackupInfo result;
  // Describes the live database; sha256 stays empty because no digest of it is taken.
  result.file_name = FileName(database_path_);
  result.path = database_path_;
  result.schema_version = schema_version;
  result.size_bytes = info.size;
  result.valid = true;
  return result;
}

Result<BackupInfo> Manager::CheckCurrent(const Context& ctx) {
  std::int64_t version = 0;
  {
    // The connection lives only in this scope, so it is back in the pool before CheckedCurrent
    // stats the file.
    ASSIGN_OR_RETURN(sqlite::Connection conn, db_->Acquire(ctx));
    RETURN_IF_ERROR(CheckIntegrityRows([&](auto&& on_row) -> Status {
      ASSIGN_OR_RETURN(sqlite::Statement stmt, conn.Prepare(ctx, kIntegrityCheckSql));
      for (;;) {
        ASSIGN_OR_RETURN(const sqlite::Statement::StepResult step, stmt.Step(ctx));
        // Both the end of the rows and a callback's false return end the loop with success;
        // CheckIntegrityRows decides from what it saw.
        if (step == sqlite::Statement::StepResult::kDone || !on_row(stmt.ColumnText(0))) return {};
      }
    }));
    {
      ASSIGN_OR_RETURN(sqlite::Statement stmt, conn.Prepare(ctx, kForeignKeyCheckSql));
      ASSIGN_OR_RETURN(const sqlite::Statement::StepResult step, stmt.Step(ctx));
      // One row is enough to fail, because foreign_key_check returns only violations.
      if (step == sqlite::Statement::StepResult::kRow) return Fail(ForeignKeyError());
    }
    ASSIGN_OR_RETURN(sqlite::Statement stmt, conn.Prepare(ctx, kSchemaVersionSql));
    RETURN_IF_ERROR(stmt.StepRow(ctx));
    version = stmt.ColumnInt64(0);
  }
  return CheckedCurrent(version);
}

Result<BackupInfo> Manager::CheckCurrentApart(const Context& ctx) const {
  // Reads through the WAL on its own read-only connection, so it can run while the program's
  // connection runs VACUUM INTO.
  ASSIGN_OR_RETURN(const std::unique_ptr<BackupFile> file, BackupFile::OpenLive(ctx, database_path_));
  RETURN_IF_ERROR(CheckIntegrityRows([&](auto&& on_row) {
    return file->Query(kIntegrityCheckSql, [&](sqlite3_stmt* stmt) { return on_row(Text(stmt, 0)); });
  }));
  bool violation = false;
  RETURN_IF_ERROR(file->Query(kForeignKeyCheckSql, [&](sqlite3_stmt*) {
    violation = true;
    return false;
  }));
  if (violation) return Fail(ForeignKeyError());
  std::int64_t version = 0;
  RETURN_IF_ERROR(file->Query(kSchemaVersionSql, [&](sqlite3_stmt* stmt) {
    version = sqlite3_column_int64(stmt, 0);
    return false;
  }));
  return CheckedCurrent(version);
}

ManagedBackupCreator::LiveCheck Manager::StartLiveCheck(const Context& ctx) {
  // The task holds `this` and `ctx` by reference, so both must outlive every copy of the returned
  // future.
  return std::async(std::launch::async, [this, &ctx] { return CheckCurrentApart(ctx); }).share();
}

Result<BackupInfo> Manager::Create(const Context& ctx, const std::string& raw_target, std::string_view reason,
                                   bool managed, LiveCheck live) {
  ASSIGN_OR_RETURN(const std::string target, detail::CleanPath(raw_target));
  // The live database and its companions are never a copy's target.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    // Paths are compared without regard to case, so a target that differs from the live database
    // only in letter case is refused too.
    if (detail::SamePathIgnoringCase(target, database_path_ + suffix)) return Fail(kErrInvalidBackup);
  }
  ASSIGN_OR_RETURN(const files::Info existing, files::Stat(target));
  // Any existing entry at the target, of whatever kind, refuses the copy, so no file of the user's
  // is overwritten.
  if (existing.kind != files::Kind::kMissing) return Fail(kErrTargetExists);
  const std::string folder = std::filesystem::path(target).parent_path().string();
  const Result<files::Info> parent = files::Stat(folder);
  // A missing or non-directory parent folder gives kErrTargetFolderUnavailable before any record
  // or file is written.
  if (!parent.has_value() || parent->kind != files::Kind::kDirectory) return Fail(kErrTargetFolderUnavailable);

  // A copy beside a file the user chose is recorded first, so that a start
  // after a crash finds its temporary files (see leftovers.h); the record
  // goes when this returns, after they are gone.
  std::optional<ManualBackupRecord> record;
  // Managed copies skip the record: RemoveLeftovers cleans the backups folder by name.
  if (!managed) {
    ASSIGN_OR_RETURN(std::string record_path, RecordManualBackup(data_dir_, target, now_()),
                     "evidencija ručne sigurnosne kopije");
    record.emplace(std::move(record_path));
  }

  // VACUUM INTO accepts an empty file: creating it first gives the copy
  // owner-only permissions whatever the umask.
  // A journal left beside a stale partial file by a crash would otherwise be
  // rolled into the new copy.
  const std::string partial = PartialPath(target);
  const std::string partial_journal = PartialJournalPath(target);
  // The journal is removed before its partial file, so a failure between the two never leaves a
  // partial file with a stale journal beside it.
  RETURN_IF_ERROR(files::RemoveIfExists(partial_journal));
  RETURN_IF_ERROR(files::RemoveIfExists(partial));
  // Exclusive creation fails if the name reappeared after the removal, so the copy never goes into
  // a file it did not create.
  RETURN_IF_ERROR(files::CreateExclusive(partial), "izrada SQLite sigurnosne kopije");
  // Every failure path after this point calls discard before returning, leaving neither temporary
  // file behind.
  const auto discard = [&] {
    (void)files::RemoveIfExists(partial);
    (void)files::RemoveIfExists(partial_journal);
  };
  // The live database is checked on a connection of its own (unless the
  // caller began that earlier) while the program's connection makes the
  // copy and this thread then checks the copy: the three full scans overlap.
  // A copy of a live database that fails its check is never kept. Every
  // return below waits for the check.
  if (!live.valid()) live = StartLiveCheck(ctx);
  const Status vacuumed = [&]() -> Status {
    ASSIGN_OR_RETURN(sqlite::Connection conn, db_->Acquire(ctx));
    ASSIGN_OR_RETURN(sqlite::Statement stmt, conn.Prepare(ctx, kVacuumIntoSql));
    RETURN_IF_ERROR(stmt.Bind(1, partial));
    return stmt.Run(ctx);
  }();
  if (!vacuumed.has_value()) {
    discard();
    // A damaged live database is the likeliest cause (unless the operation
    // was cut short); say so when it is.
    const Result<BackupInfo>& live_checked = live.get();
    // Err() has a value while the context is live. A failed live check is then returned as the
    // cause; otherwise the copy's own error is returned.
    if (ctx.Err().has_value()) RETURN_IF_ERROR(live_checked, "izvorna baza nije prošla provjeru integriteta");
    return Fail("izrada SQLite sigurnosne kopije", vacuumed.error());
  }
  // The copy is flushed to disk before it is validated or renamed, so a power cut after the rename
  // cannot leave a final name over unwritten data.
  if (const Status synced = files::SyncFile(partial); !synced.has_value()) {
    discard();
    return Fail("izrada SQLite sigurnosne kopije", synced.error());
  }
  detail::Reached("backup:copied");
  // The copy is validated before waiting for the live check, so the two scans overlap.
  Result<BackupInfo> checked = ValidateFile(ctx, partial, schema_);
  const Result<BackupInfo>& live_checked = live.get();
  // A failed live check wins over a failed copy check, since a copy of a damaged source is never
  // kept.
  if (!live_checked.has_value()) {
    discard();
    return Fail("izvorna baza nije prošla provjeru integriteta", live_checked.error());
  }
  if (!checked.has_value()) {
    discard();
    return Fail(checked.error());
  }

  // The manifest first, the copy's rename last: a copy under its final name
  // always has its manifest, and a crash in between leaves a manifest
  // without copy, which the next start removes.
  BackupInfo result = *std::move(checked);
  // The validated result carries the partial path; these fields replace it with the final one. The
  // digest still holds, because the rename keeps the bytes.
  result.path = target;
  result.file_name = FileName(target);
  result.created_at = detail::RFC3339(now_());
  result.reason = std::string(reason);
  result.managed = managed;
  const std::string manifest = target + ".json";
  // The manifest goes through its own partial name and rename, so a crash never leaves a
  // half-written manifest beside the copy.
  if (const Status written = detail::WriteJSONAtomic(manifest, EncodeIndentedJSON(ToJSON(result)));
      !written.has_value()) {
    discard();
    return Fail("zapis o sigurnosnoj kopiji", written.error());
  }
  detail::Reached("backup:manifest-written");
  if (const Status renamed = files::Rename(partial, target); !renamed.has_value()) {
    discard();
    (void)files::RemoveIfExists(manifest);
    return Fail("dovršavanje sigurnosne kopije", renamed.error());
  }
  detail::Reached("backup:renamed");
  return result;
}

Result<BackupInfo> Manager::CreateManagedLocked(const Context& ctx, std::string_view reason, LiveCheck check) {
  // The name comes from `reason` and now_(), so two copies within the same millisecond would share
  // a target and the second would fail with kErrTargetExists.
  const std::string target = (std::filesystem::path(backup_dir_) / detail::ManagedFileName(reason, now_())).string();
  ASSIGN_OR_RETURN(BackupInfo created, Create(ctx, target, reason, true, std::move(check)));
  // A retention failure is returned even though the new copy stays in place.
  RETURN_IF_ERROR(EnforceRetention());
  return created;
}

Result<BackupInfo> Manager::CreateManaged(const Context& ctx, std::string_view reason) {
  // The lock is held across creation and retention, so two copies cannot prune each other's lists.
  const Operation op(*this);
  return CreateManagedLocked(ctx, reason);
}

Result<BackupInfo> Manager::CreateManagedAfterCheck(const Context& ctx, std::string_view reason, LiveCheck check) {
  const Operation op(*this);
  return CreateManagedLocked(ctx, reason, std::move(check));
}

Result<BackupInfo> Manager::CreateManual(const Context& ctx, const std::string& target) {
  const Operation op(*this);
  return Create(ctx, target, kReasonManual, false);
}

Result<std::vector<BackupInfo>> Manager::ListManaged() const {
  ASSIGN_OR_RETURN(const std::vector<std::string> names, files::List(backup_dir_));
  std::vector<BackupInfo> list;
  for (const std::string& name : names) {
    // The suffix test ignores case, and partial or manifest names do not end in ".db".
    if (!EndsWith(Lower(name), ".db")) continue;
    const std::string path = (std::filesystem::path(backup_dir_) / name).string();
    const Result<files::Info> info = files::Stat(path);
    // A failed Stat or a missing entry is skipped, so a file removed during listing does not fail
    // the list.
    if (!info.has_value() || info->kind == files::Kind::kMissing || info->kind == files::Kind::kDirectory) continue;

    std::optional<BackupInfo> described;
    std::ifstream manifest(path + ".json", std::ios::binary);
    if (manifest) {
      const std::string text((std::istreambuf_iterator<char>(manifest)), std::istreambuf_iterator<char>());
      Result<BackupInfo> decoded = DecodeJSONText<BackupInfo>(text);
      if (decoded.has_value()) described = *std::move(decoded);
    }
    // Without a readable manifest only the size and modification time are known. sha256 stays
    // empty, so ValidMonthlyBackup never accepts such a copy.
    if (!described.has_value()) {
      BackupInfo from_file;
      from_file.size_bytes = info->size;
      from_file.created_at = detail::RFC3339(system_clock::time_point(std::chrono::milliseconds(info->mtime_unix_ms)));
      described = from_file;
    }
    described->path = path;
    described->file_name = name;
    described->managed = true;
    list.push_back(*std::move(described));
  }
  // Newest first; the file name (with its millisecond stamp) orders copies
  // made within the same second.
  std::sort(list.begin(), list.end(), [](const BackupInfo& a, const BackupInfo& b) {
    // Both forms of created_at come from RFC3339, so comparing strings orders them by time.
    if (a.created_at != b.created_at) return a.created_at > b.created_at;
    return a.file_name > b.file_name;
  });
  return list;
}

Status Manager::EnforceRetention() {
  ASSIGN_OR_RETURN(const std::vector<BackupInfo> list, ListManaged());
  // The list is newest first, so the kRetention newest copies stay.
  for (std::size_t i = kRetention; i < list.size(); ++i) {
    // The copy is removed before its manifest: a crash in between leaves a manifest without copy,
    // which RemoveLeftovers removes.
    RETURN_IF_ERROR(files::RemoveIfExists(list[i].path));
    RETURN_IF_ERROR(files::RemoveIfExists(list[i].path + ".json"));
  }
  return {};
}

std::optional<BackupInfo> Manager::ValidMonthlyBackup(const Context& ctx, const std::vector<BackupInfo>& list,
                                                      system_clock::time_point now) const {
  // Months are compared in local time, so a copy made just after local midnight counts for the new
  // month.
  const auto local_month = [](system_clock::time_point t) {
    const std::time_t secs = system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&secs, &tm);
    return std::pair(tm.tm_year, tm.tm_mon);
  };
  const auto this_month = local_month(now);
  for (const BackupInfo& backup : list) {
    // Only monthly startup copies count; copies made before a lock or a restore do not.
    if (!backup.valid || backup.reason != kReasonMonthlyStartup) continue;
    const auto created = detail::ParseRFC3339(backup.created_at);
    if (!created.has_value() || local_month(*created) != this_month) continue;
    const Result<BackupInfo> fresh = ValidateFile(ctx, backup.path, schema_);
    // The file is checked again, and its digest must equal the manifest's. An empty digest never
    // matches.
    if (!fresh.has_value() || fresh->sha256.empty() || fresh->sha256 != backup.sha256) continue;
    // The list is newest first, so the first copy that passes is the newest valid one this month.
    return backup;
  }
  return std::nullopt;
}

Result<MonthlyBackupResult> Manager::EnsureMonthlyManaged(const Context& ctx) {
  // One lock covers both the search and the creation, so two concurrent calls cannot both create
  // this month's copy.
  const Operation op(*this);
  const system_clock::time_point now = now_();
  ASSIGN_OR_RETURN(const std::vector<BackupInfo> list, ListManaged());
  if (std::optional<BackupInfo> found = ValidMonthlyBackup(ctx, list, now); found.has_value()) {
    return MonthlyBackupResult{false, *std::move(found)};
  }
  // created is true only on this path; a found copy is returned with false.
  ASSIGN_OR_RETURN(BackupInfo created, CreateManagedLocked(ctx, kReasonMonthlyStartup));
  return MonthlyBackupResult{true, std::move(created)};
}

Result<MonthlyBackupStatus> Manager::MonthlyStatus(const Context& ctx) {
  // Takes no Operation, so the status can be read while a copy is in progress.
  ASSIGN_OR_RETURN(const std::vector<BackupInfo> list, ListManaged());
  MonthlyBackupStatus status;
  status.in_progress = BackupInProgress();
  for (const BackupInfo& backup : list) {
    if (backup.valid) {
      // The list is newest first, so the first valid entry is the latest successful copy.
      status.last_successful_at = backup.created_at;
      break;
    }
  }
  status.fresh = ValidMonthlyBackup(ctx, list, now_()).has_value();
  return status;
}

}  // namespace kelmira::backup
