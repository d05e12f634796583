// Departments, branches and the employer's organization settings (the
// EmployeeStore operations on the departments, branches and app_settings
// tables).
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "internal/domain/errors.h"
#include "internal/repository/sqlite/sql_now.h"
#include "internal/repository/sqlite/store.h"

namespace kelmira::sqlite {
namespace {

// The statements of one lookup table; departments and branches have the same
// shape, and table names are never put into SQL at run time.
struct LookupTable {
  // Passed as the audit entity type, so department rows are audited as "departments" and branch
  // rows as "branches".
  std::string_view name;  // also the audit entity type
  const char* list_sql;
  const char* insert_sql;
  const char* update_sql;
};

// Binding 1 to the first placeholder lists inactive rows too; 0 keeps only active = 1. Names sort
// case-insensitively, and id orders equal names.
constexpr LookupTable kDepartments{
    "departments",
    "SELECT id, code, name, active FROM departments WHERE (? = 1 OR active = 1) "
    "ORDER BY name COLLATE NOCASE, id",
    "INSERT INTO departments (code, name, active) VALUES (?, ?, ?)",
    "UPDATE departments SET code = ?, name = ?, active = ?, "
    "updated_at = " KELMIRA_SQL_NOW " WHERE id = ?",
};

// Same shape as kDepartments; only the table name differs, so SaveLookup and ListLookups serve
// both.
constexpr LookupTable kBranches{
    "branches",
    "SELECT id, code, name, active FROM branches WHERE (? = 1 OR active = 1) "
    "ORDER BY name COLLATE NOCASE, id",
    "INSERT INTO branches (code, name, active) VALUES (?, ?, ?)",
    "UPDATE branches SET code = ?, name = ?, active = ?, "
    "updated_at = " KELMIRA_SQL_NOW " WHERE id = ?",
};

// These texts must match the literals in the IN list of kReadOrganizationSql, or a key is never
// read.
constexpr std::string_view kEmployerNameKey = "organization.employer_name";
constexpr std::string_view kEmployerAddressKey = "organization.employer_address";
constexpr std::string_view kEmployerTaxIDKey = "organization.employer_tax_id";
constexpr std::string_view kOperatorNameKey = "organization.operator_name";

// Only the four organization keys are read, so other app_settings rows never reach
// ReadOrganizationSettings.
constexpr char kReadOrganizationSql[] =
    "SELECT key, value FROM app_settings WHERE key IN ('organization.employer_name', "
    "'organization.employer_address', 'organization.employer_tax_id', 'organization.operator_name') "
    "ORDER BY key";

// Inserts a missing key, or replaces the value and updated_at of an existing one; excluded refers
// to the row the INSERT proposed.
constexpr char kUpsertSettingSql[] =
    "INSERT INTO app_settings (key, value, updated_at) "
    "VALUES (?, ?, " KELMIRA_SQL_NOW
    ") "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at";

// Lookup is built from id, code, name and active in that order; active is true only when the
// column is exactly 1.
template <typename Lookup>
Result<std::vector<Lookup>> ListLookups(const Context& ctx, Connection& conn, const LookupTable& table,
                                        bool include_inactive) {
  ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, table.list_sql));
  // This is the first positional parameter of list_sql, the (? = 1 OR active = 1) switch.
  RETURN_IF_ERROR(stmt.Bind(1, include_inactive ? 1 : 0));
  std::vector<Lookup> rows;
  for (;;) {
    ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
    if (step == Statement::StepResult::kDone) break;
    rows.push_back(Lookup{stmt.ColumnInt64(0), stmt.ColumnText(1), stmt.ColumnText(2), stmt.ColumnInt64(3) == 1});
  }
  return rows;
}

// Inserts (id 0) or updates one lookup row with its audit row; returns the id.
Result<std::int64_t> SaveLookup(const Context& ctx, Transaction& tx, const LookupTable& table, std::int64_t id,
                                const std::string& code, const std::string& name, bool active, std::string_view actor) {
  const int active_value = active ? 1 : 0;
  // A nonzero id means update. Zero affected rows means no row has that id, so kErrInvalidLookup
  // is returned before any audit row, and WithTransaction rolls back.
  if (id != 0) {
    ASSIGN_OR_RETURN(const ExecResult updated,
                     MapConstraint(tx.Exec(ctx, table.update_sql, code, name, active_value, id)));
    if (updated.rows_affected == 0) return Fail(kErrInvalidLookup);
  } else {
    ASSIGN_OR_RETURN(const ExecResult inserted,
                     MapConstraint(tx.Exec(ctx, table.insert_sql, code, name, active_value)));
    // The new row's id replaces 0, so the audit row and the return value name the inserted row.
    id = inserted.last_insert_id;
  }
  // Inserts and updates are audited alike with only an after image, so the previous code, name or
  // active flag is not kept.
  RETURN_IF_ERROR(InsertAudit(ctx, tx, actor, "LOOKUP_SAVED", table.name, id, std::nullopt,
                              AuditImage().Add("active", active).Add("code", code).Add("name", name), ""));
  return id;
}

// The four organization texts; missing keys read as empty text.
Result<OrganizationSettings> ReadOrganizationSettings(const Context& ctx, Connection& conn) {
  ASSIGN_OR_RETURN(Statement stmt, conn.Prepare(ctx, kReadOrganizationSql));
  OrganizationSettings settings;
  for (;;) {
    ASSIGN_OR_RETURN(const Statement::StepResult step, stmt.Step(ctx));
    if (step == Statement::StepResult::kDone) break;
    const std::string key = stmt.ColumnText(0);
    std::string value = stmt.ColumnText(1);
    // Unknown keys are skipped, and keys without a row leave their field at its default.
    if (key == kEmployerNameKey) {
      settings.employer_name = std::move(value);
    } else if (key == kEmployerAddressKey) {
      settings.employer_address = std::move(value);
    } else if (key == kEmployerTaxIDKey) {
      settings.employer_tax_id = std::move(value);
    } else if (key == kOperatorNameKey) {
      settings.operator_name = std::move(value);
    }
  }
  return settings;
}

// The audit image: the operator's name itself stays out of the audit trail,
// only whether one is set.
AuditImage OrganizationImage(const OrganizationSettings& s) {
  // Keys are added in alphabetical order.
  return AuditImage()
      .Add("employerAddress", s.employer_address)
      .Add("employerName", s.employer_name)
      .Add("employerTaxId", s.employer_tax_id)
      .Add("operatorConfigured", !s.operator_name.empty());
}

}  // namespace

Result<std::vector<Department>> Store::ListDepartments(const Context& ctx, bool include_inactive) {
  // A read over the connection without a transaction.
  return WithConnection(
      ctx, [&](Connection& conn) { return ListLookups<Department>(ctx, conn, kDepartments, include_inactive); });
}

Result<std::vector<Branch>> Store::ListBranches(const Context& ctx, bool include_inactive) {
  return WithConnection(ctx,
                        [&](Connection& conn) { return ListLookups<Branch>(ctx, conn, kBranches, include_inactive); });
}

Result<std::int64_t> Store::SaveDepartment(const Context& ctx, const Department& department, std::string_view actor) {
  // The lookup write and its audit row commit together or not at all.
  return WithTransaction(ctx, [&](Transaction& tx) {
    return SaveLookup(ctx, tx, kDepartments, department.id, department.code, department.name, department.active, actor);
  });
}

Result<std::int64_t> Store::SaveBranch(const Context& ctx, const Branch& branch, std::string_view actor) {
  return WithTransaction(ctx, [&](Transaction& tx) {
    return SaveLookup(ctx, tx, kBranches, branch.id, branch.code, branch.name, branch.active, actor);
  });
}

Result<OrganizationSettings> Store::GetOrganizationSettings(const Context& ctx) {
  return WithConnection(ctx, [&](Connection& conn) { return ReadOrganizationSettings(ctx, conn); });
}

Status Store::SaveOrganizationSettings(const Context& ctx, const OrganizationSettings& settings,
                                       std::string_view actor) {
  return WithTransaction(ctx, [&](Transaction& tx) -> Status {
    // The old values are read inside the same transaction before the upserts, so the before image
    // shows what is being replaced; read after them, it would equal the new settings.
    ASSIGN_OR_RETURN(const OrganizationSettings old, ReadOrganizationSettings(ctx, tx.conn()));
    // Pointers into settings, which outlives the loop, so the four strings are bound without
    // copies.
    const std::array<std::pair<std::string_view, const std::string*>, 4> values{{
        {kEmployerNameKey, &settings.employer_name},
        {kEmployerAddressKey, &settings.employer_address},
        {kEmployerTaxIDKey, &settings.employer_tax_id},
        {kOperatorNameKey, &settings.operator_name},
    }};
    for (const auto& [key, value] : values) {
      // All four keys are written even when unchanged; an error returns before the audit row, and
      // the transaction rolls back.
      RETURN_IF_ERROR(tx.Exec(ctx, kUpsertSettingSql, key, *value));
    }
    // The settings have no row id, so the entity id is 0; both images come from OrganizationImage,
    // so the operator name is never audited.
    return InsertAudit(ctx, tx, actor, "ORGANIZATION_SETTINGS_UPDATED", "organization_settings", 0,
                       OrganizationImage(old), OrganizationImage(settings), "");
  });
}

}  // namespace kelmira::sqlite
