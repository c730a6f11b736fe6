// The content in assets/: at each of the three densities the village map keeps its object
// contract with the game and every frame the game asks for is in the sheet that is loaded when
// it is asked for; the map and every frame measure the same in design units at each density;
// the music files are Ogg Vorbis.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/gfx/TMXTiledMap.h"
#include "engine/gfx/TextureCache.h"
#include "engine/io/FileUtils.h"

namespace engine {
namespace {

// A density the art is drawn at: its folder and the content scale factor that picks it.
struct Density {
  const char* folder;
  float factor;
};
constexpr Density kDensities[] = {{"small", 0.4347826f}, {"medium", 1.0434783f}, {"large", 2.0869565f}};

void PrintTo(const Density& d, std::ostream* os) { *os << d.folder; }

std::string assetsDir() { return std::string(std::getenv("VK_SOURCE_DIR")) + "/assets/"; }

class ShippedContentTest : public ::testing::Test {
 public:
  // The art of `d` first on the search path and its factor on the View, as a launch sets them.
  static void use(const Density& d) {
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    TextureCache::getInstance()->removeAllTextures();
    FileUtils::getInstance()->setSearchPaths({assetsDir() + d.folder + "/", assetsDir()});
    Stage::getInstance()->getView()->setContentScaleFactor(d.factor);
  }

 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("VK_SOURCE_DIR"), nullptr) << "VK_SOURCE_DIR is set by CTest";
    saved = FileUtils::getInstance()->getSearchPaths();
    use(kDensities[1]);
  }
  void TearDown() override {
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    TextureCache::getInstance()->removeAllTextures();
    FileUtils::getInstance()->setSearchPaths(saved);
    Stage::getInstance()->getView()->setContentScaleFactor(1.f);
  }
  std::vector<std::string> saved;
};

class ShippedDensityTest : public ShippedContentTest, public ::testing::WithParamInterface<Density> {
 protected:
  void SetUp() override {
    ShippedContentTest::SetUp();
    use(GetParam());
  }
};

// Collects copies of the matching objects from all groups, in group order, so the caller need not
// know which group holds them.
std::vector<ValueMap> objectsOfType(const TMXTiledMap& map, int type) {
  std::vector<ValueMap> out;
  for (const RefPtr<TMXObjectGroup>& group : map.getObjectGroups())
    for (const Value& object : group->getObjects())
      if (intForKey(object.asValueMap(), "type") == type) out.push_back(object.asValueMap());
  return out;
}

TEST_P(ShippedDensityTest, VillageMapHasFourLandsTwentyParcelsAndOneSquare) {
  RefPtr<TMXTiledMap> map = TMXTiledMap::create("scene/vk-main.tmx");
  ASSERT_TRUE(map) << TMXTiledMap::lastError();
  EXPECT_GT(map->getContentSize().width, 414.f) << "larger than the design area, so it pans";
  EXPECT_GT(map->getContentSize().height, 736.f);
  ASSERT_NE(map->getLayer("ground"), nullptr);
  ASSERT_NE(map->getLayer("ground")->getTexture(), nullptr);
  // The layer tells its texture whether it is opaque; its pixels say the same.
  Texture2D* ground = map->getLayer("ground")->getTexture();
  RefPtr<Texture2D> looked(Texture2D::createWithImage(ground->getImage()));
  EXPECT_EQ(ground->isOpaque(), looked->isOpaque());

  const Rect bounds(Vec2(), map->getContentSize());
  std::set<int> landTypes;
  for (const ValueMap& land : objectsOfType(*map, 3)) {
    landTypes.insert(intForKey(land, "landType"));
    EXPECT_TRUE(bounds.containsPoint(Vec2(floatForKey(land, "x"), floatForKey(land, "y"))));
  }
  EXPECT_EQ(landTypes, (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(objectsOfType(*map, 3).size(), 4u);

  std::map<int, std::set<int>> slots;
  for (const ValueMap& parcel : objectsOfType(*map, 4)) {
    slots[intForKey(parcel, "landType")].insert(intForKey(parcel, "index"));
  }
  EXPECT_EQ(objectsOfType(*map, 4).size(), 20u);
  for (int type = 1; type <= 4; ++type) EXPECT_EQ(slots[type], (std::set<int>{1, 2, 3, 4, 5})) << "land " << type;

  ASSERT_EQ(objectsOfType(*map, 5).size(), 1u);

  // Decorations name frames of the main scene's sheet.
  ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("scene/main_scene.plist"));
  const std::vector<ValueMap> decorations = objectsOfType(*map, 2);
  EXPECT_FALSE(decorations.empty());
  for (const ValueMap& d : decorations) {
    const std::string frame = stringForKey(d, "spriteResource");
    EXPECT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName(frame), nullptr) << frame;
    EXPECT_GE(intForKey(d, "orderNo", 1), 1);
  }
}

// Both ends are included: from 1 to 4 with prefix "crop_" gives crop_1.png to crop_4.png. A start
// above the end gives an empty list.
std::vector<std::string> numbered(const std::string& prefix, int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back(prefix + std::to_string(i) + ".png");
  return out;
}

struct Sheet {
  const char* plist;
  std::vector<std::string> frames;
};

// Every sheet with every frame the game names in it.
std::vector<Sheet> gameSheets() {
  std::vector<Sheet> sheets = {
      {"ui/common.plist",
       {"icon_close_dilaog.png", "bg_1.png", "bg_2.png", "confirm_button.png", "积分.png", "vertical_dashed_line.png",
        "parce_cultivate_button_normal.png", "parce_cultivate_button_.select.png"}},
      {"ui/dialog.plist", {"开垦农场弹窗.png"}},
      {"scene/main_scene.plist",
       {"food_land.png", "food_land_open.png", "economy_land.png", "economy_land_open.png", "aquatic_land.png",
        "aquatic_land_open.png", "pasture_land.png", "pasture_land_open.png", "粮食土地.png", "经济土地.png",
        "牛棚.png", "提示种植.png", "水稻.png", "水稻收获.png", "花.png", "花收获.png", "小鱼2.png", "小鱼收获.png",
        "牛.png", "牛收获.png", "施肥广场.png"}},
      {"ui/main_ui.plist",
       {"top_bg.png", "avatar_bg.png", "icon_default_avatar.png", "icon_message.png", "icon_yuanbao.png",
        "icon_integral.png", "icon_manure.png", "back_ round_45.png", "menu_bg.png", "coin2__1.png"}},
      {"ui/login_page.plist", {"login_bg.png", "login_content_bg.png", "login_icon.png"}},
  };
  for (const char* prefix : {"开垦_", "cultivate_dialog_bg_", "crop_"})
    for (const std::string& name : numbered(prefix, 1, 4)) sheets[1].frames.push_back(name);
  for (const std::string& name : numbered("level_", 1, 10)) sheets[3].frames.push_back(name);
  for (const char* id : {"activity", "jf", "market", "help", "share", "friends", "booster", "toolbox"}) {
    sheets[3].frames.push_back(std::string("icon_") + id + "_btn.png");
    sheets[3].frames.push_back(std::string("icon_") + id + "_select_btn.png");
  }
  return sheets;
}

TEST_P(ShippedDensityTest, EveryFrameTheGameNamesIsInTheSheetLoadedForIt) {
  const std::vector<Sheet> sheets = gameSheets();
  SpriteFrameCache* cache = SpriteFrameCache::getInstance();
  for (const Sheet& sheet : sheets) {
    SCOPED_TRACE(sheet.plist);
    cache->removeSpriteFrames();
    ASSERT_TRUE(cache->addSpriteFramesWithFile(sheet.plist));
    for (const std::string& name : sheet.frames) {
      SpriteFrame* frame = cache->getSpriteFrameByName(name);
      ASSERT_NE(frame, nullptr) << name;
      const Rect& r = frame->getRect();
      ASSERT_NE(frame->getTexture(), nullptr);
      EXPECT_LE(r.getMaxX(), float(frame->getTexture()->getPixelsWide())) << name;
      EXPECT_LE(r.getMaxY(), float(frame->getTexture()->getPixelsHigh())) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Densities, ShippedDensityTest, ::testing::ValuesIn(kDensities));

// What each density's files say, in design units: the map, its tiles and objects, and every
// frame's size, keyed by name.
struct Measures {
  Size map;
  Size tile;
  Size tilePixels;
  std::map<std::string, Rect> objects;
  std::map<std::string, Size> frames;
};

Measures measure(const Density& d) {
  Measures m;
  ShippedContentTest::use(d);
  RefPtr<TMXTiledMap> map = TMXTiledMap::create("scene/vk-main.tmx");
  if (!map) {
    ADD_FAILURE() << d.folder << ": " << TMXTiledMap::lastError();
    return m;
  }
  m.map = map->getContentSize();
  m.tile = map->getTileSize();
  m.tilePixels = map->getLayer("ground")->getMapTileSize();
  for (const RefPtr<TMXObjectGroup>& group : map->getObjectGroups())
    for (const Value& object : group->getObjects()) {
      const ValueMap& o = object.asValueMap();
      m.objects[stringForKey(o, "name")] =
          Rect(floatForKey(o, "x"), floatForKey(o, "y"), floatForKey(o, "width"), floatForKey(o, "height"));
    }
  SpriteFrameCache* cache = SpriteFrameCache::getInstance();
  for (const Sheet& sheet : gameSheets()) {
    EXPECT_TRUE(cache->addSpriteFramesWithFile(sheet.plist)) << d.folder << "/" << sheet.plist;
    for (const std::string& name : sheet.frames)
      if (SpriteFrame* frame = cache->getSpriteFrameByName(name)) m.frames[name] = frame->getOriginalSizeInPoints();
  }
  return m;
}

TEST_F(ShippedContentTest, EveryDensityMeasuresTheSameInDesignUnits) {
  // The large art is the most exact; each density's whole-pixel sizes lie within half of its
  // own pixel of the drawing's design size, so within that and half a large pixel of the large.
  const Measures large = measure(kDensities[2]);
  ASSERT_FALSE(large.frames.empty());
  for (const Density& d : kDensities) {
    SCOPED_TRACE(d.folder);
    const Measures m = measure(d);
    const float near = 0.5f / d.factor + 0.5f / kDensities[2].factor + 1e-3f;
    // Tiles are whole pixels that are whole design units too, so the grid has no seam and the
    // map's size is the same to the unit at every density.
    EXPECT_EQ(m.tilePixels.width, std::round(m.tilePixels.width));
    EXPECT_NEAR(m.tile.width * d.factor, m.tilePixels.width, 1e-3f);
    EXPECT_NEAR(m.tile.width, large.tile.width, 1e-3f);
    EXPECT_NEAR(m.tile.height, large.tile.height, 1e-3f);
    EXPECT_NEAR(m.map.width, large.map.width, 1e-2f);
    EXPECT_NEAR(m.map.height, large.map.height, 1e-2f);
    ASSERT_EQ(m.objects.size(), large.objects.size());
    for (const auto& [name, r] : m.objects) {
      const Rect& l = large.objects.at(name);
      // Centres where the design puts them; sizes those of the objects' pictures.
      EXPECT_NEAR(r.getMidX(), l.getMidX(), 1e-2f) << name;
      EXPECT_NEAR(r.getMidY(), l.getMidY(), 1e-2f) << name;
      EXPECT_NEAR(r.size.width, l.size.width, near) << name;
      EXPECT_NEAR(r.size.height, l.size.height, near) << name;
    }
    ASSERT_EQ(m.frames.size(), large.frames.size());
    for (const auto& [name, size] : m.frames) {
      EXPECT_NEAR(size.width, large.frames.at(name).width, near) << name;
      EXPECT_NEAR(size.height, large.frames.at(name).height, near) << name;
    }
  }
}

TEST_F(ShippedContentTest, RelativeAssetFolderLoadsTheMapAndEverySheet) {
  namespace fs = std::filesystem;
  const std::string relative =
      fs::relative(fs::path(std::getenv("VK_SOURCE_DIR")) / "assets" / "medium", fs::current_path());
  ASSERT_NE(relative[0], '/');
  FileUtils::getInstance()->setSearchPaths({relative});

  RefPtr<TMXTiledMap> map = TMXTiledMap::create("scene/vk-main.tmx");
  ASSERT_TRUE(map) << TMXTiledMap::lastError();
  ASSERT_NE(map->getLayer("ground"), nullptr);
  EXPECT_NE(map->getLayer("ground")->getTexture(), nullptr);
  SpriteFrameCache* cache = SpriteFrameCache::getInstance();
  const std::pair<const char*, const char*> sheets[] = {
      {"ui/common.plist", "bg_1.png"},           {"ui/dialog.plist", "开垦农场弹窗.png"},
      {"scene/main_scene.plist", "水稻.png"},     {"ui/main_ui.plist", "top_bg.png"},
      {"ui/login_page.plist", "login_bg.png"},
  };
  for (const auto& [plist, frameName] : sheets) {
    ASSERT_TRUE(cache->addSpriteFramesWithFile(plist)) << plist;
    SpriteFrame* frame = cache->getSpriteFrameByName(frameName);
    ASSERT_NE(frame, nullptr) << frameName;
    EXPECT_NE(frame->getTexture(), nullptr) << frameName;
  }
}

TEST_F(ShippedContentTest, MusicFilesAreOggVorbis) {
  for (const char* name : {"backdrop", "boat", "cattle", "harvest", "seaside", "train"}) {
    const std::vector<uint8_t> data = FileUtils::getInstance()->getDataFromFile(std::string("music/") + name + ".ogg");
    // Also keeps the fixed offsets read below within the data.
    ASSERT_GT(data.size(), 1000u) << name;
    EXPECT_EQ(std::string(data.begin(), data.begin() + 4), "OggS") << name;
    // The first Ogg page has a 27-byte header and one segment length, so its packet starts at byte
    // 28. That byte is the Vorbis packet type and the codec name fills bytes 29 to 34.
    EXPECT_EQ(std::string(data.begin() + 29, data.begin() + 35), "vorbis") << name;
  }
}

}  // namespace
}  // namespace engine
