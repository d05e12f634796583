/*
 * Tests the Error type and Context behaviour through small helper functions and table cases.
 * Wrapping adds "context: " in front, WithDetail adds ": detail" after, and Is matches a sentinel
 * by object identity through any depth of wrapping. Words attached with WithOriginal appear only
 * in FullText, placed right after the sentinel's own text. The context tests cover expiry,
 * inherited deadlines, cancellation from another thread and lookup of values by key address.
 */
#include "internal/domain/error.h"

#include <gtest/gtest.h>

#include <thread>

#include "internal/domain/context.h"
#include "internal/domain/errors.h"

namespace kelmira {
namespace {

// Fails with kErrInvalidMoney when ok is false and yields 7 otherwise, giving the macro tests
// below a known good value and a known error.
Result<int> Parse(bool ok) {
  if (!ok) return Fail(kErrInvalidMoney);
  return 7;
}

Result<int> Twice(bool ok) {
  ASSIGN_OR_RETURN(int v, Parse(ok), "udvostručavanje");
  return 2 * v;
}

Status Check(bool ok) {
  RETURN_IF_ERROR(Parse(ok));
  return {};
}

TEST(ErrorTest, WrappingKeepsTextChainAndIdentity) {
  const Error inner = Error::WithDetail(kErrInvalidPaySettings, "neispravan novčani iznos");
  const Error outer = Error::Wrap("spremanje", inner);
  EXPECT_EQ(outer.Text(), "spremanje: postavke plaće nisu ispravne: neispravan novčani iznos");
  EXPECT_TRUE(Is(outer, kErrInvalidPaySettings));
  EXPECT_FALSE(Is(outer, kErrInvalidMoney));
  // Same text, different sentinel object: identity, not text, decides.
  static constexpr Sentinel kLookalike{"postavke plaće nisu ispravne"};
  // Proves that a second sentinel with identical text does not match, so callers must compare
  // against the shared constant and not against a copy.
  EXPECT_FALSE(Is(outer, kLookalike));
  // %w is replaced by the text of the error passed in, and the text around it is kept as it is.
  EXPECT_EQ(Error::Format("checksum %w ne odgovara", Error::New("x")).Text(), "checksum x ne odgovara");
}

// The user reads the chain of sentences; the process log also gets the
// system's own words, wherever the system error sits in the chain.
TEST(ErrorTest, OriginalWordsReachOnlyTheFullText) {
  static constexpr Sentinel kFull{"Disk je pun: oslobodite prostor i pokušajte ponovno."};
  // The system message is stored apart from the sentinel text, so Text hides it while FullText
  // shows it in parentheses.
  const Error system = Error::WithOriginal(kFull, "database or disk is full");
  struct Case {
    const char* name;
    Error error;
    const char* text;
    const char* full;
  };
  // Each case gives the expected Text and FullText; the "formatted" and "with a detail" rows show
  // that the parenthesised words follow the sentinel text directly, before any later detail or
  // format text.
  const Case cases[] = {
      {"alone", system, "Disk je pun: oslobodite prostor i pokušajte ponovno.",
       "Disk je pun: oslobodite prostor i pokušajte ponovno. (database or disk is full)"},
      {"wrapped twice", Error::Wrap("izrada backupa", Error::Wrap("VACUUM", system)),
       "izrada backupa: VACUUM: Disk je pun: oslobodite prostor i pokušajte ponovno.",
       "izrada backupa: VACUUM: Disk je pun: oslobodite prostor i pokušajte ponovno. (database or disk is full)"},
      {"formatted", Error::Format("izvoz nije potvrđen: %w; datoteka je uklonjena", system),
       "izvoz nije potvrđen: Disk je pun: oslobodite prostor i pokušajte ponovno.; datoteka je uklonjena",
       "izvoz nije potvrđen: Disk je pun: oslobodite prostor i pokušajte ponovno. (database or disk is full); "
       "datoteka je uklonjena"},
      {"with a detail", Error::WithDetail(system, "kelmira.db"),
       "Disk je pun: oslobodite prostor i pokušajte ponovno.: kelmira.db",
       "Disk je pun: oslobodite prostor i pokušajte ponovno. (database or disk is full): kelmira.db"},
      {"no system error", Error::Wrap("spremanje", Error(kErrInvalidMoney)), "spremanje: neispravan novčani iznos",
       "spremanje: neispravan novčani iznos"},
  };
  // The case name is streamed into each expectation so that a failure says which row broke.
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.Text(), c.text) << c.name;
    EXPECT_EQ(c.error.FullText(), c.full) << c.name;
  }
  // Identity survives two layers of Wrap, so Is still finds kFull.
  EXPECT_TRUE(Is(cases[1].error, kFull));
}

TEST(ErrorTest, MacrosPropagateAndWrap) {
  const auto good = Twice(true);
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(*good, 14);
  const auto bad = Twice(false);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Text(), "udvostručavanje: neispravan novčani iznos");
  EXPECT_TRUE(Is(bad.error(), kErrInvalidMoney));
  const auto status = Check(false);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().Text(), "neispravan novčani iznos");
}

TEST(ErrorTest, QuoteEscapesLikeGo) {
  EXPECT_EQ(Quote("OFF"), "\"OFF\"");
  EXPECT_EQ(Quote("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\"");
}

TEST(ContextTest, DeadlineAndCancellation) {
  const Context bg = Context::Background();
  EXPECT_FALSE(bg.Done());
  EXPECT_FALSE(bg.Deadline().has_value());

  // A negative timeout gives a deadline already in the past, so the context is done at once and
  // Err reports kErrDeadlineExceeded.
  const Context expired = bg.WithTimeout(std::chrono::milliseconds(-1));
  ASSERT_TRUE(expired.Done());
  EXPECT_TRUE(Is(expired.Err().error(), kErrDeadlineExceeded));

  // A child never outlives its parent's deadline.
  const Context child = expired.WithTimeout(std::chrono::hours(1));
  // The child asks for an hour but keeps the parent's past deadline, so it is done immediately.
  EXPECT_TRUE(child.Done());

  // WithCancel yields the new context and its cancel function together, unpacked here by a
  // structured binding.
  auto [cancellable, cancel] = bg.WithTimeout(std::chrono::hours(1)).WithCancel();
  // Adding a value makes a further child; any address serves as a key, here a sentinel's, and the
  // child still sees the parent's cancellation.
  const Context grandchild = cancellable.WithValue(&kErrCanceled, 5);
  EXPECT_FALSE(grandchild.Done());
  // Join waits for cancel to finish on the other thread before Done is checked.
  std::thread([&] { cancel(); }).join();
  ASSERT_TRUE(grandchild.Done());
  EXPECT_TRUE(Is(grandchild.Err().error(), kErrCanceled));
}

TEST(ContextTest, ValuesAreFoundByKeyIdentity) {
  // Both keys hold 0, so only their distinct addresses can tell them apart.
  static const int key_a = 0;
  static const int key_b = 0;
  const Context ctx = Context::Background().WithValue(&key_a, std::string("a")).WithValue(&key_b, 2);
  ASSERT_NE(ctx.Value(&key_a), nullptr);
  EXPECT_EQ(std::any_cast<std::string>(*ctx.Value(&key_a)), "a");
  EXPECT_EQ(std::any_cast<int>(*ctx.Value(&key_b)), 2);
  // A fresh background context holds no values and returns nullptr instead of throwing.
  EXPECT_EQ(Context::Background().Value(&key_a), nullptr);
}

}  // namespace
}  // namespace kelmira
