/*
 * Tests the store's shared machinery: how the actor of an audit row is chosen, and that audit rows
 * commit or roll back with the change they describe. It also covers how constraint failures map to
 * the duplicate error, the serialisation of transactions run from several threads, the refusal of
 * nested connection use, and the choice of release policy. The tests work through the
 * StoreFixture's store_, ctx_, Exec and Query. Query results are compared as text, with rows
 * joined by newlines and columns by '|'.
 */
#include "internal/repository/sqlite/store.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "internal/domain/audit_actor.h"
#include "internal/domain/errors.h"
#include "internal/repository/sqlite/testing/store_fixture.h"

namespace kelmira::sqlite {
namespace {

// COALESCE writes NULL columns as the text 'NULL', so they can be told apart from empty strings in
// the joined result; ORDER BY id compares rows in insertion order.
constexpr char kAuditRowsSql[] =
    "SELECT actor, COALESCE(actor_id, 'NULL'), action, entity_type, entity_id, COALESCE(before_json, 'NULL'), "
    "COALESCE(after_json, 'NULL'), COALESCE(reason, 'NULL') FROM audit_log ORDER BY id";

// Operator 7, "Ana", is the row that context actors in these tests point to, so their audit rows
// pass the foreign key on actor_id.
constexpr char kOperatorsSetup[] = R"sql(
INSERT INTO operators (id, display_name, pin_algorithm, pin_version, pin_iterations, pin_salt, pin_hash)
VALUES (7, 'Ana', 'PBKDF2-SHA256', 1, 100000, zeroblob(16), zeroblob(32));
)sql";

// Every row is written as EMPLOYEE_UPDATED for employee 3; only the actor, reason and images vary
// between calls.
class StoreTest : public test_support::StoreFixture {
 protected:
  // One audit row written in its own committed transaction.
  Status Audit(const Context& ctx, std::string_view actor, std::string_view reason,
               const std::optional<AuditImage>& before = std::nullopt,
               const std::optional<AuditImage>& after = std::nullopt) {
    return store_->WithTransaction(ctx, [&](Transaction& tx) {
      return InsertAudit(ctx, tx, actor, "EMPLOYEE_UPDATED", "employee", 3, before, after, reason);
    });
  }
};

TEST_F(StoreTest, AuditActorComesFromTheContextOperatorOrTheCallerOrIsSystem) {
  struct Case {
    const char* name;
    // The context receives an actor when either the id or the name is set, so the cases with only
    // one of the two still reach the store with an actor attached.
    std::int64_t operator_id;  // 0 with no name: no operator in the context
    const char* operator_name;
    const char* actor;
    const char* stored;  // actor|actor_id
  };
  // Taken together, the cases show the order of choice. A usable context operator wins over the
  // caller's actor. Otherwise the caller's actor is used after trimming, and a blank actor becomes
  // "sustav". An operator with id 0 or a blank name counts as no operator.
  constexpr Case kCases[] = {
      {"context operator wins", 7, "Ana", "Marko", "Ana|7"},
      {"no operator", 0, "", "Marko", "Marko|NULL"},
      {"blank actor, no operator", 0, "", " \t ", "sustav|NULL"},
      {"actor trimmed", 0, "", "  Marko  ", "Marko|NULL"},
      {"operator id 0 is no operator", 0, "Ana", "Marko", "Marko|NULL"},
      {"operator with a blank name is no operator", 7, "   ", "", "sustav|NULL"},
  };
  Exec(kOperatorsSetup);
  for (const Case& c : kCases) {
    // Each case clears the log, so Query sees only the single row that case wrote.
    Exec("DELETE FROM audit_log");
    Context ctx = ctx_;
    if (c.operator_id != 0 || c.operator_name[0] != '\0') {
      ctx = ContextWithAuditActor(ctx_, AuditActor{c.operator_id, c.operator_name});
    }
    const Status status = Audit(ctx, c.actor, "");
    ASSERT_TRUE(status.has_value()) << c.name << ": " << status.error().Text();
    EXPECT_EQ(Query("SELECT actor, COALESCE(actor_id, 'NULL') FROM audit_log"), c.stored) << c.name;
  }
}

TEST_F(StoreTest, AuditStoresImagesAndTrimmedReasonOrNull) {
  const AuditImage before = AuditImage().Add("name", "A&B <d.o.o.>").Add("active", true);
  const AuditImage after = AuditImage().Add("name", "A&B").Add("active", false);
  ASSERT_TRUE(Audit(ctx_, "Marko", "   ").has_value());
  ASSERT_TRUE(Audit(ctx_, "Marko", "  otišao \n", before, after).has_value());
  ASSERT_TRUE(Audit(ctx_, "Marko", "", std::nullopt, after).has_value());
  EXPECT_EQ(Query(kAuditRowsSql),
            "Marko|NULL|EMPLOYEE_UPDATED|employee|3|NULL|NULL|NULL\n"
            "Marko|NULL|EMPLOYEE_UPDATED|employee|3|"
            "{\"active\":true,\"name\":\"A\\u0026B \\u003cd.o.o.\\u003e\"}|{\"active\":false,\"name\":\"A\\u0026B\"}|"
            "otišao\n"
            "Marko|NULL|EMPLOYEE_UPDATED|employee|3|NULL|{\"active\":false,\"name\":\"A\\u0026B\"}|NULL");
  // All three created_at values must be UTC timestamps with milliseconds and a trailing Z; the
  // GLOB pattern checks every character position.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM audit_log WHERE created_at GLOB "
                  "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9].[0-9][0-9][0-9]Z'"),
            "3");
}

TEST_F(StoreTest, AuditRowIsStoredOnlyWithTheChangeItDescribes) {
  // The error returned from the lambda rolls back both the department insert and its audit row, so
  // both counts stay 0.
  const Status failed = store_->WithTransaction(ctx_, [&](Transaction& tx) -> Status {
    RETURN_IF_ERROR(tx.Exec(ctx_, "INSERT INTO departments (code, name) VALUES ('D1', 'Prodaja')"));
    RETURN_IF_ERROR(InsertAudit(ctx_, tx, "Marko", "LOOKUP_SAVED", "departments", 1, std::nullopt, std::nullopt, ""));
    return Fail(kErrInvalidLookup);
  });
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(Is(failed.error(), kErrInvalidLookup));
  EXPECT_EQ(Query("SELECT (SELECT COUNT(*) FROM departments), (SELECT COUNT(*) FROM audit_log)"), "0|0");

  // An audit row naming an operator that does not exist fails the write.
  const Context ghost = ContextWithAuditActor(ctx_, AuditActor{99, "Duh"});
  // Operator 99 has no row, so the audit insert fails on the foreign key, and the department
  // insert in the same transaction is undone with it.
  const Status orphan = store_->WithTransaction(ghost, [&](Transaction& tx) -> Status {
    RETURN_IF_ERROR(tx.Exec(ghost, "INSERT INTO departments (code, name) VALUES ('D1', 'Prodaja')"));
    return InsertAudit(ghost, tx, "", "LOOKUP_SAVED", "departments", 1, std::nullopt, std::nullopt, "");
  });
  ASSERT_FALSE(orphan.has_value());
  EXPECT_EQ(orphan.error().Text(), "FOREIGN KEY constraint failed");
  EXPECT_EQ(Query("SELECT (SELECT COUNT(*) FROM departments), (SELECT COUNT(*) FROM audit_log)"), "0|0");

  // On success the transaction returns the lambda's value, here the new department id that the
  // audit row also records.
  const auto id = store_->WithTransaction(ctx_, [&](Transaction& tx) -> Result<std::int64_t> {
    ASSIGN_OR_RETURN(const ExecResult inserted,
                     tx.Exec(ctx_, "INSERT INTO departments (code, name) VALUES ('D1', 'Prodaja')"));
    RETURN_IF_ERROR(InsertAudit(ctx_, tx, "Marko", "LOOKUP_SAVED", "departments", inserted.last_insert_id, std::nullopt,
                                std::nullopt, ""));
    return inserted.last_insert_id;
  });
  ASSERT_TRUE(id.has_value()) << id.error().Text();
  // Each table holds exactly one row, so the cross join yields a single comparison.
  EXPECT_EQ(Query("SELECT d.id = a.entity_id FROM departments d, audit_log a"), "1");
}

TEST_F(StoreTest, UniquenessFailuresMapToTheDomainErrorAndOthersPassThrough) {
  struct Case {
    const char* name;
    const char* sql;
    bool duplicate;
    const char* error;  // the text after mapping
  };
  // 'd1' clashing with 'D1', 'centar' with 'Centar' and 'ANA' with 'Ana' shows that these
  // uniqueness rules ignore case. Foreign-key and CHECK failures keep SQLite's own text and do not
  // count as duplicates.
  constexpr Case kCases[] = {
      {"department code, other case", "INSERT INTO departments (code, name) VALUES ('d1', 'Nabava')", true,
       "šifra ili naziv već postoji"},
      {"branch name", "INSERT INTO branches (code, name) VALUES ('B2', 'centar')", true, "šifra ili naziv već postoji"},
      {"active operator name (expression index)",
       "INSERT INTO operators (display_name, pin_algorithm, pin_version, pin_iterations, pin_salt, pin_hash) "
       "VALUES ('ANA', 'PBKDF2-SHA256', 1, 100000, zeroblob(16), zeroblob(32))",
       true, "šifra ili naziv već postoji"},
      {"unknown department",
       "INSERT INTO employees (legacy_code, first_name, last_name, department_id, payroll_type) "
       "VALUES ('E9', 'Ivo', 'Ivić', 999, 'SAT')",
       false, "FOREIGN KEY constraint failed"},
      {"check", "INSERT INTO departments (code, name, active) VALUES ('D9', 'Skladište', 2)", false,
       "CHECK constraint failed: active IN (0, 1)"},
  };
  Exec(kOperatorsSetup);
  // These rows are what the duplicate cases collide with.
  Exec(
      "INSERT INTO departments (code, name) VALUES ('D1', 'Prodaja');"
      "INSERT INTO branches (code, name) VALUES ('B1', 'Centar');");
  for (const Case& c : kCases) {
    const auto result =
        store_->WithConnection(ctx_, [&](Connection& conn) { return MapConstraint(conn.Exec(ctx_, c.sql)); });
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().Text(), c.error) << c.name;
    EXPECT_EQ(Is(result.error(), kErrDuplicate), c.duplicate) << c.name;
  }
  // A successful status passes through MapConstraint unchanged.
  const Status ok = MapConstraint(Status());
  EXPECT_TRUE(ok.has_value());
}

TEST_F(StoreTest, TransactionsFromManyThreadsAreSerialised) {
  Exec("CREATE TABLE counter (n INTEGER NOT NULL) STRICT; INSERT INTO counter (n) VALUES (0);");
  constexpr int kThreads = 4;
  constexpr int kIncrements = 50;
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so the threads never share a string; a thread keeps only
  // its last failure.
  std::vector<std::string> failures(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kIncrements; ++i) {
        // Read, then write in a separate statement: lost updates show if two
        // transactions ever interleave.
        const Status status = store_->WithTransaction(ctx_, [&](Transaction& tx) -> Status {
          ASSIGN_OR_RETURN(Statement read, tx.Prepare(ctx_, "SELECT n FROM counter"));
          RETURN_IF_ERROR(read.StepRow(ctx_));
          const std::int64_t n = read.ColumnInt64(0);
          // If two transactions ever overlapped between this read and this write, both would store
          // the same n + 1 and one increment would be lost.
          RETURN_IF_ERROR(tx.Exec(ctx_, "UPDATE counter SET n = ?", n + 1));
          return {};
        });
        if (!status.has_value()) failures[t] = status.error().Text();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  // 4 threads times 50 increments gives 200, and only when no update was lost.
  EXPECT_EQ(Query("SELECT n FROM counter"), std::to_string(kThreads * kIncrements));
}

TEST_F(StoreTest, NestedUseOfTheStoreFailsInsteadOfDeadlocking) {
  // The inner call runs on the same thread while the outer one still holds the connection; it must
  // return an error instead of waiting on itself.
  const auto nested = store_->WithConnection(ctx_, [&](Connection&) -> Status {
    return store_->WithConnection(ctx_, [](Connection&) -> Status { return {}; });
  });
  ASSERT_FALSE(nested.has_value());
  EXPECT_EQ(nested.error().Text(), "konekcija baze je već zauzeta u ovom pozivu");
}

// A policy that allows every finalization, so the test can tell a replaced policy from the default
// one.
class AllowEverything final : public ReleasePolicy {
 public:
  bool AllowsFinalization(const PayrollType&, std::string_view) const override { return true; }
};

TEST_F(StoreTest, NewStoreUsesTheProductionPolicyUnlessAnOptionReplacesIt) {
  const PayrollType sat(kPayrollTypeSAT);
  // The default store refuses to finalize with the SAT_PROVISIONAL_V2 label and uses
  // ProductionReleasePolicy.
  EXPECT_FALSE(store_->release_policy().AllowsFinalization(sat, "SAT_PROVISIONAL_V2"));
  EXPECT_NE(dynamic_cast<const ProductionReleasePolicy*>(&store_->release_policy()), nullptr);

  // Passing WithReleasePolicy to NewStore replaces the default policy for this store only; store_
  // keeps its own.
  auto other = NewStore(db_, {WithReleasePolicy(std::make_shared<AllowEverything>())});
  EXPECT_TRUE(other->release_policy().AllowsFinalization(sat, "SAT_PROVISIONAL_V2"));
}

}  // namespace
}  // namespace kelmira::sqlite
