// The tiled map base: reading objects, decoration sprites, lookups, drag clamps and pinch.
#include <cmath>

#include "engine/base/Scene.h"
#include "engine/gfx/Sprite.h"
#include "engine/gfx/TMXTiledMap.h"
#include "tests/core/map/MapTestKit.h"

namespace village_test {
namespace {

using engine::Vec2;

// Tests in this fixture build a map from inline TMX text, put it on a running scene and send
// touches through the view in design units. They then read the position, scale and anchor of the
// node that getTiledMap returns, and the origin that the map keeps beside it. StageTest sets up
// and resets the shared stage around each test.
class TiledMapTest : public StageTest {
 protected:
  // A 640 × 960 map (larger than the 414 × 736 window) on a running scene.
  RecordingMap* runMap(const std::string& objects = "", int wTiles = 20, int hTiles = 30) {
    RecordingMap* map = RecordingMap::create(mapXml(objects, wTiles, hTiles));
    // Returns before the stage is touched, so the caller's ASSERT_NE reports a map that failed to
    // load.
    if (!map) return nullptr;
    scene = engine::Scene::create();
    scene->addChild(map);
    engine::Stage::getInstance()->runWithScene(scene);
    return map;
  }
  // Set by the latest runMap call, for the test that takes the map off its scene and puts it back.
  engine::Scene* scene = nullptr;
};

TEST_F(TiledMapTest, ObjectsReadWithTheirDefaults) {
  RecordingMap* map = runMap(
      "<object name=\"plain\" x=\"10\" y=\"900\" width=\"100\" height=\"50\"/>"
      "<object name=\"full\" type=\"4\" x=\"1\" y=\"2\" width=\"3\" height=\"4\">"
      "<properties><property name=\"landType\" type=\"int\" value=\"3\"/>"
      "<property name=\"index\" type=\"int\" value=\"5\"/>"
      "<property name=\"orderNo\" type=\"int\" value=\"7\"/>"
      "<property name=\"bgm\" value=\"music/boat.ogg\"/></properties></object>");
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->seen.size(), 2u);
  // Completion is reported once for the map, not once for each of its two objects.
  EXPECT_EQ(map->completions, 1);

  // The first object has no type attribute and no properties, so the values checked here are the
  // defaults. Note that orderNo defaults to 1, not 0.
  const TiledMapObject& plain = map->seen[0];
  EXPECT_EQ(plain.name, "plain");
  EXPECT_EQ(plain.type, 0);
  EXPECT_EQ(plain.landType, 0);
  EXPECT_EQ(plain.orderNo, 1);
  EXPECT_TRUE(plain.spriteResource.empty());
  // The loader reports the lower-left corner with y up: 960 - 900 - 50.
  EXPECT_FLOAT_EQ(plain.x, 10.f);
  EXPECT_FLOAT_EQ(plain.y, 10.f);
  // getPosition gives the centre, not the corner: 10 + 100 / 2 = 60 and 10 + 50 / 2 = 35.
  EXPECT_EQ(plain.getPosition().x, 60.f);
  EXPECT_EQ(plain.getPosition().y, 35.f);

  const TiledMapObject& full = map->seen[1];
  EXPECT_EQ(full.type, 4);
  EXPECT_EQ(full.landType, 3);
  EXPECT_EQ(full.index, 5);
  EXPECT_EQ(full.orderNo, 7);
  EXPECT_EQ(full.bgm, "music/boat.ogg");
}

TEST_F(TiledMapTest, DecorationSpriteAtCentreWithOrderAndName) {
  // Capture starts before the map is built because the missing frame is logged during the build.
  testing::internal::CaptureStderr();
  RecordingMap* map = runMap(
      "<object name=\"house\" type=\"2\" x=\"100\" y=\"760\" width=\"80\" height=\"100\">"
      "<properties><property name=\"spriteResource\" value=\"deco_house.png\"/>"
      "<property name=\"orderNo\" type=\"int\" value=\"4\"/></properties></object>"
      "<object name=\"nosprite\" type=\"2\" x=\"0\" y=\"0\"/>"
      "<object name=\"missing\" type=\"2\" x=\"0\" y=\"0\"><properties>"
      "<property name=\"spriteResource\" value=\"no_such_frame.png\"/></properties></object>");
  // The capture is ended before the first ASSERT. An early return with it still running would
  // break the next test that captures stderr.
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_NE(map, nullptr);
  EXPECT_NE(log.find("[main] object missing names the missing frame no_such_frame.png"),
            std::string::npos)
      << log;
  // The cast gives null both for an absent child and for a child that is not a sprite, so one
  // check covers both.
  auto* sprite = dynamic_cast<engine::Sprite*>(map->getTiledMap()->getChildByName("house"));
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->getParent(), map->getTiledMap());
  EXPECT_EQ(sprite->getLocalZOrder(), 4);
  // Centre of the object: x = 100 + 80 / 2 = 140. The loader's y is 960 - 760 - 100 = 100, and
  // half the height makes it 150.
  EXPECT_FLOAT_EQ(sprite->getPositionX(), 140.f);
  EXPECT_FLOAT_EQ(sprite->getPositionY(), 150.f);
  // An object without a spriteResource and one whose frame is unknown both leave no child behind,
  // and neither stops the rest of the map from loading.
  EXPECT_EQ(map->getTiledMap()->getChildByName("nosprite"), nullptr);
  EXPECT_EQ(map->getTiledMap()->getChildByName("missing"), nullptr);
}

TEST_F(TiledMapTest, FindObjectWithNameTakesTheFirstAndNullWhenAbsent) {
  RecordingMap* map = runMap("<object name=\"twin\" type=\"8\" x=\"1\" y=\"1\"/>"
                             "<object name=\"twin\" type=\"9\" x=\"2\" y=\"2\"/>");
  ASSERT_NE(map, nullptr);
  TiledMapObject* found = map->findObjectWithName("twin");
  ASSERT_NE(found, nullptr);
  // The twins differ only in type and place, so type 8 shows that the object written first in the
  // file is returned.
  EXPECT_EQ(found->type, 8);
  // Names are compared with case, so "Twin" does not match "twin".
  EXPECT_EQ(map->findObjectWithName("Twin"), nullptr);
  // mapXml writes an object group but no tile layer, so a layer lookup gives null.
  EXPECT_EQ(map->getTmxLayer("ground"), nullptr);
}

TEST_F(TiledMapTest, MapWithoutObjectGroupsCallsNoHook) {
  const std::string xml =
      "<?xml version=\"1.0\"?><map version=\"1.10\" orientation=\"orthogonal\" width=\"4\" "
      "height=\"4\" tilewidth=\"32\" tileheight=\"32\"></map>";
  RecordingMap* map = RecordingMap::create(xml);
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(map->seen.empty());
  // Without an object group even the completion hook stays silent, so a subclass cannot count on
  // it for such a map.
  EXPECT_EQ(map->completions, 0);
}

TEST_F(TiledMapTest, UnloadableMapsFailCleanly) {
  testing::internal::CaptureStderr();
  // Text that breaks off inside a tag makes create return null, and the log names the source as
  // inline XML instead of printing the text.
  EXPECT_EQ(RecordingMap::create("<map"), nullptr);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[main] cannot load the map (inline XML)"), std::string::npos) << log;
  // Empty text fails in the same way. The capture has ended by now, so only the null result is
  // checked.
  EXPECT_EQ(RecordingMap::create(""), nullptr);
}

// One-finger drags from a map at `start`: the expected position after the clamps, and whether
// the origin follows the drag.
struct DragCase {
  const char* what;
  Vec2 start;
  // Finger travel in design units, with y pointing up.
  Vec2 delta;
  Vec2 expected;
};

// The lower bounds are the window size minus the map size: 414 - 640 = -226 and 736 - 960 = -224.
// At those values the map's right or top edge lies exactly on the window's edge.
TEST_F(TiledMapTest, DragFollowsTheFingerWithinTheClamps) {
  // 640 × 960 map, 414 × 736 window: x in [-226, 0], y in [-224, 0].
  const DragCase cases[] = {
      {"inside", {-100, -100}, {30, -20}, {-70, -120}},
      {"left edge past the window's", {-10, -100}, {40, 0}, {0, -100}},
      {"right edge past the window's", {-200, -100}, {-60, 0}, {-226, -100}},
      {"bottom edge past the window's", {-100, -5}, {0, 50}, {-100, 0}},
      {"top edge past the window's", {-100, -220}, {0, -50}, {-100, -224}},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingMap* map = runMap();
    ASSERT_NE(map, nullptr);
    // The start is set on the node directly, so a case can begin close to a bound without dragging
    // there first.
    map->getTiledMap()->setPosition(c.start);
    const Vec2 from(200, 300);
    touch(Phase::BEGIN, from.x, from.y);
    // One move carries the whole delta, so the clamp meets the full overshoot at once: -5 + 50 =
    // 45 is brought back to 0.
    touch(Phase::MOVE, from.x + c.delta.x, from.y + c.delta.y);
    touch(Phase::END, from.x + c.delta.x, from.y + c.delta.y);
    EXPECT_FLOAT_EQ(map->getTiledMap()->getPositionX(), c.expected.x);
    EXPECT_FLOAT_EQ(map->getTiledMap()->getPositionY(), c.expected.y);
    // Clears the stage so that the next case runs its own map alone.
    engine::Stage::getInstance()->reset();
  }
}

TEST_F(TiledMapTest, OriginFollowsOnlyDragsThatEndStrictlyInsideTheClamps) {
  // One map, drags in sequence; x runs in [-226, 0], y in [-224, 0].
  const struct {
    const char* what;
    Vec2 delta;
    Vec2 position;
    Vec2 origin;
  } steps[] = {
      {"inside", {-40, -40}, {-40, -40}, {-40, -40}},
      {"exactly onto the left bound", {40, 0}, {0, -40}, {-40, -40}},
      {"past the left and bottom bounds", {60, 60}, {0, 0}, {-40, -40}},
      {"exactly onto the right bound", {-226, 0}, {-226, 0}, {-40, -40}},
      {"back inside", {10, -10}, {-216, -10}, {-30, -50}},
  };
  // The steps share one map on purpose: each starts from the position and origin the step before
  // it left.
  RecordingMap* map = runMap();
  ASSERT_NE(map, nullptr);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // A step count of 1 sends the delta as a single move, so no intermediate point inside the
    // clamps can shift the origin.
    drag({200, 300}, Vec2(200, 300) + step.delta, 1);
    EXPECT_FLOAT_EQ(map->getTiledMap()->getPositionX(), step.position.x);
    EXPECT_FLOAT_EQ(map->getTiledMap()->getPositionY(), step.position.y);
    // The origin adds up accepted deltas and does not copy the position. In the last step the
    // position goes from (-226, 0) to (-216, -10), while the origin goes from (-40, -40) to (-30,
    // -50).
    EXPECT_FLOAT_EQ(map->getMapOrigin().x, step.origin.x);
    EXPECT_FLOAT_EQ(map->getMapOrigin().y, step.origin.y);
  }
}

TEST_F(TiledMapTest, MapPutBackAfterACleanUpStillDrags) {
  RecordingMap* map = runMap();
  ASSERT_NE(map, nullptr);
  // Holds a reference while the map has no parent, so removeChild cannot destroy it.
  engine::RefPtr<RecordingMap> keep(map);
  scene->removeChild(map, true);
  scene->addChild(map);
  // A delta of (-30, -20) from position (0, 0) stays inside the clamps, so the map must move by
  // exactly that much if its touch handling came back.
  drag({200, 300}, {170, 280}, 1);
  EXPECT_FLOAT_EQ(map->getTiledMap()->getPositionX(), -30.f);
  EXPECT_FLOAT_EQ(map->getTiledMap()->getPositionY(), -20.f);
}

TEST_F(TiledMapTest, NarrowMapKeepsItsRightEdgeOnTheWindow) {
  RecordingMap* map = runMap("", 10, 30);  // 320 wide
  ASSERT_NE(map, nullptr);
  drag({200, 300}, {150, 300}, 1);
  // A map narrower than the window cannot meet both horizontal clamps. The right edge wins, so the
  // map rests at 414 - 320 = 94 although the finger moved left.
  EXPECT_FLOAT_EQ(map->getTiledMap()->getPositionX(), kWinW - 320.f);
}

struct PinchCase {
  const char* what;
  float startGap;
  float endGap;
  float expectedScale;
};

TEST_F(TiledMapTest, PinchScalesWithinLimits) {
  const PinchCase cases[] = {
      {"spread", 100, 150, 1.5f},
      {"far below the minimum", 200, 20, 0.6f},
      {"far above the maximum", 20, 200, 2.0f},
  };
  for (const PinchCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingMap* map = runMap();
    ASSERT_NE(map, nullptr);
    const Vec2 mid(200, 300);
    // The fingers stay symmetric about mid, so the pinch centre does not move and only the gap
    // changes.
    touch2(Phase::BEGIN, mid - Vec2(c.startGap / 2, 0), mid + Vec2(c.startGap / 2, 0));
    touch2(Phase::MOVE, mid - Vec2(c.endGap / 2, 0), mid + Vec2(c.endGap / 2, 0));
    touch2(Phase::END, mid - Vec2(c.endGap / 2, 0), mid + Vec2(c.endGap / 2, 0));
    EXPECT_NEAR(map->getTiledMap()->getScale(), c.expectedScale, 1e-5);
    engine::Stage::getInstance()->reset();
  }
}

TEST_F(TiledMapTest, PinchKeepsTheMapPointUnderTheFingers) {
  RecordingMap* map = runMap();
  ASSERT_NE(map, nullptr);
  const Vec2 mid(200, 300);
  // The map point under the pinch centre, in the map's own coordinates. It must be the same once
  // the scale is 120 / 100 = 1.2.
  const Vec2 before = map->getTiledMap()->convertToNodeSpace(mid);
  touch2(Phase::BEGIN, mid - Vec2(50, 0), mid + Vec2(50, 0));
  touch2(Phase::MOVE, mid - Vec2(60, 0), mid + Vec2(60, 0));
  const Vec2 after = map->getTiledMap()->convertToNodeSpace(mid);
  EXPECT_NEAR(after.x, before.x, 1e-3);
  EXPECT_NEAR(after.y, before.y, 1e-3);
  // After a pinch the origin is the lower-left corner of the scaled map in its parent's space,
  // which differs from the node's position once the anchor is not (0, 0).
  const engine::Rect box = map->getTiledMap()->getBoundingBox();
  EXPECT_NEAR(map->getMapOrigin().x, box.origin.x, 1e-3);
  EXPECT_NEAR(map->getMapOrigin().y, box.origin.y, 1e-3);
}

TEST_F(TiledMapTest, PinchMovesAnchorPositionScaleAndOriginStepByStep) {
  // Two pinches about (200, 300) on the 640 × 960 map: in to the 0.6 limit, which leaves the
  // map's corner at (80, 120) inside the window, then out by 2, which pushes the shrunken map
  // back: x by the corner (200 - 80), y by the corner and then by the gap below the top
  // (736 - 576 - 120).
  const struct {
    const char* what;
    float fromGap;
    float toGap;
    Vec2 anchor;
    Vec2 position;
    float scale;
    Vec2 origin;
  } steps[] = {
      {"in, limited", 100, 50, {0.3125f, 0.3125f}, {200, 300}, 0.6f, {80, 120}},
      {"out, pushed back", 50, 100, {0.3125f, 0.3125f}, {120, 220}, 1.2f, {-120, -140}},
  };
  // The second pinch depends on the scale and anchor left by the first, so both run on one map.
  RecordingMap* map = runMap();
  ASSERT_NE(map, nullptr);
  const Vec2 mid(200, 300);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const Vec2 from(step.fromGap / 2, 0);
    const Vec2 to(step.toGap / 2, 0);
    touch2(Phase::BEGIN, mid - from, mid + from);
    touch2(Phase::MOVE, mid - to, mid + to);
    touch2(Phase::END, mid - to, mid + to);
    engine::Node* node = map->getTiledMap();
    // The anchor is the pinch centre as a fraction of the map: 200 / 640 and 300 / 960 are both
    // 0.3125. It stays so in the second step because the same map point is under the fingers.
    EXPECT_NEAR(node->getAnchorPoint().x, step.anchor.x, 1e-6);
    EXPECT_NEAR(node->getAnchorPoint().y, step.anchor.y, 1e-6);
    EXPECT_NEAR(node->getPositionX(), step.position.x, 1e-3);
    EXPECT_NEAR(node->getPositionY(), step.position.y, 1e-3);
    EXPECT_NEAR(node->getScale(), step.scale, 1e-6);
    // The origin is the position minus anchor times scaled size. In the second step that is 120 -
    // 0.3125 * 768 = -120 and 220 - 0.3125 * 1152 = -140.
    EXPECT_NEAR(map->getMapOrigin().x, step.origin.x, 1e-3);
    EXPECT_NEAR(map->getMapOrigin().y, step.origin.y, 1e-3);
  }
}

// A starting gap of 0 has no usable ratio: dividing by it would give an infinite scale that spoils
// the node's transform. Scale, anchor and origin must keep their initial values.
TEST_F(TiledMapTest, PinchFromTwoFingersOnOnePointChangesNothing) {
  RecordingMap* map = runMap();
  ASSERT_NE(map, nullptr);
  const Vec2 mid(200, 300);
  touch2(Phase::BEGIN, mid, mid);
  touch2(Phase::MOVE, mid - Vec2(40, 0), mid + Vec2(40, 0));
  const float scale = map->getTiledMap()->getScale();
  EXPECT_TRUE(std::isfinite(scale));
  EXPECT_FLOAT_EQ(scale, 1.f);
  EXPECT_FLOAT_EQ(map->getTiledMap()->getAnchorPoint().x, 0.f);
  EXPECT_FLOAT_EQ(map->getMapOrigin().x, 0.f);
}

}  // namespace
}  // namespace village_test
