/*
 * Tests the operator part of the store against the database the fixture opens, checking returned
 * values, exact error texts, the 'session.active_operator_id' row in app_settings and the
 * audit_log rows each write leaves. Helpers build a PIN record, make a context that names an
 * operator as audit actor, create operators, and snapshot every table the operator store writes,
 * so a refused call can be shown to change nothing. The tests cover the first operator becoming
 * active, name uniqueness ignoring ASCII case, PIN updates, refusals for inactive or unknown ids,
 * list order, and rollback when the audit insert is refused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/domain/audit_actor.h"
#include "internal/domain/errors.h"
#include "internal/repository/sqlite/store.h"
#include "internal/repository/sqlite/testing/store_fixture.h"

namespace kelmira::sqlite {
namespace {

// Audit rows in insertion order, read back through Query as pipe-joined columns. NULL columns come
// out as the text NULL, so an absent image shows up in the expected string. Appending " DESC LIMIT
// 1" turns the order around and gives only the newest row.
constexpr char kAuditRowsSql[] =
    "SELECT actor, COALESCE(actor_id, 'NULL'), action, entity_type, entity_id, COALESCE(before_json, 'NULL'), "
    "COALESCE(after_json, 'NULL') FROM audit_log ORDER BY id";

// A well-formed derivative whose bytes are all `fill` (the store never
// checks a PIN, it only keeps the record).
OperatorPIN PinRecord(char fill, std::int64_t iterations = 210000) {
  OperatorPIN pin;
  pin.algorithm = "PBKDF2-SHA256";
  pin.version = 1;
  pin.iterations = iterations;
  // The salt is 16 bytes and the hash is 32 bytes. Tests read them back through hex(), so a fill
  // of 'b' shows up as "62" repeated 16 and 32 times.
  pin.salt = std::string(16, fill);
  pin.hash = std::string(32, fill);
  return pin;
}

// Concatenates `text` `times` times. Zero or a negative count gives an empty string.
std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Operator helpers on top of StoreFixture, which supplies store_, ctx_, Query and Exec.
class OperatorStoreTest : public test_support::StoreFixture {
 protected:
  // Copies the fixture context with op as audit actor, so writes made through it record op's id
  // and display name in audit_log's actor columns. Writes made under plain ctx_ carry no such
  // actor.
  Context As(const Operator& op) const { return ContextWithAuditActor(ctx_, AuditActor{op.id, op.display_name}); }

  // Creates an operator, failing the test on error.
  Operator Create(const Context& ctx, std::string_view name, char fill = 'a') {
    Result<Operator> op = store_->CreateOperator(ctx, name, PinRecord(fill));
    EXPECT_TRUE(op.has_value()) << name << ": " << op.error().Text();
    // On failure a default Operator is returned, so the test carries on and reports the recorded
    // failure instead of reading an empty result.
    return op.has_value() ? *op : Operator{};
  }

  // Everything the operator store writes: a failed operation must leave all
  // of it as it was.
  std::string Snapshot() {
    // hex() keeps the raw PIN bytes printable, and the "--" lines keep the three sections apart.
    // audit_log is cut down to its row count and highest id, which is enough to show that no audit
    // row was added.
    return Query(
               "SELECT id, display_name, active, pin_algorithm, pin_version, pin_iterations, hex(pin_salt), "
               "hex(pin_hash), created_at, updated_at FROM operators ORDER BY id") +
           "\n--\n" + Query("SELECT key, value, updated_at FROM app_settings ORDER BY key") + "\n--\n" +
           Query("SELECT COUNT(*), COALESCE(MAX(id), 0) FROM audit_log");
  }

  std::string LastAuditRow() { return Query(std::string(kAuditRowsSql) + " DESC LIMIT 1"); }

  // Joins display names with commas in the store's list order and marks each inactive operator
  // with "(x)". If listing fails, the failure is recorded and an empty string is returned.
  std::string Names(bool include_inactive) {
    Result<std::vector<Operator>> list = store_->ListOperators(ctx_, include_inactive);
    EXPECT_TRUE(list.has_value()) << list.error().Text();
    std::string out;
    for (const Operator& op : list.value_or(std::vector<Operator>{})) {
      out += (out.empty() ? "" : ",") + op.display_name + (op.active ? "" : "(x)");
    }
    return out;
  }
};

// With no operator yet, GetActiveOperator fails with kErrNoActiveOperator. The first operator,
// created under ctx_ with no actor, becomes active and is the actor of its own audit row.
TEST_F(OperatorStoreTest, FirstOperatorBecomesActiveAndIsItsOwnActor) {
  Result<Operator> none = store_->GetActiveOperator(ctx_);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().Text(), "prije rada potrebno je postaviti aktivnog operatora");
  EXPECT_TRUE(Is(none.error(), kErrNoActiveOperator));

  const Operator ana = Create(ctx_, "Ana");
  EXPECT_GT(ana.id, 0);
  EXPECT_EQ(ana.display_name, "Ana");
  EXPECT_TRUE(ana.active);
  // 24 characters ending in Z is the YYYY-MM-DDTHH:MM:SS.mmmZ shape that the GLOB in
  // SwitchingAndDeactivatingAreAudited checks.
  EXPECT_EQ(ana.created_at.size(), 24u) << ana.created_at;
  EXPECT_EQ(ana.created_at.back(), 'Z');

  Result<Operator> active = store_->GetActiveOperator(ctx_);
  ASSERT_TRUE(active.has_value()) << active.error().Text();
  EXPECT_EQ(active->id, ana.id);
  const std::string id = std::to_string(ana.id);
  // The setting holds the active operator's id as decimal text.
  EXPECT_EQ(Query("SELECT value FROM app_settings WHERE key = 'session.active_operator_id'"), id);
  EXPECT_EQ(Query(kAuditRowsSql), "Ana|" + id + "|OPERATOR_CREATED|operator|" + id + "|NULL|{\"active\":true}");
}

TEST_F(OperatorStoreTest, LaterOperatorsLeaveTheActiveOneAndNameTheContextActor) {
  const Operator ana = Create(ctx_, "Ana");
  // Created with Ana as actor. The expected audit row then has Ana's id as actor_id and Marko's id
  // as entity_id.
  const Operator marko = Create(As(ana), "Marko");

  Result<Operator> active = store_->GetActiveOperator(ctx_);
  ASSERT_TRUE(active.has_value()) << active.error().Text();
  EXPECT_EQ(active->id, ana.id);
  EXPECT_EQ(LastAuditRow(), "Ana|" + std::to_string(ana.id) + "|OPERATOR_CREATED|operator|" + std::to_string(marko.id) +
                                "|NULL|{\"active\":true}");
}

TEST_F(OperatorStoreTest, ActiveNamesAreUniqueIgnoringASCIICaseAndFreedByDeactivation) {
  const Operator ana = Create(ctx_, "Ana");
  const Operator marko = Create(As(ana), "Marko");

  // Both the refused create and the refused rename below must leave this snapshot untouched.
  std::string before = Snapshot();
  Result<Operator> duplicate = store_->CreateOperator(As(ana), "ANA", PinRecord('b'));
  ASSERT_FALSE(duplicate.has_value());
  EXPECT_EQ(duplicate.error().Text(), "šifra ili naziv već postoji");
  EXPECT_EQ(Snapshot(), before);

  // Renaming Marko to "aNa" clashes with the active Ana, because case is ignored.
  Result<Operator> renamed = store_->UpdateOperator(As(ana), marko.id, "aNa", std::nullopt);
  ASSERT_FALSE(renamed.has_value());
  EXPECT_TRUE(Is(renamed.error(), kErrDuplicate)) << renamed.error().Text();
  EXPECT_EQ(Snapshot(), before);

  // Ana is active and cannot be deactivated while she is, so Marko is made active first.
  ASSERT_TRUE(store_->SetActiveOperator(As(marko), marko.id).has_value());
  Status deactivated = store_->DeactivateOperator(As(marko), ana.id);
  ASSERT_TRUE(deactivated.has_value()) << deactivated.error().Text();

  Result<Operator> reused = store_->CreateOperator(As(marko), "ANA", PinRecord('c'));
  ASSERT_TRUE(reused.has_value()) << reused.error().Text();
  EXPECT_NE(reused->id, ana.id);
  // The freed name is taken by a new id. Active operators are listed first by name ("ANA" before
  // "Marko"), then the inactive Ana.
  EXPECT_EQ(Names(true), "ANA,Marko,Ana(x)");
}

TEST_F(OperatorStoreTest, UpdateKeepsThePINUnlessANewRecordIsGiven) {
  const Operator ana = Create(ctx_, "Ana", 'a');
  const std::string id = std::to_string(ana.id);
  constexpr char kPinColumns[] =
      "SELECT pin_algorithm, pin_version, pin_iterations, hex(pin_salt), hex(pin_hash) FROM operators";
  const std::string pin_before = Query(kPinColumns);

  // A std::nullopt PIN leaves every PIN column as it was, and the audit after-image records
  // pinChanged false.
  Result<Operator> renamed = store_->UpdateOperator(As(ana), ana.id, "Ana Horvat", std::nullopt);
  ASSERT_TRUE(renamed.has_value()) << renamed.error().Text();
  EXPECT_EQ(renamed->display_name, "Ana Horvat");
  EXPECT_EQ(Query(kPinColumns), pin_before);
  EXPECT_EQ(LastAuditRow(), "Ana|" + id + "|OPERATOR_UPDATED|operator|" + id +
                                "|{\"active\":true}|{\"active\":true,\"pinChanged\":false}");

  Result<Operator> repinned = store_->UpdateOperator(As(ana), ana.id, "Ana Horvat", PinRecord('b', 150000));
  ASSERT_TRUE(repinned.has_value()) << repinned.error().Text();
  // The new record's iterations (150000) are stored, and fill 'b' gives hex 62 for all 16 salt and
  // 32 hash bytes.
  EXPECT_EQ(Query(kPinColumns), "PBKDF2-SHA256|1|150000|" + Repeat("62", 16) + "|" + Repeat("62", 32));
  EXPECT_EQ(LastAuditRow(), "Ana|" + id + "|OPERATOR_UPDATED|operator|" + id +
                                "|{\"active\":true}|{\"active\":true,\"pinChanged\":true}");

  Result<OperatorPIN> pin = store_->GetOperatorPIN(ctx_, ana.id);
  ASSERT_TRUE(pin.has_value()) << pin.error().Text();
  EXPECT_EQ(pin->operator_id, ana.id);
  EXPECT_EQ(pin->iterations, 150000);
  EXPECT_EQ(pin->salt, std::string(16, 'b'));
  EXPECT_EQ(pin->hash, std::string(32, 'b'));
}

// Every operation on an inactive or unknown operator fails and writes nothing.
TEST_F(OperatorStoreTest, InactiveAndUnknownOperatorsAreRefused) {
  const Operator ana = Create(ctx_, "Ana");
  const Operator marko = Create(As(ana), "Marko");
  ASSERT_TRUE(store_->DeactivateOperator(As(ana), marko.id).has_value());

  using Op = Status (*)(Store&, const Context&, std::int64_t);
  struct Case {
    const char* name;
    Op run;
    bool unknown;  // act on an id that does not exist instead of Marko
    const char* error;
  };
  // An inactive target gets the inactive error for update, activate and PIN reads. Deactivating an
  // already inactive operator gets the same error text as an unknown id.
  static constexpr Case kCases[] = {
      {"update inactive",
       [](Store& s, const Context& c, std::int64_t id) -> Status {
         RETURN_IF_ERROR(s.UpdateOperator(c, id, "Marko M", std::nullopt));
         return {};
       },
       false, "operator nije aktivan"},
      {"update inactive with PIN",
       [](Store& s, const Context& c, std::int64_t id) -> Status {
         RETURN_IF_ERROR(s.UpdateOperator(c, id, "Marko", PinRecord('z')));
         return {};
       },
       false, "operator nije aktivan"},
      {"activate inactive",
       [](Store& s, const Context& c, std::int64_t id) -> Status {
         RETURN_IF_ERROR(s.SetActiveOperator(c, id));
         return {};
       },
       false, "operator nije aktivan"},
      {"PIN of inactive",
       [](Store& s, const Context& c, std::int64_t id) -> Status {
         RETURN_IF_ERROR(s.GetOperatorPIN(c, id));
         return {};
       },
       false, "operator nije aktivan"},
      {"deactivate inactive", [](Store& s, const Context& c, std::int64_t id) { return s.DeactivateOperator(c, id); },
       false, "operator nije pronađen"},
      {"update unknown",
       [](Store& s, const Context& c, std::int64_t id) -> Status {
         RETURN_IF_ERROR(s.UpdateOperator(c, id, "Marko", std::nullopt));
         return {};
       },
       true, "operator nije pronađen"},
      {"activate unknown",
       [](Store& s, const Context& c, std::int64_t id) -> Status {
         RETURN_IF_ERROR(s.SetActiveOperator(c, id));
         return {};
       },
       true, "operator nije pronađen"},
      {"PIN of unknown",
       [](Store& s, const Context& c, std::int64_t id) -> Status {
         RETURN_IF_ERROR(s.GetOperatorPIN(c, id));
         return {};
       },
       true, "operator nije pronađen"},
      {"deactivate unknown", [](Store& s, const Context& c, std::int64_t id) { return s.DeactivateOperator(c, id); },
       true, "operator nije pronađen"},
  };
  const std::string before = Snapshot();
  for (const Case& c : kCases) {
    // marko.id + 100 lies beyond the two ids created in this test, so it names no operator.
    const Status status = c.run(*store_, As(ana), c.unknown ? marko.id + 100 : marko.id);
    ASSERT_FALSE(status.has_value()) << c.name;
    EXPECT_EQ(status.error().Text(), c.error) << c.name;
    // The snapshot is compared after each case, so any write is pinned to the case that made it.
    EXPECT_EQ(Snapshot(), before) << c.name;
  }
}

TEST_F(OperatorStoreTest, ActiveOperatorCannotBeDeactivated) {
  const Operator ana = Create(ctx_, "Ana");
  Create(As(ana), "Marko");
  const std::string before = Snapshot();

  // Ana is the active operator because she was created first, so deactivating her is refused even
  // though Marko could take over.
  const Status status = store_->DeactivateOperator(As(ana), ana.id);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().Text(), "aktivnog operatora nije moguće deaktivirati; prvo odaberite drugog operatora");
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(OperatorStoreTest, SwitchingAndDeactivatingAreAudited) {
  const Operator ana = Create(ctx_, "Ana");
  const Operator marko = Create(As(ana), "Marko");
  const std::string ana_id = std::to_string(ana.id);
  const std::string marko_id = std::to_string(marko.id);

  // Marko activates himself, so he is both actor and entity of the OPERATOR_ACTIVATED row.
  Result<Operator> switched = store_->SetActiveOperator(As(marko), marko.id);
  ASSERT_TRUE(switched.has_value()) << switched.error().Text();
  EXPECT_EQ(switched->display_name, "Marko");
  EXPECT_EQ(Query("SELECT value FROM app_settings WHERE key = 'session.active_operator_id'"), marko_id);
  // updated_at must have the UTC millisecond form, the same 24-character shape as created_at.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM app_settings WHERE key = 'session.active_operator_id' AND updated_at GLOB "
                  "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9].[0-9][0-9][0-9]Z'"),
            "1");
  EXPECT_EQ(LastAuditRow(),
            "Marko|" + marko_id + "|OPERATOR_ACTIVATED|operator|" + marko_id + "|NULL|{\"activeSession\":true}");

  ASSERT_TRUE(store_->DeactivateOperator(As(marko), ana.id).has_value());
  EXPECT_EQ(LastAuditRow(),
            "Marko|" + marko_id + "|OPERATOR_DEACTIVATED|operator|" + ana_id + "|{\"active\":true}|{\"active\":false}");
  // Without include_inactive the deactivated Ana is left out.
  EXPECT_EQ(Names(false), "Marko");
  EXPECT_EQ(Names(true), "Marko,Ana(x)");
}

TEST_F(OperatorStoreTest, ListPutsActiveFirstThenNameIgnoringASCIICaseThenID) {
  const Operator alfa = Create(ctx_, "Alfa");
  const Context ctx = As(alfa);
  // Two inactive operators may share a name; the lower-case one is created
  // first so that only the id can put it first.
  for (const char* name : {"ana", "Ana", "Zora", "boris"}) {
    const Operator op = Create(ctx, name);
    ASSERT_TRUE(store_->DeactivateOperator(ctx, op.id).has_value()) << name;
  }
  // "Ćiro" starts with a non-ASCII letter. Case folding only covers ASCII, so it sorts after
  // "gama".
  for (const char* name : {"gama", "beta", "Ćiro"}) Create(ctx, name);

  // Active operators come before inactive ones. "boris" comes before "Zora" because ASCII case is
  // ignored, and "ana" comes before "Ana" only by id.
  EXPECT_EQ(Names(true), "Alfa,beta,gama,Ćiro,ana(x),Ana(x),boris(x),Zora(x)");
  EXPECT_EQ(Names(false), "Alfa,beta,gama,Ćiro");
}

TEST_F(OperatorStoreTest, ActiveSettingNamingAnInactiveOrUnknownOperatorMeansNone) {
  const Operator ana = Create(ctx_, "Ana");
  const Operator marko = Create(As(ana), "Marko");
  ASSERT_TRUE(store_->DeactivateOperator(As(ana), marko.id).has_value());

  for (const std::int64_t id : {marko.id, marko.id + 100}) {
    // Writes the setting directly, bypassing the store, first pointing at the inactive Marko and
    // then at an id that does not exist. Both must read as no active operator.
    Exec("UPDATE app_settings SET value = '" + std::to_string(id) + "' WHERE key = 'session.active_operator_id'");
    Result<Operator> active = store_->GetActiveOperator(ctx_);
    ASSERT_FALSE(active.has_value()) << id;
    EXPECT_EQ(active.error().Text(), "prije rada potrebno je postaviti aktivnog operatora") << id;
  }
}

TEST_F(OperatorStoreTest, NameSuggestionIsTheSavedOrganizationOperatorNameTrimmed) {
  // With no organization.operator_name row, the suggestion is an empty string, not an error.
  Result<std::string> none = store_->GetOperatorNameSuggestion(ctx_);
  ASSERT_TRUE(none.has_value()) << none.error().Text();
  EXPECT_EQ(*none, "");

  // Leading spaces and the trailing space and tab must all be trimmed off.
  Exec("INSERT INTO app_settings (key, value) VALUES ('organization.operator_name', '  Marija Horvat \t')");
  Result<std::string> saved = store_->GetOperatorNameSuggestion(ctx_);
  ASSERT_TRUE(saved.has_value()) << saved.error().Text();
  EXPECT_EQ(*saved, "Marija Horvat");
}

// A write whose audit row cannot be stored leaves nothing behind: not the
// operator row, not its new name or PIN, not the active-operator setting.
TEST_F(OperatorStoreTest, FailedAuditRollsTheWholeOperationBack) {
  // The trigger aborts every audit_log insert with a recognizable message, and the store's error
  // text must carry that message.
  constexpr char kRefuseAudit[] =
      "CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'audit odbijen'); END";

  // First the very first operator's create is checked. The trigger is then dropped so that Ana and
  // Marko can be set up.
  Exec(kRefuseAudit);
  std::string before = Snapshot();
  Result<Operator> first = store_->CreateOperator(ctx_, "Ana", PinRecord('a'));
  ASSERT_FALSE(first.has_value());
  EXPECT_NE(first.error().Text().find("audit odbijen"), std::string::npos) << first.error().Text();
  EXPECT_EQ(Snapshot(), before);
  Exec("DROP TRIGGER refuse_audit");

  const Operator ana = Create(ctx_, "Ana");
  const Operator marko = Create(As(ana), "Marko");
  Exec(kRefuseAudit);
  before = Snapshot();

  const Context ctx = As(ana);
  // Keeps only the error of any Result, so every case fits the single Status type of the table.
  auto drop = [](auto result) -> Status {
    if (!result.has_value()) return Fail(result.error());
    return {};
  };
  // Each of these writes would add an audit row. With the trigger in place, every one must fail
  // and leave the snapshot as it was. Ana stays active, so deactivating Marko gets as far as the
  // audit insert.
  const std::vector<std::pair<const char*, std::function<Status()>>> cases = {
      {"create", [&] { return drop(store_->CreateOperator(ctx, "Iva", PinRecord('i'))); }},
      {"rename", [&] { return drop(store_->UpdateOperator(ctx, marko.id, "Marko M", std::nullopt)); }},
      {"new PIN", [&] { return drop(store_->UpdateOperator(ctx, marko.id, "Marko", PinRecord('n'))); }},
      {"activate", [&] { return drop(store_->SetActiveOperator(ctx, marko.id)); }},
      {"deactivate", [&] { return store_->DeactivateOperator(ctx, marko.id); }},
  };
  for (const auto& [name, run] : cases) {
    const Status status = run();
    ASSERT_FALSE(status.has_value()) << name;
    EXPECT_NE(status.error().Text().find("audit odbijen"), std::string::npos) << name << ": " << status.error().Text();
    EXPECT_EQ(Snapshot(), before) << name;
  }
}

}  // namespace
}  // namespace kelmira::sqlite
