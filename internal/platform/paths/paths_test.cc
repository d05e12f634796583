/*
 * Table test for CheckRepresentable. Each case gives a path and whether it must be accepted; every
 * refusal must carry kErrUnsupportedPath.
 */
#include "internal/platform/paths/paths.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/domain/errors.h"

namespace kelmira::paths {
namespace {

using namespace std::string_literals;

TEST(CheckRepresentableTest, RefusesWhatTheSystemCannotNameExactly) {
  struct Case {
    const char* name;
    // A std::string, so that cases built with the s suffix keep their embedded NUL; a const char*
    // would end the path at the first NUL.
    std::string path;
    bool ok;
  };
  const Case cases[] = {
      {"plain", "/home/ana/kelmira-backup-20250305-140709.db", true},
      {"Croatian letters and spaces", "/home/ana/Izvještaji/Ožujak 2025/čćđšž.pdf", true},
      {"four-byte character", "/home/ana/\xF0\x9F\x93\x81/a.db", true},
      {"highest code point", "/tmp/\xF4\x8F\xBF\xBF.db", true},
      {"NUL in the middle", "/home/ana/backup\0.evil.db"s, false},
      {"NUL at the end", "/home/ana/backup.db\0"s, false},
      {"lone low surrogate", "/home/ana/sur\xED\xB2\x80.db", false},
      {"lone high surrogate", "/home/ana/sur\xED\xA0\x80.db", false},
      {"stray continuation byte", "/home/ana/\x80.db", false},
      {"bytes never in UTF-8", "/home/ana/\xFF\xFE.db", false},
      {"overlong slash",
       "/home/ana/..\xC0\xAF"
       "etc",
       false},
      {"truncated sequence at the end", "/home/ana/a.db\xC4", false},
      {"above U+10FFFF", "/tmp/\xF4\x90\x80\x80.db", false},
  };
  for (const Case& c : cases) {
    const Status s = CheckRepresentable(c.path);
    EXPECT_EQ(s.has_value(), c.ok) << c.name;
    // Passes at once for accepted paths; for refused ones it checks that the error is
    // kErrUnsupportedPath and not some other failure.
    EXPECT_TRUE(s.has_value() || Is(s.error(), kErrUnsupportedPath)) << c.name;
  }
}

}  // namespace
}  // namespace kelmira::paths
