/*
 * Exercises the PIN derivation, the PIN check and OperatorService against a real migrated SQLite
 * store, and also the JSON field lists. Most tests create operators through the fixture's Create
 * helper, make one service call, and then compare the returned view, the last audit row and a
 * Snapshot of the tables. Failure cases assert that Snapshot is unchanged, so a rejected call must
 * write nothing. An independent Pbkdf2 helper recomputes expected hashes, and StoredRecord and Hex
 * let tests plant records in the database or hand them straight to VerifyOperatorPIN.
 */
#include "internal/application/operator_service.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/application/actor_provider.h"
#include "internal/application/operator_service_json.h"
#include "internal/domain/audit_actor.h"
#include "internal/domain/errors.h"
#include "internal/repository/sqlite/store.h"
#include "internal/repository/sqlite/testing/store_fixture.h"

namespace kelmira {
namespace {

// PBKDF2-HMAC-SHA256 computed here, apart from the code under test.
std::string Pbkdf2(std::string_view pin, std::string_view salt, int iterations, int bytes = 32) {
  // The output string is sized to the key length and filled in place by OpenSSL.
  std::string out(static_cast<std::size_t>(bytes), '\0');
  const int ok = PKCS5_PBKDF2_HMAC(pin.data(), static_cast<int>(pin.size()),
                                   reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                                   iterations, EVP_sha256(), bytes, reinterpret_cast<unsigned char*>(out.data()));
  // EXPECT is used instead of ASSERT because this helper returns a value; a failure is recorded
  // and the zero-filled string is returned.
  EXPECT_EQ(ok, 1);
  return out;
}

OperatorPIN StoredRecord(std::string_view pin, int iterations) {
  OperatorPIN record;
  record.algorithm = "PBKDF2-SHA256";
  record.version = 1;
  record.iterations = iterations;
  // The fixed salt is 16 bytes, exactly the minimum, so records built here pass the salt check and
  // only the iteration count varies between callers.
  record.salt = "0123456789abcdef";
  record.hash = Pbkdf2(pin, record.salt, iterations);
  return record;
}

std::string Hex(std::string_view bytes) {
  // Uppercase hex, two digits per byte, for SQLite X'...' blob literals; for example byte 0x3A
  // becomes "3A".
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    // c >> 4 gives the high nibble and c & 15 the low one; unsigned char keeps both within 0..15
    // as indexes into kDigits.
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// A real database file in a fresh temporary folder, migrated by the program's
// own runner, with the SQLite store and the service over it.
class OperatorServiceTest : public sqlite::test_support::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    // The service is built over the fixture's store only after the base SetUp has opened and
    // migrated it.
    service_ = std::make_unique<OperatorService>(*store_);
  }

  // What a failed operation must leave untouched.
  std::string Snapshot() {
    // Returns row counts of the three tables, then every operator's PIN columns and updated_at,
    // then all settings, one query per line. An empty database yields "0|0|0" followed by two
    // empty lines.
    return Query(
               "SELECT (SELECT COUNT(*) FROM operators), (SELECT COUNT(*) FROM app_settings), "
               "(SELECT COUNT(*) FROM audit_log)") +
           "\n" +
           Query(
               "SELECT id, display_name, active, pin_iterations, hex(pin_salt), hex(pin_hash), updated_at "
               "FROM operators ORDER BY id") +
           "\n" + Query("SELECT key, value FROM app_settings ORDER BY key");
  }

  std::string LastAuditRow() {
    // A NULL actor_id is shown as the word NULL, so a missing id shows up in the comparison.
    return Query(
        "SELECT actor, COALESCE(actor_id, 'NULL'), action, entity_id FROM audit_log "
        "ORDER BY id DESC LIMIT 1");
  }

  // Creates an operator, authorised by `current_pin`; returns its id.
  std::int64_t Create(std::string_view name, std::string_view pin, std::string_view current_pin = "") {
    // The PIN is passed as its own confirmation, so only the PIN rule, the name or current_pin can
    // make this fail.
    const CreateOperatorInput input{std::string(name), std::string(pin), std::string(pin), std::string(current_pin)};
    Result<OperatorSessionView> session = service_->Create(ctx_, input);
    EXPECT_TRUE(session.has_value()) << name << ": " << session.error().Text();
    if (!session.has_value()) return 0;
    for (const OperatorView& op : session->operators) {
      // The id is found by display name in the returned view, so the name must come back exactly
      // as given.
      if (op.display_name == name) return op.id;
    }
    ADD_FAILURE() << name << " not listed";
    // 0 marks failure; callers carry it on, and their later checks then fail.
    return 0;
  }

  std::unique_ptr<OperatorService> service_;
};

TEST_F(OperatorServiceTest, FreshDatabaseAsksForTheFirstOperator) {
  // A fresh database has no operators, no active one and no saved name, so the view asks for
  // onboarding with an empty suggestion.
  Result<OperatorSessionView> session = service_->Session(ctx_);
  ASSERT_TRUE(session.has_value()) << session.error().Text();
  EXPECT_EQ(nlohmann::ordered_json(*session).dump(),
            R"({"needsOnboarding":true,"suggestedName":"","activeOperator":null,"operators":[]})");

  // The saved setting has surrounding spaces; the suggestion comes back trimmed.
  Exec("INSERT INTO app_settings (key, value) VALUES ('organization.operator_name', '  Marija Horvat ')");
  session = service_->Session(ctx_);
  ASSERT_TRUE(session.has_value()) << session.error().Text();
  EXPECT_TRUE(session->needs_onboarding);
  EXPECT_EQ(session->suggested_name, "Marija Horvat");

  // With no active operator, CurrentActor fails with kErrNoActiveOperator.
  Result<AuditActor> actor = service_->CurrentActor(ctx_);
  ASSERT_FALSE(actor.has_value());
  EXPECT_TRUE(Is(actor.error(), kErrNoActiveOperator)) << actor.error().Text();
}

TEST_F(OperatorServiceTest, FirstOperatorNeedsNoPINAndBecomesActiveAndItsOwnCreator) {
  // A name is saved, but once an operator is active suggested_name is empty in the view.
  Exec("INSERT INTO app_settings (key, value) VALUES ('organization.operator_name', 'Marija')");
  // No current PIN is given, and the padded name is stored trimmed.
  const CreateOperatorInput input{"  Ana  ", "4821", "4821", ""};
  Result<OperatorSessionView> session = service_->Create(ctx_, input);
  ASSERT_TRUE(session.has_value()) << session.error().Text();

  const std::string id = Query("SELECT id FROM operators");
  EXPECT_EQ(nlohmann::ordered_json(*session).dump(),
            R"({"needsOnboarding":false,"suggestedName":"","activeOperator":{"id":)" + id +
                R"(,"displayName":"Ana","active":true,"selected":true},"operators":[{"id":)" + id +
                R"(,"displayName":"Ana","active":true,"selected":true}]})");
  // Actor and entity carry the same id: the first operator is recorded as its own creator.
  EXPECT_EQ(LastAuditRow(), "Ana|" + id + "|OPERATOR_CREATED|" + id);
  // The PIN itself is stored nowhere.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM operators WHERE instr(pin_hash, '4821') > 0 OR instr(pin_salt, '4821') > 0 "
                  "OR instr(display_name, '4821') > 0"),
            "0");
  // COALESCE turns a missing after_json into an empty string so instr still yields 0 for such rows
  // instead of NULL.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM audit_log WHERE instr(COALESCE(after_json, ''), '4821') > 0"), "0");
}

TEST_F(OperatorServiceTest, PINRule) {
  struct Case {
    const char* name;
    const char* pin;
    bool accepted;
  };
  // The two non-ASCII digit cases are rejected because the rule accepts only the bytes '0' to '9'.
  static constexpr Case kCases[] = {
      {"three digits", "123", false},
      {"nine digits", "123456789", false},
      {"four digits", "4821", true},
      {"eight digits", "48213579", true},
      {"four zeros", "0000", true},
      {"eight zeros", "00000000", true},
      {"empty", "", false},
      {"leading blank", " 4821", false},
      {"trailing blank", "4821 ", false},
      {"letters", "48a1", false},
      {"arabic-indic digits", "\u0664\u0668\u0662\u0661", false},
      {"fullwidth digits", "\uff14\uff18\uff12\uff11", false},
  };
  for (const Case& c : kCases) {
    // Each case starts from empty tables, so every Create makes a first operator that needs no
    // current PIN.
    Exec("DELETE FROM audit_log; DELETE FROM app_settings; DELETE FROM operators;");
    Result<OperatorSessionView> session = service_->Create(ctx_, CreateOperatorInput{"Ana", c.pin, c.pin, ""});
    if (!c.accepted) {
      ASSERT_FALSE(session.has_value()) << c.name;
      // Every rejected PIN gets the single invalid-PIN text and leaves no operator row.
      EXPECT_EQ(session.error().Text(), "PIN operatora nije ispravan") << c.name;
      EXPECT_EQ(Query("SELECT COUNT(*) FROM operators"), "0") << c.name;
      continue;
    }
    ASSERT_TRUE(session.has_value()) << c.name << ": " << session.error().Text();
    // Accepted PINs, all-zero ones included, must also authorise afterwards.
    Result<AuditActor> actor = service_->AuthorizeCurrentActor(ctx_, c.pin);
    ASSERT_TRUE(actor.has_value()) << c.name << ": " << actor.error().Text();
    EXPECT_EQ(actor->display_name, "Ana") << c.name;
  }
}

TEST_F(OperatorServiceTest, PINIsCheckedAsGivenNeverTrimmed) {
  Create("Ana", "4821");
  // The stored PIN is "4821". " 4821", "4821 ", "4821\n" and "482" fail the rule, while "04821"
  // passes it and fails the hash comparison. Both kinds of failure report kErrInvalidOperatorPIN.
  for (const char* pin : {" 4821", "4821 ", "4821\n", "04821", "482"}) {
    Result<AuditActor> actor = service_->AuthorizeCurrentActor(ctx_, pin);
    ASSERT_FALSE(actor.has_value()) << Quote(pin);
    EXPECT_TRUE(Is(actor.error(), kErrInvalidOperatorPIN)) << Quote(pin) << ": " << actor.error().Text();
  }
}

TEST_F(OperatorServiceTest, DifferentConfirmationFailsBeforeAnythingIsStored) {
  Result<OperatorSessionView> session = service_->Create(ctx_, CreateOperatorInput{"Ana", "4821", "4822", ""});
  ASSERT_FALSE(session.has_value());
  EXPECT_EQ(session.error().Text(), "PIN operatora nije ispravan");
  // The confirmation is compared before derivation and before the store is read, so the snapshot
  // still shows empty tables.
  EXPECT_EQ(Snapshot(), "0|0|0\n\n");
}

TEST_F(OperatorServiceTest, LaterOperatorsNeedTheActiveOperatorsPIN) {
  const std::int64_t ana = Create("Ana", "4821");
  const std::string before = Snapshot();
  // Empty, wrong and a five-digit near miss each fail authorisation and write nothing, even though
  // the new operator's own PIN is valid.
  for (const char* current : {"", "1111", "48211"}) {
    Result<OperatorSessionView> session = service_->Create(ctx_, CreateOperatorInput{"Marko", "5555", "5555", current});
    ASSERT_FALSE(session.has_value()) << Quote(current);
    EXPECT_EQ(session.error().Text(), "PIN operatora nije ispravan") << Quote(current);
    EXPECT_EQ(Snapshot(), before) << Quote(current);
  }

  const std::int64_t marko = Create("Marko", "5555", "4821");
  // The audit row names the authorising first operator as actor and the new operator as entity.
  EXPECT_EQ(LastAuditRow(), "Ana|" + std::to_string(ana) + "|OPERATOR_CREATED|" + std::to_string(marko));
  Result<AuditActor> actor = service_->CurrentActor(ctx_);
  ASSERT_TRUE(actor.has_value()) << actor.error().Text();
  // Creating another operator does not change which one is active.
  EXPECT_EQ(actor->operator_id, ana);

  // An inactive operator still counts: no second "first operator".
  Exec("UPDATE operators SET active = 0");
  // Operators exist, so authorisation is still demanded, and with none active it fails with
  // kErrNoActiveOperator instead of treating the new one as a first operator.
  Result<OperatorSessionView> session = service_->Create(ctx_, CreateOperatorInput{"Iva", "7777", "7777", ""});
  ASSERT_FALSE(session.has_value());
  EXPECT_TRUE(Is(session.error(), kErrNoActiveOperator)) << session.error().Text();
}

TEST_F(OperatorServiceTest, DuplicateNameFromTheStorePassesThroughAndStoresNothing) {
  Create("Ana", "4821");
  const std::string before = Snapshot();
  // "ANA" differs from the existing name only in case; the store rejects it, and its duplicate
  // text reaches the caller unchanged.
  Result<OperatorSessionView> session = service_->Create(ctx_, CreateOperatorInput{"ANA", "5555", "5555", "4821"});
  ASSERT_FALSE(session.has_value());
  EXPECT_EQ(session.error().Text(), "šifra ili naziv već postoji");
  // The new PIN was already derived, but nothing was written.
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(OperatorServiceTest, UpdateKeepsOrReplacesThePIN) {
  Create("Ana", "4821");
  const std::int64_t marko = Create("Marko", "5555", "4821");
  // LIKE with a prefix keeps the query matching the operator after it is renamed.
  constexpr char kPinColumns[] =
      "SELECT pin_algorithm, pin_version, pin_iterations, hex(pin_salt), hex(pin_hash) "
      "FROM operators WHERE display_name LIKE 'Marko%'";
  const std::string pin_before = Query(kPinColumns);

  Result<OperatorSessionView> renamed =
      service_->Update(ctx_, UpdateOperatorInput{marko, " Marko Marić ", "", "  ", "4821"});
  ASSERT_TRUE(renamed.has_value()) << renamed.error().Text();
  // at(1) relies on the list placing the second operator after the first.
  EXPECT_EQ(renamed->operators.at(1).display_name, "Marko Marić");
  // All five PIN columns, salt and hash included, are unchanged byte for byte.
  EXPECT_EQ(Query(kPinColumns), pin_before);

  struct Case {
    const char* name;
    UpdateOperatorInput input;
    const char* error;
  };
  // Each case fails at a different step: confirmation alone, mismatch, the PIN rule, wrong current
  // PIN, missing current PIN, the id guard, name validation, and the store's lookup of an unknown
  // id.
  const Case cases[] = {
      {"only the confirmation", {marko, "Marko", "", "6666", "4821"}, "PIN operatora nije ispravan"},
      {"confirmation differs", {marko, "Marko", "6666", "6667", "4821"}, "PIN operatora nije ispravan"},
      {"new PIN too short", {marko, "Marko", "666", "666", "4821"}, "PIN operatora nije ispravan"},
      {"wrong current PIN", {marko, "Marko", "6666", "6666", "5555"}, "PIN operatora nije ispravan"},
      {"no current PIN", {marko, "Marko", "", "", ""}, "PIN operatora nije ispravan"},
      {"id zero", {0, "Marko", "", "", "4821"}, "operator nije ispravan"},
      {"name too short", {marko, " M ", "", "", "4821"}, "operator nije ispravan"},
      {"unknown id", {marko + 100, "Marko", "", "", "4821"}, "operator nije pronađen"},
  };
  const std::string before = Snapshot();
  for (const Case& c : cases) {
    Result<OperatorSessionView> session = service_->Update(ctx_, c.input);
    ASSERT_FALSE(session.has_value()) << c.name;
    EXPECT_EQ(session.error().Text(), c.error) << c.name;
    // Snapshot includes updated_at, so a failed update must not touch even the timestamp.
    EXPECT_EQ(Snapshot(), before) << c.name;
  }

  Result<OperatorSessionView> repinned =
      service_->Update(ctx_, UpdateOperatorInput{marko, "Marko", "6666", "6666", "4821"});
  ASSERT_TRUE(repinned.has_value()) << repinned.error().Text();
  // A new derivation has a fresh salt, so the stored columns differ.
  EXPECT_NE(Query(kPinColumns), pin_before);
  // Activate checks the operator's own stored PIN, so it shows which PIN is now stored.
  Result<OperatorSessionView> old_pin = service_->Activate(ctx_, marko, "5555");
  ASSERT_FALSE(old_pin.has_value());
  EXPECT_TRUE(Is(old_pin.error(), kErrInvalidOperatorPIN)) << old_pin.error().Text();
  Result<OperatorSessionView> new_pin = service_->Activate(ctx_, marko, "6666");
  ASSERT_TRUE(new_pin.has_value()) << new_pin.error().Text();
}

TEST_F(OperatorServiceTest, ActivationNeedsTheActivatedOperatorsOwnPINAndNamesIt) {
  const std::int64_t ana = Create("Ana", "4821");
  const std::int64_t marko = Create("Marko", "5555", "4821");
  const std::int64_t iva = Create("Iva", "7777", "4821");
  // The third operator is deactivated with the active operator's PIN, so an inactive case exists.
  ASSERT_TRUE(service_->Deactivate(ctx_, iva, "4821").has_value());

  struct Case {
    const char* name;
    std::int64_t id;
    const char* pin;
    const char* error;
  };
  // The active operator's PIN does not activate another operator. An inactive operator is refused
  // even with its own correct PIN. Id zero is refused by the service before OperatorForPIN runs.
  const Case cases[] = {
      {"active operator's PIN", marko, "4821", "PIN operatora nije ispravan"},
      {"malformed PIN", marko, "55 55", "PIN operatora nije ispravan"},
      {"inactive operator", iva, "7777", "operator nije aktivan"},
      {"unknown operator", marko + 100, "5555", "operator nije pronađen"},
      {"id zero, refused before the PIN is looked at", 0, "5555", "operator nije ispravan"},
  };
  const std::string before = Snapshot();
  for (const Case& c : cases) {
    Result<OperatorSessionView> session = service_->Activate(ctx_, c.id, c.pin);
    ASSERT_FALSE(session.has_value()) << c.name;
    EXPECT_EQ(session.error().Text(), c.error) << c.name;
    EXPECT_EQ(Snapshot(), before) << c.name;
  }

  // With the target's own PIN the switch succeeds while another operator is active.
  Result<OperatorSessionView> session = service_->Activate(ctx_, marko, "5555");
  ASSERT_TRUE(session.has_value()) << session.error().Text();
  ASSERT_TRUE(session->active_operator.has_value());
  EXPECT_EQ(session->active_operator->id, marko);
  // Only the newly active operator is marked selected.
  for (const OperatorView& op : session->operators) EXPECT_EQ(op.selected, op.id == marko) << op.display_name;
  // The switch is recorded with the newly active operator as both actor and entity.
  EXPECT_EQ(LastAuditRow(), "Marko|" + std::to_string(marko) + "|OPERATOR_ACTIVATED|" + std::to_string(marko));

  // From now on Marko's PIN authorises, Ana's does not.
  Result<AuditActor> ana_pin = service_->AuthorizeCurrentActor(ctx_, "4821");
  // After the switch, AuthorizeCurrentActor checks against the new operator's record, so the
  // previous operator's PIN fails.
  ASSERT_FALSE(ana_pin.has_value());
  EXPECT_TRUE(Is(ana_pin.error(), kErrInvalidOperatorPIN));
  Result<AuditActor> marko_pin = service_->AuthorizeCurrentActor(ctx_, "5555");
  ASSERT_TRUE(marko_pin.has_value()) << marko_pin.error().Text();
  EXPECT_EQ(marko_pin->operator_id, marko);
  EXPECT_NE(marko_pin->operator_id, ana);
}

TEST_F(OperatorServiceTest, DeactivationNeedsTheActivePINAndSparesTheActiveOperator) {
  const std::int64_t ana = Create("Ana", "4821");
  const std::int64_t marko = Create("Marko", "5555", "4821");
  const std::string before = Snapshot();

  struct Case {
    const char* name;
    std::int64_t id;
    const char* pin;
    const char* error;
  };
  // The store refuses to deactivate the active operator even with the right PIN. The target's own
  // PIN fails because authorisation uses the active operator's PIN.
  const Case cases[] = {
      {"the active operator, right PIN", ana, "4821",
       "aktivnog operatora nije moguće deaktivirati; prvo odaberite drugog operatora"},
      {"the deactivated operator's own PIN", marko, "5555", "PIN operatora nije ispravan"},
      {"id zero", 0, "4821", "operator nije ispravan"},
      {"unknown operator", marko + 100, "4821", "operator nije pronađen"},
  };
  for (const Case& c : cases) {
    Result<OperatorSessionView> session = service_->Deactivate(ctx_, c.id, c.pin);
    ASSERT_FALSE(session.has_value()) << c.name;
    EXPECT_EQ(session.error().Text(), c.error) << c.name;
    // None of these cases writes anything, audit rows included.
    EXPECT_EQ(Snapshot(), before) << c.name;
  }

  // The active operator's PIN deactivates the other operator.
  Result<OperatorSessionView> session = service_->Deactivate(ctx_, marko, "4821");
  ASSERT_TRUE(session.has_value()) << session.error().Text();
  // Deactivated operators stay in the list in id order, inactive and unselected.
  ASSERT_EQ(session->operators.size(), 2u);
  EXPECT_EQ(session->operators[0].id, ana);
  EXPECT_EQ(session->operators[1].id, marko);
  EXPECT_FALSE(session->operators[1].active);
  EXPECT_FALSE(session->operators[1].selected);
  // The audit row names the authorising active operator as actor and the deactivated one as
  // entity.
  EXPECT_EQ(LastAuditRow(), "Ana|" + std::to_string(ana) + "|OPERATOR_DEACTIVATED|" + std::to_string(marko));
}

TEST_F(OperatorServiceTest, StoredRecordWithFewerIterationsStillVerifies) {
  Create("Ana", "4821");
  const OperatorPIN record = StoredRecord("4821", 150000);
  // The record is written into the database through Hex blob literals, bypassing the service, with
  // an iteration count below 210000 but above the minimum.
  Exec("UPDATE operators SET pin_iterations = 150000, pin_salt = X'" + Hex(record.salt) + "', pin_hash = X'" +
       Hex(record.hash) + "'");

  // Verification uses the stored count, so this record still matches, and a wrong PIN still fails.
  Result<AuditActor> actor = service_->AuthorizeCurrentActor(ctx_, "4821");
  ASSERT_TRUE(actor.has_value()) << actor.error().Text();
  Result<AuditActor> wrong = service_->AuthorizeCurrentActor(ctx_, "4822");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_TRUE(Is(wrong.error(), kErrInvalidOperatorPIN));
}

// Records the database would refuse can still reach the check (an older
// schema, a damaged file); they never verify.
TEST(VerifyOperatorPINTest, AcceptsOnlyUsableRecordsThatMatch) {
  struct Case {
    const char* name;
    OperatorPIN record;
    const char* pin;
    bool accepted;
  };
  // with takes the record by value and changes only that copy, so base stays intact for the other
  // cases.
  auto with = [](OperatorPIN record, auto change) {
    change(record);
    return record;
  };
  const OperatorPIN base = StoredRecord("4821", 150000);
  // The iteration cases probe the 100000 minimum from both sides; each other case breaks one field
  // of an otherwise matching record.
  const Case cases[] = {
      {"150000 iterations", base, "4821", true},
      {"100000 iterations", StoredRecord("4821", 100000), "4821", true},
      {"wrong PIN", base, "4812", false},
      {"99999 iterations", StoredRecord("4821", 99999), "4821", false},
      {"31-byte hash", with(base, [](OperatorPIN& r) { r.hash.pop_back(); }), "4821", false},
      {"33-byte hash", with(base, [](OperatorPIN& r) { r.hash.push_back('\0'); }), "4821", false},
      {"last hash byte differs", with(base, [](OperatorPIN& r) { r.hash.back() ^= 1; }), "4821", false},
      {"15-byte salt",
       with(base,
            [](OperatorPIN& r) {
              r.salt.pop_back();
              // The hash is recomputed over the shortened salt, so only the salt length can cause
              // the rejection.
              r.hash = Pbkdf2("4821", r.salt, 150000);
            }),
       "4821", false},
      {"other algorithm", with(base, [](OperatorPIN& r) { r.algorithm = "PBKDF2-SHA1"; }), "4821", false},
      {"version 2", with(base, [](OperatorPIN& r) { r.version = 2; }), "4821", false},
  };
  for (const Case& c : cases) {
    const Status status = VerifyOperatorPIN(c.record, c.pin);
    if (c.accepted) {
      EXPECT_TRUE(status.has_value()) << c.name << ": " << status.error().Text();
    } else {
      ASSERT_FALSE(status.has_value()) << c.name;
      // Every rejection, whether a wrong PIN or an unusable record, carries the same invalid-PIN
      // text.
      EXPECT_EQ(status.error().Text(), "PIN operatora nije ispravan") << c.name;
    }
  }
}

TEST(DeriveOperatorPINTest, ProducesAFreshlySaltedPBKDF2Record) {
  Result<OperatorPIN> first = DeriveOperatorPIN("00000000");
  Result<OperatorPIN> second = DeriveOperatorPIN("00000000");
  ASSERT_TRUE(first.has_value()) << first.error().Text();
  ASSERT_TRUE(second.has_value()) << second.error().Text();
  EXPECT_EQ(first->algorithm, "PBKDF2-SHA256");
  EXPECT_EQ(first->version, 1);
  EXPECT_EQ(first->iterations, 210000);
  ASSERT_EQ(first->salt.size(), 16u);
  // The stored hash equals an independent PBKDF2 over the returned salt with 210000 iterations.
  EXPECT_EQ(first->hash, Pbkdf2("00000000", first->salt, 210000));
  // Fresh random salts make both salt and hash differ between two derivations of the same PIN.
  EXPECT_NE(first->salt, second->salt);
  EXPECT_NE(first->hash, second->hash);
}

TEST_F(OperatorServiceTest, ActorContextsCarryTheProvidersOperator) {
  // The system provider needs no operator and carries operator id 0 with its own display name.
  Result<ActorContext> system = MakeActorContext(ctx_, SystemActorProvider());
  ASSERT_TRUE(system.has_value()) << system.error().Text();
  EXPECT_EQ(system->display_name, "sustav");
  const ContextAuditActor system_actor = AuditActorFromContext(system->ctx);
  EXPECT_EQ(system_actor.operator_id, 0);
  EXPECT_EQ(system_actor.display_name, "sustav");

  // With no active operator the service, used as a provider, refuses to make a context.
  Result<ActorContext> none = MakeActorContext(ctx_, *service_);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().Text(), "prije rada potrebno je postaviti aktivnog operatora");

  const std::int64_t ana = Create("Ana", "4821");
  // An authorised context needs the active operator's PIN; the context it makes carries that
  // operator's id for auditing.
  Result<ActorContext> wrong = MakeAuthorizedActorContext(ctx_, *service_, "1111");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_TRUE(Is(wrong.error(), kErrInvalidOperatorPIN));
  Result<ActorContext> authorized = MakeAuthorizedActorContext(ctx_, *service_, "4821");
  ASSERT_TRUE(authorized.has_value()) << authorized.error().Text();
  EXPECT_EQ(authorized->display_name, "Ana");
  EXPECT_EQ(AuditActorFromContext(authorized->ctx).operator_id, ana);
}

TEST(OperatorJSONTest, InputsDecodeFromTheInterfaceKeys) {
  // Each camelCase key lands in its field even when PIN and confirmation differ, since decoding
  // does no validation.
  Result<CreateOperatorInput> create = DecodeJSONText<CreateOperatorInput>(
      R"({"displayName":"Ana","pin":"4821","pinConfirm":"4822","currentPin":"0000"})");
  ASSERT_TRUE(create.has_value()) << create.error().Text();
  EXPECT_EQ(create->display_name, "Ana");
  EXPECT_EQ(create->pin, "4821");
  EXPECT_EQ(create->pin_confirm, "4822");
  EXPECT_EQ(create->current_pin, "0000");

  Result<UpdateOperatorInput> update = DecodeJSONText<UpdateOperatorInput>(
      R"({"id":7,"displayName":"Marko","newPin":"1234","newPinConfirm":"1235","currentPin":"4821"})");
  ASSERT_TRUE(update.has_value()) << update.error().Text();
  EXPECT_EQ(update->id, 7);
  EXPECT_EQ(update->display_name, "Marko");
  EXPECT_EQ(update->new_pin, "1234");
  EXPECT_EQ(update->new_pin_confirm, "1235");
  EXPECT_EQ(update->current_pin, "4821");

  // A string where the id number belongs makes decoding fail with kErrInvalidJSON instead of
  // throwing.
  Result<UpdateOperatorInput> bad = DecodeJSONText<UpdateOperatorInput>(R"({"id":"7"})");
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(Is(bad.error(), kErrInvalidJSON)) << bad.error().Text();

  const OperatorSessionView view{false,
                                 "",
                                 OperatorView{3, "Ana", true, true},
                                 {OperatorView{3, "Ana", true, true}, OperatorView{5, "Iva", false, false}}};
  // Encoding and then decoding gives a view that encodes to the same ordered JSON, with the
  // optional active operator and both list entries intact.
  const nlohmann::json round = nlohmann::json(view);
  const OperatorSessionView back = round.get<OperatorSessionView>();
  EXPECT_EQ(nlohmann::ordered_json(back).dump(), nlohmann::ordered_json(view).dump());
  EXPECT_EQ(back.operators.size(), 2u);
  ASSERT_TRUE(back.active_operator.has_value());
  EXPECT_EQ(back.active_operator->display_name, "Ana");
}

}  // namespace
}  // namespace kelmira
