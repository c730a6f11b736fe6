// What the renderer carries from one frame to the next, checked by probing real frames: the
// cache of ready-scaled pictures gives the pixels the resampling gives and holds only what the
// last frame drew; pictures off the frame are skipped; a running cross-fade shows both scenes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

#include "engine/actions/TransitionCrossFade.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/LayerColor.h"
#include "engine/base/Node.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/gfx/Sprite.h"
#include "engine/render/CairoRenderer.h"
#include "tests/engine/gfx/GfxFixtures.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/RendererComparison.h"

namespace engine {
namespace {

using test::near;

// A 40 × 40 picture with a hard-edged checker and a soft alpha ramp, so resampling shows.
Image patterned() {
  Image image = Image::make(40, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool dark = ((x / 5) + (y / 5)) % 2 == 0;
      const uint8_t a = static_cast<uint8_t>(x < 10 ? 100 + x * 15 : 255);
      image.setPixel(x, y, premultipliedArgb(dark ? 30 : 220, static_cast<uint8_t>(x * 6),
                                             static_cast<uint8_t>(y * 6), a));
    }
  return image;
}

struct Placement {
  const char* name;
  float scale;
  float rotation;
  Vec2 position;
  uint8_t opacity;
};

void PrintTo(const Placement& p, std::ostream* os) { *os << p.name; }

class FrameToFrameTest : public ::testing::TestWithParam<Placement> {
 protected:
  AutoreleasePool pool;
  CairoRenderer renderer;
  RefPtr<Node> root = Node::create();
};

// The first frame resamples; from the third on the unchanged picture comes from the cache.
TEST_P(FrameToFrameTest, CachedPictureMatchesTheResampledOne) {
  const Placement& p = GetParam();
  Sprite* sprite = Sprite::createWithTexture(Texture2D::createWithImage(patterned()));
  sprite->setScale(p.scale);
  sprite->setRotation(p.rotation);
  sprite->setPosition(p.position);
  sprite->setOpacity(p.opacity);
  root->addChild(sprite);
  root->addChild(LayerColor::create(Color4B(0, 0, 200, 255), 30, 30), -1);
  Image first, later;
  renderer.render(root.get(), Viewport::pixels(160, 120), first);
  vktest::expectGlAgrees(root.get(), Viewport::pixels(160, 120), first);
  EXPECT_EQ(renderer.lastStats().cachedDraws, 0);
  for (int i = 0; i < 3; ++i) renderer.render(root.get(), Viewport::pixels(160, 120), later);
  EXPECT_EQ(renderer.lastStats().cachedDraws, 1);
  EXPECT_LE(vktest::maxChannelDifference(first, later), 2);
}

INSTANTIATE_TEST_SUITE_P(Placements, FrameToFrameTest,
                         ::testing::Values(Placement{"UpscaledAtWholePixels", 2.6087f, 0.f, {80, 60}, 255},
                                           Placement{"UnitScaleAtAFractionOfAPixel", 1.f, 0.f, {50.25f, 40.5f}, 255},
                                           Placement{"RotatedAndFaded", 1.5f, 30.f, {70.3f, 55.7f}, 140},
                                           Placement{"PartlyOffTheFrame", 3.f, 0.f, {150.f, 10.f}, 255}),
                         [](const auto& info) { return std::string(info.param.name); });

class PictureCacheTest : public ::testing::Test {
 protected:
  // Frames drawn in full each time, as when something else on the screen moves.
  void render(int times = 1) {
    for (int i = 0; i < times; ++i) {
      renderer.invalidate();
      renderer.render(root.get(), Viewport::pixels(100, 100), frame);
    }
  }
  uint32_t at(int x, int y) const { return frame.pixel(x, 99 - y); }

  AutoreleasePool pool;
  CairoRenderer renderer;
  Image frame;
  RefPtr<Node> root = Node::create();
};

TEST_F(PictureCacheTest, HoldsOneCopyPerPictureAndDropsItWhenTheScaleChanges) {
  RefPtr<Texture2D> texture = Texture2D::createWithImage(test::solid(10, 10, test::kRed));
  Sprite* sprite = Sprite::createWithTexture(texture.get());
  sprite->setAnchorPoint(Vec2(0, 0));
  sprite->setScale(4.f);
  root->addChild(sprite);
  render(3);
  EXPECT_EQ(renderer.lastStats().cachedBytes, size_t(40 * 40 * 4));
  sprite->setScale(5.f);
  render();  // the new scale is drawn directly; the old copy is gone
  EXPECT_EQ(renderer.lastStats().cachedDraws, 0);
  EXPECT_EQ(renderer.lastStats().cachedBytes, 0u);
  render(2);  // at rest again: drawn exactly, then copied
  EXPECT_EQ(renderer.lastStats().cachedBytes, size_t(50 * 50 * 4));
  EXPECT_EQ(at(45, 45), test::kRed);
  EXPECT_EQ(at(55, 55), test::kBlack);

  // New pixels in the texture are a new picture, shown at once.
  texture->setImage(test::solid(10, 10, test::kGreen));
  render();
  EXPECT_EQ(at(45, 45), test::kGreen);
  render(2);
  EXPECT_EQ(renderer.lastStats().cachedDraws, 1);
  EXPECT_EQ(at(45, 45), test::kGreen);

  sprite->removeFromParent();
  render();
  EXPECT_EQ(renderer.lastStats().cachedBytes, 0u);
}

TEST_F(PictureCacheTest, MovingPicturesAreNeverCopied) {
  Sprite* sprite = Sprite::createWithTexture(Texture2D::createWithImage(test::solid(10, 10, test::kRed)));
  sprite->setScale(2.f);
  root->addChild(sprite);
  for (int i = 0; i < 5; ++i) {
    sprite->setPosition(20.f + 7.3f * i, 50.f);
    render();
    EXPECT_EQ(renderer.lastStats().cachedDraws, 0);
    EXPECT_EQ(renderer.lastStats().cachedBytes, 0u);
  }
  EXPECT_EQ(at(int(20 + 7.3f * 4), 50), test::kRed);
}

// A moving picture is resampled once, then copied to whole pixels: each moving frame shows
// what an exact draw at the whole pixel it was snapped to shows.
TEST_F(PictureCacheTest, MovingPictureComesFromOnePrescaledCopyAtWholePixels) {
  RefPtr<Texture2D> texture = Texture2D::createWithImage(patterned());
  Sprite* sprite = Sprite::createWithTexture(texture.get());
  sprite->setAnchorPoint(Vec2(0, 0));
  sprite->setScale(1.7f);
  sprite->setPosition(10, 20);
  root->addChild(sprite);
  render();
  for (int i = 1; i <= 4; ++i) {
    sprite->setPosition(10.3f + 5.f * i, 20);
    render();
    EXPECT_EQ(renderer.lastStats().prescaledDraws, 1);
    EXPECT_EQ(renderer.lastStats().prescaledMade, i == 1 ? 1 : 0);
    RefPtr<Node> still = Node::create();
    Sprite* exact = Sprite::createWithTexture(texture.get());
    exact->setAnchorPoint(Vec2(0, 0));
    exact->setScale(1.7f);
    exact->setPosition(10.f + 5.f * i, 20);
    still->addChild(exact);
    CairoRenderer fresh;
    Image expected;
    fresh.render(still.get(), Viewport::pixels(100, 100), expected);
    vktest::expectGlAgrees(still.get(), Viewport::pixels(100, 100), expected);
    EXPECT_LE(vktest::maxChannelDifference(frame, expected), 2) << "frame " << i;
  }
}

// A picture and its mirror image zooming side by side are two pre-scaled copies, not one.
TEST_F(PictureCacheTest, ZoomingPictureAndItsMirrorImageKeepTheirOwnCopies) {
  Image halves = Image::make(20, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) halves.setPixel(x, y, x < 10 ? test::kRed : test::kBlue);
  RefPtr<Texture2D> texture = Texture2D::createWithImage(halves);
  Node* layer = Node::create();
  root->addChild(layer);
  Sprite* upright = Sprite::createWithTexture(texture.get());
  upright->setPosition(12, 30);
  Sprite* mirrored = Sprite::createWithTexture(texture.get());
  mirrored->setScaleX(-1.f);
  mirrored->setPosition(12, 10);
  layer->addChild(upright);
  layer->addChild(mirrored);
  for (int i = 0; i < 4; ++i) {
    layer->setScale(2.f + 0.1f * float(i));
    render();
    if (i == 0) continue;
    EXPECT_EQ(renderer.lastStats().prescaledDraws, 2) << "frame " << i;
    const float scale = layer->getScale();
    const int left = int(12 * scale - 6 * scale), right = int(12 * scale + 6 * scale);
    EXPECT_EQ(at(left, int(30 * scale)), test::kRed) << "frame " << i;
    EXPECT_EQ(at(right, int(30 * scale)), test::kBlue) << "frame " << i;
    EXPECT_EQ(at(left, int(10 * scale)), test::kBlue) << "frame " << i;
    EXPECT_EQ(at(right, int(10 * scale)), test::kRed) << "frame " << i;
  }
}

TEST_F(PictureCacheTest, PicturesOffTheFrameAreSkipped) {
  for (Vec2 at : {Vec2(-30, 50), Vec2(130, 50), Vec2(50, -30), Vec2(50, 130), Vec2(95, 95)}) {
    Sprite* sprite = Sprite::createWithTexture(Texture2D::createWithImage(test::solid(20, 20, test::kRed)));
    sprite->setPosition(at);
    root->addChild(sprite);
  }
  render();
  EXPECT_EQ(renderer.lastStats().culled, 4);
  EXPECT_EQ(renderer.lastStats().drawCalls, 1);
  EXPECT_EQ(at(99, 99), test::kRed);
}

// A red scene fading to a blue one on the real Stage, rendered as the display does.
class CrossFadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stage->reset();
    stage->getView()->setFrameSize(60, 40);
    stage->getView()->setDesignResolutionSize(60, 40, ResolutionPolicy::NO_BORDER);
  }
  void TearDown() override { stage->reset(); }
  static Scene* coloured(Color4B colour) {
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(colour, 60, 40));
    return scene;
  }
  uint32_t probe() {
    renderer.render(stage->getRunningScene(), Viewport::fromView(*stage->getView()), frame);
    vktest::expectGlAgrees(stage->getRunningScene(), Viewport::fromView(*stage->getView()), frame);
    return frame.pixel(30, 20);
  }

  Stage* stage = Stage::getInstance();
  CairoRenderer renderer;
  Image frame;
};

TEST_F(CrossFadeTest, HalfwayThroughAFadeBothScenesShow) {
  stage->runWithScene(coloured(Color4B(255, 0, 0, 255)));
  stage->replaceScene(TransitionCrossFade::create(1.f, coloured(Color4B(0, 0, 255, 255))));
  stage->step(0.f);
  ASSERT_NE(dynamic_cast<TransitionCrossFade*>(stage->getRunningScene()), nullptr);
  EXPECT_TRUE(near(probe(), test::kRed, 2));

  stage->step(0.5f);
  // Red faded to half over black, then blue at half over that.
  EXPECT_TRUE(near(probe(), 0xff400080u, 3)) << std::hex << frame.pixel(30, 20);

  stage->step(0.5f);
  stage->step(0.f);
  EXPECT_EQ(dynamic_cast<TransitionCrossFade*>(stage->getRunningScene()), nullptr);
  EXPECT_TRUE(near(probe(), test::kBlue, 2));
}

}  // namespace
}  // namespace engine
