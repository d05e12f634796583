#include "internal/repository/sqlite/open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "internal/domain/system_error.h"
#include "internal/domain/validation.h"

namespace kelmira::sqlite {
namespace {

constexpr char kPingSql[] = "SELECT 1";
constexpr char kForeignKeysOnSql[] = "PRAGMA foreign_keys = ON";
constexpr char kBusyTimeoutSql[] = "PRAGMA busy_timeout = 5000";
constexpr char kJournalModeWalSql[] = "PRAGMA journal_mode = WAL";
constexpr char kSynchronousNormalSql[] = "PRAGMA synchronous = NORMAL";
constexpr char kSynchronousFullSql[] = "PRAGMA synchronous = FULL";
constexpr char kReadForeignKeysSql[] = "PRAGMA foreign_keys";
constexpr char kReadJournalModeSql[] = "PRAGMA journal_mode";
constexpr char kReadSynchronousSql[] = "PRAGMA synchronous";
constexpr char kReadBusyTimeoutSql[] = "PRAGMA busy_timeout";

constexpr std::int64_t kBusyTimeoutMs = 5000;

std::string NormaliseMode(std::string_view mode) {
  std::string out(TrimSpace(mode));
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

Result<std::int64_t> ReadInt(const Context& ctx, Connection& conn, std::string_view sql) {
  ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, sql));
  RETURN_IF_ERROR(stmt.StepRow(ctx));
  return stmt.ColumnInt64(0);
}

Result<std::string> ReadText(const Context& ctx, Connection& conn, std::string_view sql) {
  ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, sql));
  RETURN_IF_ERROR(stmt.StepRow(ctx));
  return stmt.ColumnText(0);
}

// SQLite creates a database with mode 0644 less the umask and gives its -wal
// and -shm files the database's mode. Creating the file first with 0600, and
// taking the group and other bits off the files an older start left, keeps
// all three for the owner only.
// A file that cannot be made here cannot be opened either; the open that
// follows reports why.
void KeepOwnerOnly(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    ::close(fd);
    return;
  }
  if (errno != EEXIST) return;
  for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
    struct stat st {};
    // A missing -wal or -shm is fine; a failed chmod leaves the mode to the
    // folder's 0700, and opening reports any real problem with the file.
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
      (void)::chmod(file.c_str(), st.st_mode & 0700);
    }
  }
}

}  // namespace

Status Configure(const Context& ctx, Connection& conn, std::string_view mode) {
  RETURN_IF_ERROR(conn.Exec(ctx, kPingSql), "provjera SQLite konekcije");

  const char* const settings[] = {kForeignKeysOnSql, kBusyTimeoutSql, kJournalModeWalSql,
                                  mode == "NORMAL" ? kSynchronousNormalSql : kSynchronousFullSql};
  for (const char* sql : settings) RETURN_IF_ERROR(conn.Exec(ctx, sql), "SQLite konfiguracija");

  ASSIGN_OR_RETURN(const std::int64_t foreign_keys, ReadInt(ctx, conn, kReadForeignKeysSql),
                   "provjera foreign_keys postavke");
  if (foreign_keys != 1) return Fail(Error::New("SQLite foreign_keys nije uključen"));

  ASSIGN_OR_RETURN(const std::string journal_mode, ReadText(ctx, conn, kReadJournalModeSql),
                   "provjera journal_mode postavke");
  if (journal_mode != "wal") return Fail(Error::New("SQLite journal_mode nije WAL: " + journal_mode));

  ASSIGN_OR_RETURN(const std::int64_t synchronous, ReadInt(ctx, conn, kReadSynchronousSql),
                   "provjera synchronous postavke");
  const std::int64_t want_synchronous = mode == "NORMAL" ? 1 : 2;
  if (synchronous != want_synchronous) {
    return Fail(Error::New("SQLite synchronous nije " + std::string(mode) + ": " + std::to_string(synchronous)));
  }

  ASSIGN_OR_RETURN(const std::int64_t busy_timeout, ReadInt(ctx, conn, kReadBusyTimeoutSql),
                   "provjera busy_timeout postavke");
  if (busy_timeout != kBusyTimeoutMs) {
    return Fail(Error::New("SQLite busy_timeout nije 5000 ms: " + std::to_string(busy_timeout)));
  }

  // The verified limit stays, but waits for a lock now also end with the
  // request's deadline.
  conn.SetBusyTimeout(std::chrono::milliseconds(busy_timeout));
  return {};
}

Result<std::shared_ptr<Database>> OpenWithSynchronous(const Context& ctx, std::string_view path, std::string_view mode) {
  const std::string normalised = NormaliseMode(mode);
  if (normalised != "NORMAL" && normalised != "FULL") {
    return Fail(Error::New("nepodržani SQLite synchronous način: " + Quote(normalised)));
  }

  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) return Fail("normaliziranje putanje baze", ErrnoError(ec.value(), path));
  const std::string clean = absolute.lexically_normal().string();
  KeepOwnerOnly(clean);

  ASSIGN_OR_RETURN(std::shared_ptr<Database> db, Database::Open(clean), "otvaranje baze");
  Status configured;
  {
    auto conn = db->Acquire(ctx);
    configured = conn.has_value() ? Configure(ctx, *conn, normalised)
                                  : Status(Fail("provjera SQLite konekcije", conn.error()));
  }
  if (!configured.has_value()) {
    (void)db->Close();
    return Fail(configured.error());
  }
  return db;
}

}  // namespace kelmira::sqlite
