// The menu bar: the eight buttons' stack, the page each one opens, the login without a
// session, and taps on the bar's background.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include "core/hud/MenuView.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/gfx/ArtScale.h"
#include "tests/core/hud/HudFixture.h"

namespace {

using engine::Vec2;

// The bar at (100, 100): buttons 44 high, the first 15 below its top, then 8 apart.
constexpr float kBarX = 100;
constexpr float kBarY = 100;
// Centre of a button in stage units, index 0 at the top. With the bar 465 high, index 0 gives y =
// 100 + 465 - 15 - 22 = 528; each step down is 44 + 8 = 52, so index 7 lies at 164.
Vec2 buttonCentre(int index) {
  return Vec2(kBarX + MenuView::kWidth / 2, kBarY + MenuView::kHeight - 15 - 22 - index * 52.f);
}

// Row order is the stack order from the top, since the row index goes to buttonCentre. The loops
// below count to 8 themselves, so a change in the number of rows must reach them too.
const struct {
  const char* normal;
  const char* path;
} kButtons[] = {
    {"icon_activity_btn.png", "/village/activity/index"},
    {"icon_jf_btn.png", "/dialog/task"},
    {"icon_market_btn.png", "/shopMall/index"},
    {"icon_help_btn.png", "/personal/setting/index"},
    {"icon_share_btn.png", "/personal/share/index"},
    {"icon_friends_btn.png", "/dialog/team"},
    {"icon_booster_btn.png", "/village/accelerator/index"},
    {"icon_toolbox_btn.png", "/village/userTools/index"},
};

class MenuViewTest : public hud_test::HudFixture {
 protected:
  void SetUp() override {
    HudFixture::SetUp();
    menu = MenuView::create();
    // A fatal failure in SetUp keeps the test body from running, so the tests use menu without a
    // null check.
    ASSERT_NE(menu, nullptr);
    menu->setPosition(kBarX, kBarY);
    scene->addChild(menu);
  }
  MenuView* menu = nullptr;
};

TEST_F(MenuViewTest, ButtonsStackDownTheBarInOrder) {
  EXPECT_EQ(menu->getContentSize(), engine::Size(47.5f, 465));
  EXPECT_EQ(menu->getBackGroundImageName(), "menu_bg.png");
  EXPECT_TRUE(menu->isBackGroundImageScale9Enabled());
  const cJSON* dump = dumpScene();
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(kButtons[i].normal);
    const cJSON* button = findInDump(dump, "normal", kButtons[i].normal);
    ASSERT_NE(button, nullptr);
    const cJSON* b = cJSON_GetObjectItemCaseSensitive(button, "bounds");
    // Half the nominal 44 is added to the reported corner, so the reported width and height are
    // not checked here.
    const Vec2 centre(static_cast<float>(cJSON_GetObjectItem(b, "x")->valuedouble + 22),
                      static_cast<float>(cJSON_GetObjectItem(b, "y")->valuedouble + 22));
    // 44-unit pictures in whole art pixels: each within half a pixel, so the stack within one.
    const float artPixel = 1.f / engine::ArtScale::factor();
    EXPECT_NEAR(centre.x, buttonCentre(i).x, artPixel);
    EXPECT_NEAR(centre.y, buttonCentre(i).y, artPixel);
  }
}

TEST_F(MenuViewTest, EachButtonOpensItsPageWithTheToken) {
  logIn();
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(kButtons[i].path);
    trace.clear();
    tap(buttonCentre(i));
    // Comparing the whole trace also proves that one tap opens one page and asks for no login.
    EXPECT_EQ(trace, (std::vector<std::string>{"web:" + webBase + kButtons[i].path + "?token=hud-token"}));
  }
}

TEST_F(MenuViewTest, WithoutASessionEveryButtonAsksForTheLogin) {
  for (int i = 0; i < 8; ++i) tap(buttonCentre(i));
  EXPECT_EQ(count("toLogin"), 8);
  // Together with the count above, this rules out a page opening beside the login requests.
  EXPECT_EQ(trace.size(), 8u);
}

TEST_F(MenuViewTest, TapsBetweenTheButtonsTriggerNothingAndStayOnTheBar) {
  int below = 0;
  auto* under = engine::EventListenerTouchOneByOne::create();
  // Claims and counts whatever touch reaches it, so below stays 0 as long as the bar swallows the
  // taps.
  under->onTouchBegan = [&below](engine::Touch*, engine::Event*) { return ++below, true; };
  engine::Stage::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(under, 10);
  logIn();
  // In turn: y 557, in the margin above the first button's top edge at 550; y 502, midway between
  // the first two buttons; y 134, under the last one's lower edge at 142; and x 101, just left of
  // a button's edge at 101.75.
  const Vec2 gaps[] = {buttonCentre(0) + Vec2(0, 22 + 7), buttonCentre(0) - Vec2(0, 26),
                       buttonCentre(7) - Vec2(0, 30), Vec2(kBarX + 1, buttonCentre(3).y)};
  for (const Vec2& gap : gaps) tap(gap);
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(below, 0);
  // Shows that the listener does hear touches, without which the zero above would prove nothing.
  tap(Vec2(kBarX - 5, buttonCentre(0).y));  // beside the bar
  EXPECT_EQ(below, 1);
}

}  // namespace
