// A frame that puts a backdrop over the frame before (a dialog's veil and what lies on it) keeps
// the target's pixels, mends what changed under the backdrop, and draws the backdrop and what
// follows over them (a dialog opened again copies its opaque body as it was drawn): bit for bit the frame drawn in full by a renderer that drew the same frames
// before, with the cache of ready-scaled pictures kept as a full frame keeps it.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/LayerColor.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Scene.h"
#include "engine/gfx/Sprite.h"
#include "engine/render/CairoRenderer.h"
#include "engine/ui/Text.h"
#include "tests/engine/gfx/GfxFixtures.h"
#include "tests/support/ImageCompare.h"

namespace engine {
namespace {

constexpr int kW = 160, kH = 120;

struct Village {
  Village() {
    scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(20, 60, 20, 255), kW, kH), -1);
    texture = Texture2D::createWithImage(test::solid(10, 10, test::kRed));
    for (int i = 0; i < 3; ++i) {
      sprites[i] = Sprite::createWithTexture(texture.get());
      sprites[i]->setPosition(20.5f + 50 * i, 30.25f);
      sprites[i]->setScale(2.5f);
      scene->addChild(sprites[i]);
    }
    hud = ui::Text::create("1234", "", 12);
    hud->setPosition(Vec2(120, 105));
    scene->addChild(hud);
  }
  // The veil over the whole frame, a panel and a text on it.
  void openDialog() {
    dialog = LayerColor::create(Color4B(0, 0, 0, 150), kW, kH);
    held = dialog;
    dialog->setCascadeOpacityEnabled(false);  // the veil is translucent, the panel on it is not
    Sprite* panel = Sprite::createWithTexture(Texture2D::createWithImage(test::solid(8, 6, test::kWhite)));
    panel->setPosition(80, 60);
    panel->setScale(9.3f);
    dialog->addChild(panel);
    ui::Text* text = ui::Text::create("cultivate", "", 11);
    text->setTextColor(Color4B(10, 120, 10, 255));
    text->setPosition(Vec2(80, 62));
    dialog->addChild(text);
    scene->addChild(dialog, 10);
  }
  RefPtr<Scene> scene;
  RefPtr<Texture2D> texture;
  Sprite* sprites[3];
  ui::Text* hud;
  LayerColor* dialog = nullptr;
  RefPtr<LayerColor> held;  // kept while closed, to open again
};

struct Opening {
  const char* name;
  std::function<void(Village&)> alsoChange;  // besides the dialog opening, in the same frame
};
void PrintTo(const Opening& o, std::ostream* os) { *os << o.name; }

class OverlaidFrameTest : public ::testing::TestWithParam<Opening> {
 protected:
  void frame(Village& v) {
    renderer.render(v.scene.get(), viewport, shown);
    reference.invalidate();
    reference.render(v.scene.get(), viewport, full);
  }
  AutoreleasePool pool;
  Viewport viewport = Viewport::pixels(kW, kH);
  CairoRenderer renderer, reference;
  Image shown, full;
};

TEST_P(OverlaidFrameTest, DialogOpensOverTheKeptFrame) {
  Village v;
  for (int i = 0; i < 3; ++i) frame(v);

  v.openDialog();
  if (GetParam().alsoChange) GetParam().alsoChange(v);
  frame(v);
  EXPECT_TRUE(renderer.lastStats().overlaid);
  EXPECT_FALSE(renderer.lastStats().partial);
  EXPECT_FALSE(reference.lastStats().overlaid);
  EXPECT_EQ(vktest::maxChannelDifference(shown, full), 0);

  // Open and at rest: kept; then closed: the frame without the dialog again.
  frame(v);
  EXPECT_EQ(vktest::maxChannelDifference(shown, full), 0);
  frame(v);
  EXPECT_FALSE(renderer.lastStats().frameChanged);
  v.dialog->removeFromParent();
  frame(v);
  EXPECT_FALSE(renderer.lastStats().overlaid);
  EXPECT_EQ(vktest::maxChannelDifference(shown, full), 0);

  // Opened again: the panel's opaque body is copied as the first opening drew it.
  v.scene->addChild(v.dialog, 10);
  v.sprites[0]->setPositionY(34.f);
  frame(v);
  EXPECT_TRUE(renderer.lastStats().overlaid);
  EXPECT_TRUE(renderer.lastStats().bodyKept);
  EXPECT_EQ(vktest::maxChannelDifference(shown, full), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Openings, OverlaidFrameTest,
    ::testing::Values(Opening{"OverAnUnchangedFrame", {}},
                      // The HUD hides as the dialog opens, and a picture under the veil moves.
                      Opening{"HudHiddenAndAPictureMovedUnderTheVeil",
                              [](Village& v) {
                                v.hud->setVisible(false);
                                v.sprites[1]->setPositionY(33.f);
                              }},
                      Opening{"PictureGoneUnderTheVeil", [](Village& v) { v.sprites[2]->removeFromParent(); }}),
    [](const ::testing::TestParamInfo<Opening>& info) { return std::string(info.param.name); });

// Any calls added on top are drawn over the kept frame; a frame whose calls under the veil
// all changed mends all of it first.
TEST_F(OverlaidFrameTest, CallsAddedOnTopOrAllChangedUnderTheVeil) {
  Village v;
  frame(v);
  LayerColor* half = LayerColor::create(Color4B(0, 0, 0, 150), kW, kH / 2);
  v.scene->addChild(half, 10);
  frame(v);
  EXPECT_TRUE(renderer.lastStats().overlaid);
  EXPECT_EQ(vktest::maxChannelDifference(shown, full), 0);
  half->removeFromParent();
  frame(v);
  EXPECT_FALSE(renderer.lastStats().overlaid);
  EXPECT_EQ(vktest::maxChannelDifference(shown, full), 0);

  v.openDialog();
  for (Sprite* s : v.sprites) s->setPositionX(s->getPositionX() + 40);
  v.hud->setString("99999999");
  v.scene->getChildren().front()->setVisible(false);
  frame(v);
  EXPECT_EQ(vktest::maxChannelDifference(shown, full), 0);
}

}  // namespace
}  // namespace engine
