// The user data bar: logged-out defaults, the profile from USER_INFO_CHANGE_EVENT, placement,
// the avatar and balance-box taps, and its listener's life.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <functional>

#include "core/hud/UserDataView.h"
#include "core/services/EventManage.h"
#include "core/services/UserInfo.h"
#include "core/services/UserService.h"
#include "core/widgets/TouchableNode.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/ui/Text.h"
#include "engine/gfx/ArtScale.h"
#include "tests/core/hud/HudFixture.h"

namespace {

using engine::Rect;
using engine::Vec2;

// Where the children land with the bar at (0, 0): the avatar frame 37.24 square at the left
// margin (its own width + 10), centred on the 171.5 high bar; the rest placed from it.
constexpr float kAvatarX = 47.24f;
constexpr float kAvatarY = (171.5f - 37.24f) / 2;
constexpr float kAvatarTop = kAvatarY + 37.24f;
constexpr float kBoxTop = kAvatarY - 8;
const Rect kYuanbaoBox(kAvatarX, kBoxTop - 26, 90, 26);
// The boxes are 90 wide and 97 apart, which leaves a gap of 7 between neighbours; the tap test
// below relies on that gap answering nothing.
const Rect kIntegralBox(kAvatarX + 97, kBoxTop - 26, 90, 26);
const Rect kManureBox(kAvatarX + 194, kBoxTop - 26, 90, 26);

Vec2 mid(const Rect& r) { return Vec2(r.getMidX(), r.getMidY()); }

// Puts a fresh bar into the fixture's scene for each test and reads it back through the scene's
// JSON dump, so the expectations cover what the tree really holds rather than the bar's own
// getters.
class UserDataViewTest : public hud_test::HudFixture {
 protected:
  void SetUp() override {
    HudFixture::SetUp();
    view = UserDataView::create();
    ASSERT_NE(view, nullptr);
    scene->addChild(view);
  }
  static std::vector<std::string> texts(const cJSON* node) {
    std::vector<std::string> out;
    collect(node, out);
    return out;
  }
  // Pre-order: a node's own text comes before its children's. The expected lists depend on this
  // order, with the nickname first and the three balances after it from left to right.
  static void collect(const cJSON* node, std::vector<std::string>& out) {
    const cJSON* text = cJSON_GetObjectItemCaseSensitive(node, "text");
    if (cJSON_IsString(text)) out.push_back(text->valuestring);
    const cJSON* child = nullptr;
    cJSON_ArrayForEach(child, cJSON_GetObjectItemCaseSensitive(node, "children")) collect(child, out);
  }
  // Counts the node itself too, so a single leaf gives 1. Comparing two counts shows whether an
  // update created nodes.
  static int nodes(const cJSON* node) {
    int n = 1;
    const cJSON* child = nullptr;
    cJSON_ArrayForEach(child, cJSON_GetObjectItemCaseSensitive(node, "children")) n += nodes(child);
    return n;
  }
  static Rect bounds(const cJSON* node) {
    const cJSON* b = cJSON_GetObjectItemCaseSensitive(node, "bounds");
    // Precondition: the node carries a "bounds" object with all four keys. cJSON returns null for
    // a missing key and the result is dereferenced unchecked, so callers assert that the node was
    // found first.
    auto get = [b](const char* k) { return static_cast<float>(cJSON_GetObjectItemCaseSensitive(b, k)->valuedouble); };
    return Rect(get("x"), get("y"), get("w"), get("h"));
  }

  // A plain pointer that relies on the scene's reference. A test that takes the bar off the scene
  // and goes on using it must hold a reference of its own.
  UserDataView* view = nullptr;
};

// Within half an art pixel: pictures are whole pixels of their density.
void expectRect(const Rect& actual, const Rect& expected) {
  const float halfPixel = 0.5f / engine::ArtScale::factor();
  EXPECT_NEAR(actual.origin.x, expected.origin.x, halfPixel);
  EXPECT_NEAR(actual.origin.y, expected.origin.y, halfPixel);
  EXPECT_NEAR(actual.size.width, expected.size.width, halfPixel);
  EXPECT_NEAR(actual.size.height, expected.size.height, halfPixel);
}

TEST_F(UserDataViewTest, FreshBarShowsTheLoggedOutDefaultsInPlace) {
  EXPECT_EQ(view->getContentSize(), engine::Size(kWidth, UserDataView::kHeight));
  EXPECT_EQ(view->getBackGroundImageName(), "top_bg.png");
  const cJSON* dump = dumpScene();
  EXPECT_EQ(texts(dump), (std::vector<std::string>{"未登录", "0.00", "0.00", "0.00"}));

  const cJSON* nick = findInDump(dump, "text", "未登录");
  ASSERT_NE(nick, nullptr);
  const Rect nickRect = bounds(nick);
  // The nickname, like the level badge, starts 6.5 right of the frame: 47.24 + 37.24 + 6.5 =
  // 90.98. Its top edge, not its bottom, is fixed, at 104.37 - 4 = 100.37, so the check does not
  // depend on the height of the font.
  EXPECT_NEAR(nickRect.origin.x, kAvatarX + 37.24f + 6.5f, 0.01);
  EXPECT_NEAR(nickRect.getMaxY(), kAvatarTop - 4, 0.01);

  const cJSON* level = findInDump(dump, "image", "level_1.png");
  ASSERT_NE(level, nullptr);
  expectRect(bounds(level), Rect(kAvatarX + 37.24f + 6.5f, kAvatarY + 4, 50, 18));
  const cJSON* message = findInDump(dump, "image", "icon_message.png");
  ASSERT_NE(message, nullptr);
  // The message icon follows the 50 wide badge after a gap of 4.5, at x = 145.48. Both are 18 high
  // and share a centre line, hence + 9 for the badge's half and - 9 for the icon's own.
  expectRect(bounds(message), Rect(kAvatarX + 37.24f + 6.5f + 50 + 4.5f, kAvatarY + 4 + 9 - 9, 22, 18));

  const cJSON* avatar = findInDump(dump, "frame", "icon_default_avatar.png");
  ASSERT_NE(avatar, nullptr);
  // Centred across the frame, its bottom on the frame's bottom.
  expectRect(bounds(avatar), Rect(kAvatarX + 37.24f / 2 - 17, kAvatarY, 34, 34));

  // Each balance icon sits 3.5 in from its box's left edge, centred, 21 square.
  const struct {
    const char* icon;
    Rect box;
  } boxes[] = {{"icon_yuanbao.png", kYuanbaoBox}, {"icon_integral.png", kIntegralBox}, {"icon_manure.png", kManureBox}};
  for (const auto& b : boxes) {
    const cJSON* icon = findInDump(dump, "image", b.icon);
    ASSERT_NE(icon, nullptr) << b.icon;
    expectRect(bounds(icon), Rect(b.box.origin.x + 3.5f, b.box.getMidY() - 10.5f, 21, 21));
  }
}

TEST_F(UserDataViewTest, ProfileEventsFillTheBarAndAddNoChildren) {
  // Taken before the first event, so every case is measured against the fresh bar: an update has
  // to rewrite the existing labels and badge instead of adding new ones.
  const int before = nodes(dumpScene());
  UserInfo profile;
  profile.nickName = "阿花";
  profile.villageLevel = 7;
  profile.yuanBao = 12.5;
  // Balances are shown with two decimals, so 3.456 must come out rounded as 3.46, while 100 is
  // padded to 100.00.
  profile.villagePoint = 3.456;
  profile.villageFertilizer = 100;
  const struct {
    const char* what;
    UserInfo* profile;
    std::vector<std::string> texts;
    const char* level;
  } cases[] = {
      {"a profile", &profile, {"阿花", "12.50", "3.46", "100.00"}, "level_7.png"},
      {"the same again", &profile, {"阿花", "12.50", "3.46", "100.00"}, "level_7.png"},
      {"no profile", nullptr, {"未登录", "0.00", "0.00", "0.00"}, "level_1.png"},
  };
  // The order of the cases matters. The repeated profile shows that a second update changes
  // nothing, and the null profile comes last so that it has real values to replace with the
  // logged-out defaults.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EventManage::dispatchUserInfoChange(c.profile);
    const cJSON* dump = dumpScene();
    EXPECT_EQ(texts(dump), c.texts);
    EXPECT_NE(findInDump(dump, "image", c.level), nullptr);
    EXPECT_EQ(nodes(dump), before);
  }
}

TEST_F(UserDataViewTest, LevelWithoutABadgeFrameLeavesTheBadgeEmpty) {
  UserInfo profile;
  // Level 11 must not fall back to the level_1.png badge the bar started with. The nickname is
  // left unset as well: a profile without one shows an empty text, while the 未登录 default belongs
  // to having no profile.
  profile.villageLevel = 11;
  EventManage::dispatchUserInfoChange(&profile);
  const cJSON* dump = dumpScene();
  EXPECT_EQ(findInDump(dump, "image", "level_1.png"), nullptr);
  EXPECT_EQ(texts(dump)[0], "");
}

TEST_F(UserDataViewTest, BalanceBoxesOpenTheirWealthListWithOrWithoutASession) {
  const struct {
    const char* what;
    Rect box;
    int type;
  } boxes[] = {{"yuanBao", kYuanbaoBox, 2}, {"points", kIntegralBox, 1}, {"fertilizer", kManureBox, 3}};
  // The logged-out round has to come first, because logIn() is not undone inside the loop.
  for (bool session : {false, true}) {
    if (session) logIn();
    for (const auto& b : boxes) {
      SCOPED_TRACE(b.what);
      trace.clear();
      tap(mid(b.box));
      // The touch is the box's wherever it is released.
      touchBegin(Vec2(b.box.getMaxX() - 1, b.box.getMinY() + 1));
      touchMove(Vec2(400, 700));
      touchEnd(Vec2(400, 700));
      // Without a session the token parameter stays in the address with an empty value. The type
      // numbers do not follow the boxes' order on screen: from left to right they are 2, 1, 3.
      const std::string url = webBase + "/personal/wealth/list/index?type=" + std::to_string(b.type) + "&token=" +
                              (session ? "hud-token" : "");
      // Two equal entries: one from the plain tap, one from the touch that began in the box's
      // corner and was released far outside it.
      EXPECT_EQ(trace, (std::vector<std::string>{"web:" + url, "web:" + url}));
    }
  }
  trace.clear();
  tap(Vec2(kYuanbaoBox.getMaxX() + 3, kYuanbaoBox.getMidY()));  // the gap between two boxes
  tap(Vec2(kAvatarX - 5, kBoxTop - 13));                         // left of the first box
  EXPECT_TRUE(trace.empty());
}

TEST_F(UserDataViewTest, AvatarOpensTheSettingsPageOrTheLogin) {
  // The middle of the 34 by 34 avatar picture, whose bottom lies on the frame's bottom: (65.86,
  // 84.13).
  const Vec2 avatar(kAvatarX + 37.24f / 2, kAvatarY + 17);
  tap(avatar);
  EXPECT_EQ(trace, (std::vector<std::string>{"toLogin"}));
  logIn();
  tap(avatar);
  EXPECT_EQ(trace, (std::vector<std::string>{"web:" + webBase + "/personal/setting/index?token=hud-token"}));
}

TEST_F(UserDataViewTest, BalanceBoxTakesTheTouchFromWhatLiesBeneath) {
  int below = 0;
  auto* under = engine::EventListenerTouchOneByOne::create();
  // The comma expression counts the touch and then returns true to claim it. A tap that raises the
  // counter is therefore one the bar let through.
  under->onTouchBegan = [&below](engine::Touch*, engine::Event*) { return ++below, true; };
  engine::Stage::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(under, 10);
  tap(mid(kIntegralBox));
  EXPECT_EQ(below, 0);
  // This point is clear of the boxes on both axes: the last one ends at x = 331.24, and their
  // bottom is at 33.13.
  tap(Vec2(380, 20));  // the bar's background takes nothing
  EXPECT_EQ(below, 1);
}

// Removing a node with clean-up drops its listeners and its children's from the dispatcher;
// put back on the stage, the bar's balance boxes and avatar answer touches as before.
TEST_F(UserDataViewTest, BarPutBackOnTheStageStillAnswersTouches) {
  const Vec2 avatar(kAvatarX + 37.24f / 2, kAvatarY + 17);
  const std::vector<std::string> answered = {"web:" + webBase + "/personal/wealth/list/index?type=1&token=",
                                             "web:" + webBase + "/personal/wealth/list/index?type=3&token=", "toLogin"};
  // Keeps the bar alive between removal and re-adding, when the scene no longer holds it.
  engine::RefPtr<UserDataView> keep(view);
  // The middle round removes the bar with its listeners kept, so the last clean-up starts from a
  // bar that has been through both kinds of removal.
  for (bool cleanup : {true, false, true}) {
    SCOPED_TRACE(cleanup ? "removed with clean-up" : "removed without clean-up");
    view->removeFromParentAndCleanup(cleanup);
    scene->addChild(view);
    trace.clear();
    tap(mid(kIntegralBox));
    tap(mid(kManureBox));
    tap(avatar);
    EXPECT_EQ(trace, answered);
  }

  // The avatar itself cleaned up while on the stage can be switched on again.
  TouchableNode* avatarNode = nullptr;
  // A std::function because the lambda calls itself. The walk is pre-order and the last
  // TouchableNode met wins; the taps below show that it is the avatar.
  std::function<void(engine::Node*)> find = [&](engine::Node* node) {
    if (auto* touchable = dynamic_cast<TouchableNode*>(node)) avatarNode = touchable;
    for (engine::Node* child : node->getChildren()) find(child);
  };
  find(view);
  ASSERT_NE(avatarNode, nullptr);
  // Only this node is cleaned up. It stays in the tree and on screen, but its touches return only
  // with the explicit setTouchEnabled call.
  avatarNode->cleanup();
  trace.clear();
  tap(avatar);
  EXPECT_TRUE(trace.empty()) << "a cleaned-up node hears nothing";
  avatarNode->setTouchEnabled(true, true);
  tap(avatar);
  EXPECT_EQ(trace, (std::vector<std::string>{"toLogin"}));
}

TEST_F(UserDataViewTest, GoneBarNoLongerListensAndSurvivesADispatcherReset) {
  engine::EventDispatcher* dispatcher = engine::Stage::getInstance()->getEventDispatcher();
  const char* event = "USER_INFO_CHANGE_EVENt";
  ASSERT_TRUE(dispatcher->hasEventListener(event));
  view->removeFromParent();
  engine::Stage::getInstance()->step(1.f / 60);  // destroyed with the autorelease pool
  EXPECT_FALSE(dispatcher->hasEventListener(event)) << "the destroyed bar's listener is gone";
  UserInfo profile;
  EventManage::dispatchUserInfoChange(&profile);

  // The dispatcher drops every listener before a held bar goes: the bar's destructor copes.
  UserDataView* held = UserDataView::create();
  held->retain();
  EXPECT_TRUE(dispatcher->hasEventListener(event));
  dispatcher->removeAllEventListeners();
  held->release();
  EXPECT_EQ(dispatcher->getListenerCount(), 0u);
  EventManage::dispatchUserInfoChange(&profile);
}

// Each balance box keeps its touch listener as its user data (what a later part may read to
// reach it), the one registered for the box, also after a clean-up put the box's listener back;
// its balance is written in the shipped font at size 10.
TEST_F(UserDataViewTest, BalanceBoxesHoldTheirListenerAndShowTheBalanceInTheShippedFont) {
  engine::RefPtr<UserDataView> keep(view);
  for (bool cleanup : {false, true}) {
    SCOPED_TRACE(cleanup ? "after a clean-up" : "fresh");
    if (cleanup) {
      view->removeFromParentAndCleanup(true);
      scene->addChild(view);
    }
    for (int tag : {UserDataView::kYuanbaoTag, UserDataView::kIntegralTag, UserDataView::kManureTag}) {
      SCOPED_TRACE(tag);
      engine::Node* box = view->getChildByTag(tag);
      ASSERT_NE(box, nullptr);
      auto* listener = static_cast<engine::EventListenerTouchOneByOne*>(box->getUserData());
      ASSERT_NE(listener, nullptr);
      EXPECT_TRUE(listener->isRegistered());
      EXPECT_TRUE(listener->isSwallowTouches());
      EXPECT_EQ(listener->getAssociatedNode(), box);
      engine::ui::Text* text = nullptr;
      for (engine::Node* child : box->getChildren())
        if (auto* t = dynamic_cast<engine::ui::Text*>(child)) text = t;
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->getFontName(), "fonts/HYYakuHei-75W.ttf");
      EXPECT_EQ(text->getFontSize(), 10.f);
    }
  }
}

TEST_F(UserDataViewTest, RendersTheBar) {
  UserInfo profile;
  profile.nickName = "阿花";
  profile.villageLevel = 3;
  profile.yuanBao = 12.5;
  profile.villagePoint = 1280;
  profile.villageFertilizer = 36;
  EventManage::dispatchUserInfoChange(&profile);
  view->setPosition(0, kHeight - UserDataView::kHeight);
  engine::Stage::getInstance()->step(1.f / 60);
  render(scene, "hud-user-data-view.png");
  // The bar's picture fills its strip at the top; each box, its icon and its balance are drawn
  // where they are laid out, each inside its own rectangle.
  expectDrawnWithin(scene, view, worldRect(view), 0.9);
  for (int tag : {UserDataView::kYuanbaoTag, UserDataView::kIntegralTag, UserDataView::kManureTag}) {
    SCOPED_TRACE(tag);
    engine::Node* box = view->getChildByTag(tag);
    ASSERT_NE(box, nullptr);
    expectDrawnWithin(scene, box, worldRect(box), 0.8);
    for (engine::Node* part : box->getChildren()) {
      // The icon fills most of its square; the text's glyphs only a little of its rectangle.
      const bool text = dynamic_cast<engine::ui::Text*>(part) != nullptr;
      expectDrawnWithin(scene, part, worldRect(part), text ? 0.05 : 0.5);
    }
  }
}

}  // namespace
