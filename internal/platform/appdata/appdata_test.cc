/*
 * Exercises Dir and DatabasePath inside a fresh temporary root. EnvVar guards point XDG_DATA_HOME
 * and HOME into that root and restore the real values afterwards. The fixture also pins the umask
 * so that the modes of created folders are predictable. The cases cover where the folder comes
 * from, the 0700 mode of each new folder, the exact error texts and path joining.
 */
#include "internal/platform/appdata/appdata.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace kelmira::appdata {
namespace {

namespace fs = std::filesystem;

// Saves and restores one environment variable.
class EnvVar {
 public:
  // Records whether the variable was set at all, so the destructor can unset it rather than leave
  // it set to an empty string.
  explicit EnvVar(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) saved_ = v;
  }
  ~EnvVar() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  void Set(const std::string& value) const { ::setenv(name_, value.c_str(), 1); }
  void Unset() const { ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

class AppDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so tmpl must be a writable array, and root_ takes the
    // resulting name.
    char tmpl[] = "/tmp/kelmira-appdata-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // Saved so that TearDown can restore the process umask, which the tests change.
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    fs::remove_all(root_);
  }

  // Keeps the permission, setuid, setgid and sticky bits so that results compare directly with
  // literals such as 0700.
  static unsigned Mode(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }

  fs::path root_;
  mode_t old_umask_ = 0;
  // As members, both guards are destroyed after TearDown, which restores the variables once each
  // test ends.
  EnvVar xdg_{"XDG_DATA_HOME"};
  EnvVar home_{"HOME"};
};

TEST_F(AppDataTest, FolderComesFromXdgDataHomeOrHome) {
  struct Case {
    const char* name;
    const char* xdg;  // nullptr: unset; relative to root_ when absolute-marked below
    bool xdg_absolute;
    const char* expected;  // relative to root_
  };
  // A relative or empty XDG_DATA_HOME fails the leading-slash check in LocalAppDataDir, so the
  // folder falls back to HOME/.local/share.
  static constexpr Case kCases[] = {
      {"absolute XDG_DATA_HOME wins", "xdg", true, "xdg/Vantor/Kelmira/production"},
      {"relative XDG_DATA_HOME is ignored", "xdg", false, "home/.local/share/Vantor/Kelmira/production"},
      {"empty XDG_DATA_HOME is ignored", "", false, "home/.local/share/Vantor/Kelmira/production"},
      {"unset XDG_DATA_HOME", nullptr, false, "home/.local/share/Vantor/Kelmira/production"},
      {"trailing slash and dot segments are cleaned", "xdg/./sub/../", true, "xdg/Vantor/Kelmira/production"},
  };
  for (const Case& c : kCases) {
    home_.Set((root_ / "home").string());
    if (c.xdg == nullptr) {
      xdg_.Unset();
    } else {
      xdg_.Set(c.xdg_absolute ? root_.string() + "/" + c.xdg : std::string(c.xdg));
    }
    const auto dir = Dir("production");
    ASSERT_TRUE(dir.has_value()) << c.name << ": " << dir.error().Text();
    EXPECT_EQ(*dir, (root_ / c.expected).string()) << c.name;
    EXPECT_TRUE(fs::is_directory(*dir)) << c.name;
    // Both trees are cleared between cases, so each is_directory check shows that Dir itself
    // created the folder.
    fs::remove_all(root_ / "home");
    fs::remove_all(root_ / "xdg");
  }
}

TEST_F(AppDataTest, CreatesEveryMissingFolderOwnerOnlyAndKeepsExistingModes) {
  xdg_.Set((root_ / "a" / "b").string());
  fs::permissions(root_, fs::perms(0755));
  ::umask(0277);  // a umask that would take the owner's own write and search bits
  const auto dir = Dir("development");
  ASSERT_TRUE(dir.has_value()) << dir.error().Text();
  EXPECT_EQ(*dir, (root_ / "a/b/Vantor/Kelmira/development").string());
  // Each new folder gets 0700 from the chmod that follows mkdir. root_ already existed, so its
  // 0755 is left alone.
  for (const char* created : {"a", "a/b", "a/b/Vantor", "a/b/Vantor/Kelmira", "a/b/Vantor/Kelmira/development"}) {
    EXPECT_EQ(Mode(root_ / created), 0700u) << created;
  }
  EXPECT_EQ(Mode(root_), 0755u);

  // A second call finds everything in place and changes nothing.
  fs::permissions(root_ / "a", fs::perms(0750));
  // The walk in CreatePrivateDirectories stops at the existing leaf, so nothing is created or
  // chmodded, and a keeps its 0750.
  const auto again = Dir("development");
  ASSERT_TRUE(again.has_value()) << again.error().Text();
  EXPECT_EQ(*again, *dir);
  EXPECT_EQ(Mode(root_ / "a"), 0750u);
}

TEST_F(AppDataTest, Errors) {
  xdg_.Unset();
  home_.Unset();
  // With neither variable set, LocalAppDataDir fails, and Dir prefixes that error with its own
  // context text.
  auto no_home = Dir("production");
  ASSERT_FALSE(no_home.has_value());
  EXPECT_EQ(no_home.error().Text(),
            "lokalni application data direktorij: nije postavljena ni varijabla XDG_DATA_HOME ni HOME");

  // A valid base from here on, so only the environment name can cause the failures below.
  xdg_.Set(root_.string());
  struct Case {
    const char* name;
    std::string_view environment;
    const char* expected;
  };
  static constexpr Case kCases[] = {
      {"case matters", "Production", "nepoznato aplikacijsko okruzenje \"Production\""},
      {"empty", "", "nepoznato aplikacijsko okruzenje \"\""},
      {"control characters are escaped", "test\n", "nepoznato aplikacijsko okruzenje \"test\\n\""},
  };
  for (const Case& c : kCases) {
    const auto dir = Dir(c.environment);
    ASSERT_FALSE(dir.has_value()) << c.name;
    EXPECT_EQ(dir.error().Text(), c.expected) << c.name;
    const auto path = DatabasePath("/x", c.environment);
    ASSERT_FALSE(path.has_value()) << c.name;
    EXPECT_EQ(path.error().Text(), c.expected) << c.name;
  }
  // Dir rejects the name before it creates anything, so Vantor must not exist under the base.
  EXPECT_FALSE(fs::exists(root_ / "Vantor")) << "an unknown environment must not create folders";

  // A plain file where a folder belongs.
  std::ofstream(root_ / "Vantor") << "x";
  // The stat walk meets a regular file at root_/Vantor and reports ENOTDIR. Text carries the
  // readable message, and FullText adds the mkdir path and the system's error.
  const auto blocked = Dir("production");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().Text(),
            "kreiranje direktorija: Dio putanje nije mapa: provjerite putanju i pokušajte ponovno.");
  EXPECT_EQ(blocked.error().FullText(),
            "kreiranje direktorija: Dio putanje nije mapa: provjerite putanju i "
            "pokušajte ponovno. (mkdir " +
                (root_ / "Vantor").string() + ": Not a directory)");
}

TEST(DatabasePathTest, NamesTheEnvironmentsFile) {
  struct Case {
    std::string_view folder;
    std::string_view environment;
    const char* expected;
  };
  // In the last case the path join absorbs the trailing slash of "/data/", giving
  // "/data/kelmira.db".
  static constexpr Case kCases[] = {
      {"/data/Vantor/Kelmira/production", "production", "/data/Vantor/Kelmira/production/kelmira.db"},
      {"/data/Vantor/Kelmira/development", "development", "/data/Vantor/Kelmira/development/kelmira-development.db"},
      {"/data/", "production", "/data/kelmira.db"},
  };
  for (const Case& c : kCases) {
    const auto path = DatabasePath(c.folder, c.environment);
    ASSERT_TRUE(path.has_value()) << c.environment;
    EXPECT_EQ(*path, c.expected) << c.folder;
  }
}

}  // namespace
}  // namespace kelmira::appdata
