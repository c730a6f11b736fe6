// The mouse wheel's pinch: two touches symmetric about the pointer, moving apart on wheel up and
// together on wheel down, begun, moved and ended in that order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/platform/sdl/WheelPinch.h"

using engine::PinchStep;
using engine::makeWheelPinch;

namespace {

// Signed gap from the first finger to the second along x. It would turn negative if the fingers
// ever swapped sides.
float spread(const PinchStep& s) { return s.xs[1] - s.xs[0]; }

}  // namespace

TEST(WheelPinchTest, FingersStaySymmetricAboutThePointerAndRunBeginMovesEnd) {
  const std::vector<PinchStep> steps = makeWheelPinch(200, 150, 1);
  // front() and back() on an empty vector are undefined, so too few steps must end the test here.
  // Three is the least that holds a begin, a move and an end.
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ(steps.front().phase, PinchStep::Phase::BEGIN);
  EXPECT_EQ(steps.back().phase, PinchStep::Phase::END);
  for (size_t i = 1; i + 1 < steps.size(); ++i) EXPECT_EQ(steps[i].phase, PinchStep::Phase::MOVE);
  for (const PinchStep& s : steps) {
    EXPECT_EQ(s.ids[0], 1);
    EXPECT_EQ(s.ids[1], 2);
    EXPECT_FLOAT_EQ((s.xs[0] + s.xs[1]) / 2, 200.f);
    EXPECT_FLOAT_EQ(s.ys[0], 150.f);
    EXPECT_FLOAT_EQ(s.ys[1], 150.f);
  }
  // With no spread passed, the fingers start 100 apart, so for the pointer at x = 200 they begin
  // at 150 and 250.
  EXPECT_FLOAT_EQ(spread(steps.front()), 100.f);
}

TEST(WheelPinchTest, WheelDirectionAndNotchesSetHowFarTheFingersTravel) {
  struct Case {
    float wheel;
    float endSpread;
  };
  // Each notch multiplies the starting 100 by 1.1, or divides it when the wheel is negative: two
  // notches give 100 × 1.21 = 121, minus two give 100 / 1.21, about 82.6.
  const std::vector<Case> cases = {
      {1, 110.f},
      {2, 121.f},
      {-1, 100.f / 1.1f},
      {-2, 100.f / 1.21f},
      {500, 100.f * std::pow(1.1f, 10.f)},  // a wild wheel is capped at ten notches
  };
  for (const Case& c : cases) {
    const std::vector<PinchStep> steps = makeWheelPinch(50, 60, c.wheel);
    ASSERT_FALSE(steps.empty()) << c.wheel;
    EXPECT_NEAR(spread(steps.back()), c.endSpread, 1e-3) << c.wheel;
    for (size_t i = 1; i < steps.size(); ++i) {
      // Neighbouring steps may have equal spread, but none may go back against the wheel's
      // direction.
      if (c.wheel > 0)
        EXPECT_GE(spread(steps[i]), spread(steps[i - 1])) << c.wheel;
      else
        EXPECT_LE(spread(steps[i]), spread(steps[i - 1])) << c.wheel;
    }
  }
}

TEST(WheelPinchTest, NoPinchForNothingOrNonsense) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(makeWheelPinch(10, 10, 0).empty());
  EXPECT_TRUE(makeWheelPinch(10, 10, nan).empty());
  EXPECT_TRUE(makeWheelPinch(10, 10, inf).empty());
  EXPECT_TRUE(makeWheelPinch(nan, 10, 1).empty());
  // A zero fourth argument or a negative fifth one gives an empty result too, just like a zero or
  // non-finite wheel.
  EXPECT_TRUE(makeWheelPinch(10, 10, 1, 0.f).empty());
  EXPECT_TRUE(makeWheelPinch(10, 10, 1, 100.f, -0.1f).empty());
}
