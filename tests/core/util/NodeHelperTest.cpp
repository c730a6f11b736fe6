// Node helpers and the pointer registry: displayed sizes, the rounded-rectangle outline, the
// clip as the real renderer draws it (pixel probes), the two sprite factories, PointerPool.
#include "core/util/NodeHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/util/PointerPool.h"
#include "core/util/SpriteFactory.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/LayerColor.h"
#include "engine/base/Node.h"
#include "engine/gfx/ClippingNode.h"
#include "engine/gfx/DrawNode.h"
#include "engine/gfx/Image.h"
#include "engine/gfx/Sprite.h"
#include "engine/render/CairoRenderer.h"
#include "tests/support/RendererComparison.h"

namespace {

using engine::Size;
using engine::Vec2;

// Each axis is multiplied by its own scale and the sign is kept, so a mirrored node reports a
// negative length: a width of 10 under scale -1 comes back as -10. Null is accepted and gives 0 by
// 0.
TEST(NodeHelper, ContentSizeIsScaledByEachAxisAndZeroForNull) {
  struct Case {
    Size size;
    float sx, sy;
    Size expected;
  };
  const Case cases[] = {
      {{100, 50}, 2.f, 0.5f, {200, 25}},
      {{100, 50}, 1.f, 1.f, {100, 50}},
      {{10, 10}, -1.f, 3.f, {-10, 30}},
      {{0, 0}, 4.f, 4.f, {0, 0}},
  };
  engine::AutoreleasePool pool;
  for (const Case& c : cases) {
    engine::Node* node = engine::Node::create();
    node->setContentSize(c.size);
    node->setScale(c.sx, c.sy);
    const Size got = NodeHelper::getContentSize(node);
    EXPECT_FLOAT_EQ(got.width, c.expected.width);
    EXPECT_FLOAT_EQ(got.height, c.expected.height);
  }
  const Size none = NodeHelper::getContentSize(nullptr);
  EXPECT_EQ(none.width, 0.f);
  EXPECT_EQ(none.height, 0.f);
}

// The arguments run left, right, bottom, top, radius, segments. An arc of n segments has n + 1
// points, so one segment per corner gives 4 * 2 = 8 points.
TEST(NodeHelper, OutlineWalksTheFourArcsClockwiseFromTheTopLeft) {
  // One segment per corner: each arc is its two end points.
  const std::vector<Vec2> outline = NodeHelper::roundedRectOutline(0, 100, 0, 50, 10, 1);
  // Corners follow in the order top-left, top-right, bottom-right, bottom-left. The straight sides
  // are not listed: the step from one arc's last point to the next arc's first, such as (10, 50)
  // to (90, 50), is the side.
  const std::vector<Vec2> expected = {{0, 40},  {10, 50}, {90, 50}, {100, 40},
                                      {100, 10}, {90, 0},  {10, 0},  {0, 10}};
  ASSERT_EQ(outline.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_FLOAT_EQ(outline[i].x, expected[i].x) << "point " << i;
    EXPECT_FLOAT_EQ(outline[i].y, expected[i].y) << "point " << i;
  }
  // Zero segments describe no arc at all, so the outline is empty rather than four bare corners.
  EXPECT_TRUE(NodeHelper::roundedRectOutline(0, 100, 0, 50, 10, 0).empty());
}

TEST(NodeHelper, OutlineCornerOffsetsAreCutToWholeUnits) {
  // r = 10, n = 4: the middle of the top-left arc is at 45 degrees, 7.07 cut to 7.
  const std::vector<Vec2> outline = NodeHelper::roundedRectOutline(0, 100, 0, 50, 10, 4);
  // Four arcs of 4 + 1 points each.
  ASSERT_EQ(outline.size(), 20u);
  EXPECT_FLOAT_EQ(outline[0].x, 0.f);
  EXPECT_FLOAT_EQ(outline[0].y, 40.f);
  EXPECT_FLOAT_EQ(outline[2].x, 3.f);   // 10 + 10 - 7
  EXPECT_FLOAT_EQ(outline[2].y, 47.f);  // 50 - 10 + 7
  EXPECT_FLOAT_EQ(outline[4].x, 10.f);
  EXPECT_FLOAT_EQ(outline[4].y, 50.f);
  // The cut holds for each of the 20 points, not just the ones checked above: a coordinate with a
  // fraction would differ from itself after the trip through int.
  for (const Vec2& p : outline) {
    EXPECT_FLOAT_EQ(p.x, static_cast<float>(static_cast<int>(p.x)));
    EXPECT_FLOAT_EQ(p.y, static_cast<float>(static_cast<int>(p.y)));
  }
}

class ClippingRadiusTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 100;
  // Pixels are 0xAARRGGBB, both colours fully opaque. Black is what the probes expect wherever the
  // clip lets nothing through.
  static constexpr uint32_t kRed = 0xFFFF0000u;
  static constexpr uint32_t kBlack = 0xFF000000u;

  // A red 60 × 60 square at (20, 20), as clippingRadius wraps it.
  engine::LayerColor* square() {
    engine::LayerColor* layer = engine::LayerColor::create(engine::Color4B(255, 0, 0, 255), 60, 60);
    layer->setPosition(20, 20);
    return layer;
  }
  // Probes count y upwards as node positions do, while image rows count down from the top, so y =
  // 0 reads row 99.
  uint32_t at(int x, int y) const { return frame.pixel(x, kSize - 1 - y); }
  // Draws the node under a fresh root and leaves the result in frame for at(). The same tree and
  // frame then go to expectGlAgrees, so the Cairo drawing has to come first.
  void render(engine::Node* node) {
    engine::Node* root = engine::Node::create();
    root->addChild(node);
    renderer.render(root, engine::Viewport::pixels(kSize, kSize), frame);
    vktest::expectGlAgrees(root, engine::Viewport::pixels(kSize, kSize), frame);
  }

  // Declared first, hence destroyed last: nodes left to the pool outlive the renderer and the
  // frame.
  engine::AutoreleasePool pool;
  engine::CairoRenderer renderer;
  engine::Image frame;
};

// The clipper stays at the origin with a zero anchor and takes only the node's size, while the
// node keeps its own position inside it. The stencil therefore has to be drawn in the coordinates
// of the node's parent space, not from (0, 0).
TEST_F(ClippingRadiusTest, BuildsAClipperHoldingTheNodeOverARedRoundedStencil) {
  engine::LayerColor* content = square();
  engine::ClippingNode* clip = NodeHelper::clippingRadius(content, 10, 4);
  ASSERT_NE(clip, nullptr);
  EXPECT_FALSE(clip->isInverted());
  EXPECT_EQ(clip->getAnchorPoint().x, 0.f);
  EXPECT_EQ(clip->getAnchorPoint().y, 0.f);
  EXPECT_EQ(clip->getContentSize().width, 60.f);
  EXPECT_EQ(clip->getContentSize().height, 60.f);
  ASSERT_EQ(clip->getChildrenCount(), 1u);
  EXPECT_EQ(clip->getChildren()[0], content);
  // The clipper adds its content at local z order 2.
  EXPECT_EQ(content->getLocalZOrder(), 2);

  auto* stencil = dynamic_cast<engine::DrawNode*>(clip->getStencil());
  ASSERT_NE(stencil, nullptr);
  EXPECT_EQ(stencil->getPosition().x, 0.f);
  EXPECT_EQ(stencil->getPosition().y, 0.f);
  ASSERT_EQ(stencil->getShapes().size(), 1u);
  // The square spans 20 to 80 on both axes, so the outline starts at x = 20 and y = 80 - 10 = 70.
  // Four segments per corner give 4 * 5 = 20 points.
  const engine::DrawNode::Shape& shape = stencil->getShapes()[0];
  ASSERT_EQ(shape.points.size(), 20u);
  EXPECT_FLOAT_EQ(shape.points[0].x, 20.f);  // (left, top - 10)
  EXPECT_FLOAT_EQ(shape.points[0].y, 70.f);
  EXPECT_EQ(shape.fill.r, 1.f);
  EXPECT_EQ(shape.fill.g, 0.f);
  EXPECT_EQ(shape.borderWidth, 1.f);
}

TEST_F(ClippingRadiusTest, RendererShowsTheNodeOnlyInsideTheRoundedCorners) {
  struct Probe {
    int x, y;
    uint32_t expected;
  };
  struct Case {
    float radius;
    int segments;
    std::vector<Probe> probes;
  };
  // Probes sit on both sides of the arc. With radius 10 the lower-left arc is centred on (30, 30):
  // (21, 21) is 12.7 away and cut, (26, 26) is 5.7 away and kept. With radius 30 the centre is
  // (50, 50): (26, 26) is 33.9 away and cut, (70, 70) is 28.3 away and kept.
  const Case cases[] = {
      // Rounded corners of radius 10: the very corners are cut, the sides stay.
      {10, 8, {{50, 50, kRed}, {21, 21, kBlack}, {78, 78, kBlack}, {21, 50, kRed}, {50, 78, kRed},
               {26, 26, kRed}, {10, 50, kBlack}}},
      // Radius half the side: a circle of radius 30 around (50, 50).
      {30, 16, {{50, 50, kRed}, {50, 22, kRed}, {22, 50, kRed}, {26, 26, kBlack}, {74, 74, kBlack},
                {74, 26, kBlack}, {70, 70, kRed}}},
  };
  for (const Case& c : cases) {
    engine::ClippingNode* clip = NodeHelper::clippingRadius(square(), c.radius, c.segments);
    ASSERT_NE(clip, nullptr);
    render(clip);
    for (const Probe& p : c.probes)
      EXPECT_EQ(at(p.x, p.y), p.expected) << "radius " << c.radius << " at (" << p.x << ", " << p.y << ")";
  }
}

// A refusal returns null and leaves the node as it was: the owned one keeps its parent, the loose
// one gains none.
TEST_F(ClippingRadiusTest, RefusesANodeWithAParentANullNodeAndFewerThanOneSegment) {
  engine::Node* parent = engine::Node::create();
  engine::LayerColor* owned = square();
  parent->addChild(owned);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(NodeHelper::clippingRadius(owned, 10, 4), nullptr);
  EXPECT_EQ(owned->getParent(), parent);
  EXPECT_EQ(NodeHelper::clippingRadius(nullptr, 10, 4), nullptr);
  engine::LayerColor* loose = square();
  EXPECT_EQ(NodeHelper::clippingRadius(loose, 10, 0), nullptr);
  EXPECT_EQ(loose->getParent(), nullptr);
  // One line each, under the game's one log tag.
  const std::string out = ::testing::internal::GetCapturedStderr();
  // Three refused calls, three lines; the accepted cases of the other tests are not captured here.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
  // Each step jumps just past the next newline, so the tag is checked at every line start. After
  // the last newline the position equals the size and the loop ends.
  for (size_t at = 0; at < out.size(); at = out.find('\n', at) + 1) EXPECT_EQ(out.compare(at, 7, "[main] "), 0) << out;
}

// Null is the answer for usable sprites and sizes as much as for null arguments, so a caller must
// be ready to go on without a sprite.
TEST(SpriteFactory, BothFactoriesProduceNoSprite) {
  engine::AutoreleasePool pool;
  engine::Sprite* sprite = engine::Sprite::create();
  engine::Sprite* mask = engine::Sprite::create();
  EXPECT_EQ(maskedSpriteWithSprite(sprite, mask), nullptr);
  EXPECT_EQ(maskedSpriteWithSprite(nullptr, nullptr), nullptr);
  EXPECT_EQ(blankSpriteWithSize(Size(10, 10)), nullptr);
}

// The registry is static and keyed by address, without counting. Addresses of locals must be
// invalidated before the test returns, or a later variable placed at the same address would pass
// as valid.
TEST(PointerPool, SetMakesValidInvalidateForgetsAndUnknownPointersStayInvalid) {
  int a = 0, b = 0, never = 0;
  EXPECT_EQ(PointerPool::set(&a), &a);
  EXPECT_EQ(PointerPool::set(&a), &a);  // a second set changes nothing
  PointerPool::set(&b);
  EXPECT_TRUE(PointerPool::isValid(&a));
  EXPECT_TRUE(PointerPool::isValid(&b));
  EXPECT_FALSE(PointerPool::isValid(&never));

  PointerPool::invalidate(&a);  // one invalidate undoes any number of sets
  EXPECT_FALSE(PointerPool::isValid(&a));
  EXPECT_TRUE(PointerPool::isValid(&b));
  // Invalidating a pointer that was never set is allowed and leaves the other entries alone.
  PointerPool::invalidate(&never);
  EXPECT_FALSE(PointerPool::isValid(&never));
  EXPECT_TRUE(PointerPool::isValid(&b));
  PointerPool::invalidate(&b);
  EXPECT_FALSE(PointerPool::isValid(nullptr));
}

TEST(PointerPool, DumpWritesOneLineWithoutTheEntries) {
  int a = 0;
  PointerPool::set(&a);
  ::testing::internal::CaptureStderr();
  PointerPool::dump();
  const std::string out = ::testing::internal::GetCapturedStderr();
  // The entry is dropped before the checks, so the registry is left without this local's address
  // whatever they find.
  PointerPool::invalidate(&a);
  EXPECT_NE(out.find("UserData::dump"), std::string::npos);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
}

}  // namespace
