// FarmFixture: the ground of the dialog tests (the farm on the launched village is
// LaunchedFarmFixture's) — the scripted backend and settings of
// BackendFixture with the touch and dump helpers of SceneFixture, the shipped sprite sheets, a 414 × 736 view (frame pixels = design units,
// y flipped), a running scene holding a draggable tiled map named "word_map" (the shipped
// village map, shifted so that it can be dragged every way), host hooks that append to
// `trace` (the loading hooks also show and hide the core's LoadDialog, as the hosts do), and
// touches made through the View in frame pixels.
#pragma once

#include <string>
#include <vector>

#include "core/map/BaseTiledMap.h"
#include "engine/base/Types.h"
#include "tests/core/support/SceneFixture.h"

struct cJSON;
class BaseLandNode;
class LandDataInfo;

namespace engine {
class Node;
class Scene;
}  // namespace engine

namespace farm_test {

// One parcel of a land record.
struct Parcel {
  int sort;
  int grade;
  int status;
  std::string orderNo;
  double fruitingAmount = 0;
};

// The JSON of a land record as the backend sends it.
std::string landJson(int grade, int status, const std::vector<Parcel>& parcels = {}, long long needVillagePoints = 30,
                     double nutrient = 2.5, double produce = 10, const std::string& toolStr = "锄头",
                     long long toolNumber = 3);

// A tiled map with no game objects of its own.
class PlainMap : public BaseTiledMap {
 public:
  static PlainMap* create();
  void onMapBuildComplete() override {}
};

class FarmFixture : public testing_support::SceneFixture {
 protected:
  static constexpr float kWidth = 414;
  static constexpr float kHeight = 736;
  // Where the map node starts (design units): inside its drag limits on every side.
  static constexpr float kMapX = -300;
  static constexpr float kMapY = -300;
  // Parcel slot positions in map coordinates (slot 1, 2, 3).
  static const engine::Vec2 kParcelSpots[3];

  void SetUp() override;
  void TearDown() override;

  // A session with a loaded profile (villagePoint as given) or, with loadProfile false, a
  // session whose profile request failed.
  void logIn(double villagePoint = 100, bool loadProfile = true);

  // A land node of `landType` (1-4) on the map node at map point `at` (z-order 10), with
  // parcel slots 1, 2 and 3 at kParcelSpots; named as the village map names it.
  BaseLandNode* addLand(int landType = 1, const engine::Vec2& at = engine::Vec2(500, 700));
  // A new record parsed from `json` (owned by the caller until handed to a land).
  static LandDataInfo* record(const std::string& json);

  // A touch from `from` moved by `delta` (design units) in `steps` even moves, then ended.
  void drag(const engine::Vec2& from, const engine::Vec2& delta, int steps = 4);
  // Taps a dialog's confirm button (reclamation or cultivation) or its close button, as a
  // player does: one frame lays the dialog out, then a tap on the button's centre.
  void tapConfirm(engine::Node* dialog);
  void tapClose(engine::Node* dialog);
  // Where the last tapConfirm tapped.
  engine::Vec2 lastConfirm;

  // How many trace entries equal `entry`.
  int count(const std::string& entry) const;
  // The scene as a cJSON tree (with "text" for Text, "image" for images, "normal" for
  // buttons); freed by the fixture.
  cJSON* dumpScene();
  // Every "text" of the dump under `node`, in draw order.
  static void collectTexts(const cJSON* node, std::vector<std::string>& out);

  engine::Scene* scene = nullptr;
  PlainMap* map = nullptr;
  engine::Node* mapNode = nullptr;  // the map's tile map node: parent of lands, parcels, crops

 private:
  std::vector<cJSON*> dumps_;
};

}  // namespace farm_test
