// The frames a player sees around a dialog on the launched village at both phone sizes, drawn by
// one renderer frame after frame as a host draws them: the frame the cultivate dialog opens in
// (its veil over the village, the HUD hidden, a hint bobbing under it) mends the last frame's
// pixels and draws the veil and the dialog over them (the second time copying the dialog's
// opaque body as the first time drew it), and every frame — opening, open, closing,
// coins flying — is bit for bit that frame drawn in full.
#include <gtest/gtest.h>

#include <string>

#include "core/farm/BaseLandNode.h"
#include "core/farm/LandParcelNode.h"
#include "core/farm/ParcelCultivateDialog.h"
#include "core/hud/CoinAnimationLayer.h"
#include "core/hud/MainSceneHud.h"
#include "core/widgets/BaseButtonNode.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/render/CairoRenderer.h"
#include "engine/render/Viewport.h"
#include "tests/core/farm/LaunchedFarmFixture.h"
#include "tests/support/ImageCompare.h"

namespace farm_test {
namespace {

using engine::Vec2;

class DialogFrameTest : public LaunchedFarmFixture {
 protected:
  // One frame as a host makes it: the step, then the render into the same target; and the same
  // frame drawn in full by a renderer that has drawn every frame before alike (the same pictures
  // moving, the same ones at rest) but never kept one.
  void frame() {
    engine::Stage::getInstance()->step(1.f / 60);
    renderer.render(scene, viewport(), shown, kBackground);
    reference.invalidate();
    reference.render(scene, viewport(), full, kBackground);
    EXPECT_FALSE(reference.lastStats().partial || reference.lastStats().overlaid);
  }
  // `most` 0: bit for bit. A picture the full frame copies from its ready-scaled copy and the
  // kept pixels show as drawn directly (the frame before) may differ by rounding.
  void expectShownIs(int most, const std::string& when) {
    ASSERT_EQ(shown.width, full.width) << when;
    EXPECT_LE(vktest::maxChannelDifference(shown, full), most) << when << " at " << frameTag();
  }
  static engine::Viewport viewport() {
    return engine::Viewport::fromView(*engine::Stage::getInstance()->getView());
  }
  LandParcelNode* parcel(int index) {
    return static_cast<LandParcelNode*>(mapNode->getChildByName("FOODSTUFF_LAND" + std::to_string(index)));
  }
  Vec2 groundOf(LandParcelNode* node) {
    const Vec2 centre = centreOf(node->getParcelButton());
    return Vec2(centre.x, centre.y - node->getParcelButton()->getContentSize().height / 2 + 2);
  }

  static constexpr engine::Color4B kBackground{40, 90, 40, 255};
  static constexpr int kRounding = 4;
  engine::CairoRenderer renderer, reference;
  engine::Image shown, full;
};

TEST_P(DialogFrameTest, DialogOpensOverTheLastFrameAndEveryFrameIsExact) {
  logIn(100);
  // Parcel 1 waits to be planted (its hint bobs every frame), parcel 2 grows.
  land->setData(record(landJson(1, 1, {{1, 1, 3, "NO-1"}, {2, 1, 5, "NO-2"}})));
  for (int i = 0; i < 5; ++i) frame();
  ASSERT_NE(MainSceneHud::view(), nullptr);

  tap(groundOf(parcel(1)));
  ParcelCultivateDialog* dialog = parcel(1)->getOpenDialog();
  ASSERT_NE(dialog, nullptr);
  frame();
  EXPECT_TRUE(renderer.lastStats().overlaid) << "the veil and the dialog drawn over the mended last frame";
  expectShownIs(0, "the frame the dialog opens in");
  for (int i = 0; i < 3; ++i) {
    frame();
    EXPECT_FALSE(renderer.lastStats().overlaid);
    expectShownIs(kRounding, "the dialog open, frame " + std::to_string(i));
  }

  tapClose(dialog);
  frame();
  expectShownIs(0, "the frame the dialog closes in");
  ASSERT_TRUE(MainSceneHud::throwCoins(centreOf(parcel(2)->getParcelButton())));
  for (int i = 0; i < 8; ++i) {
    frame();
    expectShownIs(kRounding, "coins flying, frame " + std::to_string(i));
  }

  // The same dialog again: its opaque body is copied as it was drawn the first time. (The
  // frame under it drawn in full first, so that it holds no picture drawn otherwise than the
  // full frame draws it.)
  for (int i = 0; i < 120 && MainSceneHud::coinLayer() && MainSceneHud::coinLayer()->getChildrenCount() > 0; ++i) frame();
  renderer.invalidate();
  frame();
  expectShownIs(0, "the village drawn in full");
  tap(groundOf(parcel(1)));
  ASSERT_NE(parcel(1)->getOpenDialog(), nullptr);
  frame();
  EXPECT_TRUE(renderer.lastStats().overlaid);
  EXPECT_TRUE(renderer.lastStats().bodyKept);
  // Around the body the frame is drawn in parts, cut where the body begins; a picture cut by a
  // rectangle's edge may come out a rounding step off the same picture drawn whole (cairo), as
  // in every frame drawn in parts.
  expectShownIs(2, "the frame the dialog opens in again");
  tapClose(parcel(1)->getOpenDialog());
  frame();
  expectShownIs(0, "the frame the dialog closes in again");
}

INSTANTIATE_TEST_SUITE_P(Phones, DialogFrameTest, ::testing::ValuesIn(testing_support::kPhoneFrames),
                         testing_support::frameName);

}  // namespace
}  // namespace farm_test
