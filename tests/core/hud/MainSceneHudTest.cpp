// The HUD the launch puts on the main scene: one overlay and one coin layer however often it is
// attached, the bar filled from the loaded profile and from every later save and the logout
// (before the host hears, so a host that logs out from its profile hook leaves it empty), hidden
// around the game's dialogs, and the harvest's coins flying to the points box.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/hud/CoinAnimationLayer.h"
#include "core/hud/GameMainView.h"
#include "core/hud/MainSceneHud.h"
#include "core/hud/UserDataView.h"
#include "core/services/GameControllerService.h"
#include "core/services/UserInfo.h"
#include "core/services/UserService.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/ui/Text.h"
#include "tests/core/hud/HudFixture.h"

namespace {

using engine::Node;
using engine::Vec2;

class MainSceneHudTest : public hud_test::HudFixture {
 protected:
  void TearDown() override {
    MainSceneHud::detach();
    HudFixture::TearDown();
  }

  static std::string firstText(Node* root) {
    for (Node* child : root ? root->getChildren() : std::vector<Node*>()) {
      if (auto* text = dynamic_cast<engine::ui::Text*>(child)) return text->getString();
    }
    return "<none>";
  }
  // Nickname, then yuanBao, points and fertilizer, as the bar on stage shows them.
  static std::vector<std::string> barTexts() {
    GameMainView* view = MainSceneHud::view();
    UserDataView* bar = view ? view->getUserDataView() : nullptr;
    if (!bar) return {};
    std::vector<std::string> out{firstText(bar)};
    for (int tag : {UserDataView::kYuanbaoTag, UserDataView::kIntegralTag, UserDataView::kManureTag})
      out.push_back(firstText(bar->getChildByTag(tag)));
    return out;
  }
  int childrenNamed(const char* name) const {
    int n = 0;
    for (Node* child : scene->getChildren()) n += child->getName() == name;
    return n;
  }
};

const std::vector<std::string> kLoggedOut{"未登录", "0.00", "0.00", "0.00"};

TEST_F(MainSceneHudTest, BarShowsTheProfileFromAttachThroughEverySaveToTheLogout) {
  ASSERT_TRUE(MainSceneHud::attach(scene));
  EXPECT_EQ(barTexts(), kLoggedOut);
  logIn();  // the profile reply is saved, as at every login
  EXPECT_EQ(barTexts(), (std::vector<std::string>{"阿花", "0.00", "0.00", "0.00"}));

  UserInfo* profile = UserService::getUserInfo();
  ASSERT_NE(profile, nullptr);
  profile->villagePoint = 107.5;
  profile->villageFertilizer = 45;
  profile->yuanBao = 10;
  UserService::saveUserInfo(profile);
  EXPECT_EQ(barTexts(), (std::vector<std::string>{"阿花", "10.00", "107.50", "45.00"}));

  // Attached again (or onto a scene with a profile loaded): still one of each, showing it.
  ASSERT_TRUE(MainSceneHud::attach(scene));
  EXPECT_EQ(childrenNamed(MainSceneHud::kHudName), 1);
  EXPECT_EQ(childrenNamed(MainSceneHud::kCoinLayerName), 1);
  MainSceneHud::detach();
  EXPECT_EQ(childrenNamed(MainSceneHud::kHudName), 0);
  ASSERT_TRUE(MainSceneHud::attach(scene));
  EXPECT_EQ(barTexts(), (std::vector<std::string>{"阿花", "10.00", "107.50", "45.00"}));

  UserService::loginOut();
  EXPECT_EQ(barTexts(), kLoggedOut);
}

TEST_F(MainSceneHudTest, AHostThatLogsOutFromItsProfileHookLeavesTheBarLoggedOut) {
  ASSERT_TRUE(MainSceneHud::attach(scene));
  bool once = true;
  GameControllerService::getInstance()->setUpdateUserController([&once](const char* json) {
    if (json && *json && once) {
      once = false;
      UserService::loginOut();
    }
  });
  // A stored session restored at start: its profile reply is saved, and the host hears of it.
  storeSetting(UserService::kTokenKey, "hud-token");
  server.enqueueJson(R"({"code":0,"data":{"phone":"13800000000","nickName":"阿花","villageLevel":2}})");
  UserService::init();
  drain();
  GameControllerService::getInstance()->setUpdateUserController(nullptr);
  EXPECT_FALSE(once) << "the host heard of the profile";
  EXPECT_FALSE(UserService::isLogin());
  EXPECT_EQ(barTexts(), kLoggedOut);
}

TEST_F(MainSceneHudTest, HudHidesWhileTheGameHidesTheHostUi) {
  ASSERT_TRUE(MainSceneHud::attach(scene));
  GameControllerService* games = GameControllerService::getInstance();
  int hostCalls = 0;
  games->setUIController([&hostCalls] { ++hostCalls; }, [&hostCalls] { ++hostCalls; });
  games->hideUI();
  EXPECT_FALSE(MainSceneHud::view()->isVisible());
  games->showUI();
  EXPECT_TRUE(MainSceneHud::view()->isVisible());
  EXPECT_EQ(hostCalls, 2) << "the host's hooks are still called";
  games->setUIController(nullptr, nullptr);
}

TEST_F(MainSceneHudTest, CoinsFlyToThePointsBoxAndGo) {
  EXPECT_FALSE(MainSceneHud::throwCoins(Vec2(200, 300))) << "no HUD on stage";
  ASSERT_TRUE(MainSceneHud::attach(scene));
  engine::Stage::getInstance()->step(1.f / 60);  // the bar is laid out
  CoinAnimationLayer* coins = MainSceneHud::coinLayer();
  ASSERT_NE(coins, nullptr);
  Vec2 box;
  ASSERT_TRUE(MainSceneHud::pointsBoxCentre(box));
  EXPECT_GT(box.y, 600.f);  // in the top bar

  // A touch on the village throws nothing: the coins are the harvest's.
  tap(Vec2(200, 300));
  EXPECT_TRUE(coins->getChildren().empty());
  ASSERT_TRUE(MainSceneHud::throwCoins(Vec2(200, 300)));
  ASSERT_EQ(coins->getChildren().size(), static_cast<size_t>(MainSceneHud::kCoinCount));
  // Held past their removal, so where each one ended its flight can be read.
  std::vector<engine::RefPtr<Node>> thrown(coins->getChildren().begin(), coins->getChildren().end());
  for (const auto& coin : thrown) {
    EXPECT_LE(std::abs(coin->getPositionX() - 200), 80.f);
    EXPECT_LE(std::abs(coin->getPositionY() - 300), 10.f);
  }
  // Hop 0.2 s, pause 0.1 s, then at most the screen's diagonal at 600 units a second.
  for (float t = 0; t < 0.3f + 850.f / 600.f + 0.1f; t += 1.f / 60) engine::Stage::getInstance()->step(1.f / 60);
  EXPECT_TRUE(coins->getChildren().empty());
  const Vec2 target = coins->convertToNodeSpace(box);
  for (const auto& coin : thrown) {
    EXPECT_EQ(coin->getParent(), nullptr);
    EXPECT_NEAR(coin->getPositionX(), target.x, 0.5f);
    EXPECT_NEAR(coin->getPositionY(), target.y, 0.5f);
  }
}

}  // namespace
