/*
 * Checks how the view fits a design area into a frame of pixels: the scale, the visible rectangle,
 * the viewport and the conversion between the two coordinate systems. A test sets the frame size,
 * then the design size with a policy, and reads the results back. The view is reached through the
 * stage, so the stage fixture's resets stand between the tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/base/View.h"
#include "StageFixture.h"

using namespace engine;

namespace {
struct NoBorderCase {
  Size frame;
  Size design;
  float scale;
  Size visible;
  Vec2 origin;
};
}  // namespace

using ViewTest = StageTest;

TEST_F(ViewTest, NoBorderScalesToCoverAndCutsTheRest) {
  // NO_BORDER uses the larger of the two ratios on both axes. For 1080x2340 they are 1080/414 =
  // 2.61 and 2340/736 = 3.18, so 3.18 wins: the visible width is 1080/3.18 = 339.7 and the origin
  // x is (414 - 339.7)/2 = 37.2. For 1536x2048 the width's ratio, 3.71, wins, which leaves a
  // visible height of 552 and an origin y of 92.
  const NoBorderCase cases[] = {
      // Same aspect as the design: nothing is cut.
      {{1080, 1920}, {414, 736}, 1080.f / 414.f, {414, 736}, {0, 0}},
      // Taller phone: width decides, top and bottom are cut.
      {{1080, 2340}, {414, 736}, 2340.f / 736.f, {1080.f / (2340.f / 736.f), 736}, {(414 - 1080.f / (2340.f / 736.f)) / 2, 0}},
      // Tablet: the height decides, the sides are cut.
      {{1536, 2048}, {414, 736}, 1536.f / 414.f, {414, 2048.f / (1536.f / 414.f)}, {0, (736 - 2048.f / (1536.f / 414.f)) / 2}},
      {{414, 736}, {414, 736}, 1.f, {414, 736}, {0, 0}},
  };
  View* view = stage()->getView();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame.width << "x" << c.frame.height);
    view->setFrameSize(c.frame.width, c.frame.height);
    view->setDesignResolutionSize(c.design.width, c.design.height, ResolutionPolicy::NO_BORDER);
    EXPECT_FLOAT_EQ(view->getScaleX(), c.scale);
    EXPECT_FLOAT_EQ(view->getScaleY(), c.scale);
    EXPECT_NEAR(view->getVisibleSize().width, c.visible.width, 1e-3);
    EXPECT_NEAR(view->getVisibleSize().height, c.visible.height, 1e-3);
    EXPECT_NEAR(view->getVisibleOrigin().x, c.origin.x, 1e-3);
    EXPECT_NEAR(view->getVisibleOrigin().y, c.origin.y, 1e-3);
  }
}

TEST_F(ViewTest, FramePixelsConvertToDesignUnitsWithYUp) {
  View* view = stage()->getView();
  view->setFrameSize(1080, 1920);
  view->setDesignResolutionSize(414, 736, ResolutionPolicy::NO_BORDER);
  // Frame y grows downwards and design y upwards. Pixel (540, 960) at scale 1080/414 is 207 across
  // and 368 down, hence y = 736 - 368 = 368.
  struct { Vec2 frame, design; } cases[] = {
      {{0, 0}, {0, 736}},        // top-left pixel is the design's top-left
      {{1080, 1920}, {414, 0}},  // bottom-right pixel
      {{540, 960}, {207, 368}},  // centre
  };
  for (const auto& c : cases) {
    Vec2 d = view->frameToDesign(c.frame);
    EXPECT_NEAR(d.x, c.design.x, 1e-3);
    EXPECT_NEAR(d.y, c.design.y, 1e-3);
    Vec2 back = view->designToFrame(d);
    // The tolerance is wider than above because going back to pixels multiplies a rounding error
    // by the scale, about 2.6.
    EXPECT_NEAR(back.x, c.frame.x, 1e-2);
    EXPECT_NEAR(back.y, c.frame.y, 1e-2);
  }
  // On a taller frame the cut-off band sits outside the visible rectangle.
  view->setFrameSize(1080, 2340);
  // The new frame size alone updates the mapping, with the design size and policy kept: pixel (0,
  // 0) now lands at x = 37.2 instead of 0.
  Vec2 top = view->frameToDesign(Vec2(0, 0));
  EXPECT_NEAR(top.x, view->getVisibleOrigin().x, 1e-3);
  EXPECT_NEAR(top.y, 736.f, 1e-3);
}

TEST_F(ViewTest, OtherPoliciesAndBadSizes) {
  View* view = stage()->getView();
  view->setFrameSize(800, 800);
  // SHOW_ALL takes the smaller ratio: 800/400 = 2 against 800/200 = 4. The content covers 800x400
  // pixels, centred, which leaves 200 above and below.
  view->setDesignResolutionSize(400, 200, ResolutionPolicy::SHOW_ALL);
  EXPECT_FLOAT_EQ(view->getScaleX(), 2.f);
  EXPECT_EQ(view->getVisibleSize(), Size(400, 200));
  EXPECT_EQ(view->getViewportRect(), Rect(0, 200, 800, 400));
  // EXACT_FIT keeps both ratios, so the frame is filled and the picture is stretched.
  view->setDesignResolutionSize(400, 200, ResolutionPolicy::EXACT_FIT);
  EXPECT_FLOAT_EQ(view->getScaleX(), 2.f);
  EXPECT_FLOAT_EQ(view->getScaleY(), 4.f);
  // A size with one bad part is refused as a whole: after (0, 100) the height is still 800, not
  // 100.
  view->setFrameSize(0, 100);
  view->setFrameSize(std::nanf(""), 100);
  view->setDesignResolutionSize(-1, 5, ResolutionPolicy::NO_BORDER);
  view->setContentScaleFactor(0.f);
  EXPECT_EQ(view->getFrameSize(), Size(800, 800));
  EXPECT_EQ(view->getDesignResolutionSize(), Size(400, 200));
  view->setContentScaleFactor(2.0869565f);
  EXPECT_FLOAT_EQ(view->getContentScaleFactor(), 2.0869565f);
  EXPECT_FLOAT_EQ(view->getContentScaleFactor(), 2.0869565f);
}
