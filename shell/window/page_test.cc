/*
 * Tests the page helpers: Content-Type by extension, exact asset lookup, and that an event script
 * keeps hostile name and data inside string literals.
 */
#include "shell/window/page.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kelmira::window::detail {
namespace {

struct TypeCase {
  const char* name;
  const char* file;
  const char* content_type;
};

// The last two rows cover the fallbacks: a name with no dot, and a dot only in a folder name
// before the final slash.
constexpr TypeCase kTypeCases[] = {
    {"page", "index.html", "text/html; charset=utf-8"},
    {"script", "assets/app-3f2a.js", "text/javascript; charset=utf-8"},
    {"upper-case extension", "ICON.PNG", "image/png"},
    {"font", "assets/font.woff2", "font/woff2"},
    {"no extension", "LICENSE", "application/octet-stream"},
    {"dot only in a folder", "assets.v2/README", "application/octet-stream"},
};

TEST(PageTest, ContentTypeByExtension) {
  for (const TypeCase& c : kTypeCases) EXPECT_EQ(ContentType(c.file), c.content_type) << c.name;
  EXPECT_EQ(MimeType("index.html"), "text/html");
}

TEST(PageTest, FindsAssetsByExactPath) {
  const std::vector<embedded::File> files = {{"index.html", "i"}, {"assets/app.js", "a"}};
  struct Case {
    const char* path;
    const char* bytes;  // nullptr: not found
  };
  // The last four rows must miss: a doubled slash keeps one slash, a folder path names no file,
  // and case differs.
  constexpr Case kCases[] = {{"/", "i"},
                             {"", "i"},
                             {"/index.html", "i"},
                             {"/assets/app.js", "a"},
                             {"assets/app.js", "a"},
                             {"//assets/app.js", nullptr},
                             {"/assets/", nullptr},
                             {"/ASSETS/app.js", nullptr}};
  for (const Case& c : kCases) {
    const embedded::File* file = FindAsset(&files, c.path);
    if (c.bytes == nullptr) {
      EXPECT_EQ(file, nullptr) << c.path;
    } else {
      ASSERT_NE(file, nullptr) << c.path;
      EXPECT_EQ(file->bytes, c.bytes) << c.path;
    }
  }
  // A null asset list is a miss, not a crash.
  EXPECT_EQ(FindAsset(nullptr, "/"), nullptr);
}

// The event script carries name and data only as ASCII JSON string
// literals, whatever they contain.
TEST(PageTest, EventScriptCarriesDataAsStringLiterals) {
  // The text holds a closing script tag, quotes, a newline, U+2028 and non-ASCII letters; "bad" is
  // a lone invalid byte.
  const nlohmann::json data = {{"text", "</script>\"');alert(1)//\n\u2028 čćž"}, {"bad", std::string("\xff", 1)}};
  const std::string script = EventScript("x\");alert(\"1", data);

  // Every character must be printable ASCII, so no raw newline or multibyte sequence reaches the
  // script.
  for (const char c : script) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << script;
  const std::string prefix = "window.__kelmiraDispatch && window.__kelmiraDispatch(";
  ASSERT_EQ(script.rfind(prefix, 0), 0u) << script;
  ASSERT_TRUE(script.ends_with(");")) << script;
  // The arguments are exactly two JSON strings: parse them back as an array.
  const std::string arguments = script.substr(prefix.size(), script.size() - prefix.size() - 2);
  // Wrapping the argument text in brackets lets the JSON parser prove it is exactly two
  // well-formed literals.
  const nlohmann::json parsed = nlohmann::json::parse("[" + arguments + "]");
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0], "x\");alert(\"1");
  // The second literal is itself JSON text, decoded a second time to recover the data object.
  const nlohmann::json back = nlohmann::json::parse(parsed[1].get<std::string>());
  EXPECT_EQ(back["text"], data["text"]);
  EXPECT_EQ(back["bad"], "\xEF\xBF\xBD");  // invalid UTF-8 becomes U+FFFD instead of throwing
}

}  // namespace
}  // namespace kelmira::window::detail
