/*
 * Builds a seeded payroll database in a fresh temporary folder for benchmarks. Build creates the
 * folder, opens the file with synchronous FULL and applies the embedded migrations. In one
 * transaction on a single connection it then writes the options into a temporary parameters table
 * and runs the seed script, which reads them. After the commit it builds a Store over the same
 * handle and records period ids 1..locked_months as locked and locked_months + 1 as open, matching
 * the ids the script assigns. BenchPayrollType and BenchEntry reproduce the seed's per-employee
 * type and calculation label for entries saved through the store.
 */
#include "bench/support/payroll_bench_db.h"

#include <stdlib.h>

#include <system_error>

#include "internal/repository/sqlite/migration_runner.h"
#include "internal/repository/sqlite/open.h"
#include "migrations/migrations.h"

namespace kelmira::bench {
namespace {

// Returned by Build when mkdtemp cannot create the folder.
inline constexpr Sentinel kErrNoFolder{"privremena mapa za mjerenje nije stvorena"};

// SQLite temp tables exist only on the connection that creates them, so this table, its row and
// the seed script that reads it must all run on the same connection, as they do on conn in Build.
constexpr char kParamsSql[] =
    "CREATE TEMP TABLE bench_params (employees INTEGER NOT NULL, locked_months INTEGER NOT NULL, "
    "first_year INTEGER NOT NULL, first_month INTEGER NOT NULL, complete_open INTEGER NOT NULL)";
// Bound in the column order of kParamsSql: employees, locked_months, first_year, first_month,
// complete_open.
constexpr char kInsertParamsSql[] = "INSERT INTO temp.bench_params VALUES (?, ?, ?, ?, ?)";

// Every count and date comes from temp.bench_params.
constexpr char kSeedSql[] = R"sql(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12)
INSERT INTO departments (id, code, name) SELECT i, 'D' || i, 'Odjel ' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4)
INSERT INTO branches (id, code, name) SELECT i, 'B' || i, 'Poslovnica ' || i FROM n;
CREATE TEMP TABLE first_names (k INTEGER PRIMARY KEY, v TEXT NOT NULL);
INSERT INTO first_names (k, v) VALUES (0, 'Ana'), (1, 'Marko'), (2, 'Ivan'), (3, 'Petra'), (4, 'Josip'),
  (5, 'Marija'), (6, 'Luka'), (7, 'Ivana'), (8, 'Tomislav'), (9, 'Maja'), (10, 'Zoran'), (11, 'Jelena'),
  (12, 'Dario'), (13, 'Sanja'), (14, 'Nikola'), (15, 'Lejla'), (16, 'Emir'), (17, 'Amra'), (18, 'Goran'),
  (19, 'Vesna');
CREATE TEMP TABLE last_names (k INTEGER PRIMARY KEY, v TEXT NOT NULL);
INSERT INTO last_names (k, v) VALUES (0, 'Horvat'), (1, 'Kovačević'), (2, 'Babić'), (3, 'Marić'),
  (4, 'Jurić'), (5, 'Novak'), (6, 'Kovačić'), (7, 'Knežević'), (8, 'Vuković'), (9, 'Marković'),
  (10, 'Petrović'), (11, 'Matić'), (12, 'Tomić'), (13, 'Pavlović'), (14, 'Kovač'), (15, 'Božić'),
  (16, 'Blažević'), (17, 'Grgić'), (18, 'Pavić'), (19, 'Radić'), (20, 'Perić'), (21, 'Filipović'),
  (22, 'Šarić'), (23, 'Lovrić'), (24, 'Vidović'), (25, 'Hodžić'), (26, 'Begić'), (27, 'Čolak'),
  (28, 'Delić'), (29, 'Mujić');
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < (SELECT employees FROM bench_params))
INSERT INTO employees (id, legacy_code, first_name, last_name, department_id, branch_id, payroll_type, active)
SELECT i, printf('E%05d', i), (SELECT v FROM first_names WHERE k = i % 20),
       (SELECT v FROM last_names WHERE k = (i * 7) % 30), 1 + i % 12, 1 + i % 4,
       CASE i % 5 WHEN 0 THEN 'FIX' WHEN 1 THEN 'SEZ' ELSE 'SAT' END, 1
FROM n;
CREATE TEMP TABLE months (i INTEGER PRIMARY KEY, year INTEGER NOT NULL, month INTEGER NOT NULL);
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < (SELECT locked_months FROM bench_params))
INSERT INTO months (i, year, month)
SELECT i, (SELECT first_year FROM bench_params) + ((SELECT first_month FROM bench_params) - 1 + i) / 12,
       ((SELECT first_month FROM bench_params) - 1 + i) % 12 + 1 FROM n;
-- Settings change in the middle of the first year: older months use the
-- closed row, later ones the current row.
INSERT INTO employee_pay_settings (employee_id, valid_from, valid_to, payroll_type, regular_rate_money,
                                   fixed_amount_money, transport_money, sunday_bonus_bp)
SELECT id, '2000-01-01', (SELECT printf('%04d-06-30', year) FROM months WHERE i = 0), payroll_type, 900,
       140000, 4000, 2500 FROM employees;
INSERT INTO employee_pay_settings (employee_id, valid_from, payroll_type, regular_rate_money, fixed_amount_money,
                                   transport_money, sunday_bonus_bp, overtime_bonus_bp, night_bonus_bp)
SELECT id, (SELECT printf('%04d-07-01', year) FROM months WHERE i = 0), payroll_type, 1000 + id % 500,
       150000 + id, 5000, 2500, 5000, 3000 FROM employees;
INSERT INTO payroll_periods (id, year, month, created_at)
SELECT i + 1, year, month, printf('%04d-%02d-01T08:00:00.000Z', year, month) FROM months;
INSERT INTO audit_log (created_at, actor, action, entity_type, entity_id, after_json)
SELECT created_at, 'Bench', 'PAYROLL_PERIOD_CREATED', 'payroll_period', id,
       json_object('month', month, 'status', 'OPEN', 'year', year) FROM payroll_periods;
-- Entries of the months to lock, and of the open month when asked for,
-- written while every month is still open (the triggers refuse otherwise).
INSERT INTO payroll_entries (period_id, employee_id, entry_status, payroll_type_snapshot, employee_code_snapshot,
    employee_name_snapshot, department_id_snapshot, department_name_snapshot, regular_minutes, sunday_minutes,
    overtime_minutes, advance_money, note, account_payment_money, cash_payment_money, regular_rate_snapshot,
    fixed_amount_snapshot, transport_snapshot, transport_mode_snapshot, sunday_bonus_snapshot_bp,
    overtime_bonus_snapshot_bp, night_bonus_snapshot_bp, hours_total_money, allowances_total_money,
    deductions_total_money, total_payment_money, calculation_version, regular_amount_money,
    fixed_amount_money, transport_amount_money)
SELECT p.id, e.id, 'COMPLETED', e.payroll_type, e.legacy_code, e.first_name || ' ' || e.last_name,
       e.department_id, d.name, 10080, 480 * (e.id % 3), 60 * (e.id % 7), 10000 * (e.id % 2), '',
       150000 + e.id % 997 * 10 - 5000 * (e.id % 4), 5000 * (e.id % 4), s.regular_rate_money,
       s.fixed_amount_money, s.transport_money, s.transport_mode, s.sunday_bonus_bp, s.overtime_bonus_bp,
       s.night_bonus_bp, 150000, 5000 + e.id % 997 * 10, 5000, 150000 + e.id % 997 * 10,
       CASE e.payroll_type WHEN 'SAT' THEN 'SAT_VALIDATED_V2' WHEN 'FIX' THEN 'FIX_LEGACY_PARITY_V3'
                           ELSE 'SEZ_LEGACY_PARITY_V3' END,
       168000, CASE e.payroll_type WHEN 'FIX' THEN 150000 ELSE 0 END, 5000
FROM payroll_periods p JOIN employees e JOIN departments d ON d.id = e.department_id
-- The snapshot of the settings in force in the month (rows change between
-- months), as a save would have taken it.
JOIN employee_pay_settings s ON s.employee_id = e.id
  AND s.valid_from <= printf('%04d-%02d-28', p.year, p.month)
  AND (s.valid_to IS NULL OR s.valid_to >= printf('%04d-%02d-28', p.year, p.month))
WHERE p.id <= (SELECT locked_months FROM bench_params)
   OR (SELECT complete_open FROM bench_params) = 1
ORDER BY p.id, e.id;
INSERT INTO audit_log (created_at, actor, action, entity_type, entity_id, after_json)
SELECT strftime('%Y-%m-%dT%H:%M:%fZ', p.created_at, '+' || (e.employee_id % 600) || ' minutes'), 'Bench',
       'PAYROLL_ENTRY_CREATED', 'payroll_entry', e.id,
       json_object('employeeId', e.employee_id, 'periodId', e.period_id, 'status', e.entry_status,
                   'totalPayment', e.total_payment_money)
FROM payroll_entries e JOIN payroll_periods p ON p.id = e.period_id ORDER BY e.id;
UPDATE payroll_entries SET finalized_at = (SELECT printf('%04d-%02d-28T12:00:00.000Z', year, month)
                                           FROM payroll_periods WHERE id = payroll_entries.period_id)
WHERE period_id <= (SELECT locked_months FROM bench_params);
UPDATE payroll_periods SET status = 'LOCKED', locked_at = printf('%04d-%02d-28T12:00:00.000Z', year, month),
                           locked_by = 'Bench'
WHERE id <= (SELECT locked_months FROM bench_params);
INSERT INTO audit_log (created_at, actor, action, entity_type, entity_id, before_json, after_json)
SELECT locked_at, 'Bench', 'PAYROLL_PERIOD_LOCKED', 'payroll_period', id,
       json_object('month', month, 'status', 'OPEN', 'year', year),
       json_object('month', month, 'status', 'LOCKED', 'year', year)
FROM payroll_periods WHERE status = 'LOCKED' ORDER BY id;
INSERT INTO audit_log (created_at, actor, action, entity_type, entity_id, after_json)
SELECT created_at, 'sustav', 'BACKUP_MONTHLY_CREATED', 'database', 0,
       json_object('fileName', printf('kelmira-%04d-%02d.db', year, month), 'schemaVersion', 13, 'sha256', '',
                   'sizeBytes', 1048576, 'valid', json('true'))
FROM payroll_periods ORDER BY id;
DROP TABLE temp.first_names;
DROP TABLE temp.last_names;
DROP TABLE temp.months;
DROP TABLE temp.bench_params;
ANALYZE;
)sql";

// mkdtemp replaces the trailing XXXXXX of the pattern in place (std::string::data is writable) and
// creates that directory. On failure the empty path tells Build to fail.
std::filesystem::path MakeFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kelmira-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace

Result<std::unique_ptr<PayrollBenchDatabase>> PayrollBenchDatabase::Build(const Context& ctx,
                                                                          const PayrollBenchOptions& options) {
  // Plain new because the constructor is private and std::make_unique could not reach it.
  std::unique_ptr<PayrollBenchDatabase> out(new PayrollBenchDatabase());
  out->options_ = options;
  // The folder comes first because path() is built from it. If any later step returns early, out
  // is destroyed and its destructor removes the folder again.
  out->folder_ = MakeFolder();
  if (out->folder_.empty()) return Fail(kErrNoFolder);
  ASSIGN_OR_RETURN(out->db_, sqlite::OpenWithSynchronous(ctx, out->path(), "FULL"));
  // Migrations run before seeding because the script writes into the migrated tables and relies on
  // their triggers.
  RETURN_IF_ERROR(sqlite::MigrationRunner(embedded::MigrationFiles()).Apply(ctx, *out->db_));
  {
    // The block ends the transaction and releases the connection before the store is built over
    // the same database.
    ASSIGN_OR_RETURN(sqlite::Connection conn, out->db_->Acquire(ctx));
    ASSIGN_OR_RETURN(sqlite::Transaction tx, sqlite::Transaction::Begin(ctx, conn));
    RETURN_IF_ERROR(conn.ExecScript(ctx, kParamsSql));
    // complete_open_month is bound as 1 or 0 because the script tests complete_open = 1.
    RETURN_IF_ERROR(conn.Exec(ctx, kInsertParamsSql, options.employees, options.locked_months, options.first_year,
                              options.first_month, options.complete_open_month ? 1 : 0));
    // The script makes months i = 0..locked_months, so one more period than locked months. Year
    // and month come from first_month - 1 + i. For example, first 2024/11 with i = 3 gives 13,
    // which is year 2025, month 2. Period ids are i + 1. Each employee's closed settings row ends
    // on 30 June of the first year and the current one starts on 1 July. With the defaults,
    // January to June 2024 snapshot the closed row, picked by day 28 of each month. Entries are
    // written before any period is locked.
    RETURN_IF_ERROR(conn.ExecScript(ctx, kSeedSql));
    // Only after this commit does the seeded data become the database the store reads.
    RETURN_IF_ERROR(tx.Commit(ctx));
  }
  out->store_ = sqlite::NewStore(out->db_);
  // These ids equal the payroll_periods ids i + 1 for the locked months. The defaults give 1..24
  // locked and 25 open, and locked_months = 0 leaves the list empty with period 1 open.
  for (int i = 1; i <= options.locked_months; ++i) out->locked_period_ids_.push_back(i);
  out->open_period_id_ = options.locked_months + 1;
  return out;
}

// The store is reset before the database handle it shares, and both go before the files are
// deleted.
PayrollBenchDatabase::~PayrollBenchDatabase() {
  store_.reset();
  db_.reset();
  std::error_code ec;
  // folder_ is empty only when MakeFolder failed. The error_code overload keeps a failed removal
  // from throwing, and that failure is ignored.
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

// Same mapping as the seed's CASE i % 5. For example, id 10 gives FIX, 11 gives SEZ and 12 gives
// SAT.
PayrollType BenchPayrollType(std::int64_t employee_id) {
  switch (employee_id % 5) {
    case 0:
      return PayrollType(kPayrollTypeFIX);
    case 1:
      return PayrollType(kPayrollTypeSEZ);
    default:
      return PayrollType(kPayrollTypeSAT);
  }
}

// The amounts are the same for every employee and add up. 10080 minutes is 168 h at rate 1000,
// which makes regular 168000. 168000 + 10000 + 3000 makes hours_total 181000. 181000 + 5000 -
// 10000 makes total 176000, which is split into 150000 to the account and 26000 in cash.
PayrollEntry BenchEntry(std::int64_t period_id, std::int64_t employee_id) {
  PayrollEntry e;
  e.period_id = period_id;
  e.employee_id = employee_id;
  e.status = PayrollEntryStatus(kEntryStatusCompleted);
  e.payroll_type = BenchPayrollType(employee_id);
  // The label follows the same type-to-version mapping as the seed script.
  e.calculation_version = e.payroll_type == kPayrollTypeSAT   ? "SAT_VALIDATED_V2"
                          : e.payroll_type == kPayrollTypeFIX ? "FIX_LEGACY_PARITY_V3"
                                                              : "SEZ_LEGACY_PARITY_V3";
  e.regular_minutes = WorkMinutes(10080);
  e.sunday_minutes = WorkMinutes(480);
  e.overtime_minutes = WorkMinutes(120);
  e.advance = Money(10000);
  e.regular_rate = Money(1000);
  e.fixed_amount = Money(150000);
  e.transport = Money(5000);
  e.transport_mode = TransportMode(kTransportModeFixed);
  e.sunday_bonus_bp = BasisPoints(2500);
  e.overtime_bonus_bp = BasisPoints(5000);
  e.night_bonus_bp = BasisPoints(3000);
  e.regular_amount = Money(168000);
  e.sunday_amount = Money(10000);
  e.overtime_amount = Money(3000);
  e.transport_amount = Money(5000);
  e.hours_total = Money(181000);
  e.allowances_total = Money(5000);
  e.deductions_total = Money(10000);
  e.total_payment = Money(176000);
  e.account_payment = Money(150000);
  e.cash_payment = Money(26000);
  return e;
}

}  // namespace kelmira::bench
