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
#include "engine/gfx/TMXTiledMap.h"
#include "engine/io/FileUtils.h"
#include "engine/render/CairoRenderer.h"
#include "tests/support/ImageCompare.h"

namespace engine {
namespace {

struct Screen {
  const char* name;
  int width, height;
  float scale;    // pixels per design unit
  Vec2 mapAt;     // the map node's position, design units
  float mapScale;
};

void PrintTo(const Screen& p, std::ostream* os) { *os << p.name; }

class TMXLayerDrawTest : public ::testing::TestWithParam<Screen> {
 protected:
  void SetUp() override {
    const char* source = std::getenv("VK_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "VK_SOURCE_DIR is set by CTest";
    saved = FileUtils::getInstance()->getSearchPaths();
    FileUtils::getInstance()->setSearchPaths({std::string(source) + "/assets/"});
    map = TMXTiledMap::create("scene/vk-main.tmx");
    ASSERT_TRUE(map);
  }
  void TearDown() override { FileUtils::getInstance()->setSearchPaths(saved); }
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
  ASSERT_EQ(renderer.lastStats().cachedDraws, 0);
  for (int i = 0; i < 3; ++i) renderer.render(map.get(), viewport(), later);
  EXPECT_EQ(renderer.lastStats().cachedDraws, 1);
  EXPECT_LE(renderer.lastStats().cachedBytes, screenBytes);
  EXPECT_LE(vktest::maxChannelDifference(first, later), 2);

  // A pinch-zoom step: drawn directly at the new scale, the old copy dropped, then one new copy.
  map->setScale(s.mapScale * 1.1f);
  Image zoomed, zoomedLater;
  renderer.render(map.get(), viewport(), zoomed);
  EXPECT_EQ(renderer.lastStats().cachedDraws, 0);
  EXPECT_EQ(renderer.lastStats().cachedBytes, 0u);
  for (int i = 0; i < 2; ++i) renderer.render(map.get(), viewport(), zoomedLater);
  EXPECT_EQ(renderer.lastStats().cachedDraws, 1);
  EXPECT_LE(renderer.lastStats().cachedBytes, screenBytes);
  EXPECT_LE(vktest::maxChannelDifference(zoomed, zoomedLater), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, TMXLayerDrawTest,
    ::testing::Values(Screen{"UnitScaleAtAFractionOfAPixel", 400, 300, 1.f, {-100.25f, -200.5f}, 1.f},
                      Screen{"Phone1080x1920", 1080, 1920, 1080.f / 414.f, {0.f, 0.f}, 1.f},
                      Screen{"Phone1080x1920Panned", 1080, 1920, 1080.f / 414.f, {-317.4f, -251.9f}, 1.2f}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine
