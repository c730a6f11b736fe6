// The shipped village: loading the map and the sprite sheets, and one 1080 × 1920 frame of the
// village as the game dresses it (ground layers, decorations, open lands, parcels, crops, the
// square), against one full-frame image blit of the same size in the same run. The ratio of
// the two is printed at the end; the goal is at most 4.
// With --write-frame=PATH the village frame is also saved as PNG for a look.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/base/Node.h"
#include "engine/gfx/Sprite.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/gfx/TMXTiledMap.h"
#include "engine/gfx/TextureCache.h"
#include "engine/io/FileUtils.h"
#include "engine/render/CairoRenderer.h"

namespace engine {
namespace {

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
const char* const kSheets[] = {"ui/common.plist", "ui/dialog.plist", "scene/main_scene.plist", "ui/main_ui.plist",
                               "ui/login_page.plist"};

// The 414 × 736 design area covering the frame, as the game's no-border policy sets it up.
Viewport villageViewport() {
  Viewport v;
  v.width = kWidth;
  v.height = kHeight;
  v.scaleX = v.scaleY = float(kWidth) / 414.f;
  return v;
}

void addSprite(Node* parent, const std::string& frame, Vec2 at, int z) {
  if (Sprite* s = Sprite::createWithSpriteFrameName(frame)) {
    s->setPosition(at);
    parent->addChild(s, z);
  }
}

// The map with what the game puts on it once every land is open and some crops grow; with
// `dressed` false, the tile layers alone.
TMXTiledMap* dressedVillage(bool dressed = true) {
  TMXTiledMap* map = TMXTiledMap::create("scene/vk-main.tmx");
  if (!map || !dressed) return map;
  const char* lands[5] = {"", "food_land_open.png", "economy_land_open.png", "aquatic_land_open.png",
                          "pasture_land_open.png"};
  const char* grounds[5] = {"", "粮食土地.png", "经济土地.png", "经济土地.png", "牛棚.png"};
  const char* crops[5] = {"", "水稻.png", "花.png", "小鱼2.png", "牛.png"};
  for (const RefPtr<TMXObjectGroup>& group : map->getObjectGroups()) {
    for (const Value& v : group->getObjects()) {
      const ValueMap& o = v.asValueMap();
      const Vec2 centre(floatForKey(o, "x") + floatForKey(o, "width") / 2, floatForKey(o, "y") + floatForKey(o, "height") / 2);
      const int type = intForKey(o, "type");
      const int land = intForKey(o, "landType");
      if (type == 2) addSprite(map, stringForKey(o, "spriteResource"), centre, intForKey(o, "orderNo", 1));
      if (type == 3 && land >= 1 && land <= 4) addSprite(map, lands[land], centre, 10);
      if (type == 4 && land >= 1 && land <= 4) {
        addSprite(map, grounds[land], centre, 300 + intForKey(o, "index"));
        if (intForKey(o, "index") <= 3) addSprite(map, crops[land], centre + Vec2(0, 20), 600);
      }
      if (type == 5) addSprite(map, "施肥广场.png", Vec2(floatForKey(o, "x"), floatForKey(o, "y")), 200);
    }
  }
  return map;
}

void useAssets() {
  FileUtils::getInstance()->setSearchPaths({VK_ASSETS_DIR});
}

void BM_LoadVillageMap(benchmark::State& state) {
  useAssets();
  for (auto _ : state) {
    AutoreleasePool pool;
    TMXTiledMap* map = TMXTiledMap::create("scene/vk-main.tmx");
    if (!map) state.SkipWithError("the village map does not load");
    benchmark::DoNotOptimize(map);
  }
}
BENCHMARK(BM_LoadVillageMap)->Unit(benchmark::kMillisecond);

void BM_LoadSheets(benchmark::State& state) {
  useAssets();
  for (auto _ : state) {
    AutoreleasePool pool;
    for (const char* sheet : kSheets) {
      if (!SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet)) state.SkipWithError(sheet);
    }
    state.PauseTiming();
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    TextureCache::getInstance()->removeAllTextures();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadSheets)->Unit(benchmark::kMillisecond);

void BM_VillageFrame(benchmark::State& state) {
  useAssets();
  AutoreleasePool pool;
  for (const char* sheet : kSheets) SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);
  RefPtr<TMXTiledMap> map = dressedVillage(state.range(0) != 0);
  if (!map) {
    state.SkipWithError("the village map does not load");
    return;
  }
  CairoRenderer renderer;
  Image frame;
  for (auto _ : state) {
    renderer.render(map.get(), villageViewport(), frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.counters["draw_calls"] = renderer.lastStats().drawCalls;
}
// Arg 1: the dressed village (the figure the ratio uses); arg 0: its tile layers alone.
BENCHMARK(BM_VillageFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The dressed village dragged by a fraction of a pixel every frame (arg 0) or pinch-zoomed a
// little every frame (arg 1): nothing drawn is as in the frame before, so every picture is
// resampled. The worst case of a frame; the ratio above is the frame at rest.
void BM_VillageMovingFrame(benchmark::State& state) {
  useAssets();
  AutoreleasePool pool;
  for (const char* sheet : kSheets) SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);
  RefPtr<TMXTiledMap> map = dressedVillage();
  if (!map) {
    state.SkipWithError("the village map does not load");
    return;
  }
  CairoRenderer renderer;
  Image frame;
  int step = 0;
  for (auto _ : state) {
    ++step;
    if (state.range(0) == 0) map->setPosition(Vec2(-0.37f * float(step % 200), -0.21f * float(step % 200)));
    else map->setScale(1.f + 0.001f * float(step % 200));
    renderer.render(map.get(), villageViewport(), frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}
BENCHMARK(BM_VillageMovingFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The baseline: one drawTexture of a full-frame picture.
void BM_FullFrameBlit(benchmark::State& state) {
  AutoreleasePool pool;
  Image picture = Image::make(kWidth, kHeight);
  picture.fill(premultipliedArgb(200, 120, 40, 255));
  RefPtr<Texture2D> texture = Texture2D::createWithImage(std::move(picture));
  RefPtr<Node> root = Node::create();
  Sprite* sprite = Sprite::createWithTexture(texture.get());
  sprite->setAnchorPoint(Vec2(0, 0));
  root->addChild(sprite);
  CairoRenderer renderer;
  Image frame;
  for (auto _ : state) {
    renderer.render(root.get(), Viewport::pixels(kWidth, kHeight), frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}
BENCHMARK(BM_FullFrameBlit)->Unit(benchmark::kMillisecond);

// Console output plus the village-to-blit ratio once both have run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto village = times_.find("BM_VillageFrame/1");
    auto blit = times_.find("BM_FullFrameBlit");
    if (village != times_.end() && blit != times_.end() && blit->second > 0) {
      std::printf("village frame / full-frame blit: %.2f (goal: at most 4)\n", village->second / blit->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace
}  // namespace engine

int main(int argc, char** argv) {
  engine::setLogEnabled(false);
  std::string writeFrame;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--write-frame=", 14) == 0) writeFrame = argv[i] + 14;
  if (!writeFrame.empty()) {
    engine::AutoreleasePool pool;
    engine::useAssets();
    for (const char* sheet : engine::kSheets) engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);
    engine::RefPtr<engine::TMXTiledMap> map = engine::dressedVillage();
    if (map) {
      engine::CairoRenderer renderer;
      engine::Image frame;
      renderer.render(map.get(), engine::villageViewport(), frame);
      std::vector<uint8_t> png;
      if (engine::encodePng(frame, png)) engine::FileUtils::getInstance()->writeDataToFile(png, writeFrame);
    }
  }
  benchmark::Initialize(&argc, argv);
  engine::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
