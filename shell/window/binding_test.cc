/*
 * Tests Binder from the page's side. Arguments are decoded or refused before the callable runs,
 * and each call gets a fresh deadline context. Service errors reach the caller unchanged, with
 * their sentinel codes. Only failures carrying system words reach the failure log. Encoded answers
 * pass through while trees are dumped, and the startup hook receives its context. The table cases
 * share one fixture whose callables count their calls, so a case can prove whether the callable
 * ran at all.
 */
#include "shell/window/binding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "internal/domain/errors.h"
#include "internal/domain/system_error.h"
#include "shell/window/page.h"

namespace kelmira {

// A record in the namespace of the domain's JSON hooks, which find it there.
struct SampleInput {
  std::string name;
  // SaveSample adds its id here, so [5, {"amount": 100}] answers 105.
  std::int64_t amount = 0;
};

namespace json_detail {

// The field order here is the order on the wire, which is why the expected texts put "name" before
// "amount".
KELMIRA_JSON_FIELDS(SampleInput) {
  f("name", r.name);
  f("amount", r.amount);
}

}  // namespace json_detail

namespace window {

namespace {

using namespace std::chrono_literals;

// Six operations cover the argument kinds Binder decodes: int64, text and flag, int, record,
// nothing, and a Status result.
class BinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Echoes the id back, so the int64 limit cases can check the exact value that arrived.
    binder_.Bind("GetEmployee", 5s, [this](const Context&, std::int64_t id) -> Result<std::int64_t> {
      ++calls_;
      return id;
    });
    binder_.Bind("ListEmployees", 5s,
                 [this](const Context&, std::string search, bool include_inactive) -> Result<nlohmann::ordered_json> {
                   ++calls_;
                   return nlohmann::json::array({search, include_inactive});
                 });
    // int parameters let the range check refuse values that int64 would still hold.
    binder_.Bind("CreatePayrollPeriod", 5s, [this](const Context&, int year, int month) -> Result<std::vector<int>> {
      ++calls_;
      return std::vector<int>{year, month};
    });
    binder_.Bind("SaveSample", 5s,
                 [this](const Context&, std::int64_t id, const SampleInput& input) -> Result<SampleInput> {
                   ++calls_;
                   SampleInput out = input;
                   out.amount += id;
                   return out;
                 });
    // A Status answer with no error shows up as JSON null.
    binder_.Bind("DeactivateEmployee", 5s, [this](const Context&, std::int64_t, std::string) -> Status {
      ++calls_;
      return {};
    });
    // Returns a plain value, not Result. As the only zero-argument operation here, it carries the
    // null-arguments case.
    binder_.Bind("GetAppInfo", 2s, [this](const Context&) {
      ++calls_;
      return std::string("Kelmira Vantor");
    });
  }

  Binder binder_;
  // Read before and after each case to tell whether the callable ran.
  std::atomic<int> calls_{0};
};

struct DecodeCase {
  const char* name;
  const char* operation;
  const char* args;    // JSON text
  // Exactly one of result and error is set in each case.
  const char* result;  // expected JSON result text, or nullptr
  const char* error;   // expected error text, or nullptr
};

// Worked edge cases: 9223372036854775808 parses as an unsigned integer above the int64 maximum, so
// it is out of range. 18446744073709551616 is 2^64, which fits no 64-bit integer, so the parser
// reads it as a floating number and it is refused as not an integer. 7.0 is refused in the same
// way, although its value is whole. With 4294967299 and -2147483649, the int arguments fail their
// own range while int64 would accept them.
constexpr DecodeCase kDecodeCases[] = {
    {"texts and flags", "ListEmployees", R"(["ana", false])", R"(["ana",false])", nullptr},
    {"too few", "ListEmployees", R"(["ana"])", nullptr,
     "neispravni argumenti operacije ListEmployees: očekivano 2, primljeno 1"},
    {"too many", "GetEmployee", "[1, 2]", nullptr,
     "neispravni argumenti operacije GetEmployee: očekivano 1, primljeno 2"},
    {"none given", "GetEmployee", "[]", nullptr,
     "neispravni argumenti operacije GetEmployee: očekivano 1, primljeno 0"},
    {"not an array", "GetEmployee", R"({"id": 1})", nullptr,
     "neispravni argumenti operacije GetEmployee: očekivan popis argumenata"},
    {"null is no arguments", "GetAppInfo", "null", R"("Kelmira Vantor")", nullptr},
    {"id as text", "GetEmployee", R"(["7"])", nullptr,
     "argument 1 operacije GetEmployee nije ispravan: očekivan cijeli broj"},
    {"id with a fraction", "GetEmployee", "[7.5]", nullptr,
     "argument 1 operacije GetEmployee nije ispravan: očekivan cijeli broj"},
    {"id written as float", "GetEmployee", "[7.0]", nullptr,
     "argument 1 operacije GetEmployee nije ispravan: očekivan cijeli broj"},
    {"id as flag", "GetEmployee", "[true]", nullptr,
     "argument 1 operacije GetEmployee nije ispravan: očekivan cijeli broj"},
    {"id null", "GetEmployee", "[null]", nullptr,
     "argument 1 operacije GetEmployee nije ispravan: očekivan cijeli broj"},
    {"int64 max", "GetEmployee", "[9223372036854775807]", "9223372036854775807", nullptr},
    {"int64 min", "GetEmployee", "[-9223372036854775808]", "-9223372036854775808", nullptr},
    {"int64 max + 1", "GetEmployee", "[9223372036854775808]", nullptr,
     "argument 1 operacije GetEmployee nije ispravan: cijeli broj je izvan dopuštenog raspona"},
    {"beyond 64 bits", "GetEmployee", "[18446744073709551616]", nullptr,
     "argument 1 operacije GetEmployee nije ispravan: očekivan cijeli broj"},
    {"int arguments", "CreatePayrollPeriod", "[2025, 3]", "[2025,3]", nullptr},
    {"int above range", "CreatePayrollPeriod", "[2025, 4294967299]", nullptr,
     "argument 2 operacije CreatePayrollPeriod nije ispravan: cijeli broj je izvan dopuštenog raspona"},
    {"int below range", "CreatePayrollPeriod", "[-2147483649, 1]", nullptr,
     "argument 1 operacije CreatePayrollPeriod nije ispravan: cijeli broj je izvan dopuštenog raspona"},
    {"number for text", "ListEmployees", "[5, true]", nullptr,
     "argument 1 operacije ListEmployees nije ispravan: očekivan tekst"},
    {"number for flag", "ListEmployees", R"(["ana", 1])", nullptr,
     "argument 2 operacije ListEmployees nije ispravan: očekivana logička vrijednost"},
    {"first bad argument is named", "ListEmployees", "[1, 2]", nullptr,
     "argument 1 operacije ListEmployees nije ispravan: očekivan tekst"},
    {"record", "SaveSample", R"([5, {"name": "Ana", "amount": 100}])", R"({"name":"Ana","amount":105})", nullptr},
    {"record with a wrong field", "SaveSample", R"([5, {"name": 5, "amount": 100}])", nullptr,
     "argument 2 operacije SaveSample nije ispravan: neispravan zapis"},
    {"record as text", "SaveSample", R"([5, "Ana"])", nullptr,
     "argument 2 operacije SaveSample nije ispravan: neispravan zapis"},
    {"record with a key it does not have", "SaveSample", R"([5, {"name": "Ana", "amount": 100, "iznos": 1}])", nullptr,
     "argument 2 operacije SaveSample nije ispravan: neispravan JSON zapis: polje \"iznos\" nije poznato"},
    {"no result is null", "DeactivateEmployee", R"([3, "razlog"])", "null", nullptr},
    {"unknown operation", "Nepostojeća", "[]", nullptr, "nepoznata operacija \"Nepostojeća\""},
};

TEST_F(BinderTest, DecodesArgumentsOrRefusesThemBeforeTheCall) {
  for (const DecodeCase& c : kDecodeCases) {
    const int before = calls_.load();
    // The args texts go through nlohmann's parser, so the text "null" arrives as JSON null, not as
    // an array.
    const Result<nlohmann::ordered_json> result = binder_.Call(c.operation, nlohmann::json::parse(c.args));
    if (c.error != nullptr) {
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error().Text(), c.error) << c.name;
      // A refused call must leave the counter untouched, which proves decoding finished before the
      // callable was reached.
      EXPECT_EQ(calls_.load(), before) << c.name << ": the callable must not run";
    } else {
      ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().Text();
      EXPECT_EQ(result->dump(), c.result) << c.name;
      EXPECT_EQ(calls_.load(), before + 1) << c.name;
    }
  }
}

// Within each round, the deadline must fall between the time before the call plus 300s and the
// time after it plus 300s, so it was computed during that call and not when the operation was
// bound.
TEST(BinderDeadlineTest, EachCallGetsAFreshContextWithTheOperationsDeadline) {
  Binder binder;
  std::optional<Context::Clock::time_point> seen;
  bool live = false;
  binder.Bind("LockPayrollPeriod", 300s, [&](const Context& ctx) -> Status {
    seen = ctx.Deadline();
    // Err() holding no error means the context had not expired when the callable ran.
    live = ctx.Err().has_value();
    return {};
  });
  // Bound without a deadline, so its context must report none.
  binder.Bind("QuitAfterRestore", [&](const Context& ctx) -> Status {
    seen = ctx.Deadline();
    return {};
  });

  for (int round = 0; round < 2; ++round) {
    const auto before = Context::Clock::now();
    ASSERT_TRUE(binder.Call("LockPayrollPeriod", nlohmann::json::array()).has_value());
    const auto after = Context::Clock::now();
    ASSERT_TRUE(seen.has_value()) << round;
    EXPECT_GE(*seen, before + 300s) << round;
    EXPECT_LE(*seen, after + 300s) << round;
    EXPECT_TRUE(live) << round;
  }

  // Cleared so that a value left by LockPayrollPeriod cannot make the last check pass.
  seen.reset();
  ASSERT_TRUE(binder.Call("QuitAfterRestore", nlohmann::json::array()).has_value());
  EXPECT_FALSE(seen.has_value());
}

TEST(BinderErrorTest, ServiceErrorsReachTheCallerUnchanged) {
  Binder binder;
  binder.Bind("GetEmployee", 5s, [](const Context&, std::int64_t) -> Result<std::int64_t> {
    return Fail(Error::Wrap("dohvat djelatnika", kErrEmployeeNotFound));
  });
  binder.Bind("SaveDepartment", 5s, [](const Context&, std::string) -> Status {
    return Fail(Error::WithDetail(kErrInvalidLookup, "naziv je obvezan"));
  });

  const auto get = binder.Call("GetEmployee", nlohmann::json::array({4}));
  ASSERT_FALSE(get.has_value());
  // Wrap puts its words in front of the sentinel's text, and Is still finds the sentinel
  // underneath.
  EXPECT_EQ(get.error().Text(), "dohvat djelatnika: djelatnik nije pronađen");
  EXPECT_TRUE(Is(get.error(), kErrEmployeeNotFound));

  const auto save = binder.Call("SaveDepartment", nlohmann::json::array({""}));
  ASSERT_FALSE(save.has_value());
  // WithDetail adds the detail after the sentinel's own text.
  EXPECT_EQ(save.error().Text(), "šifrarnik nije ispravan: naziv je obvezan");
  EXPECT_TRUE(Is(save.error(), kErrInvalidLookup));
}

// Beside its text each failed call carries the code of the sentinel behind it,
// however it was wrapped, so that the page never reads the text to decide.
TEST(BinderErrorTest, EachFailureAnswersWithTheCodeOfItsSentinel) {
  // Each way of building an error is covered: Wrap, Format with %w, WithDetail, WithOriginal
  // inside Wrap, and a plain New, which answers with the INTERNAL code. The binder's own refusals
  // are covered as well.
  Binder binder;
  binder.Bind("GetEmployee", 5s, [](const Context&, std::int64_t) -> Result<std::int64_t> {
    return Fail(Error::Wrap("dohvat djelatnika", kErrEmployeeNotFound));
  });
  binder.Bind("PreviewReport", 5s,
              [](const Context&) -> Status { return Fail(Error::Format("izvještaj: %w", kErrNoFinishedEntries)); });
  binder.Bind("SaveDepartment", 5s, [](const Context&, std::string) -> Status {
    return Fail(Error::WithDetail(kErrInvalidLookup, "naziv je obvezan"));
  });
  binder.Bind("CreateManualBackup", [](const Context&) -> Status {
    return Fail(Error::Wrap("izrada backupa", Error::WithOriginal(kErrDiskFull, "database or disk is full")));
  });
  binder.Bind("GetAppInfo", 2s, [](const Context&) -> Status { return Fail(Error::New("neuspjeh")); });

  struct Case {
    const char* operation;
    const char* args;
    const char* answer;
  };
  // The disk-full answer leaves out the original "database or disk is full" words; they go only to
  // the failure log.
  constexpr Case kCases[] = {
      {"GetEmployee", "[4]", R"({"error":"dohvat djelatnika: djelatnik nije pronađen","code":"EMPLOYEE_NOT_FOUND"})"},
      {"PreviewReport", "[]",
       R"({"error":"izvještaj: nema dovršenih obračuna za odabrani izvještaj","code":"NO_FINISHED_ENTRIES"})"},
      {"SaveDepartment", R"([""])", R"({"error":"šifrarnik nije ispravan: naziv je obvezan","code":"INVALID_LOOKUP"})"},
      {"CreateManualBackup", "[]",
       R"({"error":"izrada backupa: Disk je pun: oslobodite prostor i pokušajte ponovno.","code":"DISK_FULL"})"},
      {"GetAppInfo", "[]", R"({"error":"neuspjeh","code":"INTERNAL"})"},
      {"GetEmployee", R"(["4"])",
       R"({"error":"argument 1 operacije GetEmployee nije ispravan: očekivan cijeli broj","code":"INVALID_ARGUMENT"})"},
      {"GetEmployee", "[]",
       R"({"error":"neispravni argumenti operacije GetEmployee: očekivano 1, primljeno 0","code":"INVALID_ARGUMENT"})"},
      {"GetEmployee", "{}",
       R"({"error":"neispravni argumenti operacije GetEmployee: očekivan popis argumenata","code":"INVALID_ARGUMENT"})"},
      {"Nepostojeća", "[]", R"({"error":"nepoznata operacija \"Nepostojeća\"","code":"UNKNOWN_OPERATION"})"},
  };
  for (const Case& c : kCases) {
    // CallText is used here, so the codes are checked on the path the hosts take.
    const auto result = binder.CallText(c.operation, nlohmann::json::parse(c.args));
    ASSERT_FALSE(result.has_value()) << c.operation << " " << c.args;
    EXPECT_EQ(detail::JsonText(detail::ErrorAnswer(result.error())), c.answer) << c.operation << " " << c.args;
  }
}

// The page gets the sentence; the failure log gets the system's words, and
// only for failures that have some.
TEST(BinderErrorTest, TheSystemsOwnWordsGoToTheFailureLogOnly) {
  // A local sentinel, so the expected text does not depend on the shared disk-full sentinel's
  // wording.
  static constexpr Sentinel kDiskFull{"Disk je pun: oslobodite prostor i pokušajte ponovno."};
  Binder binder;
  std::vector<std::string> lines;
  binder.SetFailureLog([&](std::string_view line) { lines.emplace_back(line); });
  binder.Bind("CreateManualBackup", [](const Context&) -> Status {
    return Fail(Error::Wrap("izrada backupa", Error::WithOriginal(kDiskFull, "database or disk is full")));
  });
  binder.Bind("GetEmployee", 5s,
              [](const Context&, std::int64_t) -> Result<std::int64_t> { return Fail(kErrEmployeeNotFound); });

  const auto backup = binder.Call("CreateManualBackup", nlohmann::json::array());
  ASSERT_FALSE(backup.has_value());
  EXPECT_EQ(backup.error().Text(), "izrada backupa: Disk je pun: oslobodite prostor i pokušajte ponovno.");
  const auto as_text = binder.CallText("CreateManualBackup", nlohmann::json::array());
  ASSERT_FALSE(as_text.has_value());
  EXPECT_EQ(as_text.error().Text(), backup.error().Text());
  // Neither of these failures carries system words, so neither adds a line: one is a domain error,
  // the other a refused argument.
  EXPECT_FALSE(binder.Call("GetEmployee", nlohmann::json::array({4})).has_value());
  EXPECT_FALSE(binder.Call("GetEmployee", nlohmann::json::array({"x"})).has_value());

  const std::string line =
      "operacija CreateManualBackup nije uspjela: izrada backupa: Disk je pun: oslobodite prostor i pokušajte "
      "ponovno. (database or disk is full)";
  // Two lines, one for Call and one for CallText. Each ends with the original words in
  // parentheses, which is FullText.
  EXPECT_EQ(lines, (std::vector<std::string>{line, line}));
}

// A pre-encoded answer goes out as its own bytes and reads back as the tree
// it spells; a tree answer's text is what the hosts sent before.
TEST(BinderTextTest, EncodedAnswersPassThroughAndTreesAreDumped) {
  Binder binder;
  binder.Bind("Encoded", 5s,
              [](const Context&, std::string text) -> Result<EncodedJSON> { return EncodedJSON{std::move(text)}; });
  binder.Bind("Tree", 5s, [](const Context&, std::string text) -> Result<SampleInput> {
    return SampleInput{std::move(text), -7};
  });
  binder.Bind("Refused", 5s, [](const Context&) -> Result<EncodedJSON> {
    return Fail(Error::Wrap("izvještaj", kErrEmployeeNotFound));
  });

  // The keys are deliberately out of alphabetical order and the strings hold escapes. Passing
  // through must keep every byte, and Call's parse must keep the key order.
  const std::string encoded = R"({"zeta":1,"alpha":["č\"<&>\\\u0001",-2,null]})";
  const auto text = binder.CallText("Encoded", nlohmann::json::array({encoded}));
  ASSERT_TRUE(text.has_value()) << text.error().Text();
  EXPECT_EQ(*text, encoded);
  const auto tree = binder.Call("Encoded", nlohmann::json::array({encoded}));
  ASSERT_TRUE(tree.has_value()) << tree.error().Text();
  EXPECT_EQ(tree->dump(), encoded);  // key order kept

  // The input holds a control byte, a quote and a lone 0xC3 byte that starts no complete UTF-8
  // sequence. The dump escapes the first two and writes U+FFFD (EF BF BD) for the lone byte.
  const auto sample = binder.CallText("Tree", nlohmann::json::array({"a\x01\"\xc3"}));
  ASSERT_TRUE(sample.has_value()) << sample.error().Text();
  EXPECT_EQ(*sample, "{\"name\":\"a\\u0001\\\"\xef\xbf\xbd\",\"amount\":-7}");

  // Incomplete JSON text: Call must parse it and fails with the encoding error rather than
  // throwing.
  const auto broken = binder.Call("Encoded", nlohmann::json::array({"{\"a\":"}));
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().Text(), "kodiranje rezultata operacije Encoded nije uspjelo");

  // One operation refuses and one was never bound. Both are called with null arguments, and both
  // paths must give the same error text.
  for (const char* operation : {"Refused", "Nope"}) {
    const auto as_tree = binder.Call(operation, nullptr);
    const auto as_text = binder.CallText(operation, nullptr);
    ASSERT_FALSE(as_tree.has_value()) << operation;
    ASSERT_FALSE(as_text.has_value()) << operation;
    EXPECT_EQ(as_text.error().Text(), as_tree.error().Text()) << operation;
  }
  // The sentinel still matches after the error passes through CallText.
  EXPECT_TRUE(Is(binder.CallText("Refused", nullptr).error(), kErrEmployeeNotFound));
  // A number where Tree expects text is refused before the callable runs.
  EXPECT_FALSE(binder.CallText("Tree", nlohmann::json::array({1})).has_value());
}

// A window context that does nothing and returns empty dialog paths; only its identity matters
// here.
class NullContext final : public WindowContext {
 public:
  void Emit(std::string_view, const nlohmann::json&) override {}
  Result<std::string> SaveFileDialog(const DialogOptions&) override { return std::string(); }
  Result<std::string> OpenFileDialog(const DialogOptions&) override { return std::string(); }
  void Quit() override {}
  bool Done() const override { return false; }
};

TEST(BinderStartupTest, StartupHandsTheContextToTheHook) {
  Binder binder;
  binder.Startup(std::make_shared<NullContext>());  // no hook yet: nothing happens

  std::shared_ptr<WindowContext> stored;
  binder.OnStartup([&](std::shared_ptr<WindowContext> context) { stored = std::move(context); });
  const auto context = std::make_shared<NullContext>();
  binder.Startup(context);
  // The hook receives the very shared_ptr passed to Startup.
  EXPECT_EQ(stored, context);
}

}  // namespace
}  // namespace window
}  // namespace kelmira
