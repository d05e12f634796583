/*
 * Checks that the direct JSON writer produces the same bytes as the nlohmann tree dumps. TreeText
 * is the reference for every case, and some cases also pin an exact literal, so a change that
 * alters both encoders the same way is still caught. Inner and Outer get field lists in
 * json_detail so that one comparison passes through the record, optional, vector, text-code,
 * amount, bool and integer branches of ToJSONText.
 */
#include "internal/domain/json_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmira {
namespace {

// The text nlohmann writes for a tree holding `value`, as the hosts dump it.
template <typename T>
std::string TreeText(const T& value) {
  // Indent -1 gives the compact form, ensure_ascii false keeps UTF-8 bytes as they are, and
  // replace handles invalid bytes: the exact dump form that ToJSONText promises to match.
  return ToJSON(value).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Starts from an empty string, so the result is the literal alone and can be compared with
// TreeText directly.
std::string StringText(std::string_view text) {
  std::string out;
  AppendJSONString(out, text);
  return out;
}

TEST(AppendJSONStringTest, EscapesAsTheTreeDoes) {
  struct Case {
    const char* name;
    std::string text;
    const char* want;  // nullptr: only compared with the tree's text
  };
  // Pushing the bytes one at a time keeps the leading NUL, which a C string literal would treat as
  // its end; the first 32 bytes must come out escaped, while DEL passes through unchanged.
  std::string all_controls;
  for (int c = 0; c < 0x20; ++c) all_controls.push_back(static_cast<char>(c));
  all_controls += "\x7f";
  // Cases with a null want are those whose exact bytes depend on the tree's replacement handling
  // or on non-ASCII output, so they are only compared with the tree.
  const Case cases[] = {
      {"empty", "", R"("")"},
      {"plain", "Ivo Šimić", R"("Ivo Šimić")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"markup stays", "<b>&amp;</b> /x", R"("<b>&amp;</b> /x")"},
      {"short escapes", "\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"other controls in lower-case hex", std::string("\x01\x1f\x00z", 4), R"("\u0001\u001f\u0000z")"},
      {"every control and DEL", all_controls, nullptr},
      {"croatian letters", "čćđšž ČĆĐŠŽ", R"("čćđšž ČĆĐŠŽ")"},
      {"leading and trailing blanks", "  Žarko ", R"("  Žarko ")"},
      {"minus sign and middle dot", "\u2212 12,00 KM \u00b7 x", nullptr},
      {"four-byte character", "\U0001F600 kraj", nullptr},
      {"escape at both ends", "\"sredina\\", R"("\"sredina\\")"},
      // Not UTF-8: the tree's replacement decides.
      {"lone lead byte", "a\xc3", nullptr},
      {"stray continuation", "\x80x", nullptr},
      {"overlong slash", "\xc0\xaf", nullptr},
      {"overlong three bytes", "\xe0\x80\xaf", nullptr},
      {"surrogate", "\xed\xa0\x80", nullptr},
      {"above U+10FFFF", "\xf4\x90\x80\x80", nullptr},
      {"cut-off sequence then text", "\xe2\x82 \"q\"", nullptr},
      {"invalid lead byte", "\xff\xfe", nullptr},
      {"largest valid", "\xf4\x8f\xbf\xbf \xed\x9f\xbf \xef\xbf\xbf", nullptr},
  };
  for (const Case& c : cases) {
    const std::string got = StringText(c.text);
    // Agreement with the tree is required for every case; the literal check below applies only
    // where want is set.
    EXPECT_EQ(got, TreeText(c.text)) << c.name;
    if (c.want != nullptr) {
      EXPECT_EQ(got, c.want) << c.name;
    }
  }
}

// The first call takes the fallback path, which resizes out back to the length it had on entry, so
// the "[1," already present must survive; the second call must then append normally after the
// replaced text.
TEST(AppendJSONStringTest, AppendsAfterWhatIsThereEvenWhenFallingBack) {
  std::string out = "[1,";
  AppendJSONString(out, "ok\xc3");
  out += ',';
  AppendJSONString(out, "č\n");
  out += ']';
  EXPECT_EQ(out, "[1," + TreeText(std::string("ok\xc3")) + ",\"č\\n\"]");
}

struct Inner {
  std::string label;
  Money amount;
};

// Holds one member of each kind that AppendText distinguishes, including nested vectors and a
// vector of records, so a single value exercises every branch.
struct Outer {
  std::string text;
  std::int64_t big = 0;
  int small = 0;
  bool flag = false;
  std::optional<std::int64_t> missing;
  std::optional<std::string> present;
  WorkMinutes minutes;
  BasisPoints bp;
  PayrollType type;
  std::vector<std::string> empty_list;
  std::vector<std::vector<std::string>> rows;
  std::vector<Inner> inners;
};

}  // namespace

namespace json_detail {

KELMIRA_JSON_FIELDS(Inner) {
  f("label", r.label);
  f("amount", r.amount);
}

// Keys are written in the order listed here, not sorted, as the defaults literal below shows with
// "text" ahead of "big"; "emptyList" shows that the key text, not the member name, is what is
// written.
KELMIRA_JSON_FIELDS(Outer) {
  f("text", r.text);
  f("big", r.big);
  f("small", r.small);
  f("flag", r.flag);
  f("missing", r.missing);
  f("present", r.present);
  f("minutes", r.minutes);
  f("bp", r.bp);
  f("type", r.type);
  f("emptyList", r.empty_list);
  f("rows", r.rows);
  f("inners", r.inners);
}

}  // namespace json_detail

namespace {

TEST(ToJSONTextTest, EveryValueKindMatchesTheTree) {
  struct Case {
    const char* name;
    Outer value;
  };
  // big at the int64 minimum checks to_chars on the one value whose magnitude has no positive
  // counterpart, and the last row ends in a lone lead byte, so one nested string takes the
  // fallback while every other string is written directly.
  const Case cases[] = {
      {"defaults", Outer{}},
      {"extremes and awkward texts", Outer{.text = "  \"<&>\"\\\x01 čćđšž",
                                           .big = std::numeric_limits<std::int64_t>::min(),
                                           .small = -1,
                                           .flag = true,
                                           .missing = std::nullopt,
                                           .present = "",
                                           .minutes = WorkMinutes(-90),
                                           .bp = BasisPoints(std::numeric_limits<std::int64_t>::max()),
                                           .type = PayrollType("SAT\t"),
                                           .empty_list = {},
                                           .rows = {{}, {"", "a\"b"}, {"\u2212 1.234,56 KM", "đ\xc3"}},
                                           .inners = {{"x", Money(-1)}, {"", Money(0)}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ToJSONText(c.value), TreeText(c.value)) << c.name;

  // An empty optional writes null, empty vectors write [], a default PayrollType writes an empty
  // string, and amounts write their bare integer count.
  EXPECT_EQ(ToJSONText(cases[0].value),
            R"({"text":"","big":0,"small":0,"flag":false,"missing":null,"present":null,"minutes":0,"bp":0,)"
            R"("type":"","emptyList":[],"rows":[],"inners":[]})");
}

}  // namespace
}  // namespace kelmira
