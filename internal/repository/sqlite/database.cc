/*
 * Wraps one SQLite connection behind a timed mutex, so every caller works through a Connection
 * that holds the lock, and statements prepared through it come from a per-database cache keyed by
 * SQL text or are finalized after use. Transaction starts with BEGIN IMMEDIATE and rolls back on
 * destruction unless committed; ReadTransaction starts deferred and commits when ended. The
 * progress and busy handlers read the caller's context through active_ctx_, which the
 * ActiveContext scopes around each prepare and step supply, so a done context interrupts a running
 * statement and a deadline shortens lock waits. SQLite failures become errors through EngineError
 * and CallError.
 */
#include "internal/repository/sqlite/database.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "internal/domain/system_error.h"
#include "internal/repository/sqlite/result_codes.h"

namespace kelmira::sqlite {
namespace {

// VM instructions between two looks at the context: frequent enough to stop a
// runaway query within microseconds, rare enough to cost nothing measurable.
constexpr int kProgressInterval = 1000;

// The waits between lock retries, as SQLite's own busy handler spaces them.
constexpr int kBusyDelaysMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};

// How long one wait for the connection may last before the context is looked
// at again (cancellation has no deadline to wait until).
constexpr auto kAcquireSlice = std::chrono::milliseconds(20);

// BEGIN IMMEDIATE takes the write lock when the transaction starts, so a writing transaction meets
// a busy database at its start rather than midway; the deferred BEGIN takes no lock until the
// first read.
constexpr char kBeginImmediateSql[] = "BEGIN IMMEDIATE";
constexpr char kBeginDeferredSql[] = "BEGIN";
constexpr char kCommitSql[] = "COMMIT";
constexpr char kRollbackSql[] = "ROLLBACK";

}  // namespace

// SQLite's refusal `rc` on `handle` (null when the open gave none): the
// system-error table's sentence when it has a row for the result code, or
// for the message of the generic SQLITE_ERROR ("integer overflow"), with
// SQLite's words and the system's errno kept for the process log. Any other
// message (a trigger's own Croatian text, a constraint the store maps) stays
// as SQLite wrote it.
Error EngineError(sqlite3* handle, int rc) {
  // With a handle, sqlite3_errmsg gives that connection's last message; when the open yielded no
  // handle, sqlite3_errstr gives only the generic text for the code.
  const std::string message = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
  // The low byte is the primary code, so every extended variant of SQLITE_ERROR is looked up by
  // its message text, and any other code by the code itself.
  const Sentinel* row = (rc & 0xff) == SQLITE_ERROR ? SystemErrorForText(message) : SystemErrorForSQLite(rc);
  if (row == nullptr) return Error::New(message);
  std::string original = message;
  // The errno is added only with a handle and only when it is nonzero.
  if (const int errnum = handle != nullptr ? sqlite3_system_errno(handle) : 0; errnum != 0) {
    original += "; errno " + std::to_string(errnum);
  }
  return Error::WithOriginal(*row, original);
}

namespace {

// Also true for an empty string; a comment in the text counts as neither, so it makes this false.
bool OnlySpaceOrSemicolons(const char* text) {
  for (; *text != '\0'; ++text) {
    if (std::isspace(static_cast<unsigned char>(*text)) == 0 && *text != ';') return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- Statement

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      stmt_(std::exchange(other.stmt_, nullptr)),
      cached_in_use_(std::exchange(other.cached_in_use_, nullptr)) {}

// The self-move guard matters: without it Release would return the statement and then take back
// nulls from itself.
Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    Release();
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
    cached_in_use_ = std::exchange(other.cached_in_use_, nullptr);
  }
  return *this;
}

Statement::~Statement() { Release(); }

// A cached statement goes back reset, with its bindings cleared and its slot marked free for the
// next Prepare; an uncached one is finalized. On a moved-from object stmt_ is null and nothing
// happens.
void Statement::Release() {
  if (stmt_ == nullptr) return;
  if (cached_in_use_ != nullptr) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    *cached_in_use_ = false;
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
  cached_in_use_ = nullptr;
  db_ = nullptr;
}

namespace {
// The error is built from the statement's own connection, so it carries that connection's message.
Status BindResult(sqlite3_stmt* stmt, int rc) {
  if (rc == SQLITE_OK) return {};
  return Fail(EngineError(sqlite3_db_handle(stmt), rc));
}
}  // namespace

Status Statement::Bind(int index, std::int64_t value) {
  return BindResult(stmt_, sqlite3_bind_int64(stmt_, index, value));
}

Status Statement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the call.
  return BindResult(stmt_, sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Status Statement::Bind(int index, const std::optional<std::int64_t>& value) {
  return value.has_value() ? Bind(index, *value) : BindNull(index);
}

Status Statement::Bind(int index, const std::optional<std::string>& value) {
  return value.has_value() ? Bind(index, std::string_view(*value)) : BindNull(index);
}

Status Statement::BindBlob(int index, std::string_view bytes) {
  // A zero-length blob, not NULL, even for empty input.
  return BindResult(stmt_, bytes.empty()
                               ? sqlite3_bind_zeroblob(stmt_, index, 0)
                               : sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
}

Status Statement::BindNull(int index) { return BindResult(stmt_, sqlite3_bind_null(stmt_, index)); }

// A context that is already done fails here before SQLite does any work.
Result<Statement::StepResult> Statement::Step(const Context& ctx) {
  RETURN_IF_ERROR(ctx.Err());
  int rc;
  {
    Database::ActiveContext active(*db_, &ctx);
    rc = sqlite3_step(stmt_);
  }
  if (rc == SQLITE_ROW) return StepResult::kRow;
  if (rc == SQLITE_DONE) return StepResult::kDone;
  // CallError reports the context's own error first, so a step stopped by the progress handler
  // fails as a cancellation or deadline rather than as SQLite's interrupt.
  const Error error = db_->CallError(&ctx);
  // Leave the statement reusable and release its locks at once.
  sqlite3_reset(stmt_);
  return Fail(error);
}

// Fails with kErrNoRows when the statement finished without a row; on success the row stays
// current for the column readers.
Status Statement::StepRow(const Context& ctx) {
  ASSIGN_OR_RETURN(const StepResult step, Step(ctx));
  if (step != StepResult::kRow) return Fail(kErrNoRows);
  return {};
}

// Steps until done, discarding any rows; the first failing step ends the loop with its error.
Status Statement::Run(const Context& ctx) {
  for (;;) {
    ASSIGN_OR_RETURN(const StepResult step, Step(ctx));
    if (step == StepResult::kDone) return {};
  }
}

// Unlike Release, the statement stays owned by this object and can be bound and stepped again.
void Statement::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::ColumnCount() const { return sqlite3_column_count(stmt_); }

// The column readers see the current row, so they are meaningful only after Step returned kRow.
std::string_view Statement::ColumnName(int column) const {
  const char* name = sqlite3_column_name(stmt_, column);
  return name == nullptr ? std::string_view() : std::string_view(name);
}

bool Statement::ColumnIsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::int64_t Statement::ColumnInt64(int column) const { return sqlite3_column_int64(stmt_, column); }

// The byte count is taken after the text conversion, so it measures the text form; a NULL column
// reads as an empty string.
std::string Statement::ColumnText(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (text == nullptr) return {};
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

// SQLite gives a null pointer for a zero-length blob, so an empty blob and NULL both read as
// empty.
std::string Statement::ColumnBlob(int column) const {
  const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
  if (data == nullptr) return {};
  return std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<std::int64_t> Statement::ColumnOptionalInt64(int column) const {
  if (ColumnIsNull(column)) return std::nullopt;
  return ColumnInt64(column);
}

std::optional<std::string> Statement::ColumnOptionalText(int column) const {
  if (ColumnIsNull(column)) return std::nullopt;
  return ColumnText(column);
}

std::string_view Statement::Sql() const {
  const char* sql = sqlite3_sql(stmt_);
  return sql == nullptr ? std::string_view() : std::string_view(sql);
}

// --------------------------------------------------------------- Connection

Connection::~Connection() {
  // Only a Connection that still owns the lock clears the holder; the unique_lock then unlocks the
  // mutex when it is destroyed.
  if (lock_.owns_lock()) db_->Release();
}

// A cached statement with the same text is handed out only when no one is using it; a busy one
// leads to a fresh, uncached prepare.
Result<Statement> Connection::Prepare(const Context& ctx, std::string_view sql) {
  RETURN_IF_ERROR(ctx.Err());
  Database& db = *db_;
  auto it = db.cache_.find(sql);
  if (it != db.cache_.end() && !it->second.in_use) {
    it->second.in_use = true;
    return Statement(&db, it->second.stmt, &it->second.in_use);
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc;
  {
    Database::ActiveContext active(db, &ctx);
    // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused, as the cache
    // does.
    rc = sqlite3_prepare_v3(db.handle_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                            &tail);
  }
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return Fail(db.CallError(&ctx));
  }
  // SQLite yields no statement for text that is only white space or comments.
  if (stmt == nullptr) return Fail(Error::New("prazan SQL upit"));
  // The text after the first statement may hold only white space and semicolons: "SELECT 1;;"
  // passes, "SELECT 1; SELECT 2" fails and is not cached.
  const std::string rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
  if (!OnlySpaceOrSemicolons(rest.c_str())) {
    sqlite3_finalize(stmt);
    return Fail(Error::New("više SQL naredbi u jednom upitu"));
  }
  if (it != db.cache_.end()) {
    // The cached copy is in use (a nested use of the same text): this one is
    // finalized after use.
    return Statement(&db, stmt, nullptr);
  }
  auto [slot, inserted] = db.cache_.emplace(std::string(sql), Database::CacheSlot{stmt, true});
  return Statement(&db, stmt, &slot->second.in_use);
}

// Each statement of the script is prepared uncached, run and finalized in turn; a failure stops
// the script, and statements already run keep their effects unless the caller wrapped them in a
// transaction.
Status Connection::ExecScript(const Context& ctx, std::string_view script) {
  Database& db = *db_;
  const char* next = script.data();
  const char* const end = script.data() + script.size();
  while (next < end) {
    RETURN_IF_ERROR(ctx.Err());
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc;
    {
      Database::ActiveContext active(db, &ctx);
      rc = sqlite3_prepare_v2(db.handle_, next, static_cast<int>(end - next), &raw, &tail);
    }
    if (rc != SQLITE_OK) {
      sqlite3_finalize(raw);
      return Fail(db.CallError(&ctx));
    }
    // Advancing before the null check lets a tail of white space or comments end the loop.
    next = tail;
    if (raw == nullptr) continue;  // white space or a comment
    Statement stmt(&db, raw, nullptr);
    RETURN_IF_ERROR(stmt.Run(ctx));
  }
  return {};
}

std::int64_t Connection::LastInsertRowId() const { return sqlite3_last_insert_rowid(db_->handle_); }

std::int64_t Connection::Changes() const { return sqlite3_changes64(db_->handle_); }

bool Connection::AutoCommit() const { return sqlite3_get_autocommit(db_->handle_) != 0; }

// Waiting in OnBusy rather than with a fixed busy timeout lets the caller's context cut a lock
// wait short.
void Connection::SetBusyTimeout(std::chrono::milliseconds timeout) {
  db_->busy_timeout_ = timeout;
  sqlite3_busy_handler(db_->handle_, &Database::OnBusy, db_);
}

sqlite3* Connection::Handle() const { return db_->handle_; }

// -------------------------------------------------------------- Transaction

Result<Transaction> Transaction::Begin(const Context& ctx, Connection& conn) {
  RETURN_IF_ERROR(conn.Exec(ctx, kBeginImmediateSql));
  return Transaction(&conn);
}

// The moved-from transaction gives up open_, so only one of the two ever rolls back.
Transaction::Transaction(Transaction&& other) noexcept : conn_(other.conn_), open_(std::exchange(other.open_, false)) {}

Transaction::~Transaction() { Rollback(); }

// A failed COMMIT leaves open_ set, so the destructor still rolls the transaction back.
Status Transaction::Commit(const Context& ctx) {
  if (!open_) return Fail(Error::New("transakcija je već završena"));
  RETURN_IF_ERROR(ctx.Err());
  RETURN_IF_ERROR(conn_->Exec(ctx, kCommitSql));
  open_ = false;
  return {};
}

// open_ is cleared first, so a second call does nothing.
void Transaction::Rollback() {
  if (!open_) return;
  open_ = false;
  // SQLite ends the transaction itself after some failures (an interrupted
  // write, a full disk); then there is nothing left to roll back.
  if (conn_->AutoCommit()) return;
  // The rollback must run even when the caller's context is already done.
  const Context background = Context::Background();
  (void)conn_->Exec(background, kRollbackSql);
}

// --------------------------------------------------------- ReadTransaction

Result<ReadTransaction> ReadTransaction::Begin(const Context& ctx, Connection& conn) {
  RETURN_IF_ERROR(conn.Exec(ctx, kBeginDeferredSql));
  return ReadTransaction(&conn);
}

ReadTransaction::ReadTransaction(ReadTransaction&& other) noexcept
    : conn_(other.conn_), open_(std::exchange(other.open_, false)) {}

ReadTransaction::~ReadTransaction() { (void)End(); }

// The commit uses a background context, so the read transaction ends even after the caller's
// context is done; open_ is cleared even when it fails.
Status ReadTransaction::End() {
  if (!open_) return {};
  open_ = false;
  if (conn_->AutoCommit()) return {};
  RETURN_IF_ERROR(conn_->Exec(Context::Background(), kCommitSql));
  return {};
}

// ----------------------------------------------------------------- Database

Database::Database(sqlite3* handle, std::string path) : handle_(handle), path_(std::move(path)) {
  sqlite3_progress_handler(handle_, kProgressInterval, &Database::OnProgress, this);
}

Database::~Database() { (void)Close(); }

Result<std::shared_ptr<Database>> Database::Open(const std::string& path, Mode mode) {
  int flags = SQLITE_OPEN_NOMUTEX;  // our own mutex serialises every call
  switch (mode) {
    case Mode::kReadWriteCreate:
      flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
      break;
    case Mode::kReadWrite:
      flags |= SQLITE_OPEN_READWRITE;
      break;
    case Mode::kReadOnly:
      flags |= SQLITE_OPEN_READONLY;
      break;
  }
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still leave a handle holding the message, so the error is built before the
    // handle is closed.
    Error error = EngineError(handle, rc);
    sqlite3_close(handle);
    return Fail(std::move(error));
  }
  return std::shared_ptr<Database>(new Database(handle, path));
}

// Refuses a second Acquire from the thread that already holds the connection, which would
// otherwise wait on its own lock; waits in slices of at most 20 ms, cut to the remaining deadline,
// looking at the context between slices.
Result<Connection> Database::Acquire(const Context& ctx) {
  RETURN_IF_ERROR(ctx.Err());
  if (holder_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
    return Fail(Error::New("konekcija baze je već zauzeta u ovom pozivu"));
  }
  std::unique_lock<std::timed_mutex> lock(mu_, std::try_to_lock);
  while (!lock.owns_lock()) {
    auto slice = std::chrono::duration_cast<std::chrono::steady_clock::duration>(kAcquireSlice);
    if (const auto deadline = ctx.Deadline(); deadline.has_value()) {
      // A deadline already passed gives a negative slice, so try_lock_for returns at once and the
      // context is looked at again.
      slice = std::min(slice, *deadline - std::chrono::steady_clock::now());
    }
    if (!lock.try_lock_for(slice)) RETURN_IF_ERROR(ctx.Err());
  }
  // Close clears handle_ under the same mutex, so a caller that got the lock after Close fails
  // here.
  if (handle_ == nullptr) return Fail(kErrDatabaseClosed);
  // Relaxed order suffices: a thread compares holder_ only against its own id, and only that
  // thread stores its id.
  holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  return Connection(this, std::move(lock));
}

void Database::Release() { holder_.store(std::thread::id(), std::memory_order_relaxed); }

// Must run before sqlite3_close, which refuses to close while prepared statements remain.
void Database::FinalizeCache() {
  for (auto& [sql, slot] : cache_) sqlite3_finalize(slot.stmt);
  cache_.clear();
}

// Calling it again after a close does nothing; when sqlite3_close fails the handle is kept.
Status Database::Close() {
  std::lock_guard<std::timed_mutex> lock(mu_);
  if (handle_ == nullptr) return {};
  FinalizeCache();
  if (const int rc = sqlite3_close(handle_); rc != SQLITE_OK) return Fail(EngineError(handle_, rc));
  handle_ = nullptr;
  return {};
}

Error Database::CallError(const Context* ctx) const {
  if (ctx != nullptr) {
    if (const Status live = ctx->Err(); !live.has_value()) return live.error();
  }
  return EngineError(handle_, sqlite3_extended_errcode(handle_));
}

// A nonzero return makes SQLite interrupt the running statement.
int Database::OnProgress(void* self) {
  const Context* ctx = static_cast<Database*>(self)->active_ctx_;
  return ctx != nullptr && ctx->Done() ? 1 : 0;
}

// Returning 0 gives up and the call fails busy. Count 0 marks when waiting began; the delay grows
// with the retry count, for example count 3 gives 10 ms and count 20 the last entry's 100 ms, then
// is cut to the time left of the busy timeout.
int Database::OnBusy(void* self, int count) {
  auto* db = static_cast<Database*>(self);
  const auto now = std::chrono::steady_clock::now();
  if (count == 0) db->busy_since_ = now;
  const Context* ctx = db->active_ctx_;
  if (ctx != nullptr && ctx->Done()) return 0;
  auto remaining = db->busy_timeout_ - std::chrono::duration_cast<std::chrono::milliseconds>(now - db->busy_since_);
  if (remaining <= std::chrono::milliseconds::zero()) return 0;
  constexpr int kDelays = static_cast<int>(std::size(kBusyDelaysMs));
  auto delay = std::chrono::milliseconds(kBusyDelaysMs[std::min(count, kDelays - 1)]);
  delay = std::min(delay, remaining);
  if (ctx != nullptr) {
    if (const auto deadline = ctx->Deadline(); deadline.has_value()) {
      const auto until_deadline = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
      // At least 1 ms, so a deadline less than a millisecond away still leads to a short sleep,
      // after which the next call sees the done context and gives up.
      delay = std::min(delay, std::max(until_deadline, std::chrono::milliseconds(1)));
    }
  }
  std::this_thread::sleep_for(delay);
  return 1;
}

}  // namespace kelmira::sqlite
