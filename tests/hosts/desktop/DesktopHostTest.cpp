// The desktop host on the headless engine: its hooks, its overlay across scene changes, modal
// touch handling, dialogs, node lookup for scripts, and both ways to show the HUD: the game's
// own (the core's HUD, with the core's LoadDialog and LoginScene behind the host's hooks) and
// the host's stand-ins (--hud host).
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app/AppDelegate.h"
#include "core/hud/GameMainView.h"
#include "core/hud/LoadDialog.h"
#include "core/hud/LoginScene.h"
#include "core/hud/MainSceneHud.h"
#include "core/hud/UserDataView.h"
#include "core/services/EventManage.h"
#include "core/services/GameControllerService.h"
#include "core/services/UserService.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/gfx/Image.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/gfx/TextureCache.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Settings.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "hosts/desktop/DesktopHost.h"
#include "hosts/desktop/HostOverlay.h"
#include "hosts/desktop/PlaySession.h"
#include "hosts/desktop/ScriptRunner.h"
#include "tests/support/TempDir.h"

using engine::Node;
using engine::Scene;
using engine::Stage;
using engine::Vec2;
using vkplay::DesktopHost;
using vkplay::HostOverlay;
using vkplay::LoginFormNode;
using vkplay::PlaySession;
using vkplay::ScriptRunner;

namespace {

class DesktopHostFixture : public ::testing::Test {
 protected:
  // SetUp reads this rather than a constructor, because a virtual call made while the base part is
  // being constructed would not reach the override in a derived fixture.
  virtual bool gameHud() const { return true; }

  void SetUp() override {
    Stage::getInstance()->reset();
    engine::FileUtils::getInstance()->setWritablePath(dir.path());
    const char* source = std::getenv("VK_SOURCE_DIR");
    // Building a std::string from a null pointer below would be undefined behaviour, so a missing
    // variable has to stop the setup here.
    ASSERT_NE(source, nullptr) << "VK_SOURCE_DIR is set by CTest";
    // The art a launch on this frame uses, at its density.
    const std::string assets = std::string(source) + "/assets/";
    // The density folder comes before the assets root. The 736 used here, in the scale factor
    // below and in the frame size must change together, or art of one density is scaled for
    // another.
    engine::FileUtils::getInstance()->setSearchPaths({assets + AppDelegate::artFolderForFrameHeight(736), assets});
    Stage::getInstance()->getView()->setContentScaleFactor(AppDelegate::contentScaleFactorForFrameHeight(736));
    // The name is relative, so the search paths must already be set when this runs.
    ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("ui/main_ui.plist"));
    // Comes after the writable path has moved to the temporary folder, and pairs with the close in
    // TearDown.
    engine::Settings::getInstance()->reopen();
    Stage::getInstance()->getView()->setFrameSize(414, 736);
    // Frame and design size are equal, so the scale is 1 and nothing is cut off: the coordinates a
    // test taps are also frame pixels until it changes the frame size.
    Stage::getInstance()->getView()->setDesignResolutionSize(414, 736, engine::ResolutionPolicy::NO_BORDER);
    host = std::make_unique<DesktopHost>(DesktopHost::Config{false, gameHud()});
    // The session asks this callback for the current picture. These tests check state and not
    // pixels, so a blank image that lives in the fixture will do.
    session = std::make_unique<PlaySession>(*host, [this]() -> const engine::Image& { return frame; });
    host->install();
    Stage::getInstance()->runWithScene(Scene::create());
  }
  // Undoes SetUp in an order that matters: the hooks come out while the host and the stage are
  // still whole, and the session goes before the host it was built on.
  void TearDown() override {
    host->uninstall();
    Stage::getInstance()->reset();
    session.reset();
    host.reset();
    engine::Settings::getInstance()->close();
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    engine::TextureCache::getInstance()->removeAllTextures();
  }

  // Counts the touches that reach the game (a scene-graph listener on the running scene).
  int* listenOnScene() {
    // Returning true claims the touch. The count goes up once per touch that begins, so a tap and
    // a drag each add one at most.
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [this](engine::Touch*, engine::Event*) {
      ++gameTouches;
      return true;
    };
    // The listener is bound to the scene running at the time of the call, so a test that changes
    // scenes afterwards does not count touches on the new one.
    Stage::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
        listener, Stage::getInstance()->getRunningScene());
    // The address of the counter lets a test that loops over cases set it back to zero between
    // them.
    return &gameTouches;
  }

  // Uses EXPECT because the fatal ASSERT macros work only in functions that return void. If the
  // control is missing the test is marked failed but carries on with a default position.
  Vec2 loginCentre(LoginFormNode::Control control) {
    Vec2 at;
    EXPECT_TRUE(host->loginControlCentre(control, at));
    return at;
  }

  // Declared first and so destroyed last: the folder outlives the members below it, and TearDown
  // has closed the settings by then.
  vktest::TempDir dir;
  std::unique_ptr<DesktopHost> host;
  engine::Image frame;
  std::unique_ptr<PlaySession> session;
  int gameTouches = 0;
};

// The same host with its own stand-ins for the HUD (--hud host).
class HostHudFixture : public DesktopHostFixture {
 protected:
  bool gameHud() const override { return false; }
};

// Brackets the durations instead of testing the exact moment: after 1.9 s both toasts are up,
// after 2.1 s just the long one, and after 3.6 s neither. The log still holds both afterwards, in
// the order they were asked for.
TEST_F(DesktopHostFixture, ToastsLastTheirDurationInGameTime) {
  GameControllerService* games = GameControllerService::getInstance();
  games->toast_short("短");
  games->toast_long("长");
  session->step();
  ASSERT_EQ(host->overlay()->toasts().size(), 2u);
  session->runFor(1.9);
  EXPECT_EQ(host->overlay()->toasts().size(), 2u);
  session->runFor(0.2);  // 2.1 s: the short one is gone
  ASSERT_EQ(host->overlay()->toasts().size(), 1u);
  EXPECT_EQ(host->overlay()->toasts()[0].text, "长");
  session->runFor(1.5);
  EXPECT_TRUE(host->overlay()->toasts().empty());
  EXPECT_EQ(host->toastLog(), (std::vector<std::string>{"短", "长"}));
}

// Gives the host a loading state and an open dialog, swaps the scene under them, and checks that
// the same overlay hangs in the new scene with its dialog unchanged.
TEST_F(DesktopHostFixture, OverlayAndItsStateSurviveASceneReplacement) {
  GameControllerService::getInstance()->showLoading("正在请求中");
  GameControllerService::getInstance()->toFertilization(30);
  session->step();
  Scene* first = Stage::getInstance()->getRunningScene();
  EXPECT_EQ(host->overlay()->getParent(), first);

  Scene* second = Scene::create();
  Stage::getInstance()->replaceScene(second);
  // Two frames leave room for the stage to change scenes and for the host to follow with its
  // overlay and the loading dialog.
  session->step();
  session->step();
  EXPECT_EQ(Stage::getInstance()->getRunningScene(), second);
  EXPECT_EQ(host->overlay()->getParent(), second);
  EXPECT_TRUE(host->isLoading());
  // The game's loading dialog went with the running scene.
  EXPECT_NE(second->getChildByName(LoadDialog::kName), nullptr);
  EXPECT_EQ(host->overlay()->dialog().kind, HostOverlay::Dialog::FERTILIZATION);
  EXPECT_EQ(host->overlay()->dialog().fertilizer, 30);
  // The dialog proposed 10 out of a stock of 30 when it opened; the move must not lose that
  // amount.
  EXPECT_EQ(host->overlay()->dialog().amount, 10);
}

// The first tap proves that the spot reaches the game. The count then has to stay at 1 under the
// loading indicator and under the login form, and go to 2 once both are gone.
TEST_F(HostHudFixture, ModalPartsKeepTouchesFromTheGame) {
  listenOnScene();
  session->tap(Vec2(200, 200));
  EXPECT_EQ(gameTouches, 1);

  GameControllerService::getInstance()->showLoading("x");
  session->tap(Vec2(200, 200));
  EXPECT_EQ(gameTouches, 1);
  // Loading has to be hidden before the form opens, or the next tap could be stopped by the
  // indicator and would say nothing about the form.
  GameControllerService::getInstance()->hideLoading();

  GameControllerService::getInstance()->toLogin();
  session->tap(Vec2(200, 200));
  EXPECT_EQ(gameTouches, 1);
  // The form's own cancel button closes it; the game hears touches again.
  session->tap(loginCentre(LoginFormNode::Control::CANCEL));
  EXPECT_FALSE(host->loginForm().open);
  session->tap(Vec2(200, 200));
  EXPECT_EQ(gameTouches, 2);
}

// With a stock of 11 the amount goes 10, 11, stays at 11 on the second plus, then drops to 10. The
// last value also shows that the buttons move by one: a step of ten held at the stock would land
// on 1.
TEST_F(DesktopHostFixture, DialogButtonsChangeTheAmountWithinTheStock) {
  GameControllerService::getInstance()->toFertilization(11);
  session->step();
  // A reference into the overlay's own state, so each check below sees the value as the tap before
  // it left it.
  const HostOverlay::DialogState& d = host->overlay()->dialog();
  EXPECT_EQ(d.amount, 10);
  session->tap(host->overlay()->centreOf(HostOverlay::Control::DIALOG_PLUS));
  session->tap(host->overlay()->centreOf(HostOverlay::Control::DIALOG_PLUS));
  EXPECT_EQ(d.amount, 11);
  session->tap(host->overlay()->centreOf(HostOverlay::Control::DIALOG_MINUS));
  EXPECT_EQ(d.amount, 10);
  session->tap(host->overlay()->centreOf(HostOverlay::Control::DIALOG_CANCEL));
  EXPECT_EQ(host->overlay()->dialog().kind, HostOverlay::Dialog::NONE);
}

// Goes through the refusals one by one: no dialog, an amount above the stock, zero, an exchange
// with none left, and an unfilled login form. Each must return false, and nothing may be left
// pending.
TEST_F(DesktopHostFixture, ConfirmRefusesWhatTheDialogCannotSend) {
  std::string error;
  EXPECT_FALSE(host->confirm(-1, error));
  EXPECT_EQ(error, "no host dialog is open");

  // Beyond the stock, nothing, a crop with nothing left to exchange.
  GameControllerService::getInstance()->toFertilization(5);
  EXPECT_FALSE(host->confirm(6, error));
  EXPECT_FALSE(host->confirm(0, error));
  // A refusal keeps the dialog open, so the user can correct the amount and try again.
  EXPECT_EQ(host->overlay()->dialog().kind, HostOverlay::Dialog::FERTILIZATION);
  // Asking for an exchange takes the place of the fertilizer dialog still open from above. With 0
  // left to exchange it opens at amount 0.
  GameControllerService::getInstance()->toResumptionIntegral(1, "VK1", 100, 0);
  EXPECT_EQ(host->overlay()->dialog().amount, 0);
  EXPECT_FALSE(host->confirm(-1, error));
  EXPECT_NE(error.find("outside"), std::string::npos);
  // Checked after all the amount refusals, so a request started by any one of them and still
  // waiting would show up here.
  EXPECT_FALSE(host->isOperationPending());

  // The login form needs both fields.
  host->openLoginForm();
  EXPECT_FALSE(host->confirm(-1, error));
  EXPECT_FALSE(host->isLoginPending());
}

// An exchange left open would belong to a user who is no longer signed in, so the profile update
// has to close it as well as put the status line back to its signed-out text.
TEST_F(HostHudFixture, TheEndOfASessionClosesTheHostDialog) {
  GameControllerService::getInstance()->toResumptionIntegral(2, "VK9", 50, 5);
  ASSERT_EQ(host->overlay()->dialog().kind, HostOverlay::Dialog::EXCHANGE);
  GameControllerService::getInstance()->updateUserData("");
  EXPECT_EQ(host->overlay()->dialog().kind, HostOverlay::Dialog::NONE);
  EXPECT_EQ(host->hostHud()->status(), "未登录");
}

TEST_F(HostHudFixture, StandInsReplaceTheGamesOwnHud) {
  Scene* scene = Stage::getInstance()->getRunningScene();
  // The game's HUD must really be there first; otherwise the two checks for missing nodes would
  // pass without the host having removed anything.
  ASSERT_TRUE(MainSceneHud::attach(scene));
  // Called directly, so the exchange of one HUD for the other is checked without running a frame.
  host->attachToRunningScene();
  EXPECT_EQ(scene->getChildByName(MainSceneHud::kHudName), nullptr);
  EXPECT_EQ(scene->getChildByName(MainSceneHud::kCoinLayerName), nullptr);
  EXPECT_EQ(host->hostHud()->getParent(), scene);
}

TEST_F(HostHudFixture, StatusLineFollowsTheProfileAndHidesAroundGameDialogs) {
  GameControllerService* games = GameControllerService::getInstance();
  // One value has a fraction and two are whole, so the line below also fixes the number format:
  // 87.5 keeps its decimal while 50 and 10 are printed without one.
  games->updateUserData("{\"nickName\":\"小明\",\"villagePoint\":87.5,\"villageFertilizer\":50,\"yuanBao\":10}");
  EXPECT_EQ(host->hostHud()->status(), "小明  积分 87.5  肥料 50  元宝 10");
  games->hideUI();
  EXPECT_FALSE(host->hostHud()->isStatusVisible());
  games->showUI();
  EXPECT_TRUE(host->hostHud()->isStatusVisible());
  // A profile that cannot be parsed is ignored, and the line keeps what the last good one gave it.
  games->updateUserData("not json");
  EXPECT_EQ(host->hostHud()->status(), "小明  积分 87.5  肥料 50  元宝 10");
}

// The form opens with the phone field focused, and nextField moves on to the password. 密码 takes
// six bytes in UTF-8 and one backspace must leave the three bytes of 密; removing a single byte
// would leave a broken character behind.
TEST_F(DesktopHostFixture, TypedTextFillsTheFocusedField) {
  host->openLoginForm();
  host->typeText("138");
  host->nextField();
  host->typeText("密码");
  host->backspace();  // one character, not one byte
  EXPECT_EQ(host->loginForm().phone, "138");
  EXPECT_EQ(host->loginForm().password, "密");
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
  // The tag goes on the node beside the land, not below it, which is what makes the last tag
  // search under the land come back with nothing.
  direct->setTag(7);

  struct Case {
    const char* path;
    Node* expected;
  };
  // A plain name is found at any depth, "/" continues anywhere below the match, and "/>" looks at
  // direct children alone. "@" matches a type, with an optional count from 1, and "%" matches a
  // tag. For example "word_map/>@Node:2" skips the land and gives the square, while
  // "word_map/>FOODSTUFF_LAND1" finds nothing because that node is a grandchild.
  const Case cases[] = {
      {"FOODSTUFF_LAND", land},
      {"word_map/FOODSTUFF_LAND1", inner},
      {"@Node", map},
      {"@Node:2", land},
      {"word_map/>@Node:2", direct},
      {"word_map/>FOODSTUFF_LAND1", nullptr},
      {"missing", nullptr},
      {"", nullptr},
      {"@HostOverlay", host->overlay()},
      {"word_map/>%7", direct},
      {"FOODSTUFF_LAND/%7", nullptr},
      {"%", nullptr},
  };
  // The overlay joins the running scene as frames pass, so one is run before the searches that
  // expect to find it there.
  session->step();
  for (const Case& c : cases) EXPECT_EQ(PlaySession::findNode(c.path), c.expected) << c.path;
}

// A dump taken between frames shows what the next frame draws: a text's string, and the place
// its layout gives its neighbour once the text has grown.
TEST_F(DesktopHostFixture, SceneDumpCarriesTextsAndLaysOutFirst) {
  auto* row = engine::ui::Layout::create();
  row->setLayoutType(engine::ui::Layout::Type::HORIZONTAL);
  row->setContentSize(engine::Size(400, 40));
  auto* grown = engine::ui::Text::create("a", "", 20);
  auto* neighbour = engine::ui::Text::create("b", "", 20);
  neighbour->setName("neighbour");
  row->addChild(grown);
  row->addChild(neighbour);
  Stage::getInstance()->getRunningScene()->addChild(row);
  // This frame lays the row out with the short text, which makes the position read next a true
  // starting point.
  session->step();
  const float before = neighbour->getPositionX();
  // No frame is run between this change and the dump, so the dump itself is the one thing that can
  // move the neighbour.
  grown->setString("a text that has grown");
  const std::string path = dir.path() + "/dump.json";
  ASSERT_TRUE(session->dumpScene(path));
  // Read before forceDoLayout further down, which would move the neighbour even if the dump had
  // not.
  const float laidOut = neighbour->getPositionX();

  cJSON* dump = cJSON_Parse(engine::FileUtils::getInstance()->getStringFromFile(path).c_str());
  ASSERT_NE(dump, nullptr);
  // These pointers lead into the parsed tree and are valid only until cJSON_Delete.
  std::vector<const cJSON*> texts;
  // Held in a std::function with a name so that it can call itself. A node without children needs
  // no test of its own: the lookup gives null, and cJSON_ArrayForEach then runs zero times.
  std::function<void(const cJSON*)> collect = [&](const cJSON* node) {
    const cJSON* type = cJSON_GetObjectItemCaseSensitive(node, "type");
    if (cJSON_IsString(type) && std::string(type->valuestring) == "Text") texts.push_back(node);
    const cJSON* child = nullptr;
    cJSON_ArrayForEach(child, cJSON_GetObjectItemCaseSensitive(node, "children")) collect(child);
  };
  collect(dump);
  const cJSON* dumpedNeighbour = nullptr;
  bool grownSeen = false;
  for (const cJSON* text : texts) {
    const cJSON* shown = cJSON_GetObjectItemCaseSensitive(text, "text");
    ASSERT_TRUE(cJSON_IsString(shown)) << "every Text carries its text";
    if (std::string(shown->valuestring) == "a text that has grown") grownSeen = true;
    if (std::string(cJSON_GetObjectItemCaseSensitive(text, "name")->valuestring) == "neighbour") dumpedNeighbour = text;
  }
  EXPECT_TRUE(grownSeen);
  ASSERT_NE(dumpedNeighbour, nullptr);
  EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(dumpedNeighbour, "text")->valuestring, "b");
  // Copied out as a number, because the tree it comes from is deleted on the next line.
  const double dumpedX = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(dumpedNeighbour, "position"), 0)->valuedouble;
  cJSON_Delete(dump);
  row->forceDoLayout();
  EXPECT_FLOAT_EQ(laidOut, neighbour->getPositionX()) << "the dump laid the row out";
  EXPECT_GT(laidOut, before) << "the grown text pushes its neighbour along";
  // cJSON keeps numbers as double, so the value is narrowed to float before it is compared with
  // the node's position.
  EXPECT_FLOAT_EQ(static_cast<float>(dumpedX), neighbour->getPositionX());
}

// On a 19.5:9 frame the no-border policy cuts 37 design units off each side: a node there is in
// the design area but under no finger, and a script that taps it fails instead of reaching it.
TEST_F(DesktopHostFixture, ScriptGesturesOffTheFrameFailAndReachNothing) {
  struct Case {
    float frameW, frameH;
    const char* script;
    bool passes;
    const char* failure;  // part of what the runner reports
  };
  // No-border takes the larger scale. For 1080 by 2340 that is 2340/736, about 3.18, against
  // 1080/414, about 2.61. The visible width is then 1080/3.18, about 339.7 of the 414 units,
  // leaving 37.2..376.8 on screen: x 390, 20 and 10 fall outside and 40 falls inside. On the 414
  // by 736 frame nothing is cut off, so the same spot can be tapped.
  const Case cases[] = {
      {1080, 2340, "tap-node spot\n", false, "\"spot\" at (20.0, 368.0) is outside the frame (on screen: 37.2..376.8 x 0.0..736.0)"},
      {1080, 2340, "tap 390 368\n", false, "the tap at (390.0, 368.0) is outside the frame"},
      {1080, 2340, "drag 200 368 10 368\n", false, "the drag's end at (10.0, 368.0)"},
      {1080, 2340, "tap 40 368\n", true, ""},
      {414, 736, "tap-node spot\n", true, ""},
      {414, 736, "tap 200 740\n", false, "the tap at (200.0, 740.0) is outside the frame (on screen: 0.0..414.0 x 0.0..736.0)"},
  };
  Scene* scene = Stage::getInstance()->getRunningScene();
  auto* spot = engine::ui::Layout::create();
  spot->setContentSize(engine::Size(10, 10));
  // A 10 by 10 node placed here has its centre at (20, 368), the point that tap-node reports and
  // aims at.
  spot->setPosition(Vec2(15, 363));
  scene->addChild(spot, 0, "spot");
  int* touches = listenOnScene();
  for (const Case& c : cases) {
    // Only the frame size changes from case to case; the design size and the policy from SetUp
    // stay in force.
    Stage::getInstance()->getView()->setFrameSize(c.frameW, c.frameH);
    std::vector<vkplay::ScriptLine> lines;
    std::string error;
    // Parsing must succeed for each script, since these gestures are well formed and have to fail
    // when they are run.
    ASSERT_TRUE(ScriptRunner::parse(c.script, lines, error)) << error;
    ScriptRunner runner(*session, *host, dir.path());
    *touches = 0;
    testing::internal::CaptureStderr();
    const int rc = runner.run(lines);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, c.passes ? 0 : 1) << c.script << report;
    // A failed gesture must send no touch at all. The drag starts at x 200, well inside the frame,
    // so its far end has to be checked before the first touch goes out.
    EXPECT_EQ(*touches, c.passes ? 1 : 0) << c.script;
    EXPECT_NE(report.find(c.failure), std::string::npos) << c.script << report;
  }
}

// wait-file looks in the output folder as the command line gave it, relative to the working
// directory like every other path there, and never through the game's file search: "scene"
// names a folder on the search path, whose vk-main.tmx must not count as the runner's answer.
TEST_F(DesktopHostFixture, WaitFileFindsTheFileInTheOutputFolderAsGiven) {
  struct Case {
    std::string outDir;
    const char* name;
    bool passes;
  };
  const Case cases[] = {
      {"out", "ready", true},                // relative to the working directory
      {"out/", "ready", true},
      {dir.path() + "out", "ready", true},   // absolute
      {"out", "missing", false},
      {"scene", "vk-main.tmx", false},       // only on the game's search path
  };
  // The temporary folder's path is joined without a slash here, so it has to end in one.
  std::filesystem::create_directory(dir.path() + "out");
  // The file is left without content: its existence alone counts as the answer.
  std::FILE* answer = std::fopen((dir.path() + "out/ready").c_str(), "w");
  ASSERT_NE(answer, nullptr);
  std::fclose(answer);
  // The working directory belongs to the whole process. It is noted when this object is made,
  // before the change below, and put back by the destructor even when an ASSERT leaves the test
  // early.
  struct BackAtTheEnd {
    std::filesystem::path cwd = std::filesystem::current_path();
    ~BackAtTheEnd() { std::filesystem::current_path(cwd); }
  } restore;
  std::filesystem::current_path(dir.path());
  for (const Case& c : cases) {
    std::vector<vkplay::ScriptLine> lines;
    std::string error;
    // A limit of 0 seconds makes the runner give its verdict at once, so the failing cases cost no
    // waiting time.
    ASSERT_TRUE(ScriptRunner::parse(std::string("wait-file ") + c.name + " 0\n", lines, error)) << error;
    ScriptRunner runner(*session, *host, c.outDir);
    testing::internal::CaptureStderr();
    const int rc = runner.run(lines);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, c.passes ? 0 : 1) << c.outDir << " " << c.name << ": " << report;
    if (!c.passes) {
      // The failure must be the wait running out, so a runner that stops for some other reason
      // does not count as a correct refusal.
      EXPECT_NE(report.find("did not appear"), std::string::npos) << report;
    }
  }
}

// TearDown uninstalls the host once more after this, so uninstall has to bear being called twice.
TEST_F(DesktopHostFixture, HooksAfterUninstallDoNothing) {
  host->uninstall();
  GameControllerService::getInstance()->toast_short("gone");
  EXPECT_TRUE(host->toastLog().empty());
}

TEST_F(DesktopHostFixture, GameLoadingDialogTakesTapsUntilHidden) {
  listenOnScene();
  Scene* scene = Stage::getInstance()->getRunningScene();
  GameControllerService::getInstance()->showLoading("正在请求中");
  ASSERT_NE(scene->getChildByName(LoadDialog::kName), nullptr);
  EXPECT_TRUE(host->isLoading());
  session->tap(Vec2(200, 200));
  EXPECT_EQ(gameTouches, 0);
  // A second show keeps one dialog; the host's own indicator is not drawn.
  GameControllerService::getInstance()->showLoading("正在请求中");
  int dialogs = 0;
  // The comparison gives 0 or 1, so the sum is the number of children with the dialog's name.
  for (Node* child : scene->getChildren()) dialogs += child->getName() == LoadDialog::kName;
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(host->hostHud(), nullptr);

  GameControllerService::getInstance()->hideLoading();
  // No frame is run in between: hiding removes the dialog immediately, and the next tap reaches
  // the scene.
  EXPECT_EQ(scene->getChildByName(LoadDialog::kName), nullptr);
  EXPECT_FALSE(host->isLoading());
  session->tap(Vec2(200, 200));
  EXPECT_EQ(gameTouches, 1);
}

TEST_F(DesktopHostFixture, LoadingAskedForBeforeAnySceneRunsShowsOnTheFirstOne) {
  // Takes away the scene that SetUp started but leaves the host installed, so the request below
  // arrives with nowhere to show a dialog. The host has to remember it until a scene runs.
  Stage::getInstance()->reset();
  GameControllerService::getInstance()->showLoading("正在请求中");
  Scene* scene = Scene::create();
  Stage::getInstance()->runWithScene(scene);
  session->step();
  EXPECT_NE(scene->getChildByName(LoadDialog::kName), nullptr);
  GameControllerService::getInstance()->hideLoading();
  EXPECT_EQ(scene->getChildByName(LoadDialog::kName), nullptr);
}

TEST_F(DesktopHostFixture, LoginSceneCarriesTheFormAndGoesBackOnCancel) {
  Scene* village = Stage::getInstance()->getRunningScene();
  GameControllerService::getInstance()->toLogin();
  GameControllerService::getInstance()->toLogin();  // once is enough
  // Waits past the end of the fade, after which the running scene has to be the login scene itself
  // for the cast to succeed.
  session->runFor(LoginScene::kFadeSeconds + 0.1);
  auto* login = dynamic_cast<LoginScene*>(Stage::getInstance()->getRunningScene());
  ASSERT_NE(login, nullptr);
  // The village and one login scene: the login scene lies on top of the village instead of
  // replacing it, and the second request added nothing. That is why cancelling can return to the
  // very same village scene.
  EXPECT_EQ(Stage::getInstance()->getSceneCount(), 2u);
  ASSERT_NE(host->gameHud()->loginForm(), nullptr);
  EXPECT_EQ(host->gameHud()->loginForm()->getParent(), login->getContentPanel());
  EXPECT_EQ(host->overlay()->getParent(), login);

  // Typing goes into the field tapped last; cancel closes the form and the scene.
  session->tap(loginCentre(LoginFormNode::Control::PASSWORD));
  host->typeText("abc");
  EXPECT_EQ(host->loginForm().password, "abc");
  session->tap(loginCentre(LoginFormNode::Control::CANCEL));
  EXPECT_FALSE(host->loginForm().open);
  // The form is already closed at this point; the return to the village is looked for after one
  // more frame.
  session->step();
  EXPECT_EQ(Stage::getInstance()->getRunningScene(), village);
  Vec2 unused;
  EXPECT_FALSE(host->loginControlCentre(LoginFormNode::Control::SUBMIT, unused));
}

TEST_F(DesktopHostFixture, LoadingOverTheLoginFormTakesItsTaps) {
  GameControllerService::getInstance()->toLogin();
  session->runFor(LoginScene::kFadeSeconds + 0.1);
  ASSERT_NE(dynamic_cast<LoginScene*>(Stage::getInstance()->getRunningScene()), nullptr);
  GameControllerService::getInstance()->showLoading("登录中");
  session->tap(loginCentre(LoginFormNode::Control::CANCEL));
  EXPECT_TRUE(host->loginForm().open);
  GameControllerService::getInstance()->hideLoading();
  // The same control is tapped again and now closes the form, which shows that the first tap was
  // well aimed and was stopped by the loading dialog.
  session->tap(loginCentre(LoginFormNode::Control::CANCEL));
  EXPECT_FALSE(host->loginForm().open);
}

TEST_F(DesktopHostFixture, WebPagesShowOnTheWebLineForAWhile) {
  GameControllerService* games = GameControllerService::getInstance();
  games->setWebBaseUrl("http://web.test");
  games->openWebView("/dialog/task");
  // Base address and path are joined as they are, and the token is shown as a placeholder both
  // here and in the log.
  EXPECT_EQ(host->overlay()->webLink(), "http://web.test/dialog/task?token=<token>");
  EXPECT_EQ(host->webLog(), (std::vector<std::string>{"http://web.test/dialog/task?token=<token>"}));
  session->runFor(HostOverlay::kWebLineSeconds + 0.1);
  EXPECT_EQ(host->overlay()->webLink(), "");
}

}  // namespace
