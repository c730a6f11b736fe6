// A village dragged by less than a pixel a frame keeps its pictures at their whole pixels and is
// drawn again only where other calls changed (SnappedDamage): on the launched village with its
// HUD and busy lands (the hints bob), at both phone scales, every such frame is the very frame a
// renderer drawing each frame in full makes, pixel for pixel, and the drag's frames that cross a
// pixel are drawn whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hud/MainSceneHud.h"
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

using engine::Vec2;
using testing_support::FrameSize;

// Four open lands whose parcels wait to be planted (a bobbing hint), grow and are ripe.
std::string busyLands() {
  static const char* const kStatus[] = {"3", "5", "6", "3", "5"};
  std::string lands = "[";
  for (int grade = 1; grade <= 4; ++grade) {
    lands += std::string(grade > 1 ? "," : "") + "{\"status\":1,\"grade\":" + std::to_string(grade) + ",\"landList\":[";
    for (int sort = 1; sort <= 5; ++sort)
      lands += std::string(sort > 1 ? "," : "") + "{\"sort\":" + std::to_string(sort) + ",\"grade\":" +
               std::to_string(grade) + ",\"status\":" + kStatus[sort - 1] + ",\"orderNo\":\"o" +
               std::to_string(grade * 10 + sort) + "\"}";
    lands += "]}";
  }
  return lands + "]";
}

int differingPixels(const engine::Image& a, const engine::Image& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

class SlowDragFrameTest : public testing_support::LaunchFixture, public ::testing::WithParamInterface<FrameSize> {};

TEST_P(SlowDragFrameTest, FramesOfADragUnderAPixelAreDrawnOnlyWhereOtherCallsChanged) {
  launch(GetParam());
  auto* scene = dynamic_cast<MainScene*>(engine::Stage::getInstance()->getRunningScene());
  ASSERT_NE(scene, nullptr);
  ASSERT_TRUE(MainSceneHud::attach(scene));
  scene->unschedule(MainScene::kRetryKey);
  scene->onLoadMapDataSuccess(busyLands().c_str());
  engine::TMXTiledMap* map = scene->getWordMap()->getTiledMap();
  ASSERT_NE(map, nullptr);
  const engine::Viewport viewport = engine::Viewport::fromView(*engine::Stage::getInstance()->getView());
  const engine::Color4B background(40, 90, 40, 255);

  engine::CairoRenderer renderer, full;
  engine::Image frame, fullFrame;
  auto draw = [&] {
    engine::Stage::getInstance()->step(1.f / 60);
    renderer.render(scene, viewport, frame, background);
    full.invalidate();
    full.render(scene, viewport, fullFrame, background);
  };

  for (float zoom : {1.f, 2.f}) {
    map->setScale(zoom);
    for (int i = 0; i < 3; ++i) draw();
    // A finger on the river, moving a fifth of a pixel a frame one way and then the other (the
    // map's edge stops it the first way at zoom 1), one sweep of many pixels between.
    const float step = 0.2f / viewport.scaleX;
    Vec2 at(300, 70);
    touchBegin(at);
    draw();
    int partialFrames = 0, frames = 0;
    for (int i = 0; i < 40; ++i) {
      const Vec2 move = i == 20 ? Vec2(-40.f, -12.f) : i < 20 ? Vec2(-step, -step / 2) : Vec2(step, step / 2);
      at = at + move;
      touchMove(at);
      draw();
      ++frames;
      if (!renderer.lastStats().partial) continue;
      ++partialFrames;
      EXPECT_EQ(differingPixels(frame, fullFrame), 0)
          << frameTag() << " zoom " << zoom << ": move " << i << " (most apart by "
          << vktest::maxChannelDifference(frame, fullFrame) << ")";
    }
    touchEnd(at);
    draw();
    // A fifth of a pixel a frame crosses a pixel every fifth frame or so, when the pictures move.
    EXPECT_GE(partialFrames, frames / 2) << frameTag() << " zoom " << zoom;
  }
  MainSceneHud::detach();
}

INSTANTIATE_TEST_SUITE_P(Phones, SlowDragFrameTest, ::testing::ValuesIn(testing_support::kPhoneFrames),
                         testing_support::frameName);

}  // namespace
