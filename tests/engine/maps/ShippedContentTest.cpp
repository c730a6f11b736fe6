// The content in assets/: the village map keeps its object contract with the game, every frame
// the game asks for is in the sheet that is loaded when it is asked for, and the music files
// are Ogg Vorbis.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/gfx/TMXTiledMap.h"
#include "engine/gfx/TextureCache.h"
#include "engine/io/FileUtils.h"

namespace engine {
namespace {

// Loads the real asset files through the engine's own loaders and checks what the game relies on:
// map objects, sprite frames and music. The fixture points the file search paths at the assets
// folder under VK_SOURCE_DIR and starts with no sprite frames cached; one test then replaces that
// path with a relative one. FileUtils and the sprite frame and texture caches are shared by the
// whole process, so TearDown empties the caches and puts the former search paths back.
class ShippedContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* source = std::getenv("VK_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "VK_SOURCE_DIR is set by CTest";
    saved = FileUtils::getInstance()->getSearchPaths();
    FileUtils::getInstance()->setSearchPaths({std::string(source) + "/assets/"});
    // Frames left from an earlier test could otherwise satisfy a lookup that the sheet under test
    // should answer.
    SpriteFrameCache::getInstance()->removeSpriteFrames();
  }
  void TearDown() override {
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    TextureCache::getInstance()->removeAllTextures();
    FileUtils::getInstance()->setSearchPaths(saved);
  }
  std::vector<std::string> saved;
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

TEST_F(ShippedContentTest, VillageMapHasFourLandsTwentyParcelsAndOneSquare) {
  RefPtr<TMXTiledMap> map = TMXTiledMap::create("scene/vk-main.tmx");
  ASSERT_TRUE(map) << TMXTiledMap::lastError();
  // Strictly larger than 414 x 736: a map that just fills the design area would have nowhere to
  // pan.
  EXPECT_GT(map->getContentSize().width, 414.f) << "larger than the design area, so it pans";
  EXPECT_GT(map->getContentSize().height, 736.f);
  ASSERT_NE(map->getLayer("ground"), nullptr);
  EXPECT_NE(map->getLayer("ground")->getTexture(), nullptr);

  const Rect bounds(Vec2(), map->getContentSize());
  std::set<int> landTypes;
  for (const ValueMap& land : objectsOfType(*map, 3)) {
    // The set drops duplicates, so the two checks after the loop belong together: the set proves
    // that types 1 to 4 are all there, the count of 4 that none occurs twice.
    landTypes.insert(intForKey(land, "landType"));
    // Only the object's x, y point is tested against the map, not its far corner.
    EXPECT_TRUE(bounds.containsPoint(Vec2(floatForKey(land, "x"), floatForKey(land, "y"))));
  }
  EXPECT_EQ(landTypes, (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(objectsOfType(*map, 3).size(), 4u);

  std::map<int, std::set<int>> slots;
  for (const ValueMap& parcel : objectsOfType(*map, 4)) {
    // Groups parcel indexes by land type. With 4 lands of 5 indexes each and exactly 20 parcels,
    // each slot is filled once; a duplicate would push the count to 21.
    slots[intForKey(parcel, "landType")].insert(intForKey(parcel, "index"));
  }
  EXPECT_EQ(objectsOfType(*map, 4).size(), 20u);
  // A land type without parcels makes operator[] create an empty set, so the comparison fails and
  // names the land.
  for (int type = 1; type <= 4; ++type) EXPECT_EQ(slots[type], (std::set<int>{1, 2, 3, 4, 5})) << "land " << type;

  ASSERT_EQ(objectsOfType(*map, 5).size(), 1u);

  // Decorations name frames of the main scene's sheet.
  ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("scene/main_scene.plist"));
  const std::vector<ValueMap> decorations = objectsOfType(*map, 2);
  // Without this check a map with no decorations would pass, as the loop below would have nothing
  // to test.
  EXPECT_FALSE(decorations.empty());
  for (const ValueMap& d : decorations) {
    const std::string frame = stringForKey(d, "spriteResource");
    EXPECT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName(frame), nullptr) << frame;
    // A decoration without orderNo counts as 1 and passes; an explicit 0 or negative number fails.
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

TEST_F(ShippedContentTest, EveryFrameTheGameNamesIsInTheSheetLoadedForIt) {
  struct Sheet {
    const char* plist;
    std::vector<std::string> frames;
  };
  // The names are lookup keys and must match the sheets exactly, including the space in "back_
  // round_45.png".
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
  // Indexes follow the order of the table above: sheets[1] is ui/dialog.plist and sheets[3] is
  // ui/main_ui.plist. Moving a row means changing them here too.
  for (const char* prefix : {"开垦_", "cultivate_dialog_bg_", "crop_"})
    for (const std::string& name : numbered(prefix, 1, 4)) sheets[1].frames.push_back(name);
  for (const std::string& name : numbered("level_", 1, 10)) sheets[3].frames.push_back(name);
  for (const char* id : {"activity", "jf", "market", "help", "share", "friends", "booster", "toolbox"}) {
    sheets[3].frames.push_back(std::string("icon_") + id + "_btn.png");
    sheets[3].frames.push_back(std::string("icon_") + id + "_select_btn.png");
  }

  SpriteFrameCache* cache = SpriteFrameCache::getInstance();
  for (const Sheet& sheet : sheets) {
    SCOPED_TRACE(sheet.plist);
    // Emptied for each sheet, so a frame that is found comes from this sheet and not from one
    // loaded before it.
    cache->removeSpriteFrames();
    ASSERT_TRUE(cache->addSpriteFramesWithFile(sheet.plist));
    for (const std::string& name : sheet.frames) {
      SpriteFrame* frame = cache->getSpriteFrameByName(name);
      ASSERT_NE(frame, nullptr) << name;
      const Rect& r = frame->getRect();
      ASSERT_NE(frame->getTexture(), nullptr);
      // The rectangle must lie within the picture; one that ends exactly on its edge is allowed.
      EXPECT_LE(r.getMaxX(), float(frame->getTexture()->getPixelsWide())) << name;
      EXPECT_LE(r.getMaxY(), float(frame->getTexture()->getPixelsHigh())) << name;
    }
  }
}

TEST_F(ShippedContentTest, RelativeAssetFolderLoadsTheMapAndEverySheet) {
  namespace fs = std::filesystem;
  // Run from a build folder beside assets, this gives "../assets". Unlike the path in SetUp it has
  // no trailing slash, so the lookup must cope with that as well.
  const std::string relative = fs::relative(fs::path(std::getenv("VK_SOURCE_DIR")) / "assets", fs::current_path());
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
    // A frame with a texture shows that the sheet's picture was found through the relative path
    // too, not just its plist.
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
