// LaunchedFarmFixture: the farm as a player meets it — the game launched through AppDelegate at a
// phone's frame size (the test parameter: both content scales the game uses), the real village
// of scene/vk-main.tmx in the main scene with whatever the launch puts over it, the scripted
// backend, and host hooks that append to `trace` and show the core's loading dialog as the
// hosts do. Lands, parcels and their markers are the village's own; taps go through the View.
//
//   TEST_P(MyTest, Something) { logIn(100, landJson(1, 1, {...})); ... }
//   INSTANTIATE_TEST_SUITE_P(Phones, MyTest, ::testing::ValuesIn(testing_support::kPhoneFrames),
//                            testing_support::frameName);
#pragma once

#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "tests/core/support/LaunchFixture.h"

class BaseLandNode;
class LandDataInfo;
class LandParcelNode;
class MainScene;
class MainWordMap;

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

class LaunchedFarmFixture : public testing_support::LaunchFixture,
                            public ::testing::WithParamInterface<testing_support::FrameSize> {
 protected:
  void SetUp() override;

  static constexpr float kWidth = 414;   // the design size
  static constexpr float kHeight = 736;

  // A session restored from storage, as at a start: the main scene asks for the land list
  // (answered with the records in `lands`, JSON objects joined by commas), then the profile
  // (with `villagePoint`, or a failure when `loadProfile` is false). Steps until both are in;
  // `trace` is cleared afterwards.
  void logInWithLands(double villagePoint, const std::string& lands, bool loadProfile = true);
  void logIn(double villagePoint = 100, bool loadProfile = true) { logInWithLands(villagePoint, "", loadProfile); }

  // The food land's parcel marker `index` in map coordinates.
  engine::Vec2 parcelSpot(int index) const;
  // The main scene clears every land at the logout by itself.
  void clearLandsAtLogout() {}
  // A touch from `from` moved by `delta` (design units) in `steps` even moves, then ended.
  void drag(const engine::Vec2& from, const engine::Vec2& delta, int steps = 4);

  BaseLandNode* landOf(int landType) const;
  // The parcel node `index` of the land of `landType`, or null.
  LandParcelNode* parcelOf(int landType, int index) const;
  // A new record parsed from `json` (owned by the caller until handed to a land).
  static LandDataInfo* record(const std::string& json);
  // Where a tap on the parcel's ground lands (its lower part: a crop or hint may cover the top).
  static engine::Vec2 groundOf(const LandParcelNode* parcel);

  // Taps a dialog's confirm or close button as a player does (one frame lays it out first).
  void tapConfirm(engine::Node* dialog);
  void tapClose(engine::Node* dialog);
  // Where the last tapConfirm tapped.
  engine::Vec2 lastConfirm;
  // The farm dialogs and the loading dialog on the running scene.
  size_t dialogsOnScene() const;
  int count(const std::string& entry) const;

  MainScene* village = nullptr;
  engine::Scene* scene = nullptr;  // the village, as a scene
  MainWordMap* map = nullptr;
  BaseLandNode* land = nullptr;    // the food land
  engine::Node* mapNode = nullptr;  // the village's tile map node: parent of lands, parcels, crops
};

}  // namespace farm_test
