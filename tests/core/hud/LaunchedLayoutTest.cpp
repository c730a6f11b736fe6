// What the player sees after the game's own launch, at every frame the layout must hold on
// (phones at content scales 1.0435 and 2.087, a 19.5:9 phone, a 320-high frame): drawn
// rectangles of the HUD, a dialog and the village, measured in design units, which must be the
// same at every density up to the art's whole pixels; and the 1080 × 1920 picture brought down
// to design size against the 414 × 736 one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/farm/ParcelCultivateDialog.h"
#include "core/hud/GameMainView.h"
#include "core/hud/MenuView.h"
#include "core/hud/UserDataView.h"
#include "core/map/MainScene.h"
#include "core/map/MainWordMap.h"
#include "core/records/LandDataInfo.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/gfx/ArtScale.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/WidgetImage.h"
#include "tests/core/support/LaunchFixture.h"

namespace {

using engine::Rect;
using engine::Size;
using engine::Vec2;
using testing_support::FrameSize;

class LaunchedLayoutTest : public testing_support::LaunchFixture, public ::testing::WithParamInterface<FrameSize> {
 protected:
  // Half a pixel of the art in use, in design units: how far a picture's size may lie from its
  // design size.
  static float halfPixel() { return 0.5f / engine::ArtScale::factor(); }
  static bool contains(const Rect& outer, const Rect& inner, float slack) {
    return inner.getMinX() >= outer.getMinX() - slack && inner.getMaxX() <= outer.getMaxX() + slack &&
           inner.getMinY() >= outer.getMinY() - slack && inner.getMaxY() <= outer.getMaxY() + slack;
  }
  static std::string str(const Rect& r) {
    return std::to_string(r.origin.x) + "," + std::to_string(r.origin.y) + " " + std::to_string(r.size.width) + "x" +
           std::to_string(r.size.height);
  }
};

TEST_P(LaunchedLayoutTest, TopBarBackgroundCoversTheBarAndMenuButtonsAre44Units) {
  engine::Scene* scene = launchEmptyScene(GetParam());
  ASSERT_NE(scene, nullptr);
  GameMainView* hud = GameMainView::create();
  ASSERT_NE(hud, nullptr);
  scene->addChild(hud);
  engine::Stage::getInstance()->step(1.f / 60);

  UserDataView* bar = hud->getUserDataView();
  ASSERT_NE(bar, nullptr);
  // The background is drawn centred at its picture's size (no nine-slice): it must cover the
  // bar wherever the bar is on screen.
  engine::SpriteFrame* top = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(bar->getBackGroundImageName());
  ASSERT_NE(top, nullptr);
  const Size picture = top->getOriginalSizeInPoints();
  const Rect barRect = worldRect(bar);
  const Rect drawn(barRect.getMidX() - picture.width / 2, barRect.getMidY() - picture.height / 2, picture.width,
                   picture.height);
  const Rect shown(barRect.origin.x, barRect.origin.y, barRect.size.width,
                   std::min(barRect.getMaxY(), visibleRect().getMaxY()) - barRect.origin.y);
  EXPECT_TRUE(contains(drawn, Rect(std::max(shown.origin.x, visibleRect().origin.x), shown.origin.y,
                                   std::min(shown.getMaxX(), visibleRect().getMaxX()) -
                                       std::max(shown.origin.x, visibleRect().origin.x),
                                   shown.size.height),
                       halfPixel()))
      << frameTag() << ": background " << str(drawn) << " on the bar " << str(barRect);

  MenuView* menu = nullptr;
  for (engine::Node* child : hud->getChildren())
    if (auto* m = dynamic_cast<MenuView*>(child)) menu = m;
  ASSERT_NE(menu, nullptr);
  int buttons = 0;
  for (engine::Node* child : menu->getChildren()) {
    auto* button = dynamic_cast<engine::ui::Button*>(child);
    if (!button) continue;
    ++buttons;
    const Rect r = worldRect(button);
    EXPECT_NEAR(r.size.width, 44, halfPixel()) << frameTag() << " " << button->getNormalImage().getName();
    EXPECT_NEAR(r.size.height, 44, halfPixel()) << frameTag() << " " << button->getNormalImage().getName();
  }
  EXPECT_EQ(buttons, 8);
  renderFrame("launched-hud-" + frameTag() + ".png");
}

TEST_P(LaunchedLayoutTest, CloseButtonSitsOnTheCultivateDialogsBanner) {
  engine::Scene* scene = launchEmptyScene(GetParam());
  ASSERT_NE(scene, nullptr);
  LandDataInfo land;
  land.grade = 1;
  land.needVillagePoints = 10;
  ParcelCultivateDialog* dialog = ParcelCultivateDialog::create(&land, 1);
  ASSERT_NE(dialog, nullptr);
  scene->addChild(dialog, 900);
  engine::Stage::getInstance()->step(1.f / 60);

  engine::ui::ImageView* background = nullptr;
  engine::ui::Button* close = nullptr;
  for (engine::Node* child : dialog->getChildren()) {
    if (auto* image = dynamic_cast<engine::ui::ImageView*>(child)) background = background ? background : image;
    for (engine::Node* grandchild : child->getChildren())
      if (auto* button = dynamic_cast<engine::ui::Button*>(grandchild);
          button && button->getNormalImage().getName() == "icon_close_dilaog.png")
        close = button;
    if (auto* button = dynamic_cast<engine::ui::Button*>(child);
        button && button->getNormalImage().getName() == "icon_close_dilaog.png")
      close = button;
  }
  ASSERT_NE(background, nullptr);
  ASSERT_NE(close, nullptr);
  // The banner is the top 100 units of the dialog's picture (assets/tools/Sheets.cpp).
  const Rect picture = worldRect(background);
  const Rect banner(picture.origin.x, picture.getMaxY() - 100, picture.size.width, 100);
  EXPECT_TRUE(contains(banner, worldRect(close), halfPixel()))
      << frameTag() << ": close " << str(worldRect(close)) << ", banner " << str(banner);
  EXPECT_TRUE(contains(visibleRect(), worldRect(close), 0)) << frameTag() << ": the close button is off screen";
  renderFrame("launched-cultivate-dialog-" + frameTag() + ".png");
}

TEST_P(LaunchedLayoutTest, ParcelsLieInsideTheirLand) {
  launch(GetParam());
  auto* scene = dynamic_cast<MainScene*>(engine::Stage::getInstance()->getRunningScene());
  ASSERT_NE(scene, nullptr);
  MainWordMap* map = scene->getWordMap();
  ASSERT_NE(map, nullptr);
  const char* lands[] = {"", "FOODSTUFF_LAND", "ECONOMY_LAND", "AQUACULTURE_LAND", "BREED_LAND"};
  for (int type = 1; type <= 4; ++type) {
    const TiledMapObject* land = map->findObjectWithName(std::string("land_") + lands[type]);
    ASSERT_NE(land, nullptr) << lands[type];
    const Rect landRect(land->x, land->y, land->width, land->height);
    // The land's picture is its object's size, and measures the same at every density.
    EXPECT_NEAR(land->width, 300, halfPixel()) << frameTag();
    EXPECT_NEAR(land->height, 220, halfPixel()) << frameTag();
    for (int index = 1; index <= 5; ++index) {
      const TiledMapObject* parcel =
          map->findObjectWithName(std::string("parcel_") + lands[type] + "_" + std::to_string(index));
      ASSERT_NE(parcel, nullptr) << lands[type] << " " << index;
      const Rect parcelRect(parcel->x, parcel->y, parcel->width, parcel->height);
      EXPECT_TRUE(contains(landRect, parcelRect, 0))
          << frameTag() << ": parcel " << index << " " << str(parcelRect) << " of " << lands[type] << " " << str(landRect);
    }
  }
}

TEST_P(LaunchedLayoutTest, NineSliceCornersAreTheArtsCornersOneToOne) {
  launch(GetParam());
  engine::SpriteFrame* frame = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("bg_1.png");
  ASSERT_NE(frame, nullptr);
  const float factor = engine::ArtScale::factor();
  const Size pixels = frame->getRect().size;
  // Stretched to twice its size on the frame's own grid.
  const engine::View* view = engine::Stage::getInstance()->getView();
  const engine::AffineTransform toPixel{view->getScaleX(), 0, 0, -view->getScaleY(), 0, 0};
  const Rect dest(10, 10, pixels.width / factor * 2, pixels.height / factor * 2);
  const auto slices = engine::ui::WidgetImage::nineSlices(pixels, Rect(), dest, factor, toPixel);
  ASSERT_EQ(slices.size(), 9u);
  for (int corner : {0, 2, 6, 8}) {
    const auto& s = slices[static_cast<size_t>(corner)];
    // One art pixel per art pixel: the corner in design units is its pixels over the factor,
    // up to the cut's move onto a whole frame pixel.
    const float snap = 0.5f / view->getScaleX() + 1e-3f;
    EXPECT_NEAR(s.dest.size.width, s.source.size.width / factor, snap) << frameTag() << " corner " << corner;
    EXPECT_NEAR(s.dest.size.height, s.source.size.height / factor, snap) << frameTag() << " corner " << corner;
  }
}

// The phone's 1080 × 1920 frame, its pixels averaged down to the design frame, shows what the
// 414 × 736 frame shows: the same village, HUD and dialog, apart from resampling (the large art
// against the medium, text laid out at each size).
class SameSceneTest : public testing_support::LaunchFixture {
 protected:
  // The running village with the HUD the launch put up and a cultivation dialog over it, drawn.
  engine::Image village() {
    engine::Scene* scene = engine::Stage::getInstance()->getRunningScene();
    int huds = 0;
    for (engine::Node* child : scene->getChildren()) huds += dynamic_cast<GameMainView*>(child) != nullptr;
    EXPECT_EQ(huds, 1) << frameTag() << ": the launch puts up one HUD";
    LandDataInfo land;
    land.grade = 1;
    land.needVillagePoints = 10;
    scene->addChild(ParcelCultivateDialog::create(&land, 1), 900);
    engine::Stage::getInstance()->step(1.f / 60);
    return renderFrame("same-scene-" + frameTag() + ".png");
  }
  // `big` averaged down to w × h: each small pixel the mean of the big pixels whose centres
  // fall in it, channel by channel.
  static engine::Image shrink(const engine::Image& big, int w, int h) {
    engine::Image out = engine::Image::make(w, h);
    std::vector<double> sum(size_t(w) * size_t(h) * 4, 0);
    std::vector<int> n(size_t(w) * size_t(h), 0);
    for (int y = 0; y < big.height; ++y)
      for (int x = 0; x < big.width; ++x) {
        const int sx = int((x + 0.5) * w / big.width), sy = int((y + 0.5) * h / big.height);
        const uint32_t p = big.pixel(x, y);
        const size_t i = size_t(sy) * size_t(w) + size_t(sx);
        for (int c = 0; c < 4; ++c) sum[i * 4 + size_t(c)] += (p >> (8 * c)) & 0xFF;
        ++n[i];
      }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t i = size_t(y) * size_t(w) + size_t(x);
        uint32_t p = 0;
        for (int c = 0; c < 4; ++c) p |= uint32_t(std::lround(sum[i * 4 + size_t(c)] / n[i])) << (8 * c);
        out.setPixel(x, y, p);
      }
    return out;
  }
};

TEST_F(SameSceneTest, PhoneFrameShowsTheDesignFramesPictureAtItsOwnDensity) {
  launch({414, 736});
  const engine::Image small = village();
  relaunch({1080, 1920});
  const engine::Image big = shrink(village(), 414, 736);
  int near = 0, close = 0;
  for (int y = 0; y < 736; ++y)
    for (int x = 0; x < 414; ++x) {
      int worst = 0;
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int((small.pixel(x, y) >> (8 * c)) & 0xFF) -
                                         int((big.pixel(x, y) >> (8 * c)) & 0xFF)));
      near += worst <= 24;
      close += worst <= 64;
    }
  const double total = 414.0 * 736.0;
  // Measured: 98.1 % of the pixels within 24, 99.7 % within 64 (the rest: edges and text).
  EXPECT_GE(near / total, 0.95) << "within 24: " << near / total;
  EXPECT_GE(close / total, 0.99) << "within 64: " << close / total;
}

INSTANTIATE_TEST_SUITE_P(Frames, LaunchedLayoutTest, ::testing::ValuesIn(testing_support::kLayoutFrames),
                         testing_support::frameName);

}  // namespace
