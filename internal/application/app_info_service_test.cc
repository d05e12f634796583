/*
 * Checks AppInfoService against a migrated database: ready, schema version equal to the runner's
 * latest, and the exact JSON. It also checks a table of unusable handles, each of which must read
 * not ready with version 0 and must not fail. The fixture opens files in a temporary folder, and
 * the case setups call its helpers through the test reference.
 */
#include "internal/application/app_info_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "internal/application/app_info_service_json.h"
#include "internal/repository/sqlite/migration_runner.h"
#include "internal/repository/sqlite/open.h"
#include "internal/repository/sqlite/store.h"
#include "internal/repository/sqlite/testing/store_fixture.h"
#include "migrations/migrations.h"

namespace kelmira {
namespace {

class AppInfoServiceTest : public ::testing::Test {
 public:  // the case table calls the helpers
  // Opens without migrations. EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a
  // function that returns a value, so a failure is recorded and null is returned.
  std::shared_ptr<sqlite::Database> Open(const std::string& name) {
    auto db = sqlite::OpenWithSynchronous(ctx_, dir_.File(name), "FULL");
    EXPECT_TRUE(db.has_value()) << db.error().Text();
    return db.has_value() ? *db : nullptr;
  }

  // A database with every migration applied: only the case's fault can make it unready.
  std::shared_ptr<sqlite::Database> OpenMigrated(const std::string& name) {
    auto db = sqlite::test_support::OpenMigrated(dir_.File(name));
    EXPECT_TRUE(db.has_value()) << db.error().Text();
    return db.has_value() ? *db : nullptr;
  }

  Context ctx_ = Context::Background();
  sqlite::test_support::TempDir dir_;
};

TEST_F(AppInfoServiceTest, MigratedDatabaseIsReadyWithItsSchemaVersion) {
  const sqlite::MigrationRunner runner(embedded::MigrationFiles());
  auto db = OpenMigrated("kelmira.db");
  ASSERT_NE(db, nullptr);
  const auto latest = runner.LatestVersion();
  ASSERT_TRUE(latest.has_value());
  // A positive latest version keeps the ready case distinguishable from the 0 reported when not
  // ready.
  ASSERT_GT(*latest, 0);

  const std::unique_ptr<sqlite::Store> store = sqlite::NewStore(db);
  const AppInfoService service("Kelmira Vantor", "1.3.7", store.get());
  const AppInfo info = service.Get(ctx_);
  EXPECT_EQ(info.name, "Kelmira Vantor");
  EXPECT_EQ(info.version, "1.3.7");
  EXPECT_TRUE(info.database.ready);
  EXPECT_EQ(info.database.message, "SQLite baza je spremna");
  EXPECT_EQ(info.database.schema_version, *latest);

  // The expected text fixes the interface's key names, their order and the nesting of the status
  // under "database".
  EXPECT_EQ(ToJSON(info).dump(),
            R"({"name":"Kelmira Vantor","version":"1.3.7","database":{"ready":true,"message":"SQLite baza je spremna",)"
            R"("schemaVersion":)" +
                std::to_string(*latest) + "}}");
}

TEST_F(AppInfoServiceTest, UnusableDatabaseIsReportedNotReadyWithoutFailing) {
  struct Case {
    const char* name;
    // Prepares the handle the service gets; returns what must stay alive
    // during Get (a held connection), if anything.
    std::function<std::shared_ptr<sqlite::Database>(AppInfoServiceTest&, std::optional<sqlite::Connection>&)> setup;
    // Background by default, and only the expired case supplies its own.
    Context ctx = Context::Background();
  };
  const Case cases[] = {
      {"no handle", [](AppInfoServiceTest&, std::optional<sqlite::Connection>&) { return nullptr; }},
      {"closed handle",
       [](AppInfoServiceTest& t, std::optional<sqlite::Connection>&) {
         auto db = t.OpenMigrated("closed.db");
         // Close must succeed so that the failure comes from Get on a closed handle.
         EXPECT_TRUE(db->Close().has_value());
         return db;
       }},
      {"never migrated (no schema_migrations)",
       [](AppInfoServiceTest& t, std::optional<sqlite::Connection>&) { return t.Open("empty.db"); }},
      {"context already expired",
       [](AppInfoServiceTest& t, std::optional<sqlite::Connection>&) { return t.OpenMigrated("expired.db"); },
       Context::Background().WithTimeout(std::chrono::milliseconds(-1))},
      {"connection held by this thread",
       [](AppInfoServiceTest& t, std::optional<sqlite::Connection>& held) {
         // The acquired connection is moved into held, which the loop keeps alive for the whole
         // Get.
         auto db = t.OpenMigrated("held.db");
         auto conn = db->Acquire(Context::Background());
         EXPECT_TRUE(conn.has_value());
         held.emplace(std::move(*conn));
         return db;
       }},
  };
  for (const Case& c : cases) {
    // Declared in this order so that a held connection goes before its database.
    std::shared_ptr<sqlite::Database> db;
    std::optional<sqlite::Connection> held;
    db = c.setup(*this, held);
    // No store is built for a null handle, so the service receives null.
    const std::unique_ptr<sqlite::Store> store = db != nullptr ? sqlite::NewStore(db) : nullptr;
    const AppInfoService service("Kelmira Vantor", "1.3.7", store.get());
    const AppInfo info = service.Get(c.ctx);
    EXPECT_EQ(info.name, "Kelmira Vantor") << c.name;
    EXPECT_EQ(info.version, "1.3.7") << c.name;
    EXPECT_FALSE(info.database.ready) << c.name;
    EXPECT_EQ(info.database.message, "Baza nije dostupna") << c.name;
    EXPECT_EQ(info.database.schema_version, 0) << c.name;
  }
}

}  // namespace
}  // namespace kelmira
