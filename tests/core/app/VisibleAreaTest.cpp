// What a frame of each shape the game meets shows, through the real launch: the HUD, the two
// farm dialogs, the loading dialog and the login screen lie in the visible area (a 19.5:9 frame
// cuts 37 design units off each side), and the village's first screen keeps the parcels and the
// lands' signs clear of the bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "core/farm/BaseLandNode.h"
#include "core/farm/OpenLandDilaog.h"
#include "core/farm/ParcelCultivateDialog.h"
#include "core/hud/GameMainView.h"
#include "core/hud/LoadDialog.h"
#include "core/hud/LoginScene.h"
#include "core/hud/MainSceneHud.h"
#include "core/hud/MenuView.h"
#include "core/hud/UserDataView.h"
#include "core/map/MainScene.h"
#include "core/map/MainWordMap.h"
#include "core/records/LandDataInfo.h"
#include "core/widgets/BaseButtonNode.h"
#include "engine/base/LayerColor.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/gfx/TMXTiledMap.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "tests/core/support/LaunchFixture.h"

namespace {

using engine::Node;
using engine::Rect;
using engine::Vec2;
using testing_support::FrameSize;

class VisibleAreaTest : public testing_support::LaunchFixture, public ::testing::WithParamInterface<FrameSize> {
 protected:
  // `inner` lies in `outer`, to a hundredth of a unit.
  static bool inside(const Rect& inner, const Rect& outer) {
    const float e = 0.01f;
    return inner.getMinX() >= outer.getMinX() - e && inner.getMaxX() <= outer.getMaxX() + e &&
           inner.getMinY() >= outer.getMinY() - e && inner.getMaxY() <= outer.getMaxY() + e;
  }
  // Every widget below `root` a player taps or reads (buttons, texts, images): on screen. The
  // dialogs' background pictures (direct children of the dialog) may be cut at the sides.
  void expectAllOnScreen(Node* root, const std::string& what) {
    for (Node* child : root->getChildren()) {
      const bool background = dynamic_cast<engine::LayerColor*>(root) && dynamic_cast<engine::ui::ImageView*>(child);
      const bool matters = !background && (dynamic_cast<engine::ui::Button*>(child) ||
                                           dynamic_cast<engine::ui::Text*>(child) ||
                                           dynamic_cast<engine::ui::ImageView*>(child));
      if (matters && child->isVisible()) {
        const Rect r = worldRect(child);
        EXPECT_TRUE(inside(r, visibleRect()))
            << what << ": a " << child->typeName() << " at " << r.origin.x << ", " << r.origin.y << " size "
            << r.size.width << " x " << r.size.height << " is off the screen (" << visibleRect().getMinX() << ".."
            << visibleRect().getMaxX() << " x " << visibleRect().getMinY() << ".." << visibleRect().getMaxY() << ")";
      }
      expectAllOnScreen(child, what);
    }
  }
  static MenuView* menuOf(GameMainView* hud) {
    for (Node* child : hud->getChildren())
      if (auto* menu = dynamic_cast<MenuView*>(child)) return menu;
    return nullptr;
  }
};

TEST_P(VisibleAreaTest, HudAndDialogsLieInTheVisibleArea) {
  launch(GetParam());
  engine::Scene* scene = engine::Stage::getInstance()->getRunningScene();
  GameMainView* hud = MainSceneHud::view();  // the launch put it up
  ASSERT_NE(hud, nullptr);
  LandDataInfo land;
  land.grade = 2;
  ParcelCultivateDialog* cultivate = ParcelCultivateDialog::create(&land, 1);
  OpenLandDilaog* reclaim = OpenLandDilaog::create(&land);
  ASSERT_TRUE(cultivate && reclaim);
  for (engine::LayerColor* dialog : {static_cast<engine::LayerColor*>(cultivate), static_cast<engine::LayerColor*>(reclaim)}) {
    scene->addChild(dialog, 900);
    renderFrame(std::string("visible-area-") + dialog->typeName() + "-" + frameTag() + ".png");
    expectAllOnScreen(dialog, dialog->typeName());
    // The veil covers the screen; the background picture lies centred on it, along its bottom.
    EXPECT_TRUE(inside(visibleRect(), worldRect(dialog))) << dialog->typeName();
    for (Node* child : dialog->getChildren()) {
      if (auto* background = dynamic_cast<engine::ui::ImageView*>(child)) {
        EXPECT_NEAR(worldRect(background).getMidX(), visibleRect().getMidX(), 0.01f) << dialog->typeName();
        EXPECT_NEAR(worldRect(background).getMinY(), visibleRect().getMinY(), 0.01f) << dialog->typeName();
      }
    }
    dialog->removeFromParent();
  }
  EXPECT_NEAR(worldRect(cultivate->getChildren().front()).size.width, visibleRect().size.width, 0.01f)
      << "the cultivation dialog's background spans the visible width";

  renderFrame();
  expectAllOnScreen(hud, "HUD");
  EXPECT_EQ(worldRect(hud), visibleRect());

  LoadDialog::show(scene, "正在请求中");
  auto* loading = dynamic_cast<LoadDialog*>(scene->getChildByName(LoadDialog::kName));
  ASSERT_NE(loading, nullptr);
  renderFrame();
  EXPECT_TRUE(inside(visibleRect(), worldRect(loading)));
  expectAllOnScreen(loading, "loading dialog");
}

// The loading text sits in the middle of the screen, over whatever dialog asked for it: the
// cultivation dialog's title (drawn in the top 48 of its picture's 448 units) lies above it, and
// the banner (the picture's top 100 units) holds the close button.
TEST_P(VisibleAreaTest, LoadingTextLiesBelowTheCultivationTitleAndTheBannerHoldsTheCloseButton) {
  launch(GetParam());
  engine::Scene* scene = engine::Stage::getInstance()->getRunningScene();
  LandDataInfo land;
  land.grade = 1;
  ParcelCultivateDialog* cultivate = ParcelCultivateDialog::create(&land, 1);
  ASSERT_NE(cultivate, nullptr);
  scene->addChild(cultivate, 900);
  LoadDialog::show(scene, "正在请求中");
  auto* loading = dynamic_cast<LoadDialog*>(scene->getChildByName(LoadDialog::kName));
  ASSERT_NE(loading, nullptr);
  renderFrame("visible-area-loading-over-cultivation-" + frameTag() + ".png");
  Rect picture, close;
  for (Node* child : cultivate->getChildren()) {
    if (dynamic_cast<BaseButtonNode*>(child)) close = worldRect(child);
    if (dynamic_cast<engine::ui::ImageView*>(child)) picture = worldRect(child);
  }
  const float unit = picture.size.height / 448.f;
  const float titleBottom = picture.getMaxY() - 48 * unit;
  const float bannerBottom = picture.getMaxY() - 100 * unit;
  const Rect text = worldRect(loading->getMessageText());
  EXPECT_LT(text.getMaxY(), titleBottom) << "the loading text lies on the dialog's title";
  EXPECT_GE(close.getMinY(), bannerBottom) << "the close button hangs below the banner";
  EXPECT_LE(close.getMaxY(), titleBottom) << "the close button lies on the title";
}

// The reclamation dialog's picture box has a solid red colour behind its picture: none of it
// may show, neither in the picture's rounded corners nor along edges that fall between pixels.
TEST_P(VisibleAreaTest, ReclamationPictureBoxShowsNoRed) {
  launch(GetParam());
  engine::Scene* scene = engine::Stage::getInstance()->getRunningScene();
  LandDataInfo land;
  land.grade = 3;  // the blue land: a red pixel in its box can only be the colour behind
  OpenLandDilaog* reclaim = OpenLandDilaog::create(&land);
  ASSERT_NE(reclaim, nullptr);
  scene->addChild(reclaim, 900);
  const engine::Image shot = renderFrame("visible-area-picture-box-" + frameTag() + ".png");
  engine::ui::Layout* box = nullptr;
  std::function<void(Node*)> find = [&](Node* node) {
    for (Node* child : node->getChildren()) {
      auto* layout = dynamic_cast<engine::ui::Layout*>(child);
      if (layout && layout->getBackGroundColorType() == engine::ui::Layout::BackGroundColorType::SOLID) box = layout;
      find(child);
    }
  };
  find(reclaim);
  ASSERT_NE(box, nullptr);
  // The box's pixels and one pixel around it.
  const engine::View* view = engine::Stage::getInstance()->getView();
  const Rect r = worldRect(box);
  const Vec2 a = view->designToFrame(Vec2(r.getMinX(), r.getMaxY()));
  const Vec2 b = view->designToFrame(Vec2(r.getMaxX(), r.getMinY()));
  int reddish = 0;
  for (int y = std::max(0, static_cast<int>(a.y) - 1); y <= std::min(shot.height - 1, static_cast<int>(b.y) + 1); ++y) {
    for (int x = std::max(0, static_cast<int>(a.x) - 1); x <= std::min(shot.width - 1, static_cast<int>(b.x) + 1); ++x) {
      const uint32_t p = shot.pixel(x, y);
      const int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
      if (red > 150 && red - green > 40 && red - blue > 40) ++reddish;
    }
  }
  EXPECT_EQ(reddish, 0) << "red shows around the picture box (" << frameTag() << ")";
}

TEST_P(VisibleAreaTest, LoginScreenLiesInTheVisibleAreaWithTheLogoAboveThePanel) {
  launch(GetParam());
  LoginScene* login = LoginScene::create();
  ASSERT_NE(login, nullptr);
  engine::Stage::getInstance()->replaceScene(login);
  engine::Stage::getInstance()->step(1.f / 60);
  const engine::Image shot = renderFrame("visible-area-login-" + frameTag() + ".png");
  const Rect panel = worldRect(login->getContentPanel());
  EXPECT_TRUE(inside(panel, visibleRect()));
  // The panel's picture is drawn to the panel: its green border is on screen at both sides.
  auto greenish = [&](float x) {
    const uint32_t p = pixelAt(shot, Vec2(x, panel.getMidY()));
    return ((p >> 8) & 0xFF) > ((p >> 16) & 0xFF) + 40;
  };
  // The border is 4 units wide.
  EXPECT_TRUE(greenish(panel.getMinX() + 2)) << "no border at the panel's left edge";
  EXPECT_TRUE(greenish(panel.getMaxX() - 2)) << "no border at the panel's right edge";
  EXPECT_FALSE(greenish(panel.getMidX())) << "the panel's middle is white";
  EXPECT_NEAR(panel.getMinX() - visibleRect().getMinX(), 30, 0.01f);
  EXPECT_NEAR(visibleRect().getMaxX() - panel.getMaxX(), 30, 0.01f);
  bool sawLogo = false;
  for (Node* child : login->getChildren()) {
    for (Node* picture : child->getChildren()) {
      auto* logo = dynamic_cast<engine::ui::ImageView*>(picture);
      if (!logo) continue;
      sawLogo = true;
      const Rect r = worldRect(logo);
      EXPECT_TRUE(inside(r, visibleRect()));
      EXPECT_GT(r.getMinY(), panel.getMaxY()) << "the logo sits on the panel's border";
      EXPECT_NEAR(r.getMidX(), panel.getMidX(), 0.01f);
    }
  }
  EXPECT_TRUE(sawLogo);
}

// The map starts at its lower-left corner: what that first screen holds must not lie under
// the HUD, which swallows the taps it covers.
TEST_P(VisibleAreaTest, FirstScreenKeepsTheParcelsAndTheLandSignsClearOfTheBars) {
  launch(GetParam());
  auto* main = dynamic_cast<MainScene*>(engine::Stage::getInstance()->getRunningScene());
  ASSERT_NE(main, nullptr);
  GameMainView* hud = MainSceneHud::view();  // the launch put it up
  ASSERT_NE(hud, nullptr);
  renderFrame();
  const Rect menu = worldRect(menuOf(hud));
  const Rect bar = worldRect(hud->getUserDataView());
  MainWordMap* map = main->getWordMap();
  engine::TMXTiledMap* tiles = map->getTiledMap();

  // Where a tap on each parcel of the two lands lands once they are open.
  for (int type : {1, 2}) {
    const auto& parcels = map->getLandMapInfos().at(type).parcelPositions;
    ASSERT_EQ(parcels.size(), 5u);
    for (const auto& [index, centre] : parcels) {
      const Vec2 at = tiles->convertToWorldSpace(centre);
      SCOPED_TRACE("parcel " + std::to_string(index) + " of land type " + std::to_string(type));
      EXPECT_TRUE(visibleRect().containsPoint(at)) << at.x << ", " << at.y;
      EXPECT_FALSE(menu.containsPoint(at)) << "under the menu bar: " << at.x << ", " << at.y;
      EXPECT_LT(at.y, bar.getMinY());
    }
  }
  // Every land the first screen shows, closed as it starts: its status sign (a 116 x 44 board
  // whose top lies 40 units above the picture's middle) and its name plate (124 x 30, 10 to 40
  // units above the bottom edge) are on screen and under neither bar.
  int shown = 0;
  for (int type = 1; type <= 4; ++type) {
    BaseLandNode* land = map->getLandNode(type);
    ASSERT_NE(land, nullptr);
    ASSERT_FALSE(land->isOpen());
    const Rect picture = worldRect(land->getLandButton());
    if (!picture.intersectsRect(visibleRect())) continue;
    ++shown;
    const Rect sign(picture.getMidX() - 58, picture.getMidY() - 4, 116, 44);
    const Rect plate(picture.getMidX() - 62, picture.getMinY() + 10, 124, 30);
    for (const auto& [what, r] : {std::pair{"status sign", sign}, std::pair{"name plate", plate}}) {
      SCOPED_TRACE(land->getName() + "'s " + what);
      EXPECT_TRUE(inside(r, visibleRect())) << r.getMinY() << ".." << r.getMaxY();
      EXPECT_FALSE(r.intersectsRect(bar)) << "the top bar (from " << bar.getMinY() << ") covers " << r.getMinY()
                                          << ".." << r.getMaxY();
      EXPECT_FALSE(r.intersectsRect(menu)) << "the menu bar covers it";
    }
  }
  EXPECT_EQ(shown, 2) << "the first screen shows the food and the economy land";
}

// The same through taps: with the food land open, a tap on each parcel of the first screen
// reaches the parcel (its cultivation dialog opens), not the menu bar over it.
TEST_P(VisibleAreaTest, EveryFoodParcelOfTheFirstScreenTakesItsTap) {
  launch(GetParam());
  auto* main = dynamic_cast<MainScene*>(engine::Stage::getInstance()->getRunningScene());
  ASSERT_NE(main, nullptr);
  ASSERT_NE(MainSceneHud::view(), nullptr) << "the launch put the HUD over the village";
  auto* land = new LandDataInfo();
  ASSERT_EQ(land->parseJson("{\"grade\":1,\"status\":1,\"landList\":["
                            "{\"sort\":1,\"grade\":1,\"status\":0},{\"sort\":2,\"grade\":1,\"status\":0},"
                            "{\"sort\":3,\"grade\":1,\"status\":0},{\"sort\":4,\"grade\":1,\"status\":0},"
                            "{\"sort\":5,\"grade\":1,\"status\":0}]}"),
            0);
  main->getWordMap()->setData({land});
  renderFrame();
  engine::TMXTiledMap* tiles = main->getWordMap()->getTiledMap();
  for (const auto& [index, centre] : main->getWordMap()->getLandMapInfos().at(1).parcelPositions) {
    SCOPED_TRACE("food parcel " + std::to_string(index));
    tap(tiles->convertToWorldSpace(centre));
    engine::Stage::getInstance()->step(1.f / 60);
    ParcelCultivateDialog* dialog = nullptr;
    for (Node* child : main->getChildren())
      if (auto* d = dynamic_cast<ParcelCultivateDialog*>(child)) dialog = d;
    ASSERT_NE(dialog, nullptr) << "the tap did not reach the parcel";
    EXPECT_EQ(dialog->getSort(), index);
    dialog->close();
    engine::Stage::getInstance()->step(1.f / 60);
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, VisibleAreaTest, ::testing::ValuesIn(testing_support::kLayoutFrames),
                         testing_support::frameName);

}  // namespace
