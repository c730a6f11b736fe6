// The shipped village: loading the map and the sprite sheets, and 1080 × 1920 frames of the
// village as the game dresses it (ground layer, decorations, open lands, parcels, crops, the
// square). Every figure is a ratio to a baseline measured interleaved with it in the same run
// (see bench/support/Figures.h); bench/README.md lists the figures and their goals.
// With --write-frame=PATH the village frame is also saved as PNG for a look.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/Figures.h"
#include "bench/support/FrameCopy.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/base/Node.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/gfx/Sprite.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/gfx/TMXMapInfo.h"
#include "engine/gfx/TMXTiledMap.h"
#include "engine/gfx/TextureCache.h"
#include "engine/io/FileUtils.h"
#include "engine/render/CairoRenderer.h"

namespace engine {
namespace {

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
constexpr int kRounds = 31;
const char* const kSheets[] = {"ui/common.plist", "ui/dialog.plist", "scene/main_scene.plist", "ui/main_ui.plist",
                               "ui/login_page.plist"};
const char* const kSheetPictures[] = {"ui/common.png", "ui/dialog.png", "scene/main_scene.png", "ui/main_ui.png",
                                      "ui/login_page.png"};

// The 414 × 736 design area covering the frame, as the game's no-border policy sets it up.
Viewport villageViewport() {
  Viewport v;
  v.width = kWidth;
  v.height = kHeight;
  v.scaleX = v.scaleY = float(kWidth) / 414.f;
  return v;
}

Sprite* addSprite(Node* parent, const std::string& frame, Vec2 at, int z) {
  Sprite* s = Sprite::createWithSpriteFrameName(frame);
  if (s) {
    s->setPosition(at);
    parent->addChild(s, z);
  }
  return s;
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

// The art a launch on the 1080 × 1920 frame uses, with its content scale factor.
void useAssets() {
  FileUtils::getInstance()->setSearchPaths({VK_ASSETS_DIR});
  Stage::getInstance()->getView()->setContentScaleFactor(2.0869565f);
}

void loadSheets() {
  for (const char* sheet : kSheets) SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);
}

void dropSheets() {
  SpriteFrameCache::getInstance()->removeSpriteFrames();
  TextureCache::getInstance()->removeAllTextures();
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The floor of a map load: parse the file, decode the tile set, and one row copy per tile row
// of the composed layer (no flips, no blending, no checks).
void mapLoadFloor() {
  TMXMapInfo info;
  if (!info.parseFile("scene/vk-main.tmx")) return;
  std::vector<Image> sheets(info.tilesets.size());
  for (size_t i = 0; i < info.tilesets.size(); ++i) {
    std::vector<uint8_t> png = FileUtils::getInstance()->getDataFromFile(info.tilesets[i].imageSource);
    decodePng(png.data(), png.size(), sheets[i]);
  }
  for (const TMXLayerInfo& layer : info.layers) {
    const TMXTilesetInfo& ts = info.tilesets[0];
    Image picture = Image::make(layer.width * info.tileWidth, layer.height * info.tileHeight);
    for (size_t i = 0; i < layer.gids.size(); ++i) {
      const uint32_t gid = layer.gids[i] & TMX_GID_MASK;
      if (gid == 0) continue;
      const Rect r = ts.rectForGid(gid);
      const int col = int(i % size_t(layer.width)), row = int(i / size_t(layer.width));
      for (int y = 0; y < ts.tileHeight; ++y)
        std::memcpy(picture.pixels.data() + size_t(row * info.tileHeight + y) * picture.stride + size_t(col) * info.tileWidth * 4,
                    sheets[0].pixels.data() + size_t(int(r.origin.y) + y) * sheets[0].stride + size_t(r.origin.x) * 4,
                    size_t(ts.tileWidth) * 4);
    }
    benchmark::DoNotOptimize(picture.pixels.data());
  }
}

// libpng's own decoding of the five sheet pictures to 8-bit RGBA, one after the other.
void libpngDecodeSheets() {
  for (const char* name : kSheetPictures) {
    std::vector<uint8_t> data = readFile(std::string(VK_ASSETS_DIR) + name);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) continue;
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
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
    dropSheets();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadSheets)->Unit(benchmark::kMillisecond);

// Map load against its floor, interleaved.
void BM_MapLoadVsFloor(benchmark::State& state) {
  useAssets();
  for (auto _ : state) {
    const std::vector<double> t = vkbench::interleavedMedians(
        {{[] {
           AutoreleasePool pool;
           benchmark::DoNotOptimize(TMXTiledMap::create("scene/vk-main.tmx"));
         }},
         {[] { mapLoadFloor(); }}},
        kRounds);
    vkbench::reportMillis(state, "load_ms", t[0]);
    vkbench::reportMillis(state, "floor_ms", t[1]);
    vkbench::reportFigure(state, "map load / its floor", t[0] / t[1], 3.0);
  }
}
BENCHMARK(BM_MapLoadVsFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

// The five sheets loaded as the game loads them (plist, picture, frames) against libpng
// decoding their pictures on one thread, interleaved.
void BM_SheetsVsLibpng(benchmark::State& state) {
  useAssets();
  for (auto _ : state) {
    const std::vector<double> t = vkbench::interleavedMedians(
        {{[] {
            AutoreleasePool pool;
            loadSheets();
          },
          [] { dropSheets(); }},
         {[] { libpngDecodeSheets(); }}},
        kRounds);
    vkbench::reportMillis(state, "sheets_ms", t[0]);
    vkbench::reportMillis(state, "libpng_ms", t[1]);
    vkbench::reportFigure(state, "five sheets / libpng decoding them", t[0] / t[1], 0.5);
  }
}
BENCHMARK(BM_SheetsVsLibpng)->Iterations(1)->Unit(benchmark::kMillisecond);

// One village ready to draw into its own frame with its own renderer.
struct Village {
  Village() : map(dressedVillage()) {}
  void render() {
    renderer.render(map.get(), villageViewport(), frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  RefPtr<TMXTiledMap> map;
  CairoRenderer renderer;
  Image frame;
  int step = 0;
};

// The village frames of the figures below, each with its own map, renderer and frame.
struct VillageFrames {
  VillageFrames() : copy(kWidth, kHeight) {
    bobbing = still.map ? addSprite(still.map.get(), "水稻.png", Vec2(200, 300), 700) : nullptr;
  }
  bool loaded() const { return dragged.map && pinched.map && still.map && unchanged.map && whole.map; }
  void drag() {
    const int s = ++dragged.step % 200;
    dragged.map->setPosition(Vec2(-0.37f * float(s), -0.21f * float(s)));
    dragged.render();
  }
  void pinch() {
    pinched.map->setScale(1.f + 0.001f * float(++pinched.step % 200));
    pinched.render();
  }
  void stillFrame() {
    if (bobbing) bobbing->setPositionY(300.f + 0.37f * float(++still.step % 20));
    still.render();
  }
  // The village at rest drawn again in full every frame, as a renderer without partial
  // redraws would: the cost of a frame at rest as such.
  void wholeFrame() {
    whole.renderer.invalidate();
    whole.render();
  }
  vkbench::FrameCopy copy;
  Village dragged, pinched, still, unchanged, whole;
  Sprite* bobbing = nullptr;
};

// Village frames against a memcpy of one frame from a 256 MB ring, all interleaved: dragged
// by a fraction of a pixel every frame, pinch-zoomed a little every frame, still (the map at
// rest while one crop bobs, so the frame must be drawn again), unchanged (nothing moved), and
// at rest drawn again in full. Also the renderer drawing one opaque full-frame picture, the
// other face of the baseline.
void BM_VillageFrames(benchmark::State& state) {
  useAssets();
  AutoreleasePool pool;
  loadSheets();
  VillageFrames v;
  if (!v.loaded()) {
    state.SkipWithError("the village map does not load");
    return;
  }
  for (auto _ : state) {
    const std::vector<double> t = vkbench::interleavedMedians(
        {{[&] { v.copy.memcpyFrame(); }},
         {[&] { v.copy.drawPrepared(); }, [&] { v.copy.prepare(); }},
         {[&] { v.drag(); }},
         {[&] { v.pinch(); }},
         {[&] { v.stillFrame(); }},
         {[&] { v.unchanged.render(); }},
         {[&] { v.wholeFrame(); }}},
        kRounds * 3, 3);
    vkbench::reportMillis(state, "memcpy_ms", t[0]);
    vkbench::reportMillis(state, "opaque_copy_ms", t[1]);
    vkbench::reportMillis(state, "dragged_ms", t[2]);
    vkbench::reportMillis(state, "pinched_ms", t[3]);
    vkbench::reportMillis(state, "still_ms", t[4]);
    vkbench::reportMillis(state, "unchanged_ms", t[5]);
    vkbench::reportMillis(state, "at_rest_in_full_ms", t[6]);
    vkbench::figures().push_back({"renderer's opaque full-frame copy / memcpy", t[1] / t[0], vkbench::kNoGoal});
    vkbench::reportFigure(state, "village dragged / memcpy of a frame", t[2] / t[0], 2.0);
    vkbench::reportFigure(state, "village pinch-zoomed / memcpy of a frame", t[3] / t[0], 2.0);
    vkbench::reportFigure(state, "village still / memcpy of a frame", t[4] / t[0], 1.1);
    vkbench::reportFigure(state, "village unchanged / memcpy of a frame", t[5] / t[0], 0.05);
    vkbench::figures().push_back({"village at rest drawn in full / memcpy", t[6] / t[0], vkbench::kNoGoal});
  }
}
BENCHMARK(BM_VillageFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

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
    engine::loadSheets();
    engine::RefPtr<engine::TMXTiledMap> map = engine::dressedVillage();
    if (map) {
      engine::CairoRenderer renderer;
      engine::Image frame;
      renderer.render(map.get(), engine::villageViewport(), frame);
      std::vector<uint8_t> png;
      if (engine::encodePng(frame, png)) engine::FileUtils::getInstance()->writeDataToFile(png, writeFrame);
    }
  }
  // --profile=drag|pinch|still: only that village frame, 2000 times, for a profiler.
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--profile=", 10) != 0) continue;
    const std::string what = argv[i] + 10;
    engine::AutoreleasePool pool;
    engine::useAssets();
    engine::loadSheets();
    engine::VillageFrames v;
    double made = 0, draws = 0, calls = 0;
    for (int n = 0; n < 2000; ++n) {
      engine::Village& village = what == "drag" ? v.dragged : what == "pinch" ? v.pinched : v.still;
      if (what == "drag") v.drag();
      else if (what == "pinch") v.pinch();
      else v.stillFrame();
      made += village.renderer.lastStats().prescaledMade;
      draws += village.renderer.lastStats().prescaledDraws;
      calls += village.renderer.lastStats().drawCalls;
    }
    std::printf("per frame: %.1f draw calls, %.1f pre-scaled draws, %.2f pre-scaled pictures made\n", calls / 2000,
                draws / 2000, made / 2000);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vkbench::printFigures();
  return 0;
}
