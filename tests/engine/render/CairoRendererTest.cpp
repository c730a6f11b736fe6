// The renderer, checked by probing pixels of real frames: placement, frames (trimmed and
// rotated), opacity, tint, draw order, colour layers, clipping and text.
// Viewport::pixels(w, h) makes design units pixels: design (x, y) is pixel (x, h - y).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/LayerColor.h"
#include "engine/base/Node.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/gfx/ClippingNode.h"
#include "engine/gfx/DrawNode.h"
#include "engine/gfx/Sprite.h"
#include "engine/io/FileUtils.h"
#include "engine/render/CairoRenderer.h"
#include "engine/render/TextLayout.h"
#include "tests/engine/gfx/GfxFixtures.h"
#include "tests/support/RendererComparison.h"

namespace engine {
namespace {

using test::kBlack;
using test::kBlue;
using test::kGreen;
using test::kRed;
using test::kWhite;
using test::near;

// Side of the square test frame, in pixels and in design units. The probe coordinates below are
// written as plain numbers for 100, so changing it means working them out again.
constexpr int kSize = 100;

struct Probe {
  int x, y;  // design units (pixels, y up)
  uint32_t expected;
};

class CairoRendererTest : public ::testing::Test {
 protected:
  // Renders `root` on a 100 × 100 black frame.
  const Image& render() {
    // The same tree and viewport go to both renderers, so a test that calls render() also checks
    // the GL result against this frame. Tests that call renderer.render() directly skip that
    // comparison.
    renderer.render(root, Viewport::pixels(kSize, kSize), frame);
    vktest::expectGlAgrees(root, Viewport::pixels(kSize, kSize), frame);
    return frame;
  }
  // Turns the y-up design row into the image's top-down row: at(x, 0) reads pixel row 99, the
  // bottom one. A probe at y therefore reads the pixel that covers y to y + 1.
  uint32_t at(int x, int y) const { return frame.pixel(x, kSize - 1 - y); }
  // The tolerance absorbs rounding in blending, such as 0x80 against 0x7f. Probes are kept a
  // little away from shape edges, where antialiasing mixes colours by more than that.
  void expectProbes(const std::vector<Probe>& probes, int tolerance = 8) {
    for (const Probe& p : probes)
      EXPECT_TRUE(near(at(p.x, p.y), p.expected, tolerance)) << "at (" << p.x << ", " << p.y << ")";
  }
  // Takes the image by value: a temporary is moved into the texture, while a named image is copied
  // and can be used again by the caller, as the loops over scales and thresholds below do.
  Texture2D* texture(Image image) { return Texture2D::createWithImage(std::move(image)); }
  Sprite* solidSprite(int w, int h, uint32_t argb) {
    return Sprite::createWithTexture(texture(test::solid(w, h, argb)));
  }

  // Keep the pool first. Members are built in declaration order, so it exists before
  // Node::create() makes the root, and it is destroyed after the renderer and the frame.
  AutoreleasePool pool;
  CairoRenderer renderer;
  Image frame;
  Node* root = Node::create();
};

// The centred sprite covers x 20..40 and y 35..45. The scaled one grows from its bottom-left
// anchor, to 60..80 by 10..20. Each has probes just inside its edges and just outside them, so a
// wrong anchor or scale shows up.
TEST_F(CairoRendererTest, SpriteLandsWherePositionAnchorAndScalePutIt) {
  Sprite* centred = solidSprite(20, 10, kRed);  // anchor (0.5, 0.5)
  centred->setPosition(30, 40);
  root->addChild(centred);
  Sprite* scaled = solidSprite(10, 5, kGreen);
  scaled->setAnchorPoint(Vec2(0, 0));
  scaled->setPosition(60, 10);
  scaled->setScale(2.f);
  root->addChild(scaled);
  render();
  expectProbes({{30, 40, kRed}, {21, 36, kRed}, {38, 44, kRed}, {18, 40, kBlack}, {30, 47, kBlack},
                {61, 11, kGreen}, {78, 19, kGreen}, {82, 15, kBlack}, {70, 22, kBlack}});
}

// Pictures drawn smaller than their pixels are filtered: one-pixel black and white stripes drawn
// at 0.4 come out an even grey. Sampling two source pixels per frame pixel (bilinear) would
// beat against the stripes: runs of 25 % and 75 % grey.
TEST_F(CairoRendererTest, PictureDrawnSmallerThanItsPixelsIsFilteredNotAliased) {
  Image stripes = Image::make(240, 40);
  for (int y = 0; y < stripes.height; ++y)
    for (int x = 0; x < stripes.width; ++x) stripes.setPixel(x, y, x % 2 ? kWhite : kBlack);
  // At 0.4 the 240 stripes shrink to 96 pixels and at 0.3 to 72; at 0.6 they would take 144 and
  // run off the frame. The picture is at least 12 units high from y = 20, so the row probed at y =
  // 25 lies inside it at each scale.
  for (float scale : {0.4f, 0.3f, 0.6f}) {
    SCOPED_TRACE(scale);
    root->removeAllChildren();
    Sprite* sprite = Sprite::createWithTexture(texture(stripes));
    sprite->setAnchorPoint(Vec2(0, 0));
    sprite->setPosition(0, 20);
    sprite->setScale(scale);
    root->addChild(sprite);
    renderer.invalidate();
    renderer.render(root, Viewport::pixels(kSize, kSize), frame);
    int worst = 0;
    // Two columns are left out at each end, because the picture's edge blends with the black
    // background and would count as a false deviation.
    for (int x = 2; x < static_cast<int>(240 * scale) - 2 && x < kSize - 2; ++x) {
      const int green = static_cast<int>((at(x, 25) >> 8) & 0xFF);
      worst = std::max(worst, std::abs(green - 128));
    }
    // A run of 25 % or 75 % grey is about 64 away from 128, twice this limit, so beating stripes
    // cannot pass.
    EXPECT_LE(worst, 32) << "the stripes alias";  // measured: 26 filtered, 65 to 128 sampled
  }
}

// At the game's densities a picture measures its pixels over the content scale factor; drawn at
// that many pixels per unit, it lands 1:1 on whole pixels only up to float rounding. It must
// still come out as its own bytes (a copy, not a resampling), covering the frame or partly off
// it, and must not be kept a second time in the scaled-picture cache.
TEST_F(CairoRendererTest, OpaquePictureDrawnOneToOneInPixelsIsCopiedByteForByte) {
  // The scale factor lives in the shared Stage's view and would leak into later tests. The
  // destructor puts it back however the test ends.
  struct FactorReset {
    ~FactorReset() { Stage::getInstance()->getView()->setContentScaleFactor(1.f); }
  } reset;
  struct Case {
    float factor;
    int width, height, left, top;  // the picture's pixels and where its top-left pixel lands
  };
  // The first two pictures cover the frame exactly. The third starts 13 columns left of it, so
  // just its columns 13..60 show; the fourth ends at row 50 + 80 = 130, 30 rows below it.
  for (const Case& c : {Case{1.0434783f, kSize, kSize, 0, 0}, Case{2.0869565f, kSize, kSize, 0, 0},
                        Case{2.0869565f, 61, 47, -13, 29}, Case{1.0434783f, 37, 80, 41, 50}}) {
    SCOPED_TRACE(testing::Message() << c.factor << " " << c.width << "x" << c.height << " at " << c.left << ","
                                    << c.top);
    Stage::getInstance()->getView()->setContentScaleFactor(c.factor);
    Image picture = Image::make(c.width, c.height);
    // Scrambled colours make neighbouring pixels differ, so blending or a shift by one pixel
    // changes the bytes. The shift by 8 leaves 24 bits, which keeps the alpha at 0xff and the
    // picture opaque.
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) picture.setPixel(x, y, 0xff000000u | (uint32_t(x * 7919 + y * 104729) * 2654435761u >> 8));
    root->removeAllChildren();
    Sprite* sprite = Sprite::createWithTexture(texture(picture));
    sprite->setAnchorPoint(Vec2(0, 0));
    // Converts the top-left pixel to the bottom-left anchor in design units. For the third case
    // the bottom edge is 100 - 29 - 47 = 24 pixels up, and 24 / 2.0869565 is 11.5 units.
    sprite->setPosition(float(c.left) / c.factor, float(kSize - c.top - c.height) / c.factor);
    root->addChild(sprite);
    Viewport viewport = Viewport::pixels(kSize, kSize);
    // Scaling the viewport by the same factor that divides the picture's size cancels it out: 100
    // pixels are about 95.83 units at 1.0434783, which come out as 100 pixels again, give or take
    // float rounding.
    viewport.scaleX = viewport.scaleY = c.factor;
    for (int pass = 0; pass < 3; ++pass) {  // the cache keeps what it sees again
      renderer.invalidate();
      renderer.render(root, viewport, frame);
    }
    int wrong = 0;
    // Compares just the part of the picture that lies on the frame, x 0..47 and y 29..75 in the
    // third case. Frame and picture both count rows from the top here, so at() is not used.
    for (int y = std::max(0, c.top); y < std::min(kSize, c.top + c.height); ++y)
      for (int x = std::max(0, c.left); x < std::min(kSize, c.left + c.width); ++x)
        wrong += frame.pixel(x, y) != picture.pixel(x - c.left, y - c.top);
    EXPECT_EQ(wrong, 0) << "pixels not copied";
    EXPECT_EQ(renderer.lastStats().cachedBytes, 0u);
  }
}

// The parent covers 30..70 both ways. Child positions count from its bottom-left corner, so the
// blue child covers x 50..90 and the green one 30..40. At (60, 50) parent and blue child overlap,
// and the parent must win.
TEST_F(CairoRendererTest, ChildrenBelowZeroDrawUnderTheParentAndTheRestOver) {
  Sprite* parent = solidSprite(40, 40, kRed);
  parent->setPosition(50, 50);
  root->addChild(parent);
  Sprite* under = solidSprite(40, 40, kBlue);
  under->setAnchorPoint(Vec2(0, 0));
  under->setPosition(20, 0);  // overlaps the parent's right half
  parent->addChild(under, -1);
  Sprite* over = solidSprite(10, 10, kGreen);
  over->setAnchorPoint(Vec2(0, 0));
  parent->addChild(over, 1);
  render();
  expectProbes({{60, 50, kRed},      // parent over the z = -1 child
                {75, 45, kBlue},     // the part of the z = -1 child outside the parent
                {35, 35, kGreen}});  // z = 1 child over the parent
}

// White at opacity 128 over black gives 0x80. The child has 128 of its own, and 128 * 128 / 255 is
// about 64, or 0x40. It covers x 50..70, clear of its parent's 10..30, so it blends with black and
// not with the parent.
TEST_F(CairoRendererTest, OpacityMultipliesDownTheTreeAndHiddenSubtreesAreSkipped) {
  Sprite* half = solidSprite(20, 20, kWhite);
  half->setPosition(20, 20);
  half->setOpacity(128);
  root->addChild(half);
  Sprite* quarter = solidSprite(20, 20, kWhite);
  quarter->setAnchorPoint(Vec2(0, 0));
  quarter->setPosition(40, 0);
  quarter->setOpacity(128);
  half->addChild(quarter);
  Sprite* hiddenParent = solidSprite(20, 20, kRed);
  hiddenParent->setPosition(80, 80);
  hiddenParent->setVisible(false);
  root->addChild(hiddenParent);
  hiddenParent->addChild(solidSprite(20, 20, kRed));
  render();
  expectProbes({{20, 20, 0xff808080u}, {60, 20, 0xff404040u}, {80, 80, kBlack}, {5, 5, kBlack}});
}

// The flipped sprite covers x 20..40 with red on the left in its picture, so blue at 23 and red at
// 37 prove the mirroring. White times the tint (0, 255, 0) leaves pure green.
TEST_F(CairoRendererTest, TintMultipliesAndFlipMirrors) {
  Image halves = test::solid(20, 10, kRed);
  test::paint(halves, 10, 0, 10, 10, kBlue);
  Sprite* flipped = Sprite::createWithTexture(texture(halves));
  flipped->setPosition(30, 30);
  flipped->setFlippedX(true);
  root->addChild(flipped);
  Sprite* tinted = solidSprite(10, 10, kWhite);
  tinted->setPosition(70, 70);
  tinted->setColor(Color3B(0, 255, 0));
  root->addChild(tinted);
  render();
  expectProbes({{23, 30, kBlue}, {37, 30, kRed}, {70, 70, kGreen}});
}

TEST_F(CairoRendererTest, TrimmedFrameIsPlacedByItsOffsetInsideTheOriginalSize) {
  // A 10 × 10 picture trimmed out of a 30 × 30 original, its centre 5 right and 5 up of the
  // original's centre.
  Texture2D* atlas = texture(test::solid(10, 10, kRed));
  // The content centre is 15; the offset moves the picture's centre to 20, and half its 10 pixels
  // on either side gives 15..25. The anchor and position apply to the full 30 x 30 box, design
  // 10..40, so the trimmed margin at (15, 15) stays black.
  SpriteFrame* frame = SpriteFrame::create(atlas, Rect(0, 0, 10, 10), false, Vec2(5, 5), Size(30, 30));
  Sprite* sprite = Sprite::createWithSpriteFrame(frame);
  sprite->setAnchorPoint(Vec2(0, 0));
  sprite->setPosition(10, 10);
  root->addChild(sprite);
  render();
  EXPECT_EQ(sprite->getContentSize(), Size(30, 30));
  // The picture spans content x/y 15..25, that is design 25..35.
  expectProbes({{30, 30, kRed}, {26, 34, kRed}, {22, 30, kBlack}, {30, 38, kBlack}, {15, 15, kBlack}});
}

TEST_F(CairoRendererTest, RotatedFrameDrawsUprightLikeTheUnrotatedOne) {
  // Upright picture 20 × 10: left half red, right half blue on top and green below.
  Image upright = test::solid(20, 10, kRed);
  test::paint(upright, 10, 0, 10, 5, kBlue);
  test::paint(upright, 10, 5, 10, 5, kGreen);
  // Packed turned 90° clockwise at (3, 2) in a 16 × 24 atlas: upright (x, y) → (h - 1 - y, x).
  Image atlas = test::solid(16, 24, kWhite);
  // Upright (0, 0) goes to atlas pixel (12, 2) and upright (19, 9) to (3, 21). The block is thus
  // 10 wide and 20 high in the atlas, although the frame's Rect below gives the upright size, 20 x
  // 10. The white around it would show if the wrong area were read.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) atlas.setPixel(3 + (10 - 1 - y), 2 + x, upright.pixel(x, y));
  SpriteFrame* packed = SpriteFrame::create(texture(atlas), Rect(3, 2, 20, 10), true, Vec2(), Size(20, 10));
  Sprite* rotated = Sprite::createWithSpriteFrame(packed);
  rotated->setPosition(30, 70);
  root->addChild(rotated);
  Sprite* reference = Sprite::createWithTexture(texture(upright));
  reference->setPosition(30, 30);
  root->addChild(reference);
  render();
  // The same probes run on the reference at y = 30 and on the rotated frame at y = 70. A frame
  // left lying on its side would reach 10 units above its centre and light the black probe at base
  // + 7.
  for (int base : {30, 70}) {
    expectProbes({{24, base, kRed}, {36, base + 3, kBlue}, {36, base - 3, kGreen},
                  {30 + 12, base, kBlack}, {30, base + 7, kBlack}});
  }
}

// A colour layer is placed by its bottom-left corner: the blue one covers x 10..60 and y 10..50.
// Black at opacity 128 leaves 255 - 128 = 127 of the blue beneath it, which is 0x7f.
TEST_F(CairoRendererTest, ColourLayerFillsItsContentWithItsColourAndOpacity) {
  LayerColor* layer = LayerColor::create(Color4B(0, 0, 255, 255), 50, 40);
  layer->setPosition(10, 10);
  root->addChild(layer);
  LayerColor* dim = LayerColor::create(Color4B(0, 0, 0, 128), 20, 20);
  dim->setPosition(20, 20);
  root->addChild(dim);
  render();
  expectProbes({{12, 12, kBlue}, {58, 48, kBlue}, {62, 30, kBlack}, {30, 30, 0xff00007fu}});
}

TEST_F(CairoRendererTest, VeilWithoutCascadeOpacityCarriesOpaqueChildren) {
  LayerColor* blue = LayerColor::create(Color4B(0, 0, 255, 255), 100, 100);
  root->addChild(blue);
  // The veil turns the blue into 0x7f. With cascading, the red sprite is drawn at 128 as well:
  // about half its red stays, and the 0x7f blue under it is halved to 0x3f. Without it the sprite
  // covers the veil fully.
  for (bool cascade : {true, false}) {
    LayerColor* veil = LayerColor::create(Color4B(0, 0, 0, 128), 100, 100);
    veil->setCascadeOpacityEnabled(cascade);
    Sprite* content = solidSprite(20, 20, kRed);
    content->setPosition(50, 50);
    veil->addChild(content);
    root->addChild(veil);
    render();
    // The veil halves the blue in both cases; the red on it is halved only when opacity cascades.
    expectProbes({{10, 10, 0xff00007fu}, {50, 50, cascade ? 0xff7f003fu : kRed}});
    // Without this the second round would draw over the first veil and find the blue halved twice.
    veil->removeFromParent();
  }
}

// A clipping node at (50, 50) with a 360-vertex circle of radius 20 as stencil, over a red
// 100 × 100 layer.
ClippingNode* circleClip(Node* root, bool inverted) {
  DrawNode* stencil = DrawNode::create(2.f);
  std::vector<Vec2> circle;
  for (int k = 0; k < 360; ++k) {
    const float a = static_cast<float>(k * M_PI / 180.0);
    circle.emplace_back(20.f * std::cos(a), 20.f * std::sin(a));
  }
  stencil->drawPolygon(circle.data(), 360, Color4F(0, 1, 0, 1), 1, Color4F(0, 1, 0, 1));
  ClippingNode* clip = ClippingNode::create(stencil);
  clip->setInverted(inverted);
  clip->setPosition(50, 50);
  LayerColor* content = LayerColor::create(Color4B(255, 0, 0, 255), 100, 100);
  // Cancels the clip's own position, so the content covers the whole frame and the stencil alone
  // decides what shows. The other clipping tests place their content the same way.
  content->setPosition(-50, -50);
  clip->addChild(content);
  root->addChild(clip);
  return clip;
}

TEST_F(CairoRendererTest, ClippingShowsContentOnlyInsideTheStencil) {
  circleClip(root, false);
  render();
  // Probes keep a few units from the circle's edge: (50, 34) is 16 from the centre, inside, and
  // (66, 66) is about 22.6 away, outside. A square stencil of the same size would wrongly show red
  // at (66, 66).
  expectProbes({{50, 50, kRed}, {65, 50, kRed}, {50, 34, kRed},
                {66, 66, kBlack}, {50, 73, kBlack}, {5, 5, kBlack}, {95, 95, kBlack}});
  EXPECT_EQ(renderer.lastStats().masks, 1);
}

TEST_F(CairoRendererTest, InvertedClippingShowsContentOnlyOutsideTheStencil) {
  circleClip(root, true);
  render();
  // The same circle with the colours swapped. The corners matter here: the area outside the
  // stencil has to reach out to the frame's edges, beyond the stencil's own bounds.
  expectProbes({{50, 50, kBlack}, {65, 50, kBlack}, {66, 66, kRed}, {5, 5, kRed}, {95, 95, kRed}});
}

TEST_F(CairoRendererTest, AlphaThresholdClipsToTheStencilPicturesOpaquePixels) {
  // Stencil picture 40 × 40: left half opaque, right half nearly transparent.
  Image mask = test::solid(40, 40, kWhite);
  // Alpha 20 of 255 is about 0.08, well under the 0.5 threshold but not zero, so the test tells a
  // threshold from a plain check for any coverage.
  test::paint(mask, 20, 0, 20, 40, premultipliedArgb(255, 255, 255, 20));
  // The stencil is centred on the clip at (50, 50) and covers 30..70: its opaque half is x 30..50,
  // its faint half 50..70. So (60, 50) changes with the threshold, while (80, 50) is outside the
  // picture in both rounds.
  for (float threshold : {1.f, 0.5f}) {
    root->removeAllChildren();
    Sprite* stencil = Sprite::createWithTexture(texture(mask));
    ClippingNode* clip = ClippingNode::create(stencil);
    clip->setAlphaThreshold(threshold);
    clip->setPosition(50, 50);
    LayerColor* content = LayerColor::create(Color4B(0, 255, 0, 255), 100, 100);
    content->setPosition(-50, -50);
    clip->addChild(content);
    root->addChild(clip);
    render();
    // With threshold 1 the whole picture's rectangle counts, transparent pixels included.
    expectProbes({{40, 50, kGreen}, {60, 50, threshold >= 1.f ? kGreen : kBlack}, {80, 50, kBlack}});
  }
}

TEST_F(CairoRendererTest, NestedClippingIntersects) {
  ClippingNode* outer = circleClip(root, false);
  DrawNode* band = DrawNode::create();
  band->drawSolidRect(Vec2(-50, -5), Vec2(50, 5), Color4F(1, 1, 1, 1));
  ClippingNode* inner = ClippingNode::create(band);
  LayerColor* blue = LayerColor::create(Color4B(0, 0, 255, 255), 100, 100);
  blue->setPosition(-50, -50);
  inner->addChild(blue);
  // The band sits at the outer clip's origin and covers y 45..55. Order 5 draws the blue over the
  // outer red content. Inside both stencils is blue, (50, 60) is in the circle alone and stays
  // red, and (80, 50) is in the band alone and stays black.
  outer->addChild(inner, 5);
  render();
  expectProbes({{50, 50, kBlue}, {50, 60, kRed}, {80, 50, kBlack}});
}

TEST_F(CairoRendererTest, StencilReachingFarBeyondTheFrameStillClips) {
  DrawNode* band = DrawNode::create();
  // 1e12 is far above what a 32-bit integer holds, about 2.1e9, so converting the edges to integer
  // coordinates without limiting them first would lose or distort the band. It must still cover
  // the full width at y 45..55 and nothing above or below.
  band->drawSolidRect(Vec2(-1e12f, -5), Vec2(1e12f, 5), Color4F(1, 1, 1, 1));
  ClippingNode* clip = ClippingNode::create(band);
  clip->setPosition(50, 50);
  LayerColor* content = LayerColor::create(Color4B(255, 0, 0, 255), 100, 100);
  content->setPosition(-50, -50);
  clip->addChild(content);
  root->addChild(clip);
  render();
  expectProbes({{2, 50, kRed}, {50, 50, kRed}, {97, 50, kRed}, {50, 60, kBlack}, {50, 40, kBlack}});
}

TEST_F(CairoRendererTest, DrawNodeShapesFillWithBorderAndDots) {
  DrawNode* shapes = DrawNode::create();
  const Vec2 square[4] = {Vec2(10, 10), Vec2(40, 10), Vec2(40, 40), Vec2(10, 40)};
  // The border straddles the outline: blue shows on the edge at x = 10 and also outside the square
  // at x = 41, but has ended by 45.
  shapes->drawPolygon(square, 4, Color4F(1, 0, 0, 1), 4, Color4F(0, 0, 1, 1));
  // The probe at (77, 77) tells a disc from a square: that pixel's centre is about 10.6 from (70,
  // 70), just beyond the radius of 10, but within the dot's bounding box.
  shapes->drawDot(Vec2(70, 70), 10, Color4F(0, 1, 0, 1));
  root->addChild(shapes);
  render();
  expectProbes({{25, 25, kRed}, {10, 25, kBlue}, {41, 25, kBlue}, {70, 70, kGreen},
                {77, 77, kBlack}, {45, 25, kBlack}});
}

TEST_F(CairoRendererTest, UndrawableNodesDoNotStopLaterDrawing) {
  Sprite* collapsed = solidSprite(10, 10, kWhite);
  // Scale 0 gives a matrix that cannot be inverted, and a cairo context handed such a matrix
  // enters an error state in which later drawing is ignored. The NaN position and NaN polygon
  // point below probe the same danger.
  collapsed->setScale(0.f);
  root->addChild(collapsed);
  Sprite* lost = solidSprite(10, 10, kWhite);
  lost->setPosition(NAN, 5);
  root->addChild(lost);
  DrawNode* bad = DrawNode::create();
  const Vec2 nanPoints[3] = {Vec2(0, 0), Vec2(NAN, 1), Vec2(1, 1)};
  bad->drawPolygon(nanPoints, 3, Color4F(1, 1, 1, 1), 1, Color4F(1, 1, 1, 1));
  root->addChild(bad);
  // Added last, so it is drawn after the three bad nodes and shows whether the context survived
  // them.
  Sprite* after = solidSprite(10, 10, kRed);
  after->setPosition(50, 50);
  root->addChild(after);
  render();
  expectProbes({{50, 50, kRed}});
}

TEST_F(CairoRendererTest, ViewportFollowsTheViewsNoBorderCrop) {
  View view;
  view.setFrameSize(200, 100);
  // NO_BORDER takes the larger of 200 / 100 and 100 / 100. At scale 2 the 100 pixel rows hold 50
  // units, centred on y = 50.
  view.setDesignResolutionSize(100, 100, ResolutionPolicy::NO_BORDER);  // scale 2, shows y 25..75
  LayerColor* dot = LayerColor::create(Color4B(255, 0, 0, 255), 2, 2);
  dot->setPosition(49, 49);
  root->addChild(dot);
  renderer.render(root, Viewport::fromView(view), frame);
  ASSERT_EQ(frame.width, 200);
  ASSERT_EQ(frame.height, 100);
  // Design (50, 50) is frame pixel (100, 50); design (49, 49) is (98, 52).
  EXPECT_TRUE(near(frame.pixel(99, 50), kRed));
  EXPECT_TRUE(near(frame.pixel(97, 50), kBlack));
  EXPECT_TRUE(near(frame.pixel(99, 47), kBlack));
}

// A node that draws one text through the renderer, as the ui team's Text widget does.
class TextProbe : public Node {
 public:
  // The content size is measured here because draw() passes it on as the text's box; text and
  // style have no setters, so the two stay in step. The node is autoreleased, so a caller that
  // wants to keep it adds it to a parent.
  static TextProbe* create(const std::string& text, const TextStyle& style) {
    auto* node = new TextProbe();
    node->init();
    node->text_ = text;
    node->style_ = style;
    node->setContentSize(Renderer::measureText(style, text));
    node->autorelease();
    return node;
  }
  void draw(Renderer& renderer, const AffineTransform& t, uint8_t opacity) override {
    renderer.drawText(style_, text_, getContentSize(), t, opacity);
  }
 private:
  std::string text_;
  TextStyle style_;
};

TEST_F(CairoRendererTest, CjkTextDrawsGlyphPixelsInsideItsBox) {
  TextStyle style;
  style.fontSize = 16;
  style.color = Color4B(255, 255, 255, 255);
  const Size size = Renderer::measureText(style, "施肥广场");
  // Four CJK glyphs are about one em wide each.
  EXPECT_GT(size.width, 4 * 16 * 0.8f);
  EXPECT_LT(size.width, 4 * 16 * 1.3f);
  EXPECT_GT(size.height, 16 * 0.9f);

  TextProbe* text = TextProbe::create("施肥广场", style);
  text->setPosition(10, 60);
  root->addChild(text);
  render();
  int lit = 0, litOutside = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // The text is white on black, so one channel is enough. Faint antialiased edge pixels under
      // 128 are not counted, and the box below gets a pixel of slack for rounding.
      if ((at(x, y) & 0xff) < 128) continue;
      const bool inside = x >= 10 && x <= 10 + size.width + 1 && y >= 59 && y <= 60 + size.height + 1;
      (inside ? lit : litOutside)++;
    }
  EXPECT_GT(lit, 60);
  EXPECT_EQ(litOutside, 0);
}

TEST_F(CairoRendererTest, TextLayoutsAreCachedAndMissingFontFilesFallBack) {
  // The cache is shared, so it is emptied first; otherwise layouts left by other tests would be
  // counted. Measuring one text twice must then leave a single entry.
  TextLayout::clearCache();
  TextStyle style;
  style.fontSize = 12;
  const Size first = Renderer::measureText(style, "可用12.50");
  const Size again = Renderer::measureText(style, "可用12.50");
  EXPECT_EQ(first, again);
  EXPECT_EQ(TextLayout::cacheSize(), 1u);

  TextStyle missing = style;
  missing.fontFile = "fonts/no-such-font.ttf";
  // The size must equal that of the style without a font file, so a missing file falls back to the
  // same default font instead of failing or measuring zero.
  EXPECT_EQ(Renderer::measureText(missing, "可用12.50"), first);

  const Size wrapped = Renderer::measureText(style, "开垦完成可获得5块 \n可用粮食用地");
  EXPECT_GT(wrapped.height, first.height * 1.8f);  // "\n" breaks the line
  // Eighteen glyphs of about 12 units need roughly 216 in one line. At a limit of 40 about three
  // fit, which makes some six lines, comfortably above the 2.5 line heights asked for.
  const Size narrow = Renderer::measureText(style, "开垦粮食用地后，土地可以用来种植粮食", 40.f);
  EXPECT_LE(narrow.width, 40.f);
  EXPECT_GT(narrow.height, first.height * 2.5f);
}

TEST_F(CairoRendererTest, FontFileOnTheSearchPathLoadsOnceThroughFontconfig) {
  test::ScratchFolder folder;
  std::vector<uint8_t> ttf;
  // This test needs the DejaVu font installed at this path and fails here without it. The bytes
  // are copied under another name, so the family name returned below has to come from the font's
  // contents and not from the file name.
  ASSERT_TRUE(FileUtils::getInstance()->readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", ttf));
  ASSERT_TRUE(folder.write("fonts/Game.ttf", std::string(ttf.begin(), ttf.end())));
  EXPECT_EQ(TextLayout::loadFontFile("fonts/Game.ttf"), "DejaVu Sans");
  EXPECT_EQ(TextLayout::loadFontFile("fonts/Game.ttf"), "DejaVu Sans");
  ASSERT_TRUE(folder.write("fonts/Broken.ttf", "not a font"));
  EXPECT_EQ(TextLayout::loadFontFile("fonts/Broken.ttf"), "");

  TextStyle style;
  style.fontFile = "fonts/Game.ttf";
  style.fontSize = 20;
  // Drawn after the broken file was tried, so a failed load must not disturb the font loaded
  // before it.
  TextProbe* text = TextProbe::create("Wide", style);
  text->setPosition(5, 40);
  root->addChild(text);
  render();
  int lit = 0;
  // Counts bright pixels in the area up and right of the text's position (5, 40). It proves that
  // something was drawn, not which font was used.
  for (int y = 40; y < 70; ++y)
    for (int x = 5; x < 95; ++x) lit += (at(x, y) & 0xff) > 128;
  EXPECT_GT(lit, 40);
}

}  // namespace
}  // namespace engine
