/*
 * Tests the data-protection audit of the fixture store against a real database. It checks the
 * stored columns for both actor sources, the rollback of a failed audit insert, and the clamp and
 * ordering of the list limit. Rows are seeded and checked with raw SQL through the fixture's Exec
 * and Query. Query joins columns with '|' and rows with newlines, as the expected strings show.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/domain/audit_actor.h"
#include "internal/repository/sqlite/store.h"
#include "internal/repository/sqlite/testing/store_fixture.h"

namespace kelmira::sqlite {
namespace {

class DataProtectionStoreTest : public test_support::StoreFixture {
 protected:
  // `count` rows of entity type "database" with one created_at each, the
  // action naming the row's order ("A1" oldest), plus a row of another type.
  void SeedAudit(int count) {
    // A recursive CTE yields i = 1..count. Each row is i minutes after a fixed base time and has
    // action 'A' || i, so A1 is oldest. The final employee row is dated after all of them, so it
    // would come first if the entity filter failed.
    Exec(
        "INSERT INTO audit_log (created_at, actor, action, entity_type, entity_id) "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(count) +
        ") SELECT strftime('%Y-%m-%dT%H:%M:%fZ', '2026-01-01', '+' || i || ' minutes'), 'sustav', 'A' || i, "
        "'database', 0 FROM n;"
        "INSERT INTO audit_log (created_at, actor, action, entity_type, entity_id) "
        "VALUES ('2030-01-01T00:00:00.000Z', 'sustav', 'EMPLOYEE_CREATED', 'employee', 1);");
  }
};

// Fills fields the audit image leaves out (path, created_at, reason, managed), so the expected
// JSON proves they are dropped and only five keys remain.
BackupInfo Backup() {
  BackupInfo b;
  b.file_name = "kelmira-2026-12-01.db";
  b.path = "/ne/smije/u/zapis/kelmira-2026-12-01.db";
  b.created_at = "2026-12-01T08:00:00Z";
  b.reason = "MONTHLY";
  b.schema_version = 13;
  b.size_bytes = 40960;
  b.sha256 = std::string(64, 'a');
  b.valid = true;
  b.managed = true;
  return b;
}

TEST_F(DataProtectionStoreTest, RecordWritesPayloadActorAndReason) {
  // Operator 7 must exist because audit_log.actor_id is a foreign key, as the failing test below
  // relies on.
  Exec(
      "INSERT INTO operators (id, display_name, pin_algorithm, pin_version, pin_iterations, pin_salt, pin_hash) "
      "VALUES (7, 'Ana', 'PBKDF2-SHA256', 1, 210000, zeroblob(16), zeroblob(32));");
  // A second payload shows an empty checksum stored as "" and valid as false, not omitted.
  BackupInfo without_checksum = Backup();
  without_checksum.sha256.clear();
  without_checksum.valid = false;

  // Blank reason "  " and no context operator: expects actor "sustav", NULL id and NULL reason.
  ASSERT_TRUE(store_->RecordDataProtectionAudit(ctx_, "BACKUP_MONTHLY_CREATED", "  ", Backup()).has_value());
  ASSERT_TRUE(store_
                  ->RecordDataProtectionAudit(ContextWithAuditActor(ctx_, AuditActor{7, "Ana"}), "RESTORE_STAGED",
                                              " vraćanje nakon kvara diska ", without_checksum)
                  .has_value());

  // COALESCE renders NULL as the text NULL, so NULL and empty text can be told apart in the joined
  // output.
  EXPECT_EQ(Query("SELECT actor, COALESCE(actor_id, 'NULL'), action, entity_type, entity_id, "
                  "COALESCE(before_json, 'NULL'), after_json, COALESCE(reason, 'NULL') FROM audit_log ORDER BY id"),
            "sustav|NULL|BACKUP_MONTHLY_CREATED|database|0|NULL|"
            "{\"fileName\":\"kelmira-2026-12-01.db\",\"schemaVersion\":13,\"sha256\":\"" +
                std::string(64, 'a') +
                "\",\"sizeBytes\":40960,\"valid\":true}|NULL\n"
                "Ana|7|RESTORE_STAGED|database|0|NULL|"
                "{\"fileName\":\"kelmira-2026-12-01.db\",\"schemaVersion\":13,\"sha256\":\"\","
                "\"sizeBytes\":40960,\"valid\":false}|vraćanje nakon kvara diska");

  Result<std::vector<DataProtectionAuditEntry>> list = store_->ListDataProtectionAudit(ctx_, 10);
  ASSERT_TRUE(list.has_value()) << list.error().Text();
  ASSERT_EQ(list->size(), 2u);
  // Both rows may share one millisecond: the later row still comes first.
  EXPECT_EQ((*list)[0].action, "RESTORE_STAGED");
  // The id comes from the context operator, not from the empty actor passed in.
  EXPECT_EQ((*list)[0].actor_id, std::optional<std::int64_t>(7));
  EXPECT_EQ((*list)[0].reason, "vraćanje nakon kvara diska");
  EXPECT_EQ((*list)[1].actor, "sustav");
  EXPECT_EQ((*list)[1].actor_id, std::nullopt);
  // The NULL reason of the first row is read back as empty text.
  EXPECT_EQ((*list)[1].reason, "");
}

TEST_F(DataProtectionStoreTest, FailedAuditLeavesNoRow) {
  // The context names an operator without a row: the actor's foreign key fails.
  const Status status = store_->RecordDataProtectionAudit(ContextWithAuditActor(ctx_, AuditActor{99, "Nitko"}),
                                                          "BACKUP_MANUAL_CREATED", "", Backup());
  // Operator 99 has no row, so the audit insert's foreign key fails, and the error text is
  // returned unwrapped.
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().Text(), "FOREIGN KEY constraint failed");
  // No row remains, because WithTransaction rolled back the failed insert.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM audit_log"), "0");
}

TEST_F(DataProtectionStoreTest, ListKeepsLimitInRangeAndNewestFirst) {
  // 120 rows is more than the cap of 100, so the capped and default cases are all filled
  // completely.
  SeedAudit(120);
  struct Case {
    const char* name;
    int limit;
    std::size_t rows;
  };
  // Out-of-range limits fall back to 20 rows; in-range limits are returned exactly.
  constexpr Case kCases[] = {
      {"zero", 0, 20}, {"negative", -5, 20}, {"above the cap", 101, 20},
      {"one", 1, 1},   {"in range", 37, 37}, {"the cap", 100, 100},
  };
  for (const Case& c : kCases) {
    Result<std::vector<DataProtectionAuditEntry>> list = store_->ListDataProtectionAudit(ctx_, c.limit);
    ASSERT_TRUE(list.has_value()) << c.name << ": " << list.error().Text();
    ASSERT_EQ(list->size(), c.rows) << c.name;
    // Newest first, and the employee row (newer than all) never appears.
    EXPECT_EQ(list->front().action, "A120") << c.name;
    // Worked example: limit 37 returns A120 down to A84, since 121 - 37 = 84.
    EXPECT_EQ(list->back().action, "A" + std::to_string(121 - c.rows)) << c.name;
  }
}

}  // namespace
}  // namespace kelmira::sqlite
