// Helpers for the village tests: the shipped assets on the search path, a Stage with a
// 414 × 736 frame whose pixels are design units, touches in design units, a small map
// (inline TMX) whose objects the test chooses, and a BaseTiledMap that records its hooks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app/AppDelegate.h"
#include "core/map/BaseTiledMap.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/gfx/TextureCache.h"
#include "engine/io/FileUtils.h"

namespace village_test {

constexpr float kWinW = 414.f;
constexpr float kWinH = 736.f;

inline std::string assetsDir() {
  const char* source = std::getenv("VK_SOURCE_DIR");
  return std::string(source ? source : ".") + "/assets/";
}
// The art a launch on the kit's 414 × 736 frame uses.
inline std::string artDir() { return assetsDir() + AppDelegate::artFolderForFrameHeight(kWinH); }

// A map of `wTiles` × `hTiles` tiles of 32 map units with one object group holding `objects`
// (TMX <object> elements, y measured downward from the map's top as in the file).
inline std::string mapXml(const std::string& objects, int wTiles = 20, int hTiles = 30) {
  return "<?xml version=\"1.0\"?><map version=\"1.10\" orientation=\"orthogonal\" "
         "renderorder=\"right-down\" width=\"" + std::to_string(wTiles) + "\" height=\"" +
         std::to_string(hTiles) + "\" tilewidth=\"32\" tileheight=\"32\">"
         "<objectgroup name=\"objects\">" + objects + "</objectgroup></map>";
}

// Records what the base class hands to the hooks.
class RecordingMap : public BaseTiledMap {
 public:
  static RecordingMap* create(const std::string& xml) {
    auto* map = new RecordingMap();
    if (!map->initWithTmxFile(xml, assetsDir())) {
      delete map;
      return nullptr;
    }
    map->autorelease();
    return map;
  }
  bool addNode(TiledMapObject& object) override {
    seen.push_back(object);
    return BaseTiledMap::addNode(object);
  }
  void onMapBuildComplete() override { ++completions; }

  std::vector<TiledMapObject> seen;
  int completions = 0;
};

enum class Phase { BEGIN, MOVE, END, CANCEL };

class StageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPaths_ = engine::FileUtils::getInstance()->getSearchPaths();
    // The shipped art; the map tests' own maps measure in units of one pixel (factor 1).
    engine::FileUtils::getInstance()->setSearchPaths({artDir(), assetsDir()});
    engine::Stage* stage = engine::Stage::getInstance();
    stage->reset();
    stage->getView()->setFrameSize(kWinW, kWinH);
    stage->getView()->setDesignResolutionSize(kWinW, kWinH, engine::ResolutionPolicy::NO_BORDER);
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("scene/main_scene.plist");
  }
  void TearDown() override {
    engine::Stage::getInstance()->reset();
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    engine::TextureCache::getInstance()->removeAllTextures();
    engine::FileUtils::getInstance()->setSearchPaths(savedPaths_);
  }

  // One touch event at design point (x, y).
  static void touch(Phase phase, float x, float y, intptr_t id = 1) {
    engine::View* view = engine::Stage::getInstance()->getView();
    const float fy = kWinH - y;
    switch (phase) {
      case Phase::BEGIN: view->handleTouchesBegin(1, &id, &x, &fy); break;
      case Phase::MOVE: view->handleTouchesMove(1, &id, &x, &fy); break;
      case Phase::END: view->handleTouchesEnd(1, &id, &x, &fy); break;
      case Phase::CANCEL: view->handleTouchesCancel(1, &id, &x, &fy); break;
    }
  }
  // Two fingers moving together (one event).
  static void touch2(Phase phase, engine::Vec2 a, engine::Vec2 b) {
    engine::View* view = engine::Stage::getInstance()->getView();
    const intptr_t ids[2] = {1, 2};
    const float xs[2] = {a.x, b.x};
    const float ys[2] = {kWinH - a.y, kWinH - b.y};
    switch (phase) {
      case Phase::BEGIN: view->handleTouchesBegin(2, ids, xs, ys); break;
      case Phase::MOVE: view->handleTouchesMove(2, ids, xs, ys); break;
      case Phase::END: view->handleTouchesEnd(2, ids, xs, ys); break;
      case Phase::CANCEL: view->handleTouchesCancel(2, ids, xs, ys); break;
    }
  }
  // Down at `from`, `steps` moves to `to`, up at `to`.
  static void drag(engine::Vec2 from, engine::Vec2 to, int steps = 4) {
    touch(Phase::BEGIN, from.x, from.y);
    for (int i = 1; i <= steps; ++i) {
      const float t = static_cast<float>(i) / steps;
      touch(Phase::MOVE, from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
    }
    touch(Phase::END, to.x, to.y);
  }
  static void tap(engine::Vec2 at) {
    touch(Phase::BEGIN, at.x, at.y);
    touch(Phase::END, at.x, at.y);
  }

 private:
  std::vector<std::string> savedPaths_;
};

}  // namespace village_test
