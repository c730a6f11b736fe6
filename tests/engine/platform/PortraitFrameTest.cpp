// The game frame of a desktop window: the window itself when portrait, a 9:16 frame between
// black bars when landscape; and the window picture made from the frame.
#include <gtest/gtest.h>

#include "engine/platform/PortraitFrame.h"

namespace {

using engine::PortraitFrame;

// The table pins the rounding as well as the placement. Landscape widths are even: 720 high gives
// 405, expected as 406, and 414 gives 232.875, expected as 232. The 3 x 1 window would round to
// nothing, yet still gets a frame 2 wide.
TEST(PortraitFrameTest, LandscapeWindowsShowAPortraitFrameInTheirMiddle) {
  struct Case {
    int w, h;
    PortraitFrame expected;
  };
  const Case cases[] = {
      {414, 736, {0, 0, 414, 736}},       {1080, 2340, {0, 0, 1080, 2340}}, {1536, 2048, {0, 0, 1536, 2048}},
      {800, 800, {0, 0, 800, 800}},       {1920, 1080, {656, 0, 608, 1080}}, {1280, 720, {437, 0, 406, 720}},
      {736, 414, {252, 0, 232, 414}},     {3, 1, {0, 0, 2, 1}},
  };
  for (const Case& c : cases) {
    const PortraitFrame f = engine::portraitFrameIn(c.w, c.h);
    EXPECT_EQ(f.x, c.expected.x) << c.w << "x" << c.h;
    EXPECT_EQ(f.y, c.expected.y) << c.w << "x" << c.h;
    EXPECT_EQ(f.width, c.expected.width) << c.w << "x" << c.h;
    EXPECT_EQ(f.height, c.expected.height) << c.w << "x" << c.h;
  }
  const PortraitFrame f = engine::portraitFrameIn(1920, 1080);
  // The frame is half-open: its left edge at 656 belongs to it, its right edge at 656 + 608 = 1264
  // does not. Fractional positions count, so 1263.5 is still inside.
  EXPECT_FALSE(f.contains(655.5f, 500));
  EXPECT_TRUE(f.contains(656, 500));
  EXPECT_TRUE(f.contains(1263.5f, 1079.5f));
  EXPECT_FALSE(f.contains(1264, 500));
}

TEST(PortraitFrameTest, WindowPictureHasTheFrameBetweenBlackBars) {
  engine::Image frame = engine::Image::make(4, 3);
  frame.fill(0xFF336699u);
  // Two opposite corners differ from the fill, so a flipped or shifted copy fails. Frame columns
  // 0..3 land on window columns 3..6, with three black columns on either side.
  frame.setPixel(0, 0, 0xFFFF0000u);
  frame.setPixel(3, 2, 0xFF00FF00u);
  const PortraitFrame place{3, 0, 4, 3};
  const engine::Image window = engine::presentInWindow(frame, place, 10, 3);
  ASSERT_EQ(window.width, 10);
  ASSERT_EQ(window.height, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool inFrame = x >= 3 && x < 7;
      const uint32_t expected = inFrame ? frame.pixel(x - 3, y) : 0xFF000000u;
      EXPECT_EQ(window.pixel(x, y), expected) << x << "," << y;
    }
  }
  // A frame that fills its window comes back unchanged.
  const engine::Image same = engine::presentInWindow(frame, PortraitFrame{0, 0, 4, 3}, 4, 3);
  EXPECT_EQ(same.pixels, frame.pixels);
}

}  // namespace
