// Unchanged frames are free: a frame whose draw calls are all as in the last one drawn into the
// same target leaves the target alone (frameChanged false), and every kind of change — a node
// moved, faded, hidden, recoloured, a text, a texture's pixels, a stencil, an action stepped, a
// transition, the viewport, the background — draws the frame again; once at rest the frame is
// the one a fresh renderer draws.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "engine/actions/MoveBy.h"
#include "engine/actions/TransitionCrossFade.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/LayerColor.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/gfx/ClippingNode.h"
#include "engine/gfx/DrawNode.h"
#include "engine/gfx/Sprite.h"
#include "engine/render/CairoRenderer.h"
#include "engine/ui/Text.h"
#include "tests/engine/gfx/GfxFixtures.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/RendererComparison.h"

namespace engine {
namespace {

// Renders a small scene again and again into the same image and reads the renderer's statistics to
// see whether it drew. The parameterised test draws, repeats, applies one change, lets the picture
// settle and then expects the repeat to cost nothing, with a new renderer supplying the reference
// image. A separate test swaps, damages and invalidates the target, since the renderer's memory
// covers the target as well as the scene. The last fixture steps the shared Stage before each
// render, so that actions and transitions supply the changes.
constexpr int kW = 120, kH = 90;

// A scene with one node of every kind the renderer draws.
struct Picture {
  Picture() {
    scene = Scene::create();
    // Opaque and as large as the frame, at z = -1 under everything else, so the clear colour stays
    // hidden while this layer is visible.
    scene->addChild(background = LayerColor::create(Color4B(20, 60, 20, 255), kW, kH), -1);
    texture = Texture2D::createWithImage(test::solid(10, 10, test::kRed));
    sprite = Sprite::createWithTexture(texture.get());
    // The 10 × 10 picture at scale 2 spans x 20.5 to 40.5 and y 30.25 to 50.25, so its edges fall
    // inside pixels and are blended.
    sprite->setPosition(30.5f, 40.25f);
    sprite->setScale(2.f);
    scene->addChild(sprite);
    dot = DrawNode::create();
    dot->drawDot(Vec2(90, 20), 8, Color4F(0, 0, 1, 1));
    scene->addChild(dot);
    label = ui::Text::create("abc", "", 14);
    label->setPosition(Vec2(60, 70));
    scene->addChild(label);
    DrawNode* stencil = DrawNode::create();
    // The stencil disc of radius 10 lies wholly within the 30 × 30 sprite added below, which
    // reaches 15 to each side. Inverting it therefore swaps a disc for a square with a hole.
    stencil->drawDot(Vec2(0, 0), 10, Color4F(1, 1, 1, 1));
    clip = ClippingNode::create(stencil);
    clip->setPosition(95, 65);
    clip->addChild(Sprite::createWithTexture(Texture2D::createWithImage(test::solid(30, 30, test::kWhite))));
    scene->addChild(clip);
  }
  // Holds the scene, and through it the child nodes; the plain pointers below stay valid while
  // those nodes remain in the scene. The texture has its own reference because a case replaces its
  // pixels directly.
  RefPtr<Scene> scene;
  LayerColor* background;
  RefPtr<Texture2D> texture;
  Sprite* sprite;
  DrawNode* dot;
  ui::Text* label;
  ClippingNode* clip;
};

// One way to alter the next frame. The viewport and background come by reference, so a case can
// change the arguments of the render call without touching the scene.
struct Change {
  const char* name;
  std::function<void(Picture&, Viewport&, Color4B&)> apply;
  bool partial = false;  // a small change: only its part of the frame is drawn again
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of Change;
// otherwise a failure prints the raw bytes of the struct.
void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

// The pool is a fixture member, so it exists before the test body creates nodes and outlives the
// body's locals.
class UnchangedFrameTest : public ::testing::TestWithParam<Change> {
 protected:
  AutoreleasePool pool;
};

TEST_P(UnchangedFrameTest, ChangeDrawsAgainThenTheFrameIsKept) {
  Picture p;
  Viewport viewport = Viewport::pixels(kW, kH);
  Color4B background(0, 0, 0, 255);
  CairoRenderer renderer;
  Image frame;
  renderer.render(p.scene.get(), viewport, frame, background);
  EXPECT_TRUE(renderer.lastStats().frameChanged);
  const uint8_t* pixels = frame.pixels.data();
  renderer.render(p.scene.get(), viewport, frame, background);
  EXPECT_FALSE(renderer.lastStats().frameChanged);
  EXPECT_GT(renderer.lastStats().drawCalls, 0) << "an unchanged frame reports the counts of the frame shown";

  GetParam().apply(p, viewport, background);
  renderer.render(p.scene.get(), viewport, frame, background);
  EXPECT_TRUE(renderer.lastStats().frameChanged);
  EXPECT_EQ(renderer.lastStats().partial, GetParam().partial);
  // A picture that moved is drawn at whole pixels while it moves; the frame after shows it
  // exactly where it is (one more changed frame), and then the frame is kept.
  renderer.render(p.scene.get(), viewport, frame, background);
  CairoRenderer fresh;
  Image expected;
  fresh.render(p.scene.get(), viewport, expected, background);
  vktest::expectGlAgrees(p.scene.get(), viewport, expected, background);
  EXPECT_LE(vktest::maxChannelDifference(frame, expected), 2);

  const Image shown = frame;
  renderer.render(p.scene.get(), viewport, frame, background);
  EXPECT_FALSE(renderer.lastStats().frameChanged);
  EXPECT_TRUE(frame.pixels == shown.pixels);
  if (frame.width == kW) {
    EXPECT_EQ(frame.pixels.data(), pixels) << "the same buffer, kept";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, UnchangedFrameTest,
    ::testing::Values(
        Change{"SpriteMovedASliverOfAPixel", [](Picture& p, Viewport&, Color4B&) { p.sprite->setPositionX(30.51f); }, true},
        // Its old and new places are far apart (the box around both is most of the frame):
        // each is drawn again on its own, the old one cleared to what lies below.
        Change{"SpriteMovedAcrossTheFrame", [](Picture& p, Viewport&, Color4B&) { p.sprite->setPosition(105.f, 78.f); }, true},
        // Under the label: the text is drawn again where the sprite's pixels are drawn again.
        Change{"SpriteMovedUnderTheText", [](Picture& p, Viewport&, Color4B&) { p.sprite->setPosition(62.f, 72.f); }, true},
        Change{"SpriteFaded", [](Picture& p, Viewport&, Color4B&) { p.sprite->setOpacity(128); }, true},
        // A call gone or added between the others: only its pixels are drawn again.
        Change{"SpriteHidden", [](Picture& p, Viewport&, Color4B&) { p.sprite->setVisible(false); }, true},
        Change{"SpriteTinted", [](Picture& p, Viewport&, Color4B&) { p.sprite->setColor(Color3B(0, 255, 0)); }, true},
        Change{"ParentFaded", [](Picture& p, Viewport&, Color4B&) {
                 p.scene->setCascadeOpacityEnabled(true);
                 p.scene->setOpacity(100);
               }},
        Change{"TexturePixelsReplaced",
               [](Picture& p, Viewport&, Color4B&) { p.texture->setImage(test::solid(10, 10, test::kBlue)); }, true},
        Change{"LayerRecoloured", [](Picture& p, Viewport&, Color4B&) { p.background->setColor(Color3B(90, 0, 0)); }},
        // A text's pixels are where its glyphs' ink is: drawn again there only.
        Change{"TextChanged", [](Picture& p, Viewport&, Color4B&) { p.label->setString("abd"); }, true},
        Change{"TextRecoloured",
               [](Picture& p, Viewport&, Color4B&) { p.label->setTextColor(Color4B(255, 0, 0, 255)); }, true},
        Change{"ShapeAdded", [](Picture& p, Viewport&, Color4B&) { p.dot->drawDot(Vec2(10, 10), 4, Color4F(1, 1, 0, 1)); },
               true},
        Change{"StencilInverted", [](Picture& p, Viewport&, Color4B&) { p.clip->setInverted(true); }},
        Change{"NodeAdded", [](Picture& p, Viewport&, Color4B&) {
                 p.scene->addChild(LayerColor::create(Color4B(0, 0, 0, 255), 5, 5));
               }, true},
        Change{"ViewportScaled", [](Picture&, Viewport& v, Color4B&) { v.scaleX = v.scaleY = 1.25f; }},
        Change{"ViewportResized", [](Picture&, Viewport& v, Color4B&) { v.width = 100; }},
        Change{"ViewportShifted", [](Picture&, Viewport& v, Color4B&) { v.visibleOrigin = Vec2(3, 0); }},
        Change{"BackgroundChanged", [](Picture& p, Viewport&, Color4B& b) {
                 p.background->setVisible(false);
                 b = Color4B(0, 0, 90, 255);
               }}),
    [](const auto& info) { return std::string(info.param.name); });

// Has a suite name of its own because googletest does not let plain and fixture-based tests share
// one.
TEST(UnchangedFrameTargetTest, AnotherTargetOrInvalidationDrawsInFull) {
  AutoreleasePool pool;
  Picture p;
  CairoRenderer renderer;
  Image frame, other;
  renderer.render(p.scene.get(), Viewport::pixels(kW, kH), frame);
  renderer.render(p.scene.get(), Viewport::pixels(kW, kH), other);
  EXPECT_TRUE(renderer.lastStats().frameChanged) << "a new target holds nothing yet";
  EXPECT_TRUE(frame.pixels == other.pixels);
  renderer.render(p.scene.get(), Viewport::pixels(kW, kH), frame);
  EXPECT_TRUE(renderer.lastStats().frameChanged) << "frame holds an older frame than the last one drawn";

  // The opaque background layer gives this pixel a non-zero value, so writing 0 really damages the
  // image; the untouched second image supplies the value expected back.
  frame.setPixel(0, 0, 0);  // written by someone else
  renderer.render(p.scene.get(), Viewport::pixels(kW, kH), frame);
  EXPECT_TRUE(renderer.lastStats().frameChanged);
  EXPECT_EQ(frame.pixel(0, 0), other.pixel(0, 0));

  // Forces one drawing although neither scene nor target changed; the render after it is free
  // again.
  renderer.invalidate();
  renderer.render(p.scene.get(), Viewport::pixels(kW, kH), frame);
  EXPECT_TRUE(renderer.lastStats().frameChanged);
  renderer.render(p.scene.get(), Viewport::pixels(kW, kH), frame);
  EXPECT_FALSE(renderer.lastStats().frameChanged);
}

// Actions and transitions on the real Stage: frames change while they run and stop changing
// when they end.
class UnchangedFrameStageTest : public ::testing::Test {
 protected:
  // The Stage is a singleton, so it is reset before and after each test. Frame and design sizes
  // are equal, which keeps one design unit to one pixel.
  void SetUp() override {
    stage->reset();
    stage->getView()->setFrameSize(kW, kH);
    stage->getView()->setDesignResolutionSize(kW, kH, ResolutionPolicy::NO_BORDER);
  }
  void TearDown() override { stage->reset(); }
  // Steps first, so the image shows the state after dt. The running scene is fetched on each call
  // because replaceScene changes which one that is.
  bool stepAndRender(float dt) {
    stage->step(dt);
    renderer.render(stage->getRunningScene(), Viewport::fromView(*stage->getView()), frame);
    return renderer.lastStats().frameChanged;
  }

  Stage* stage = Stage::getInstance();
  CairoRenderer renderer;
  Image frame;
};

TEST_F(UnchangedFrameStageTest, RunningActionChangesEveryFrameUntilItEnds) {
  Picture p;
  stage->runWithScene(p.scene.get());
  EXPECT_TRUE(stepAndRender(0.f));
  EXPECT_FALSE(stepAndRender(0.1f));
  p.sprite->runAction(MoveBy::create(0.3f, Vec2(20, 0)));
  // Three frames of motion, one that draws the sprite exactly where it stopped, then none.
  int changed = 0;
  while (changed < 10 && stepAndRender(0.1f)) ++changed;
  EXPECT_GE(changed, 3);
  EXPECT_LE(changed, 5);
  EXPECT_FLOAT_EQ(p.sprite->getPositionX(), 50.5f);
  EXPECT_FALSE(stepAndRender(0.1f));
  CairoRenderer fresh;
  Image expected;
  fresh.render(p.scene.get(), Viewport::fromView(*stage->getView()), expected);
  vktest::expectGlAgrees(p.scene.get(), Viewport::fromView(*stage->getView()), expected);
  EXPECT_LE(vktest::maxChannelDifference(frame, expected), 2);
}

TEST_F(UnchangedFrameStageTest, CrossFadeChangesEveryFrameUntilItEnds) {
  Picture first, second;
  second.background->setColor(Color3B(0, 0, 200));
  stage->runWithScene(first.scene.get());
  EXPECT_TRUE(stepAndRender(0.f));
  stage->replaceScene(TransitionCrossFade::create(0.5f, second.scene.get()));
  stepAndRender(0.f);
  EXPECT_TRUE(stepAndRender(0.2f));
  EXPECT_TRUE(stepAndRender(0.2f));
  for (int i = 0; i < 3; ++i) stepAndRender(0.2f);
  EXPECT_FALSE(stepAndRender(0.2f));
  CairoRenderer fresh;
  Image expected;
  fresh.render(second.scene.get(), Viewport::fromView(*stage->getView()), expected);
  vktest::expectGlAgrees(second.scene.get(), Viewport::fromView(*stage->getView()), expected);
  EXPECT_LE(vktest::maxChannelDifference(frame, expected), 2);
}

}  // namespace
}  // namespace engine
