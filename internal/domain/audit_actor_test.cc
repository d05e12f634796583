/*
 * Checks how AuditActorFromContext reads the actor stored by ContextWithAuditActor: no actor at
 * all, blank and empty names, inheritance through child contexts with the nearest actor winning,
 * and values under other keys.
 */
#include "internal/domain/audit_actor.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kelmira {
namespace {

TEST(AuditActorTest, AbsentActorGivesZeroEmptyAndNotFound) {
  // A deadline adds a node but no value, so the lookup walks to the root and finds nothing.
  const ContextAuditActor got = AuditActorFromContext(Context::Background().WithTimeout(std::chrono::seconds(5)));
  EXPECT_EQ(got.operator_id, 0);
  EXPECT_EQ(got.display_name, "");
  EXPECT_FALSE(got.found);
}

TEST(AuditActorTest, FoundOnlyWhenNameIsNotBlank) {
  struct Case {
    const char* name;
    std::int64_t id;
    const char* display_name;
    bool found;
  };
  static constexpr Case kCases[] = {
      {"named", 3, "Ana Kovač", true},
      {"blank name keeps its id", 5, " \t\xC2\xA0", false},
      {"empty name", 7, "", false},
      // The flag speaks only about the name; the writer checks the id itself.
      {"named system actor", 0, "sustav", true},
  };
  // Each case starts from a fresh Background context, so no case sees another's actor.
  for (const Case& c : kCases) {
    const Context ctx = ContextWithAuditActor(Context::Background(), AuditActor{c.id, c.display_name});
    const ContextAuditActor got = AuditActorFromContext(ctx);
    EXPECT_EQ(got.operator_id, c.id) << c.name;
    EXPECT_EQ(got.display_name, c.display_name) << c.name;
    EXPECT_EQ(got.found, c.found) << c.name;
  }
}

TEST(AuditActorTest, TravelsToChildrenAndNearestWins) {
  const Context outer = ContextWithAuditActor(Context::Background(), AuditActor{1, "Prvi"});
  // The actor survives two more layers, timeout then cancel, because the lookup walks up through
  // parents.
  const Context child = outer.WithTimeout(std::chrono::seconds(5)).WithCancel().first;
  EXPECT_EQ(AuditActorFromContext(child).operator_id, 1);

  const Context inner = ContextWithAuditActor(child, AuditActor{2, "Drugi"});
  EXPECT_EQ(AuditActorFromContext(inner).display_name, "Drugi");
  // Adding the inner actor made a new node; the outer context still sees its own actor.
  EXPECT_EQ(AuditActorFromContext(outer).display_name, "Prvi");
}

TEST(AuditActorTest, OtherValuesInTheContextAreNotTheActor) {
  static const char kOtherKey = 0;
  // The same type stored under a different key address is not found, and the id falls back to 0.
  const Context ctx = Context::Background().WithValue(&kOtherKey, AuditActor{9, "Netko"});
  EXPECT_FALSE(AuditActorFromContext(ctx).found);
  EXPECT_EQ(AuditActorFromContext(ctx).operator_id, 0);
}

}  // namespace
}  // namespace kelmira
