// The overlay, the loading dialog, the login scene and the coin animation, after the game's own
// launch on both phone frames (content scales 1.0435 and 2.087): they measure the same in design
// units on each.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cmath>

#include "core/hud/CoinAnimationLayer.h"
#include "core/hud/GameMainView.h"
#include "core/hud/LoadDialog.h"
#include "core/hud/LoginScene.h"
#include "core/hud/MenuView.h"
#include "core/hud/UserDataView.h"
#include "core/widgets/TouchableNode.h"
#include "engine/actions/TransitionCrossFade.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/gfx/Sprite.h"
#include "engine/io/Random.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Text.h"
#include "tests/core/hud/HudFixture.h"

namespace {

using engine::Rect;
using engine::Vec2;

class HudScreensTest : public hud_test::HudFixture,
                       public ::testing::WithParamInterface<testing_support::FrameSize> {
 protected:
  testing_support::FrameSize frameSize() const override { return GetParam(); }
  // A one-by-one listener behind everything; counts the touches that reach it.
  int* listenBelow() {
    auto* under = engine::EventListenerTouchOneByOne::create();
    under->onTouchBegan = [this](engine::Touch*, engine::Event*) { return ++below, true; };
    engine::Stage::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(under, 10);
    return &below;
  }
  static void step(float seconds, float dt = 1.f / 60) {
    for (float t = 0; t < seconds; t += dt) engine::Stage::getInstance()->step(dt);
  }
  int below = 0;
};

TEST_P(HudScreensTest, OverlayPlacesTheBarsAtTheTopAndTheRightEdge) {
  GameMainView* overlay = GameMainView::create();
  ASSERT_NE(overlay, nullptr);
  scene->addChild(overlay);
  step(1.f / 60);
  EXPECT_EQ(overlay->getContentSize(), engine::Size(kWidth, kHeight));

  UserDataView* bar = overlay->getUserDataView();
  ASSERT_NE(bar, nullptr);
  const Rect barRect = worldRect(bar);
  EXPECT_NEAR(barRect.origin.x, 0, 0.01);
  EXPECT_NEAR(barRect.getMaxY(), kHeight + 10, 0.01);  // top margin -10: pushed 10 up

  MenuView* menu = nullptr;
  for (engine::Node* child : overlay->getChildren())
    if (auto* m = dynamic_cast<MenuView*>(child)) menu = m;
  ASSERT_NE(menu, nullptr);
  const Rect menuRect = worldRect(menu);
  EXPECT_NEAR(menuRect.getMaxX(), kWidth - MenuView::kWidth, 0.01);
  EXPECT_NEAR(menuRect.getMidY(), kHeight / 2, 0.01);

  // The empty overlay lets taps through to the map.
  listenBelow();
  tap(Vec2(150, 300));
  EXPECT_EQ(below, 1);

  // Drawn as laid out: the bar across the top (its pushed-up part off the window), the menu at
  // the right edge; nothing of either strays outside its rectangle.
  render(scene, "hud-game-main-view-" + frameTag() + ".png");
  expectDrawnWithin(scene, bar, barRect, 0.9);
  expectDrawnWithin(scene, menu, menuRect, 0.3);
}

TEST_P(HudScreensTest, OverlayKeepsTheBarsOnScreenForFramesOfAnotherShape) {
  // The no-border policy cuts off the window's top and bottom for a wider frame, its sides for
  // a taller one; the bars stay inside what is shown, at its top and right edges.
  struct Case {
    int width, height;
  };
  for (const Case& c : {Case{414, 736}, Case{600, 736}, Case{768, 1024}, Case{414, 900}}) {
    engine::Stage* stage = engine::Stage::getInstance();
    stage->getView()->setFrameSize(c.width, c.height);
    stage->getView()->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::NO_BORDER);
    const Rect visible(stage->getVisibleOrigin(), stage->getVisibleSize());
    GameMainView* overlay = GameMainView::create();
    scene->addChild(overlay);
    step(1.f / 60);
    UserDataView* bar = overlay->getUserDataView();
    const Rect avatar = worldRect(bar->getChildren().front());
    const Rect points = worldRect(bar->getChildByTag(UserDataView::kIntegralTag));
    MenuView* menu = nullptr;
    for (engine::Node* child : overlay->getChildren())
      if (auto* m = dynamic_cast<MenuView*>(child)) menu = m;
    const Rect menuRect = worldRect(menu);
    const std::string frame = std::to_string(c.width) + "x" + std::to_string(c.height);
    EXPECT_NEAR(worldRect(bar).getMaxY(), visible.getMaxY() + 10, 0.01) << frame;
    EXPECT_NEAR(worldRect(bar).size.width, visible.size.width, 0.01) << frame;
    for (const Rect& r : {avatar, points, menuRect}) {
      EXPECT_TRUE(visible.containsPoint(Vec2(r.getMinX(), r.getMinY())) &&
                  visible.containsPoint(Vec2(r.getMaxX(), r.getMaxY())))
          << frame << ": " << r.origin.x << "," << r.origin.y << " " << r.size.width << "x" << r.size.height;
    }
    EXPECT_NEAR(menuRect.getMaxX(), visible.getMaxX() - MenuView::kWidth, 0.01) << frame;
    overlay->removeFromParent();
  }
}

TEST_P(HudScreensTest, LoadDialogShowsOnceHidesAndTakesEveryTouch) {
  TouchableNode* underneath = TouchableNode::createWithSpriteFrameName("icon_default_avatar.png");
  underneath->setPosition(kWidth / 2, 100);
  underneath->setTouchEnabled(true, true);
  underneath->addClickEventListener([this](TouchableNode*) { trace.push_back("click"); });
  scene->addChild(underneath);
  listenBelow();

  LoadDialog::show(nullptr, "ignored");
  LoadDialog::show(scene, "正在请求中");
  LoadDialog::show(scene, "second");
  int dialogs = 0;
  for (engine::Node* child : scene->getChildren()) dialogs += child->getName() == LoadDialog::kName;
  EXPECT_EQ(dialogs, 1);
  auto* dialog = dynamic_cast<LoadDialog*>(scene->getChildByName("LOAD_DIALOG_NAME"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->getMessageText()->getString(), "正在请求中");
  EXPECT_EQ(dialog->getColor4B(), engine::Color4B(0, 0, 0, 128));
  EXPECT_EQ(dialog->getContentSize(), engine::Size(kWidth, kHeight));

  for (const Vec2& at : {Vec2(kWidth / 2, 100), Vec2(5, 5), Vec2(400, 700)}) tap(at);
  EXPECT_EQ(below, 0);
  EXPECT_TRUE(trace.empty());

  step(1.f / 60);
  const Vec2 textCentre = centreOf(dialog->getMessageText());
  EXPECT_NEAR(textCentre.x, kWidth / 2, 0.01);
  EXPECT_NEAR(textCentre.y, kHeight / 2, 0.01);
  const engine::Image picture = render(scene, "hud-load-dialog-" + frameTag() + ".png");
  // The veil halves the background; the text's middle is drawn brighter than the veil.
  const uint32_t veil = pixelAt(picture, Vec2(20, 20));
  EXPECT_NEAR(static_cast<int>((veil >> 8) & 0xFF), 90 / 2, 2);

  LoadDialog::hide(scene);
  EXPECT_EQ(scene->getChildByName(LoadDialog::kName), nullptr);
  LoadDialog::hide(scene);
  LoadDialog::hide(nullptr);
  tap(Vec2(kWidth / 2, 100));
  EXPECT_EQ(count("click"), 1);
}

TEST_P(HudScreensTest, LoadDialogLiesOverTheModalDialogsAndTheHud) {
  // What a scene holds while a farm request is in flight: the HUD, a modal dialog at 900 whose
  // confirm button sent the request, and then the loading dialog.
  GameMainView* hud = GameMainView::create();
  scene->addChild(hud, 800);
  engine::Node* modal = engine::Node::create();
  modal->setContentSize(engine::Size(kWidth, kHeight));
  scene->addChild(modal, 900);
  auto* confirm = engine::EventListenerTouchOneByOne::create();
  confirm->setSwallowTouches(true);
  confirm->onTouchBegan = [this](engine::Touch*, engine::Event*) { return trace.push_back("confirm"), true; };
  engine::Stage::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(confirm, modal);
  logIn();
  step(1.f / 60);

  LoadDialog::show(scene, "正在请求中");
  EXPECT_EQ(scene->getChildByName(LoadDialog::kName)->getLocalZOrder(), LoadDialog::kZOrder);
  tap(Vec2(kWidth / 2, kHeight / 2));
  modal->removeFromParent();  // what lies under it: the HUD
  tap(centreOf(hud->getUserDataView()->getChildByTag(UserDataView::kIntegralTag)));
  EXPECT_TRUE(trace.empty()) << (trace.empty() ? "" : trace.front());
  LoadDialog::hide(scene);
  tap(centreOf(hud->getUserDataView()->getChildByTag(UserDataView::kIntegralTag)));
  EXPECT_EQ(trace.size(), 1u);
}

TEST_P(HudScreensTest, LoginSceneLaysOutItsPanelAndLogo) {
  LoginScene* login = LoginScene::create();
  ASSERT_NE(login, nullptr);
  engine::ui::Layout* panel = login->getContentPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->getParent(), login);
  EXPECT_EQ(panel->getPosition(), Vec2(30, 50));
  EXPECT_EQ(panel->getContentSize(), engine::Size(kWidth - 60, 535));
  EXPECT_EQ(panel->getBackGroundImageName(), "login_content_bg.png");

  engine::ui::ImageView* logo = nullptr;
  engine::ui::Layout* background = nullptr;
  for (engine::Node* child : login->getChildren()) {
    auto* layout = dynamic_cast<engine::ui::Layout*>(child);
    if (!layout || layout == panel) continue;
    background = layout;
    for (engine::Node* c : layout->getChildren())
      if (auto* image = dynamic_cast<engine::ui::ImageView*>(c)) logo = image;
  }
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->getBackGroundImageName(), "login_bg.png");
  EXPECT_EQ(background->getContentSize(), engine::Size(kWidth, kHeight));
  EXPECT_LT(background->getLocalZOrder(), panel->getLocalZOrder());
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->getImage().getName(), "login_icon.png");
  EXPECT_EQ(logo->getLocalZOrder(), 3);
  EXPECT_EQ(logo->getPosition(), Vec2(kWidth / 2, 535 + 50 + 30));
  render(login, "hud-login-scene-" + frameTag() + ".png");
  expectDrawnWithin(login, background, worldRect(background), 0.3);  // the panel covers much of it
  expectDrawnWithin(login, panel, worldRect(panel), 0.8);
  expectDrawnWithin(login, logo, worldRect(logo), 0.3);
}

TEST_P(HudScreensTest, LoginSceneOpensInACrossFadeAndPopsBackToAWorkingScene) {
  TouchableNode* avatar = TouchableNode::createWithSpriteFrameName("icon_default_avatar.png");
  avatar->setPosition(100, 100);
  avatar->setTouchEnabled(true, true);
  avatar->addClickEventListener([this](TouchableNode*) { trace.push_back("click"); });
  scene->addChild(avatar);

  LoginScene::open();
  step(1.f / 60);
  auto* fade = dynamic_cast<engine::TransitionCrossFade*>(engine::Stage::getInstance()->getRunningScene());
  ASSERT_NE(fade, nullptr);
  EXPECT_FLOAT_EQ(fade->getDuration(), 1.f);
  EXPECT_NE(dynamic_cast<LoginScene*>(fade->getInScene()), nullptr);
  step(1.1f);
  EXPECT_NE(dynamic_cast<LoginScene*>(engine::Stage::getInstance()->getRunningScene()), nullptr);
  EXPECT_EQ(engine::Stage::getInstance()->getSceneCount(), 2u);

  engine::Stage::getInstance()->popScene();
  step(1.f / 60);
  ASSERT_EQ(engine::Stage::getInstance()->getRunningScene(), scene);
  tap(Vec2(100, 100));
  EXPECT_EQ(count("click"), 1);
}

TEST_P(HudScreensTest, CoinsScatterHopAndFlyToTheTarget) {
  const Vec2 start(200, 300);
  const Vec2 target(50, 700);
  for (int count : {0, -3}) {
    CoinAnimationLayer::runCoinAinm(scene, start, target, count, 1.f);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
  }
  CoinAnimationLayer::runCoinAinm(nullptr, start, target, 9, 1.f);

  engine::seedRandom(7);
  CoinAnimationLayer::runCoinAinm(scene, start, target, 9, 1.f);
  ASSERT_EQ(scene->getChildrenCount(), 9u);
  std::vector<engine::RefPtr<engine::Sprite>> coins;
  std::vector<Vec2> spots;
  for (engine::Node* child : scene->getChildren()) {
    auto* coin = dynamic_cast<engine::Sprite*>(child);
    ASSERT_NE(coin, nullptr);
    EXPECT_EQ(coin->getSpriteFrameName(), CoinAnimationLayer::kCoinFrame);
    const Vec2 p = coin->getPosition();
    EXPECT_LE(std::abs(p.x - start.x), 80);
    EXPECT_LE(std::abs(p.y - start.y), 10);
    EXPECT_EQ(p.x, std::floor(p.x));
    coins.emplace_back(coin);
    spots.push_back(p);
  }
  // The hop returns each coin to its spot; after the pause the flight begins.
  step(0.15f);
  for (size_t i = 0; i < coins.size(); ++i) EXPECT_GT(coins[i]->getPositionY(), spots[i].y);
  step(0.2f);
  // 600 units per second: the longest flight here is under 0.8 s.
  step(0.9f);
  EXPECT_EQ(scene->getChildrenCount(), 0u);
  for (const auto& coin : coins) {
    EXPECT_EQ(coin->getParent(), nullptr);
    EXPECT_EQ(coin->getPosition(), target);
    EXPECT_EQ(coin->getNumberOfRunningActions(), 0u);
  }
}

TEST_P(HudScreensTest, CoinSceneThrowsNineCoinsFromTheCentreAtEachTouch) {
  engine::Scene* coinScene = CoinAnimationLayer::createScene();
  ASSERT_NE(coinScene, nullptr);
  ASSERT_EQ(coinScene->getChildrenCount(), 1u);
  auto* layer = dynamic_cast<CoinAnimationLayer*>(coinScene->getChildren()[0]);
  ASSERT_NE(layer, nullptr);
  engine::Stage::getInstance()->replaceScene(coinScene);
  step(1.f / 60);
  listenBelow();

  // The scatter is random and coins may cover one another; a fixed sequence keeps the check of
  // each coin's own pixels below repeatable.
  engine::seedRandom(20261231);
  tap(Vec2(300, 600));
  EXPECT_EQ(layer->getChildrenCount(), 9u);
  EXPECT_EQ(below, 1);  // the layer does not swallow
  for (engine::Node* coin : layer->getChildren()) {
    EXPECT_LE(std::abs(coin->getPositionX() - kWidth / 2), 80);
    EXPECT_LE(std::abs(coin->getPositionY() - kHeight / 2), 10);
  }
  step(0.35f);
  render(coinScene, "hud-coin-animation-" + frameTag() + ".png");
  // Mid-flight every coin is drawn where it is, not left behind at its spot (the coins overlap).
  for (engine::Node* coin : layer->getChildren()) expectDrawnWithin(coinScene, coin, worldRect(coin), 0.1);
  step(1.5f);
  EXPECT_EQ(layer->getChildrenCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Phones, HudScreensTest, ::testing::ValuesIn(testing_support::kPhoneFrames),
                         testing_support::frameName);

}  // namespace
