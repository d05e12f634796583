#include "internal/repository/sqlite/open.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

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

constexpr char kTablesSql[] = "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name";

constexpr std::int64_t kBusyTimeoutMs = 5000;

// The first 16 bytes of every SQLite database file.
constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};
constexpr std::string_view kMigrationsTable = "schema_migrations";
constexpr std::string_view kMoveAside =
    "; premjestite tu datoteku na sigurno mjesto (ne brišite je) i pokrenite program ponovno.";

std::string NameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

Error NotProgramDatabase(const std::string& path, std::string_view what) {
  return Error::Format(
      "Datoteka " + NameOf(path) + " %w",
      Error::WithDetail(kErrNotProgramDatabase, path + " " + std::string(what) + std::string(kMoveAside)));
}

Error ReadOnlyFile(const std::string& path) {
  return Error::WithDetail(kErrDatabaseReadOnly, "program ne može pisati u datoteku " + path +
                                                     "; provjerite dozvole datoteke " + NameOf(path) +
                                                     " i pokrenite program ponovno.");
}

// An error of permissions (or of a read-only file system), as opposed to a
// missing file, which the open itself reports.
bool DeniedBy(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// 0 when this process may do `mode` (R_OK, W_OK, ...) on `path` with its
// effective ids; the error number otherwise.
int AccessError(const std::string& path, int mode) {
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

// The tables of an existing database file, read as it lies (immutable: no
// lock, no journal, no -shm, and the -wal ignored).
Result<std::vector<std::string>> TablesOf(const std::string& path, const char* params = "?mode=ro&immutable=1") {
  sqlite3* db = nullptr;
  const std::string uri = FileUri(path) + params;
  int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  std::vector<std::string> tables;
  sqlite3_stmt* stmt = nullptr;
  if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, kTablesSql, -1, &stmt, nullptr);
  while (rc == SQLITE_OK || rc == SQLITE_ROW) {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  }
  const int code = db == nullptr ? rc : sqlite3_extended_errcode(db);
  const Error failure = EngineError(db, code);
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
  if (rc == SQLITE_DONE) return tables;
  if ((code & 0xff) == SQLITE_NOTADB) return Fail(NotProgramDatabase(path, "nije SQLite baza podataka"));
  return Fail("provjera datoteke baze", failure);
}

// The tables of a database whose newest content may be only in the -wal
// beside it, read from private copies of the two, so that nothing beside
// the file is created or changed (a reader through the -wal would share,
// or create, the -shm).
Result<std::vector<std::string>> TablesThroughWal(const std::string& path) {
  std::string scratch = (std::filesystem::temp_directory_path() / "kelmira-provjera-XXXXXX").string();
  if (::mkdtemp(scratch.data()) == nullptr) {
    return Fail("provjera datoteke baze", ErrnoError(errno, "mkdtemp " + scratch));
  }
  const std::string copy = scratch + "/" + NameOf(path);
  std::error_code ec;
  std::filesystem::copy_file(path, copy, ec);
  if (!ec) std::filesystem::copy_file(path + "-wal", copy + "-wal", ec);
  Result<std::vector<std::string>> tables =
      ec ? Result<std::vector<std::string>>(Fail("provjera datoteke baze", ErrnoError(ec.value(), "kopiranje " + path)))
         : TablesOf(copy, "?mode=ro");
  std::filesystem::remove_all(scratch, ec);
  if (!tables.has_value() && Is(tables.error(), kErrNotProgramDatabase)) {
    return Fail(NotProgramDatabase(path, "nije SQLite baza podataka"));
  }
  return tables;
}

// What lies at an existing, non-empty `path` must be this program's
// database, or an SQLite database without any table yet.
Status RecogniseDatabase(const std::string& path) {
  {
    std::ifstream in(path, std::ios::binary);
    char header[16] = {};
    if (!in.read(header, sizeof header)) {
      if (!in.is_open()) {
        return Fail(Error::New("Baza podataka nije dostupna: program ne može čitati datoteku " + path +
                               "; provjerite dozvole datoteke " + NameOf(path) + " i pokrenite program ponovno."));
      }
      return Fail(NotProgramDatabase(path, "nije SQLite baza podataka"));
    }
    if (std::string_view(header, sizeof header) != kSqliteHeader) {
      return Fail(NotProgramDatabase(path, "nije SQLite baza podataka"));
    }
  }
  const auto ours = [](const std::vector<std::string>& tables) {
    return std::find(tables.begin(), tables.end(), kMigrationsTable) != tables.end();
  };
  ASSIGN_OR_RETURN(std::vector<std::string> tables, TablesOf(path));
  // The migration table is the first table this program creates, so a file
  // with tables but without it never was this program's. A file without any
  // table may hold its first tables in the -wal still (a first start cut
  // short).
  if (tables.empty()) {
    struct stat wal {};
    if (::stat((path + "-wal").c_str(), &wal) == 0 && S_ISREG(wal.st_mode) && wal.st_size > 0) {
      ASSIGN_OR_RETURN(tables, TablesThroughWal(path));
    }
  }
  if (tables.empty() || ours(tables)) return {};
  return Fail(NotProgramDatabase(path, "je SQLite baza s tablicama drugog programa"));
}

// The database, its folder and the -wal and -shm beside it must be
// writable (and the database readable) for this process.
Status CheckWritable(const std::string& path, bool exists) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (const int err = AccessError(folder, W_OK | X_OK); DeniedBy(err)) {
    return Fail(Error::WithDetail(
        kErrDatabaseReadOnly,
        "program ne može pisati u mapu " + folder + "; provjerite dozvole te mape i pokrenite program ponovno."));
  }
  if (!exists) return {};
  if (DeniedBy(AccessError(path, R_OK | W_OK))) return Fail(ReadOnlyFile(path));
  for (const std::string& companion : {path + "-wal", path + "-shm"}) {
    struct stat st {};
    if (::lstat(companion.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const int err = AccessError(companion, R_OK | W_OK);
    // The user's own file that only lacks the user's permissions is put
    // right when the database opens (KeepOwnerOnly).
    if (DeniedBy(err) && !(err != EROFS && st.st_uid == ::geteuid())) return Fail(ReadOnlyFile(companion));
  }
  return {};
}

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
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // SQLite gives a new -wal and -shm the database's mode, so a start on a
    // read-only database left them read-only; a read-only -shm makes every
    // later write fail even once the database is writable again.
    const mode_t want = (st.st_mode & 0700) | (file == path ? 0 : 0600);
    if ((st.st_mode & 07777) != want) (void)::chmod(file.c_str(), want);
  }
}

}  // namespace

std::string FileUri(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri.push_back(static_cast<char>(c));
    } else {
      uri.push_back('%');
      uri.push_back(kHex[c >> 4]);
      uri.push_back(kHex[c & 0x0f]);
    }
  }
  return uri;
}

Status CheckDatabaseFile(std::string_view raw_path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(raw_path), ec);
  if (ec) return Fail("normaliziranje putanje baze", ErrnoError(ec.value(), "absolute " + std::string(raw_path)));
  const std::string path = absolute.lexically_normal().string();
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return Fail(NotProgramDatabase(path, "nije obična datoteka"));
  if (exists && st.st_size > 0) RETURN_IF_ERROR(RecogniseDatabase(path));
  return CheckWritable(path, exists);
}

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

Result<std::shared_ptr<Database>> OpenWithSynchronous(const Context& ctx, std::string_view path,
                                                      std::string_view mode) {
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
    configured =
        conn.has_value() ? Configure(ctx, *conn, normalised) : Status(Fail("provjera SQLite konekcije", conn.error()));
  }
  if (!configured.has_value()) {
    (void)db->Close();
    return Fail(configured.error());
  }
  return db;
}

}  // namespace kelmira::sqlite
