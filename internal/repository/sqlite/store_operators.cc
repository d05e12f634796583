// Operators, their PIN derivatives and the active operator (the OperatorStore
// operations on the operators and app_settings tables).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/domain/audit_actor.h"
#include "internal/domain/errors.h"
#include "internal/domain/validation.h"
#include "internal/repository/sqlite/sql_now.h"
#include "internal/repository/sqlite/store.h"

namespace kelmira::sqlite {
namespace {

// Entity type written to the audit log for operator actions.
constexpr std::string_view kEntityType = "operator";

// Shared column list that keeps the list and by-id queries in ScanOperator's order.
#define KELMIRA_OPERATOR_COLUMNS "id, display_name, active, created_at, updated_at"
// The active-operator setting key as an SQL literal, pasted into several statements and undefined
// below.
#define KELMIRA_ACTIVE_OPERATOR_KEY "'session.active_operator_id'"

// When ?1 is 1 every operator is listed, otherwise only active ones. Active operators come first,
// then by name without regard to case, with the id breaking ties.
constexpr char kListOperatorsSql[] = "SELECT " KELMIRA_OPERATOR_COLUMNS
                                     " FROM operators WHERE ?1 = 1 OR active = 1 "
                                     "ORDER BY active DESC, display_name COLLATE NOCASE, id";

// The setting's text value is cast to an operator id. A missing setting, or one that points at an
// inactive operator, gives no row.
constexpr char kActiveOperatorSql[] =
    "SELECT o.id, o.display_name, o.active, o.created_at, o.updated_at "
    "FROM app_settings s JOIN operators o ON o.id = CAST(s.value AS INTEGER) "
    "WHERE s.key = " KELMIRA_ACTIVE_OPERATOR_KEY " AND o.active = 1";

// Inactive operators are also returned, so GetOperatorPIN can tell "inactive" apart from "not
// found".
constexpr char kOperatorPINSql[] =
    "SELECT id, active, pin_algorithm, pin_version, pin_iterations, pin_salt, pin_hash "
    "FROM operators WHERE id = ?";

constexpr char kOperatorNameSuggestionSql[] = "SELECT value FROM app_settings WHERE key = 'organization.operator_name'";

constexpr char kOperatorByIDSql[] = "SELECT " KELMIRA_OPERATOR_COLUMNS " FROM operators WHERE id = ?";

constexpr char kInsertOperatorSql[] =
    "INSERT INTO operators (display_name, pin_algorithm, pin_version, pin_iterations, pin_salt, pin_hash) "
    "VALUES (?, ?, ?, ?, ?, ?)";

// With key as the upsert's conflict target, this count is 0 or 1.
constexpr char kCountActiveOperatorSettingSql[] =
    "SELECT COUNT(*) FROM app_settings WHERE key = " KELMIRA_ACTIVE_OPERATOR_KEY;

// Stores the id as text and refreshes updated_at when the key already exists.
constexpr char kUpsertActiveOperatorSql[] =
    "INSERT INTO app_settings (key, value, updated_at) "
    "VALUES (" KELMIRA_ACTIVE_OPERATOR_KEY ", ?, " KELMIRA_SQL_NOW
    ") "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at";

// The active = 1 condition makes an inactive operator change no row, and UpdateOperator reads that
// as inactive.
constexpr char kUpdateOperatorWithPINSql[] =
    "UPDATE operators SET display_name = ?, pin_algorithm = ?, pin_version = ?, pin_iterations = ?, "
    "pin_salt = ?, pin_hash = ?, updated_at = " KELMIRA_SQL_NOW " WHERE id = ? AND active = 1";

constexpr char kUpdateOperatorNameSql[] =
    "UPDATE operators SET display_name = ?, updated_at = " KELMIRA_SQL_NOW " WHERE id = ? AND active = 1";

constexpr char kActiveOperatorIDSql[] =
    "SELECT CAST(value AS INTEGER) FROM app_settings WHERE key = " KELMIRA_ACTIVE_OPERATOR_KEY;

// Changes no row for an unknown id or an operator that is already inactive.
constexpr char kDeactivateOperatorSql[] =
    "UPDATE operators SET active = 0, updated_at = " KELMIRA_SQL_NOW " WHERE id = ? AND active = 1";

#undef KELMIRA_OPERATOR_COLUMNS
#undef KELMIRA_ACTIVE_OPERATOR_KEY

// The five operator columns, in KELMIRA_OPERATOR_COLUMNS order.
Operator ScanOperator(const Statement& stmt) {
  // Counts an operator as active only when its column holds exactly 1.
  Operator op;
  op.id = stmt.ColumnInt64(0);
  op.display_name = stmt.ColumnText(1);
  op.active = stmt.ColumnInt64(2) == 1;
  op.created_at = stmt.ColumnText(3);
  op.updated_at = stmt.ColumnText(4);
  return op;
}

// One operator by id, inside a transaction or on the plain connection.
// Errors: kErrOperatorNotFound; others unchanged.
Result<Operator> OperatorByIDQuery(const Context& ctx, Connection& conn, std::int64_t id) {
  // A missing row becomes kErrOperatorNotFound, and other step errors pass through.
  ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, kOperatorByIDSql));
  RETURN_IF_ERROR(stmt.Bind(1, id));
  Status row = stmt.StepRow(ctx);
  if (!row.has_value()) {
    if (Is(row.error(), kErrNoRows)) return Fail(kErrOperatorNotFound);
    return Fail(row.error());
  }
  return ScanOperator(stmt);
}

// Makes `id` the active operator (an upsert on the setting's key).
Status SetActiveOperatorTx(const Context& ctx, Transaction& tx, std::int64_t id) {
  // Writes the setting whether or not the key exists yet.
  RETURN_IF_ERROR(tx.Exec(ctx, kUpsertActiveOperatorSql, std::to_string(id)));
  return {};
}

// The name written as actor text: the context operator's, else "sustav".
// The audit writer prefers the context operator itself when it has an id.
std::string ActorText(const Context& ctx) {
  // Used for the actor text of every operator audit row here.
  ContextAuditActor actor = AuditActorFromContext(ctx);
  return actor.found ? actor.display_name : std::string("sustav");
}

Status AuditOperator(const Context& ctx, Transaction& tx, std::string_view action, std::int64_t id,
                     const std::optional<AuditImage>& before, const std::optional<AuditImage>& after) {
  return InsertAudit(ctx, tx, ActorText(ctx), action, kEntityType, id, before, after, "");
}

}  // namespace

// Wraps any read error with the "popis operatora" context text.
Result<std::vector<Operator>> Store::ListOperators(const Context& ctx, bool include_inactive) {
  Result<std::vector<Operator>> operators = WithConnection(ctx, [&](Connection& conn) -> Result<std::vector<Operator>> {
    ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, kListOperatorsSql));
    // Binds 1 or 0 to match the ?1 = 1 test in the query.
    RETURN_IF_ERROR(stmt.Bind(1, include_inactive ? 1 : 0));
    std::vector<Operator> out;
    while (true) {
      ASSIGN_OR_RETURN(Statement::StepResult step, stmt.Step(ctx));
      if (step == Statement::StepResult::kDone) break;
      out.push_back(ScanOperator(stmt));
    }
    return out;
  });
  if (!operators.has_value()) return Fail("popis operatora", operators.error());
  return operators;
}

Result<Operator> Store::GetActiveOperator(const Context& ctx) {
  Result<Operator> active = WithConnection(ctx, [&](Connection& conn) -> Result<Operator> {
    ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, kActiveOperatorSql));
    // With no row, StepRow gives kErrNoRows, which is turned into kErrNoActiveOperator below. This
    // covers both a missing setting and one pointing at an inactive operator.
    RETURN_IF_ERROR(stmt.StepRow(ctx));
    return ScanOperator(stmt);
  });
  if (active.has_value()) return active;
  if (Is(active.error(), kErrNoRows)) return Fail(kErrNoActiveOperator);
  return Fail("aktivni operator", active.error());
}

Result<OperatorPIN> Store::GetOperatorPIN(const Context& ctx, std::int64_t id) {
  return WithConnection(ctx, [&](Connection& conn) -> Result<OperatorPIN> {
    ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, kOperatorPINSql));
    RETURN_IF_ERROR(stmt.Bind(1, id));
    Status row = stmt.StepRow(ctx);
    if (!row.has_value()) {
      if (Is(row.error(), kErrNoRows)) return Fail(kErrOperatorNotFound);
      return Fail(row.error());
    }
    // An inactive operator is refused before any PIN field is read.
    if (stmt.ColumnInt64(1) != 1) return Fail(kErrOperatorInactive);
    OperatorPIN pin;
    pin.operator_id = stmt.ColumnInt64(0);
    pin.algorithm = stmt.ColumnText(2);
    pin.version = static_cast<int>(stmt.ColumnInt64(3));
    pin.iterations = stmt.ColumnInt64(4);
    pin.salt = stmt.ColumnBlob(5);
    pin.hash = stmt.ColumnBlob(6);
    return pin;
  });
}

// A missing setting gives an empty suggestion, not an error, and a stored value is returned
// without surrounding spaces.
Result<std::string> Store::GetOperatorNameSuggestion(const Context& ctx) {
  return WithConnection(ctx, [&](Connection& conn) -> Result<std::string> {
    ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, kOperatorNameSuggestionSql));
    Status row = stmt.StepRow(ctx);
    if (!row.has_value()) {
      if (Is(row.error(), kErrNoRows)) return std::string();
      return Fail(row.error());
    }
    return std::string(TrimSpace(stmt.ColumnText(0)));
  });
}

Result<Operator> Store::CreateOperator(const Context& ctx, std::string_view display_name, const OperatorPIN& pin) {
  Result<std::int64_t> created = WithTransaction(ctx, [&](Transaction& tx) -> Result<std::int64_t> {
    {
      // BindAll fills parameters 1 to 4, and the salt and hash go to 5 and 6 as blobs.
      ASSIGN_OR_RETURN(Statement insert, tx.Prepare(ctx, kInsertOperatorSql));
      RETURN_IF_ERROR(
          insert.BindAll(display_name, pin.algorithm, static_cast<std::int64_t>(pin.version), pin.iterations));
      RETURN_IF_ERROR(insert.BindBlob(5, pin.salt));
      RETURN_IF_ERROR(insert.BindBlob(6, pin.hash));
      RETURN_IF_ERROR(MapConstraint(insert.Run(ctx)));
    }
    // Read inside the same transaction right after the insert, so it is the new operator's id.
    const std::int64_t id = tx.conn().LastInsertRowId();

    // The very first operator is created before anyone is active: it is
    // recorded as its own creator.
    Context audit_ctx = ctx;
    if (!AuditActorFromContext(ctx).found) {
      audit_ctx = ContextWithAuditActor(ctx, AuditActor{id, std::string(display_name)});
    }
    RETURN_IF_ERROR(
        AuditOperator(audit_ctx, tx, "OPERATOR_CREATED", id, std::nullopt, AuditImage().Add("active", true)));

    // Only when no active-operator setting exists does the new operator become active. A setting
    // that already exists is left as it is, even if it points at an inactive operator.
    ASSIGN_OR_RETURN(Statement count, tx.Prepare(ctx, kCountActiveOperatorSettingSql));
    RETURN_IF_ERROR(count.StepRow(ctx));
    const bool has_active_setting = count.ColumnInt64(0) > 0;
    if (!has_active_setting) RETURN_IF_ERROR(SetActiveOperatorTx(ctx, tx, id));
    return id;
  });
  // After commit, re-reads the stored row so the result carries the database's timestamps.
  if (!created.has_value()) return Fail(created.error());
  return WithConnection(ctx, [&](Connection& conn) { return OperatorByIDQuery(ctx, conn, *created); });
}

Result<Operator> Store::UpdateOperator(const Context& ctx, std::int64_t id, std::string_view display_name,
                                       const std::optional<OperatorPIN>& pin) {
  RETURN_IF_ERROR(WithTransaction(ctx, [&](Transaction& tx) -> Status {
    // Reads the current row first, so an unknown id fails as not found before the update.
    ASSIGN_OR_RETURN(Operator before, OperatorByIDQuery(ctx, tx.conn(), id));
    {
      ASSIGN_OR_RETURN(Statement update,
                       tx.Prepare(ctx, pin.has_value() ? kUpdateOperatorWithPINSql : kUpdateOperatorNameSql));
      if (pin.has_value()) {
        RETURN_IF_ERROR(
            update.BindAll(display_name, pin->algorithm, static_cast<std::int64_t>(pin->version), pin->iterations));
        RETURN_IF_ERROR(update.BindBlob(5, pin->salt));
        RETURN_IF_ERROR(update.BindBlob(6, pin->hash));
        RETURN_IF_ERROR(update.Bind(7, id));
      } else {
        RETURN_IF_ERROR(update.BindAll(display_name, id));
      }
      RETURN_IF_ERROR(MapConstraint(update.Run(ctx)));
    }
    // The row exists, so no change means the UPDATE's active = 1 condition filtered it out.
    if (tx.conn().Changes() != 1) return Fail(kErrOperatorInactive);
    // The audit row records only whether the PIN changed, never its salt or hash.
    return AuditOperator(ctx, tx, "OPERATOR_UPDATED", id, AuditImage().Add("active", before.active),
                         AuditImage().Add("active", true).Add("pinChanged", pin.has_value()));
  }));
  // Re-reads after commit to return the stored name and updated_at.
  return WithConnection(ctx, [&](Connection& conn) { return OperatorByIDQuery(ctx, conn, id); });
}

Result<Operator> Store::SetActiveOperator(const Context& ctx, std::int64_t id) {
  return WithTransaction(ctx, [&](Transaction& tx) -> Result<Operator> {
    ASSIGN_OR_RETURN(Operator op, OperatorByIDQuery(ctx, tx.conn(), id));
    // An inactive operator cannot become the session's active one.
    if (!op.active) return Fail(kErrOperatorInactive);
    RETURN_IF_ERROR(SetActiveOperatorTx(ctx, tx, id));
    RETURN_IF_ERROR(
        AuditOperator(ctx, tx, "OPERATOR_ACTIVATED", id, std::nullopt, AuditImage().Add("activeSession", true)));
    return op;
  });
}

Status Store::DeactivateOperator(const Context& ctx, std::int64_t id) {
  return WithTransaction(ctx, [&](Transaction& tx) -> Status {
    // Stays 0 when no setting exists, and only a matching id is refused below.
    std::int64_t active_id = 0;
    {
      ASSIGN_OR_RETURN(Statement stmt, tx.Prepare(ctx, kActiveOperatorIDSql));
      Status row = stmt.StepRow(ctx);
      if (row.has_value()) {
        active_id = stmt.ColumnInt64(0);
      } else if (!Is(row.error(), kErrNoRows)) {
        return Fail(row.error());
      }
    }
    // The operator who is currently active cannot be deactivated.
    if (id == active_id) return Fail(kErrCannotDeactivateActiveOperator);

    ASSIGN_OR_RETURN(ExecResult changed, tx.Exec(ctx, kDeactivateOperatorSql, id));
    // Both an unknown id and an operator that is already inactive are reported as not found.
    if (changed.rows_affected != 1) return Fail(kErrOperatorNotFound);
    return AuditOperator(ctx, tx, "OPERATOR_DEACTIVATED", id, AuditImage().Add("active", true),
                         AuditImage().Add("active", false));
  });
}

}  // namespace kelmira::sqlite
