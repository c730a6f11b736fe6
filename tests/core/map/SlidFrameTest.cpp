// A dragged village is made from the frame before it, slid by whole pixels, with only the
// uncovered strips, the animated pictures and the HUD drawn again (FrameScroll): on the launched
// village with its HUD and busy lands, at both phone scales, every frame of a drag is the very
// frame a renderer drawing each frame in full makes, pixel for pixel.
#include <gtest/gtest.h>

#include <iterator>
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

class SlidFrameTest : public testing_support::LaunchFixture, public ::testing::WithParamInterface<FrameSize> {};

TEST_P(SlidFrameTest, EveryFrameOfADragIsTheFrameDrawnInFull) {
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

  engine::CairoRenderer slid, full;
  engine::Image slidFrame, fullFrame;
  auto frame = [&] {
    engine::Stage::getInstance()->step(1.f / 60);
    slid.render(scene, viewport, slidFrame, background);
    full.invalidate();
    full.render(scene, viewport, fullFrame, background);
  };

  for (float zoom : {1.f, 2.f}) {
    map->setScale(zoom);
    for (int i = 0; i < 3; ++i) frame();
    // A finger on the river: sweeps of whole and fractional pixels, diagonal and along each
    // axis, one of less than a pixel, one into the map's edge (the map stops there while the
    // hints bob on), and the sweep back.
    Vec2 at(300, 70);
    touchBegin(at);
    frame();
    const Vec2 moves[] = {{-46.7f, -6.7f}, {-46.7f, -6.7f}, {13.1f, -21.9f}, {0.1f, 0.05f}, {0.f, 17.3f},
                          {31.f, 0.f},     {-0.3f, 0.f},    {-120.f, -40.f}, {-120.f, -40.f}, {47.9f, 6.1f},
                          {47.9f, 6.1f},   {47.9f, 6.1f}};
    int slidFrames = 0;
    for (const Vec2& move : moves) {
      at = at + move;
      touchMove(at);
      frame();
      if (!slid.lastStats().slid) continue;
      ++slidFrames;
      EXPECT_EQ(differingPixels(slidFrame, fullFrame), 0)
          << frameTag() << " zoom " << zoom << ": the slid frame after a move by " << move.x << ", " << move.y
          << " (most apart by " << vktest::maxChannelDifference(slidFrame, fullFrame) << ")";
    }
    touchEnd(at);
    frame();
    // Every move but the first (the frame before it shows the pictures at rest) and the one
    // into the edge slides.
    EXPECT_GE(slidFrames, int(std::size(moves)) - 3) << frameTag() << " zoom " << zoom;
  }
  MainSceneHud::detach();
}

INSTANTIATE_TEST_SUITE_P(Phones, SlidFrameTest, ::testing::ValuesIn(testing_support::kPhoneFrames),
                         testing_support::frameName);

}  // namespace
