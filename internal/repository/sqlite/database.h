// A thin RAII layer over the SQLite C API: one Database (a pool of exactly one
// connection), the Connection lease that holds it, Statement and Transaction.
// Database is safe to share between threads: Acquire serialises all work on
// the one connection. A Connection, and every Statement or Transaction made
// from it, belongs to the thread that acquired it and must not outlive it.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "internal/domain/context.h"
#include "internal/domain/error.h"

namespace kelmira::sqlite {

// A single-row read found no row.
inline constexpr Sentinel kErrNoRows{"sql: no rows in result set"};
// Work was asked of a database that has been closed.
inline constexpr Sentinel kErrDatabaseClosed{"sql: database is closed"};

class Database;
class Connection;

// The error for SQLite's result code `rc` on `handle` (null when none): the
// sentence of its condition in the system-error table (a full disk, a
// read-only file, ...) with SQLite's own words kept for the process log
// (Error::FullText), or SQLite's message unchanged when the table has no row.
Error EngineError(sqlite3* handle, int rc);

// One prepared statement. Parameters are 1-based, columns 0-based (as in the
// C API). A statement from the connection's cache is reset and handed back
// on destruction; any other is finalized.
class Statement {
 public:
  enum class StepResult { kRow, kDone };

  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Status Bind(int index, std::int64_t value);
  Status Bind(int index, int value) { return Bind(index, static_cast<std::int64_t>(value)); }
  Status Bind(int index, std::string_view text);
  Status Bind(int index, const std::string& text) { return Bind(index, std::string_view(text)); }
  Status Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
  Status Bind(int index, std::nullopt_t) { return BindNull(index); }
  Status Bind(int index, const std::optional<std::int64_t>& value);
  Status Bind(int index, const std::optional<std::string>& value);
  Status BindBlob(int index, std::string_view bytes);
  Status BindNull(int index);

  // Binds the arguments to parameters 1, 2, ... in order.
  template <typename... Args>
  Status BindAll(const Args&... args) {
    [[maybe_unused]] int index = 0;
    Status status;
    ((status.has_value() ? (status = Bind(++index, args), 0) : 0), ...);
    return status;
  }

  // One step: kRow when a row is ready, kDone at the end. Fails with the
  // context's error (kErrDeadlineExceeded, kErrCanceled) when the context is
  // done before or while the step runs, otherwise with SQLite's message.
  Result<StepResult> Step(const Context& ctx);

  // One step that must yield a row; kErrNoRows when there is none.
  Status StepRow(const Context& ctx);

  // Steps to the end, ignoring any rows.
  Status Run(const Context& ctx);

  // Rewinds the statement and clears its bindings for another use.
  void Reset();

  int ColumnCount() const;
  // The column's label in the result: its AS name, else as SQLite names it.
  std::string_view ColumnName(int column) const;
  bool ColumnIsNull(int column) const;
  std::int64_t ColumnInt64(int column) const;
  std::string ColumnText(int column) const;
  std::string ColumnBlob(int column) const;
  std::optional<std::int64_t> ColumnOptionalInt64(int column) const;
  std::optional<std::string> ColumnOptionalText(int column) const;

  // The SQL text the statement was prepared from.
  std::string_view Sql() const;

 private:
  friend class Connection;
  Statement(Database* db, sqlite3_stmt* stmt, bool* cached_in_use)
      : db_(db), stmt_(stmt), cached_in_use_(cached_in_use) {}
  void Release();

  Database* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  bool* cached_in_use_ = nullptr;  // the cache slot's flag, or nullptr
};

// Rows changed and the row id of the last insert, after Connection::Exec.
struct ExecResult {
  std::int64_t rows_affected = 0;
  std::int64_t last_insert_id = 0;
};

// The one connection, held exclusively while this object lives.
class Connection {
 public:
  Connection(Connection&&) noexcept = default;
  Connection& operator=(Connection&&) noexcept = default;
  ~Connection();

  // A statement for one SQL text (one statement, `?` placeholders). Statements
  // are cached per text: pass constant SQL, never text built from input.
  Result<Statement> Prepare(const Context& ctx, std::string_view sql);

  // Prepares, binds `args` to parameters 1..n and runs one statement to its end.
  template <typename... Args>
  Result<ExecResult> Exec(const Context& ctx, std::string_view sql, const Args&... args) {
    ASSIGN_OR_RETURN(Statement stmt, Prepare(ctx, sql));
    RETURN_IF_ERROR(stmt.BindAll(args...));
    RETURN_IF_ERROR(stmt.Run(ctx));
    return ExecResult{Changes(), LastInsertRowId()};
  }

  // Runs every statement of a script in order (no parameters); stops at the
  // first failure. The statements are not cached.
  Status ExecScript(const Context& ctx, std::string_view script);

  std::int64_t LastInsertRowId() const;
  std::int64_t Changes() const;
  // True while no transaction is open.
  bool AutoCommit() const;

  // Makes SQLite wait up to `timeout` for a lock held by another connection,
  // giving up early once the running call's context is done. Replaces
  // SQLite's own handler, so PRAGMA busy_timeout reads 0 afterwards.
  void SetBusyTimeout(std::chrono::milliseconds timeout);

  Database& database() const { return *db_; }
  // The raw handle, for SQLite calls this layer does not wrap.
  sqlite3* Handle() const;

 private:
  friend class Database;
  Connection(Database* db, std::unique_lock<std::timed_mutex> lock) : db_(db), lock_(std::move(lock)) {}

  Database* db_;
  std::unique_lock<std::timed_mutex> lock_;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back on destruction unless committed.
class Transaction {
 public:
  // Starts a write transaction on the held connection.
  static Result<Transaction> Begin(const Context& ctx, Connection& conn);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  // Fails with the context's error, without committing, once the context is
  // done; the transaction is then rolled back on destruction.
  Status Commit(const Context& ctx);
  // Rolls back now (a no-op when already ended).
  void Rollback();

  Connection& conn() const { return *conn_; }
  Result<Statement> Prepare(const Context& ctx, std::string_view sql) { return conn_->Prepare(ctx, sql); }
  template <typename... Args>
  Result<ExecResult> Exec(const Context& ctx, std::string_view sql, const Args&... args) {
    return conn_->Exec(ctx, sql, args...);
  }

 private:
  explicit Transaction(Connection* conn) : conn_(conn) {}

  Connection* conn_;
  bool open_ = true;
};

// BEGIN ... COMMIT around reads on a held connection: they see one state of
// the database, and the shared lock is taken once for all of them. Ended by
// End or, at the latest, on destruction.
class ReadTransaction {
 public:
  static Result<ReadTransaction> Begin(const Context& ctx, Connection& conn);

  ReadTransaction(ReadTransaction&& other) noexcept;
  ReadTransaction& operator=(ReadTransaction&&) = delete;
  ReadTransaction(const ReadTransaction&) = delete;
  ~ReadTransaction();

  // Ends the transaction now, whatever the state of the caller's context (a
  // read transaction changes nothing, and it must end). A no-op when already
  // ended.
  Status End();

  Connection& conn() const { return *conn_; }

 private:
  explicit ReadTransaction(Connection* conn) : conn_(conn) {}

  Connection* conn_;
  bool open_ = true;
};

// The database file and its one connection.
class Database {
 public:
  enum class Mode { kReadWriteCreate, kReadWrite, kReadOnly };

  // Opens the file at `path` as given (no URI parameters) with no further
  // settings; see OpenWithSynchronous for the configured program database.
  static Result<std::shared_ptr<Database>> Open(const std::string& path, Mode mode = Mode::kReadWriteCreate);

  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  // Closes the connection (waiting for a holder to release it).
  ~Database();

  // Waits for the connection until it is free or the context is done
  // (kErrDeadlineExceeded, kErrCanceled). Fails at once, instead of waiting
  // for itself, when this thread already holds it; kErrDatabaseClosed after
  // Close.
  Result<Connection> Acquire(const Context& ctx);

  // Finalizes cached statements and closes the connection; later Acquire calls
  // fail with kErrDatabaseClosed. Calling it again does nothing.
  // REQUIRES: no Statement of this database is alive.
  Status Close();

  const std::string& path() const { return path_; }

 private:
  friend class Connection;
  friend class Statement;
  friend class Transaction;
  struct CacheSlot {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
  };
  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  Database(sqlite3* handle, std::string path);

  // Makes `ctx` the context that the progress and busy handlers consult for
  // the duration of one SQLite call; restores the previous one on exit.
  class ActiveContext {
   public:
    ActiveContext(Database& db, const Context* ctx) : db_(db), previous_(db.active_ctx_) { db.active_ctx_ = ctx; }
    ~ActiveContext() { db_.active_ctx_ = previous_; }
    ActiveContext(const ActiveContext&) = delete;
    ActiveContext& operator=(const ActiveContext&) = delete;

   private:
    Database& db_;
    const Context* previous_;
  };

  // The error of a failed SQLite call: the context's error when the call was
  // cut short because the context is done, otherwise SQLite's message.
  Error CallError(const Context* ctx) const;
  void Release();
  void FinalizeCache();

  static int OnProgress(void* self);
  static int OnBusy(void* self, int count);

  sqlite3* handle_;
  std::string path_;
  std::timed_mutex mu_;
  std::atomic<std::thread::id> holder_{};
  const Context* active_ctx_ = nullptr;
  std::chrono::milliseconds busy_timeout_{0};
  std::chrono::steady_clock::time_point busy_since_{};
  std::unordered_map<std::string, CacheSlot, StringHash, std::equal_to<>> cache_;
};

}  // namespace kelmira::sqlite
