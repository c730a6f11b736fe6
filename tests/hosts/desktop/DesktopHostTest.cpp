// The desktop host on the headless engine: its hooks, its overlay across scene changes, modal
// touch handling, dialogs and node lookup for scripts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/services/GameControllerService.h"
#include "core/services/UserService.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/gfx/Image.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Settings.h"
#include "hosts/desktop/DesktopHost.h"
#include "hosts/desktop/HostOverlay.h"
#include "hosts/desktop/PlaySession.h"
#include "tests/support/TempDir.h"

using engine::Node;
using engine::Scene;
using engine::Stage;
using engine::Vec2;
using vkplay::DesktopHost;
using vkplay::HostOverlay;
using vkplay::PlaySession;

namespace {

class DesktopHostFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Stage::getInstance()->reset();
    engine::FileUtils::getInstance()->setWritablePath(dir.path());
    engine::Settings::getInstance()->reopen();
    Stage::getInstance()->getView()->setFrameSize(414, 736);
    Stage::getInstance()->getView()->setDesignResolutionSize(414, 736, engine::ResolutionPolicy::NO_BORDER);
    host.install();
    Stage::getInstance()->runWithScene(Scene::create());
  }
  void TearDown() override {
    host.uninstall();
    Stage::getInstance()->reset();
    engine::Settings::getInstance()->close();
  }

  // Counts the touches that reach the game (a scene-graph listener on the running scene).
  int* listenOnScene() {
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [this](engine::Touch*, engine::Event*) {
      ++gameTouches;
      return true;
    };
    Stage::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
        listener, Stage::getInstance()->getRunningScene());
    return &gameTouches;
  }

  vktest::TempDir dir;
  DesktopHost host{DesktopHost::Config{}};
  engine::Image frame;
  PlaySession session{host, [this]() -> const engine::Image& { return frame; }};
  int gameTouches = 0;
};

TEST_F(DesktopHostFixture, ToastsLastTheirDurationInGameTime) {
  GameControllerService* games = GameControllerService::getInstance();
  games->toast_short("短");
  games->toast_long("长");
  session.step();
  ASSERT_EQ(host.overlay()->toasts().size(), 2u);
  session.runFor(1.9);
  EXPECT_EQ(host.overlay()->toasts().size(), 2u);
  session.runFor(0.2);  // 2.1 s: the short one is gone
  ASSERT_EQ(host.overlay()->toasts().size(), 1u);
  EXPECT_EQ(host.overlay()->toasts()[0].text, "长");
  session.runFor(1.5);
  EXPECT_TRUE(host.overlay()->toasts().empty());
  EXPECT_EQ(host.toastLog(), (std::vector<std::string>{"短", "长"}));
}

TEST_F(DesktopHostFixture, OverlayAndItsStateSurviveASceneReplacement) {
  GameControllerService::getInstance()->showLoading("正在请求中");
  GameControllerService::getInstance()->toFertilization(30);
  session.step();
  Scene* first = Stage::getInstance()->getRunningScene();
  EXPECT_EQ(host.overlay()->getParent(), first);

  Scene* second = Scene::create();
  Stage::getInstance()->replaceScene(second);
  session.step();
  session.step();
  EXPECT_EQ(Stage::getInstance()->getRunningScene(), second);
  EXPECT_EQ(host.overlay()->getParent(), second);
  EXPECT_TRUE(host.overlay()->isLoading());
  EXPECT_EQ(host.overlay()->dialog().kind, HostOverlay::Dialog::FERTILIZATION);
  EXPECT_EQ(host.overlay()->dialog().fertilizer, 30);
  EXPECT_EQ(host.overlay()->dialog().amount, 10);
}

TEST_F(DesktopHostFixture, ModalPartsKeepTouchesFromTheGame) {
  listenOnScene();
  session.tap(Vec2(200, 200));
  EXPECT_EQ(gameTouches, 1);

  GameControllerService::getInstance()->showLoading("x");
  session.tap(Vec2(200, 200));
  EXPECT_EQ(gameTouches, 1);
  GameControllerService::getInstance()->hideLoading();

  GameControllerService::getInstance()->toLogin();
  session.tap(Vec2(200, 200));
  EXPECT_EQ(gameTouches, 1);
  // The form's own cancel button closes it; the game hears touches again.
  session.tap(host.overlay()->centreOf(HostOverlay::Control::LOGIN_CANCEL));
  EXPECT_FALSE(host.overlay()->login().open);
  session.tap(Vec2(200, 200));
  EXPECT_EQ(gameTouches, 2);
}

TEST_F(DesktopHostFixture, DialogButtonsChangeTheAmountWithinTheStock) {
  GameControllerService::getInstance()->toFertilization(11);
  session.step();
  const HostOverlay::DialogState& d = host.overlay()->dialog();
  EXPECT_EQ(d.amount, 10);
  session.tap(host.overlay()->centreOf(HostOverlay::Control::DIALOG_PLUS));
  session.tap(host.overlay()->centreOf(HostOverlay::Control::DIALOG_PLUS));
  EXPECT_EQ(d.amount, 11);
  session.tap(host.overlay()->centreOf(HostOverlay::Control::DIALOG_MINUS));
  EXPECT_EQ(d.amount, 10);
  session.tap(host.overlay()->centreOf(HostOverlay::Control::DIALOG_CANCEL));
  EXPECT_EQ(host.overlay()->dialog().kind, HostOverlay::Dialog::NONE);
}

TEST_F(DesktopHostFixture, ConfirmRefusesWhatTheDialogCannotSend) {
  std::string error;
  EXPECT_FALSE(host.confirm(-1, error));
  EXPECT_EQ(error, "no host dialog is open");

  // Beyond the stock, nothing, a crop with nothing left to exchange.
  GameControllerService::getInstance()->toFertilization(5);
  EXPECT_FALSE(host.confirm(6, error));
  EXPECT_FALSE(host.confirm(0, error));
  EXPECT_EQ(host.overlay()->dialog().kind, HostOverlay::Dialog::FERTILIZATION);
  GameControllerService::getInstance()->toResumptionIntegral(1, "VK1", 100, 0);
  EXPECT_EQ(host.overlay()->dialog().amount, 0);
  EXPECT_FALSE(host.confirm(-1, error));
  EXPECT_NE(error.find("outside"), std::string::npos);
  EXPECT_FALSE(host.isOperationPending());

  // The login form needs both fields.
  host.openLoginForm();
  EXPECT_FALSE(host.confirm(-1, error));
  EXPECT_FALSE(host.isLoginPending());
}

TEST_F(DesktopHostFixture, TheEndOfASessionClosesTheHostDialog) {
  GameControllerService::getInstance()->toResumptionIntegral(2, "VK9", 50, 5);
  ASSERT_EQ(host.overlay()->dialog().kind, HostOverlay::Dialog::EXCHANGE);
  GameControllerService::getInstance()->updateUserData("");
  EXPECT_EQ(host.overlay()->dialog().kind, HostOverlay::Dialog::NONE);
  EXPECT_EQ(host.overlay()->status(), "未登录");
}

TEST_F(DesktopHostFixture, StatusLineFollowsTheProfileAndHidesAroundGameDialogs) {
  GameControllerService* games = GameControllerService::getInstance();
  games->updateUserData("{\"nickName\":\"小明\",\"villagePoint\":87.5,\"villageFertilizer\":50,\"yuanBao\":10}");
  EXPECT_EQ(host.overlay()->status(), "小明  积分 87.5  肥料 50  元宝 10");
  games->hideUI();
  EXPECT_FALSE(host.overlay()->isStatusVisible());
  games->showUI();
  EXPECT_TRUE(host.overlay()->isStatusVisible());
  games->updateUserData("not json");
  EXPECT_EQ(host.overlay()->status(), "小明  积分 87.5  肥料 50  元宝 10");
}

TEST_F(DesktopHostFixture, TypedTextFillsTheFocusedField) {
  host.openLoginForm();
  host.typeText("138");
  host.nextField();
  host.typeText("密码");
  host.backspace();  // one character, not one byte
  EXPECT_EQ(host.overlay()->login().phone, "138");
  EXPECT_EQ(host.overlay()->login().password, "密");
}

TEST_F(DesktopHostFixture, NodePathsFindNamesTypesAndIndexes) {
  Scene* scene = Stage::getInstance()->getRunningScene();
  Node* map = Node::create();
  scene->addChild(map, 0, "word_map");
  Node* land = Node::create();
  map->addChild(land, 0, "FOODSTUFF_LAND");
  Node* inner = Node::create();
  land->addChild(inner, 0, "FOODSTUFF_LAND1");
  Node* direct = Node::create();
  map->addChild(direct, 1, "square");

  struct Case {
    const char* path;
    Node* expected;
  };
  const Case cases[] = {
      {"FOODSTUFF_LAND", land},
      {"word_map/FOODSTUFF_LAND1", inner},
      {"@Node", map},
      {"@Node:2", land},
      {"word_map/>@Node:2", direct},
      {"word_map/>FOODSTUFF_LAND1", nullptr},
      {"missing", nullptr},
      {"", nullptr},
      {"@HostOverlay", host.overlay()},
  };
  session.step();
  for (const Case& c : cases) EXPECT_EQ(PlaySession::findNode(c.path), c.expected) << c.path;
}

TEST_F(DesktopHostFixture, HooksAfterUninstallDoNothing) {
  host.uninstall();
  GameControllerService::getInstance()->toast_short("gone");
  EXPECT_TRUE(host.toastLog().empty());
}

}  // namespace
