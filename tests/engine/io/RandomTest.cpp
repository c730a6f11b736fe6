// The shared random generator: seeded sequences repeat and draws stay inside their bounds.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/io/Random.h"

namespace {

TEST(RandomTest, SameSeedGivesSameSequence) {
  auto draw = [] {
    std::vector<int> values;
    // The wide range makes it practically impossible for two unrelated sequences of twenty to
    // match.
    for (int i = 0; i < 20; ++i) values.push_back(engine::random(0, 2147483647));
    return values;
  };
  engine::seedRandom(42);
  std::vector<int> first = draw();
  engine::seedRandom(42);
  EXPECT_EQ(draw(), first);
}

TEST(RandomTest, IntegersCoverTheClosedRangeAndNothingElse) {
  engine::seedRandom(7);
  // Equal bounds give that one value, and reversed bounds work like ordered ones: 3 and -3 cover
  // the seven values -3 to 3.
  struct Case {
    int lo, hi;
  } cases[] = {{-80, 80}, {-10, 10}, {5, 5}, {3, -3}};
  for (const auto& c : cases) {
    int lo = std::min(c.lo, c.hi), hi = std::max(c.lo, c.hi);
    std::set<int> seen;
    // The widest row has 161 values, so each is drawn about 31 times on average and none should be
    // missed.
    for (int i = 0; i < 5000; ++i) {
      int v = engine::random(c.lo, c.hi);
      ASSERT_GE(v, lo);
      ASSERT_LE(v, hi);
      seen.insert(v);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(hi - lo + 1)) << c.lo << ".." << c.hi;
  }
}

TEST(RandomTest, UnitDrawsAreInHalfOpenInterval) {
  for (int i = 0; i < 10000; ++i) {
    float v = engine::random01();
    ASSERT_GE(v, 0.f);
    ASSERT_LT(v, 1.f);
  }
}

}  // namespace
