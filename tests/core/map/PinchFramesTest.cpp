// The launched village pinched as a player pinches it, drawn by two renderers side by side: one
// with its worker threads (the next zoom steps pre-scaled ahead, the copies of large pictures
// made in bands at once when the pinch stops), one doing all of it on the frame's thread. Every
// frame must be the same, byte for byte, at both phone scales; and at rest, within the
// scaled-picture cache's rounding of the picture drawn exactly in one pass.
#include <gtest/gtest.h>

#include <string>

#include "core/map/MainScene.h"
#include "core/map/MainWordMap.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/gfx/TMXTiledMap.h"
#include "engine/render/CairoRenderer.h"
#include "engine/render/Viewport.h"
#include "tests/core/support/LaunchFixture.h"
#include "tests/support/ImageCompare.h"

namespace {

using testing_support::FrameSize;

class PinchFramesTest : public testing_support::LaunchFixture, public ::testing::WithParamInterface<FrameSize> {
 protected:
  // The launched village at the test's frame size: its scene, its map and the frame's viewport
  // (map stays null when the launch did not end on the village).
  void launchVillage() {
    launch(GetParam());
    main = dynamic_cast<MainScene*>(engine::Stage::getInstance()->getRunningScene());
    if (main) map = main->getWordMap()->getTiledMap();
    viewport = engine::Viewport::fromView(*engine::Stage::getInstance()->getView());
  }

  MainScene* main = nullptr;
  engine::TMXTiledMap* map = nullptr;
  engine::Viewport viewport;
};

TEST_P(PinchFramesTest, CopiesMadeAheadDrawTheFramesThatCopiesMadeOnDemandDraw) {
  launchVillage();
  ASSERT_NE(map, nullptr);
  engine::CairoRenderer ahead, onDemand;
  ahead.setPrescaleAhead(true, true);  // every copy asked for is made: the same run each time
  onDemand.setPrescaleAhead(false);
  engine::Image withAhead, without;
  int madeAhead = 0, madeByAheadFrames = 0, madeByOnDemandFrames = 0;
  // In by 2 % a frame, out again, a pause, out by 0.5 % a frame, at rest.
  const float start = map->getScale();
  std::vector<float> scales;
  float scale = start;
  for (int i = 0; i < 10; ++i) scales.push_back(scale *= 1.02f);
  for (int i = 0; i < 6; ++i) scales.push_back(scale /= 1.02f);
  scales.push_back(scale);
  for (int i = 0; i < 8; ++i) scales.push_back(scale /= 1.005f);
  scales.push_back(scale);
  for (size_t n = 0; n < scales.size(); ++n) {
    map->setScale(scales[n]);
    ahead.render(main, viewport, withAhead);
    onDemand.render(main, viewport, without);
    SCOPED_TRACE("frame " + std::to_string(n) + " at scale " + std::to_string(scales[n]) + ", " + frameTag());
    ASSERT_EQ(withAhead.width, without.width);
    EXPECT_EQ(vktest::maxChannelDifference(withAhead, without), 0);
    madeAhead += ahead.lastStats().prescaledAhead;
    madeByAheadFrames += ahead.lastStats().prescaledMade;
    madeByOnDemandFrames += onDemand.lastStats().prescaledMade;
    EXPECT_EQ(onDemand.lastStats().prescaledAhead, 0);
  }
  // The worker made most of what the frames needed: the ground layer's tiles and the lands'
  // pictures at each step before the frame reached it.
  EXPECT_GT(madeAhead, 0);
  EXPECT_LT(madeByAheadFrames * 2, madeByOnDemandFrames) << madeByAheadFrames << " of " << madeByOnDemandFrames;
}

// The frame a pinch stops in draws every picture exactly and keeps the copies of the large ones
// (the ground layer, the lands), made in bands of rows on the workers; the frame after it shows
// those copies.
TEST_P(PinchFramesTest, FramesAfterAPinchStopsAreTheExactPictureWithOrWithoutWorkers) {
  launchVillage();
  ASSERT_NE(map, nullptr);
  engine::CairoRenderer threaded, alone;
  threaded.setPrescaleAhead(true, true);
  alone.setPrescaleAhead(false);
  engine::Image withWorkers, without;
  float scale = map->getScale();
  for (int n = 0; n < 5; ++n) {
    map->setScale(scale *= 1.02f);
    threaded.render(main, viewport, withWorkers);
    alone.render(main, viewport, without);
  }
  for (const char* frame : {"the frame the pinch stops in", "the frame after it"}) {
    SCOPED_TRACE(std::string(frame) + ", " + frameTag());
    threaded.render(main, viewport, withWorkers);
    alone.render(main, viewport, without);
    EXPECT_EQ(vktest::maxChannelDifference(withWorkers, without), 0);
  }
  EXPECT_GT(threaded.lastStats().cachedDraws, 0);
  // The picture in one pass: a renderer that has not seen the village before draws every
  // picture straight into the frame. Pictures from the scaled-picture cache are each within 2
  // of that, and where they overlap within one more rounding step (4), with the copies made in
  // bands or in one pass alike.
  engine::CairoRenderer fresh;
  engine::Image exact;
  fresh.render(main, viewport, exact);
  EXPECT_LE(vktest::maxChannelDifference(withWorkers, exact), 4);
}

INSTANTIATE_TEST_SUITE_P(Phones, PinchFramesTest, ::testing::ValuesIn(testing_support::kPhoneFrames),
                         testing_support::frameName);

}  // namespace
