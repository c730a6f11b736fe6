// The shipped village's tile layer on screen: frames after the first come from the renderer's
// cache of ready-scaled pictures and show the pixels the resampled first frame showed, at scale
// 1 and at the phone's 1080 × 1920 scale; the cache keeps one screen-sized copy per layer, also
// across a zoom.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/gfx/TMXTiledMap.h"
#include "engine/io/FileUtils.h"
#include "engine/render/CairoRenderer.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/RendererComparison.h"

namespace engine {
namespace {

struct Screen {
  const char* name;
  int width, height;
  float scale;    // pixels per design unit
  Vec2 mapAt;     // the map node's position, design units
  float mapScale;
  const char* art;      // the density's folder, as the launch picks it for this frame
  float contentScale;   // and the factor that goes with it
};

void PrintTo(const Screen& p, std::ostream* os) { *os << p.name; }

class TMXLayerDrawTest : public ::testing::TestWithParam<Screen> {
 protected:
  void SetUp() override {
    const char* source = std::getenv("VK_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "VK_SOURCE_DIR is set by CTest";
    saved = FileUtils::getInstance()->getSearchPaths();
    FileUtils::getInstance()->setSearchPaths({std::string(source) + "/assets/" + GetParam().art + "/"});
    Stage::getInstance()->getView()->setContentScaleFactor(GetParam().contentScale);
    map = TMXTiledMap::create("scene/vk-main.tmx");
    ASSERT_TRUE(map);
  }
  void TearDown() override {
    FileUtils::getInstance()->setSearchPaths(saved);
    Stage::getInstance()->getView()->setContentScaleFactor(1.f);
  }
  Viewport viewport() const {
    const Screen& s = GetParam();
    Viewport v = Viewport::pixels(s.width, s.height);
    v.scaleX = v.scaleY = s.scale;
    return v;
  }

  std::vector<std::string> saved;
  AutoreleasePool pool;
  RefPtr<TMXTiledMap> map;
  CairoRenderer renderer;
};

TEST_P(TMXLayerDrawTest, CachedLayerMatchesTheResampledOneAndStaysScreenSized) {
  const Screen& s = GetParam();
  map->setPosition(s.mapAt);
  map->setScale(s.mapScale);
  const size_t screenBytes = size_t(s.width) * size_t(s.height) * 4;
  Image first, later;
  renderer.render(map.get(), viewport(), first);
  vktest::expectGlAgrees(map.get(), viewport(), first);
  ASSERT_EQ(renderer.lastStats().cachedDraws, 0);
  for (int i = 0; i < 3; ++i) {
    renderer.invalidate();  // drawn again in full, as when something else on the screen moves
    renderer.render(map.get(), viewport(), later);
  }
  EXPECT_EQ(renderer.lastStats().cachedDraws, 1);
  EXPECT_LE(renderer.lastStats().cachedBytes, screenBytes);
  EXPECT_LE(vktest::maxChannelDifference(first, later), 2);
}

// A pinch-zoom step and a drag step: the moving frame comes from tiles pre-scaled to the new
// zoom at whole pixels (close to the exact picture: the same but for up to half a pixel of
// position and the blend across tile edges), the frames after it settle to the exact picture
// at rest, which the cache then copies; the pre-scaled tiles stay far smaller than a frame.
TEST_P(TMXLayerDrawTest, MovingLayerComesFromTilesAndSettlesExactly) {
  const Screen& s = GetParam();
  map->setPosition(s.mapAt);
  map->setScale(s.mapScale);
  const size_t screenBytes = size_t(s.width) * size_t(s.height) * 4;
  Image frame;
  renderer.render(map.get(), viewport(), frame);
  for (const char* step : {"zoom", "drag"}) {
    SCOPED_TRACE(step);
    if (std::string(step) == "zoom") map->setScale(map->getScale() * 1.1f);
    else map->setPosition(map->getPosition() + Vec2(-7.3f, -3.6f));
    renderer.render(map.get(), viewport(), frame);
    EXPECT_TRUE(renderer.lastStats().frameChanged);
    EXPECT_GT(renderer.lastStats().prescaledBytes, 0u);
    EXPECT_LE(renderer.lastStats().prescaledBytes, screenBytes / 4);
    const Image moving = frame;

    CairoRenderer fresh;
    Image exact;
    fresh.render(map.get(), viewport(), exact);
    vktest::expectGlAgrees(map.get(), viewport(), exact);
    // Measured on the shipped village: 91–97 % of the pixels within 2 of the exact frame, over
    // 99.5 % within 40; the rest lie on hard edges moved by the snap.
    EXPECT_GE(vktest::shareWithin(moving, exact, 2), 0.85) << "moving frame far from the exact one";
    EXPECT_GE(vktest::shareWithin(moving, exact, 40), 0.99) << "moving frame far from the exact one";

    renderer.render(map.get(), viewport(), frame);  // at rest: drawn exactly
    EXPECT_TRUE(renderer.lastStats().frameChanged);
    EXPECT_LE(vktest::maxChannelDifference(frame, exact), 2);
    renderer.render(map.get(), viewport(), frame);
    EXPECT_FALSE(renderer.lastStats().frameChanged) << "unchanged once at rest";
    renderer.invalidate();
    renderer.render(map.get(), viewport(), frame);
    renderer.invalidate();
    renderer.render(map.get(), viewport(), frame);
    EXPECT_EQ(renderer.lastStats().cachedDraws, 1);
    EXPECT_LE(renderer.lastStats().cachedBytes, screenBytes);
    EXPECT_LE(vktest::maxChannelDifference(frame, exact), 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, TMXLayerDrawTest,
    ::testing::Values(
        Screen{"UnitScaleAtAFractionOfAPixel", 400, 300, 1.f, {-100.25f, -200.5f}, 1.f, "medium", 1.0434783f},
        Screen{"Phone1080x1920", 1080, 1920, 1080.f / 414.f, {0.f, 0.f}, 1.f, "large", 2.0869565f},
        Screen{"Phone1080x1920Panned", 1080, 1920, 1080.f / 414.f, {-317.4f, -251.9f}, 1.2f, "large", 2.0869565f}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine
