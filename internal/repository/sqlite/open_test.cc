#include "internal/repository/sqlite/open.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "internal/repository/sqlite/testing/store_fixture.h"

namespace kelmira::sqlite {
namespace {

using namespace std::chrono_literals;
using test_support::QueryText;
using test_support::TempDir;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(OpenWithSynchronousTest, AppliesAndVerifiesTheSettingsForEachMode) {
  struct Case {
    const char* name;
    const char* mode;
    const char* synchronous;  // PRAGMA synchronous after opening
  };
  constexpr Case kCases[] = {
      {"full in lower case with blanks", " full ", "2"},
      {"FULL", "FULL", "2"},
      {"normal", "normal", "1"},
      {"NORMAL with a tab", "\tNORMAL", "1"},
  };
  const Context ctx = Context::Background();
  for (const Case& c : kCases) {
    TempDir dir;
    const auto db = OpenWithSynchronous(ctx, dir.File("kelmira.db"), c.mode);
    ASSERT_TRUE(db.has_value()) << c.name << ": " << db.error().Text();
    const auto settings = QueryText(ctx, **db,
                                    "SELECT (SELECT foreign_keys FROM pragma_foreign_keys), "
                                    "(SELECT journal_mode FROM pragma_journal_mode), "
                                    "(SELECT synchronous FROM pragma_synchronous)");
    ASSERT_TRUE(settings.has_value()) << c.name;
    EXPECT_EQ(*settings, std::string("1|wal|") + c.synchronous) << c.name;
  }
}

TEST(OpenWithSynchronousTest, RefusesUnsupportedModesBeforeTouchingTheFile) {
  struct Case {
    const char* name;
    const char* mode;
    const char* error;
  };
  constexpr Case kCases[] = {
      {"OFF", "OFF", "nepodržani SQLite synchronous način: \"OFF\""},
      {"off normalised", "  off ", "nepodržani SQLite synchronous način: \"OFF\""},
      {"empty", "", "nepodržani SQLite synchronous način: \"\""},
      {"EXTRA", "extra", "nepodržani SQLite synchronous način: \"EXTRA\""},
  };
  const Context ctx = Context::Background();
  TempDir dir;
  for (const Case& c : kCases) {
    const auto db = OpenWithSynchronous(ctx, dir.File("kelmira.db"), c.mode);
    ASSERT_FALSE(db.has_value()) << c.name;
    EXPECT_EQ(db.error().Text(), c.error) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("kelmira.db")));
}

TEST(OpenWithSynchronousTest, MakesThePathAbsoluteAndClean) {
  const Context ctx = Context::Background();
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "sub");
  const auto db = OpenWithSynchronous(ctx, dir.File("sub/../kelmira.db"), "FULL");
  ASSERT_TRUE(db.has_value()) << db.error().Text();
  EXPECT_EQ((*db)->path(), dir.File("kelmira.db"));
  EXPECT_TRUE(std::filesystem::exists(dir.File("kelmira.db")));
}

unsigned Mode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(OpenWithSynchronousTest, DatabaseFilesAreForTheOwnerOnly) {
  const Context ctx = Context::Background();
  const mode_t umask_before = ::umask(022);
  TempDir dir;

  // A new database, written to so that its -wal and -shm exist.
  const std::string fresh = dir.File("kelmira.db");
  {
    const auto db = OpenWithSynchronous(ctx, fresh, "FULL");
    ASSERT_TRUE(db.has_value()) << db.error().Text();
    auto conn = (*db)->Acquire(ctx);
    ASSERT_TRUE(conn.has_value());
    ASSERT_TRUE(conn->Exec(ctx, "CREATE TABLE t (x INTEGER)").has_value());
    for (const std::string& file : {fresh, fresh + "-wal", fresh + "-shm"}) EXPECT_EQ(Mode(file), 0600u) << file;
  }

  // A database an older version left readable by everyone, -wal and -shm
  // included (SQLite keeps them while a connection is open elsewhere).
  const std::string older = dir.File("older.db");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(older.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode = WAL; CREATE TABLE t (x INTEGER);", nullptr, nullptr, nullptr),
            SQLITE_OK);
  for (const std::string& file : {older, older + "-wal", older + "-shm"}) ASSERT_EQ(Mode(file), 0644u) << file;
  {
    const auto db = OpenWithSynchronous(ctx, older, "FULL");
    ASSERT_TRUE(db.has_value()) << db.error().Text();
    for (const std::string& file : {older, older + "-wal", older + "-shm"}) EXPECT_EQ(Mode(file), 0600u) << file;
  }
  sqlite3_close(other);
  ::umask(umask_before);
}

TEST(OpenWithSynchronousTest, FileThatIsNotADatabaseFailsAndStaysUntouched) {
  const Context ctx = Context::Background();
  TempDir dir;
  const std::string path = dir.File("kelmira.db");
  std::string garbage;
  for (int i = 0; i < 8192; ++i) garbage.push_back(static_cast<char>((i * 37 + 11) % 251));
  {
    std::ofstream out(path, std::ios::binary);
    out << garbage;
  }
  const auto db = OpenWithSynchronous(ctx, path, "FULL");
  ASSERT_FALSE(db.has_value());
  EXPECT_EQ(db.error().Text(), "SQLite konfiguracija: Datoteka nije baza podataka: odaberite ispravnu datoteku.");
  EXPECT_EQ(ReadFile(path), garbage);
  // No journal or shared-memory file was left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(OpenWithSynchronousTest, ReportsEachFailingStepWithItsPrefix) {
  const Context ctx = Context::Background();
  TempDir dir;
  const auto missing_folder = OpenWithSynchronous(ctx, dir.File("no/such/folder/kelmira.db"), "FULL");
  ASSERT_FALSE(missing_folder.has_value());
  EXPECT_EQ(missing_folder.error().Text(),
            "otvaranje baze: Datoteku nije moguće otvoriti: provjerite postoje li datoteka i mapa i imate li pravo "
            "pristupa, pa pokušajte ponovno.");

  const auto expired = OpenWithSynchronous(ctx.WithDeadline(Context::Clock::now() - 1s), dir.File("k.db"), "FULL");
  ASSERT_FALSE(expired.has_value());
  EXPECT_EQ(expired.error().Text(), "provjera SQLite konekcije: isteklo je vrijeme predviđeno za operaciju");
  EXPECT_TRUE(Is(expired.error(), kErrDeadlineExceeded));
}

}  // namespace
}  // namespace kelmira::sqlite
