// The main scene against a scripted loopback backend, with the shipped map: the land list on
// login (also during create with a stored session), the village cleared at logout, the
// backed-off retry of a failed land list, the fertilization square, drags on lands, and a
// rendered picture of the scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/backend/BackendService.h"
#include "core/farm/BaseLandNode.h"
#include "core/map/MainScene.h"
#include "core/map/MainWordMap.h"
#include "core/services/EventManage.h"
#include "core/services/GameControllerService.h"
#include "core/services/UserService.h"
#include "core/widgets/BaseButtonNode.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/gfx/Image.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/gfx/TMXTiledMap.h"
#include "engine/gfx/TextureCache.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/audio/SilentAudio.h"
#include "engine/render/CairoRenderer.h"
#include "engine/render/SceneDump.h"
#include "tests/core/map/MapTestKit.h"
#include "tests/core/support/BackendFixture.h"
#include "tests/support/RendererComparison.h"

namespace {

using engine::Vec2;
using village_test::kWinH;
using village_test::kWinW;

// Compared as a whole with the recorded target of each request, so a changed path or an added
// query would bring the counts to zero.
constexpr const char* kLandListPath = "/dz/bteu/village/acre/getVillageMemberAcre";

// An open food land with two parcels and a closed aquaculture land.
const char* kTwoLands =
    R"({"code":0,"message":"ok","data":[)"
    R"({"status":1,"grade":1,"name":"food","landList":[{"sort":1,"grade":1,"status":3},{"sort":2,"grade":1,"status":3}]},)"
    R"({"status":0,"grade":3,"name":"fish","landList":[]}]})";
// The 12.5 of villageFertilizer comes back in the fertilization test as the amount handed to the
// host.
const char* kProfile =
    R"({"code":0,"message":"ok","data":{"phone":"13800000000","gender":1,"villageFertilizer":12.5,)"
    R"("villageLevel":3,"villagePoint":1,"yuanBao":0,"nickName":"N","portrait":""}})";
// The failure is told by the code in the body, and there is no data.
const char* kFailure = R"({"code":500,"message":"busy"})";

// Replies are queued before the action that asks for them and are used up in order, so the queue
// must follow the order of the requests: with a stored session the land list comes first, then the
// profile. drain() lets the replies arrive, advance() moves the engine clock for the retries, and
// the calls to the host are read back from `trace`. Requests and trace entries add up over a whole
// test unless it clears them.
class MainSceneTest : public testing_support::BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    savedPaths = engine::FileUtils::getInstance()->getSearchPaths();
    // Set before the plists below are loaded, since their names are relative and are looked up on
    // these paths.
    engine::FileUtils::getInstance()->setSearchPaths({village_test::artDir(), village_test::assetsDir()});
    engine::View* view = engine::Stage::getInstance()->getView();
    view->setFrameSize(kWinW, kWinH);
    view->setDesignResolutionSize(kWinW, kWinH, engine::ResolutionPolicy::NO_BORDER);
    view->setContentScaleFactor(AppDelegate::contentScaleFactorForFrameHeight(kWinH));  // the shipped art's
    engine::AudioEngine::useSilentBackend();
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("ui/common.plist");
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("ui/dialog.plist");
    recordHostHooks();
    GameControllerService* host = GameControllerService::getInstance();
    // These two hooks are set after recordHostHooks() and write entries of their own into the
    // trace. std::to_string prints six decimals, so an amount of 12.5 is recorded as
    // host:fertilize:12.500000.
    host->setLoginController([this] { trace.push_back("host:login"); });
    host->setFertilizationController(
        [this](double amount) { trace.push_back("host:fertilize:" + std::to_string(amount)); });
  }
  void TearDown() override {
    BackendFixture::TearDown();
    // The caches are shared by the whole process. Frames and textures loaded from this test's
    // paths must not reach a test that uses others.
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    engine::TextureCache::getInstance()->removeAllTextures();
    engine::FileUtils::getInstance()->setSearchPaths(savedPaths);
  }

  // Returns null if the scene could not be made, so callers assert on the result first. With a
  // stored session the land list is sent inside create, so replies have to be queued before this
  // call.
  MainScene* runScene() {
    MainScene* scene = MainScene::create("scene/vk-main.tmx", "");
    if (scene) engine::Stage::getInstance()->runWithScene(scene);
    return scene;
  }
  size_t landListRequests() const {
    size_t n = 0;
    // The comparison adds 0 or 1. The result counts since the start of the test, so a later step
    // expects the sum and not just its own requests.
    for (const auto& request : server.requests()) n += request.target == kLandListPath;
    return n;
  }
  size_t count(const std::string& entry) const {
    return static_cast<size_t>(std::count(trace.begin(), trace.end(), entry));
  }
  // Advances the engine clock by `seconds` in quarter-second frames, delivering replies.
  void advance(float seconds) {
    // A quarter is exact in binary, so the sum does not drift. A time that is no multiple of it is
    // rounded up: 0.3 runs two frames, half a second.
    for (float t = 0; t < seconds; t += 0.25f) engine::Stage::getInstance()->step(0.25f);
  }
  // `type` is the land's grade as the backend sends it, 1 to 4.
  static BaseLandNode* land(MainScene* scene, int type) { return scene->getWordMap()->getLandNode(type); }
  // The world centre of a node's content.
  static Vec2 centreOf(engine::Node* node) {
    const engine::Size s = node->getContentSize();
    return node->convertToWorldSpace(Vec2(s.width / 2, s.height / 2));
  }
  static void touch(village_test::Phase phase, Vec2 at) {
    engine::View* view = engine::Stage::getInstance()->getView();
    const intptr_t id = 1;
    const float x = at.x;
    // World y grows upward and window y downward. Every phase other than BEGIN and MOVE is sent as
    // an end.
    const float y = kWinH - at.y;
    switch (phase) {
      case village_test::Phase::BEGIN: view->handleTouchesBegin(1, &id, &x, &y); break;
      case village_test::Phase::MOVE: view->handleTouchesMove(1, &id, &x, &y); break;
      default: view->handleTouchesEnd(1, &id, &x, &y); break;
    }
  }

  std::vector<std::string> savedPaths;
};

using Phase = village_test::Phase;

TEST_F(MainSceneTest, StoredSessionSendsTheLandListDuringCreate) {
  storeSetting(UserService::kTokenKey, "tok-1");
  server.enqueueJson(kTwoLands);
  server.enqueueJson(kProfile);
  MainScene* scene = MainScene::create("scene/vk-main.tmx", "");
  ASSERT_NE(scene, nullptr);
  // Sent before any frame: the request is already on its way.
  EXPECT_TRUE(BackendService::getInstance()->isWaitingForResponse());
  EXPECT_EQ(count("host:loading"), 1u);
  engine::Stage::getInstance()->runWithScene(scene);
  drain();
  ASSERT_EQ(landListRequests(), 1u);
  // The land list goes out ahead of the profile, which is why the replies above are queued in that
  // order.
  EXPECT_EQ(server.requests()[0].target, kLandListPath);
  EXPECT_EQ(count("host:loaded"), 1u);

  BaseLandNode* food = land(scene, 1);
  ASSERT_NE(food, nullptr);
  EXPECT_TRUE(food->isOpen());
  // The reply lists two parcels, yet the land has five nodes, as many as it has parcel positions
  // on the map.
  EXPECT_EQ(food->getParcelNodes().size(), 5u);
  // A closed land and an unknown one differ: grade 3 came with status 0, so it has data but is not
  // open, while grade 2 was not in the reply and has no data at all.
  ASSERT_NE(land(scene, 3)->getLandData(), nullptr);
  EXPECT_FALSE(land(scene, 3)->isOpen());
  EXPECT_EQ(land(scene, 2)->getLandData(), nullptr);
}

TEST_F(MainSceneTest, WithoutASessionNothingLoadsUntilLogin) {
  MainScene* scene = runScene();
  ASSERT_NE(scene, nullptr);
  // Two seconds is longer than the first retry delay, so a retry started without a session would
  // show up here as a request.
  advance(2);
  EXPECT_EQ(server.requestCount(), 0u);
  EXPECT_EQ(count("host:loading"), 0u);

  // Login, then the profile it queues, then the land list the login event asks for.
  server.enqueueJson(R"({"code":0,"message":"ok","data":{"token":"tok-2"}})");
  server.enqueueJson(kProfile);
  server.enqueueJson(kTwoLands);
  UserService::login("13800000000", "pw", nullptr);
  drain();
  EXPECT_EQ(landListRequests(), 1u);
  EXPECT_TRUE(land(scene, 1)->isOpen());
}

// Each login announcement asks again, and each reply hands its records to the map again.
TEST_F(MainSceneTest, ALoginAnnouncedTwiceSendsTwoRequests) {
  storeSetting(UserService::kTokenKey, "tok-1");
  // The first reply leaves grade 3 out. Data on that land after the second reply can then only
  // come from the second one.
  server.enqueueJson(R"({"code":0,"data":[{"grade":1,"status":1,"landList":[]}]})");
  server.enqueueJson(kProfile);
  MainScene* scene = runScene();
  ASSERT_NE(scene, nullptr);
  drain();
  ASSERT_EQ(landListRequests(), 1u);
  EXPECT_TRUE(land(scene, 1)->isOpen());
  EXPECT_EQ(land(scene, 3)->getLandData(), nullptr);

  server.enqueueJson(kTwoLands);
  // The event is sent without a login call, so only the land list needs a reply.
  EventManage::dispatchLoginEvent();
  drain();
  EXPECT_EQ(landListRequests(), 2u);
  ASSERT_NE(land(scene, 3)->getLandData(), nullptr) << "the second reply reached the map";
}

TEST_F(MainSceneTest, LogoutClearsTheVillageAndALaterLoginReloadsIt) {
  storeSetting(UserService::kTokenKey, "tok-1");
  server.enqueueJson(kTwoLands);
  server.enqueueJson(kProfile);
  MainScene* scene = runScene();
  ASSERT_NE(scene, nullptr);
  drain();
  ASSERT_TRUE(land(scene, 1)->isOpen());
  auto* map = scene->getWordMap()->getTiledMap();
  // Stands on the map while the food land is open, which makes it a witness that logout also
  // removes what opening the land had added.
  ASSERT_NE(map->getChildByName("FOODSTUFF_LAND1"), nullptr);

  UserService::loginOut();
  // Checked with no frame and no drain in between: the village is cleared within the logout call
  // itself.
  EXPECT_FALSE(land(scene, 1)->isOpen());
  EXPECT_EQ(land(scene, 3)->getLandData(), nullptr);
  EXPECT_EQ(map->getChildByName("FOODSTUFF_LAND1"), nullptr);

  server.enqueueJson(R"({"code":0,"message":"ok","data":{"token":"tok-2"}})");
  server.enqueueJson(kProfile);
  server.enqueueJson(kTwoLands);
  UserService::login("13800000000", "pw", nullptr);
  drain();
  // The total of both sessions, one request each.
  EXPECT_EQ(landListRequests(), 2u);
  EXPECT_TRUE(land(scene, 1)->isOpen());
}

TEST_F(MainSceneTest, RepliesWithNothingUsableLeaveTheLandsAlone) {
  // None of these replies counts as a failure: the loading indicator is hidden once, where a
  // failed list would keep it up. A record of unknown grade is passed over, and the good one after
  // it still opens its land.
  const struct {
    const char* what;
    const char* reply;
    bool foodOpen;
  } rows[] = {
      {"empty array", R"({"code":0,"data":[]})", false},
      {"not an array", R"({"code":0,"data":{"grade":1,"status":1}})", false},
      {"one unknown grade among good records",
       R"({"code":0,"data":[{"grade":9,"status":1},{"grade":1,"status":1}]})", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    storeSetting(UserService::kTokenKey, "tok-1");
    server.enqueueJson(row.reply);
    server.enqueueJson(kProfile);
    // Drops the entries of the row before, so that the count of one below belongs to this row
    // alone.
    trace.clear();
    MainScene* scene = runScene();
    ASSERT_NE(scene, nullptr);
    drain();
    EXPECT_EQ(count("host:loaded"), 1u);
    EXPECT_EQ(land(scene, 1)->isOpen(), row.foodOpen);
    // Ends the session and then the scene, so the next row starts from its own stored token and no
    // earlier scene answers its events.
    UserService::loginOut();
    engine::Stage::getInstance()->reset();
  }
}

TEST_F(MainSceneTest, FailedLandListRetriesWithAGrowingDelay) {
  storeSetting(UserService::kTokenKey, "tok-1");
  server.enqueueJson(kFailure);
  server.enqueueJson(kProfile);
  MainScene* scene = runScene();
  ASSERT_NE(scene, nullptr);
  drain();
  ASSERT_EQ(landListRequests(), 1u);
  EXPECT_TRUE(scene->isRetryPending());
  // The indicator stays up while the village has not loaded.
  EXPECT_EQ(count("host:loaded"), 0u);

  // The delay doubles from one second and is held at 30: after 16 would come 32. The second 30
  // shows that it stays there.
  const float delays[] = {1, 2, 4, 8, 16, 30, 30};
  size_t sent = 1;
  for (float delay : delays) {
    SCOPED_TRACE(delay);
    // Queued before the clock moves, because the retry is sent during the advance.
    server.enqueueJson(kFailure);
    // Stops half a second short, two frames before the retry is due, to show that it does not come
    // early. The next half second brings it.
    advance(delay - 0.5f);
    EXPECT_EQ(landListRequests(), sent) << "sent too early";
    advance(0.5f);
    // The failure has to arrive before the next round, since it is what starts the next delay.
    // With `sent` beginning at 1, the seven rounds expect totals of 2 to 8.
    drain();
    EXPECT_EQ(landListRequests(), ++sent);
    EXPECT_TRUE(scene->isRetryPending());
  }

  // A success ends the retries and starts the next series from one second.
  server.enqueueJson(kTwoLands);
  // The series is at its ceiling by now, so the ninth request takes another full 30 seconds.
  advance(30);
  drain();
  EXPECT_TRUE(land(scene, 1)->isOpen());
  EXPECT_FALSE(scene->isRetryPending());
  EXPECT_FLOAT_EQ(scene->getRetryDelay(), 1.f);
}

TEST_F(MainSceneTest, RetryStopsAndTheIndicatorHidesWhenTheSessionEnds) {
  storeSetting(UserService::kTokenKey, "tok-1");
  server.enqueueJson(kFailure);
  server.enqueueJson(kProfile);
  MainScene* scene = runScene();
  ASSERT_NE(scene, nullptr);
  drain();
  ASSERT_TRUE(scene->isRetryPending());
  // Taken before the logout, so the check below sees only the hide call that the logout causes.
  const size_t hiddenBefore = count("host:loaded");

  UserService::loginOut();
  EXPECT_FALSE(scene->isRetryPending());
  EXPECT_EQ(count("host:loaded"), hiddenBefore + 1);
  // Twice the longest delay, so a retry left waiting would have been sent.
  advance(60);
  EXPECT_EQ(landListRequests(), 1u);
}

TEST_F(MainSceneTest, ExpiredSessionReplyEndsWithoutRetry) {
  storeSetting(UserService::kTokenKey, "tok-1");
  // Code 1002 ends the session, unlike the 500 of the other failures, which leads to a retry. No
  // profile reply is queued here.
  server.enqueueJson(R"({"code":1002,"message":"expired"})");
  MainScene* scene = runScene();
  ASSERT_NE(scene, nullptr);
  drain();
  EXPECT_FALSE(UserService::isLogin());
  EXPECT_FALSE(scene->isRetryPending());
  // Each show of the indicator is matched by a hide, however many there were.
  EXPECT_EQ(count("host:loading"), count("host:loaded"));
  // Well past the one second after which a first retry would be sent.
  advance(10);
  EXPECT_EQ(landListRequests(), 1u);
}

TEST_F(MainSceneTest, ReplyForAnEndedSessionIsDropped) {
  storeSetting(UserService::kTokenKey, "tok-1");
  server.enqueueJson(kTwoLands);
  MainScene* scene = runScene();
  ASSERT_NE(scene, nullptr);
  // The scene has already sent its request in create, and the reply is only taken in by the drain
  // below. By then the session it belongs to is gone, so its records must not open any land.
  UserService::loginOut();  // while the land list is in flight
  drain();
  EXPECT_FALSE(land(scene, 1)->isOpen());
  EXPECT_EQ(count("host:loading"), count("host:loaded"));
}

TEST_F(MainSceneTest, HostThatLogsOutFromHideLoadingLeavesTheVillageClosed) {
  storeSetting(UserService::kTokenKey, "tok-1");
  server.enqueueJson(kTwoLands);
  MainScene* scene = runScene();
  ASSERT_NE(scene, nullptr);
  // Replaces the recording hooks, so from here on the trace holds no loading entries. The logout
  // happens inside the handling of the land list reply: if the records were put on the map
  // afterwards, they would undo the clearing. The isLogin check keeps the hook from logging out
  // again if the logout hides the indicator too.
  GameControllerService::getInstance()->setLoadingController([](const char*) {}, [] {
    if (UserService::isLogin()) UserService::loginOut();
  });
  drain();
  EXPECT_FALSE(UserService::isLogin());
  EXPECT_EQ(land(scene, 1)->getLandData(), nullptr) << "a logged-out village shows no lands";
  EXPECT_EQ(land(scene, 3)->getLandData(), nullptr);
  EXPECT_EQ(scene->getWordMap()->getTiledMap()->getChildByName("FOODSTUFF_LAND1"), nullptr);
}

TEST_F(MainSceneTest, DestroyedSceneHearsNoMoreLogins) {
  {
    // Kept in a block of its own, because the pointer is no longer valid once the stage is reset.
    MainScene* scene = runScene();
    ASSERT_NE(scene, nullptr);
  }
  engine::Stage::getInstance()->reset();  // the scene goes
  server.enqueueJson(R"({"code":0,"message":"ok","data":{"token":"tok-2"}})");
  UserService::login("13800000000", "pw", nullptr);
  drain();
  // The login itself goes through. That no land list follows shows that the scene's listener went
  // away with the scene.
  EXPECT_EQ(landListRequests(), 0u);
}

TEST_F(MainSceneTest, VillageLayoutOnTheShippedMap) {
  // No session is stored, so this checks what the map alone provides, before any land data.
  MainScene* scene = runScene();
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(scene->getChildByName("word_map"), scene->getWordMap());
  engine::Node* map = scene->getWordMap()->getTiledMap();
  // In the order of the land types: type 1 is at index 0.
  const char* names[] = {"FOODSTUFF_LAND", "ECONOMY_LAND", "AQUACULTURE_LAND", "BREED_LAND"};
  for (int type = 1; type <= 4; ++type) {
    SCOPED_TRACE(names[type - 1]);
    BaseLandNode* node = land(scene, type);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getName(), names[type - 1]);
    EXPECT_EQ(node->getParent(), map);
    EXPECT_EQ(node->getLocalZOrder(), 10);
    EXPECT_EQ(node->getParcelPositions().size(), 5u);
    const TiledMapObject* marker =
        scene->getWordMap()->findObjectWithName(std::string("land_") + names[type - 1]);
    ASSERT_NE(marker, nullptr);
    // The land takes its place from the map object called land_ plus the land's name, so moving
    // that marker in the map moves the land.
    EXPECT_FLOAT_EQ(node->getPositionX(), marker->getPosition().x);
    EXPECT_FLOAT_EQ(node->getPositionY(), marker->getPosition().y);
  }
  BaseButtonNode* square = scene->getWordMap()->getFertilizationSquare();
  ASSERT_NE(square, nullptr);
  const TiledMapObject* object = scene->getWordMap()->findObjectWithName("fertilization_square");
  ASSERT_NE(object, nullptr);
  EXPECT_FLOAT_EQ(square->getPositionX(), object->x);
  EXPECT_FLOAT_EQ(square->getPositionY(), object->y);
  // Above the lands, which have 10, so the square is drawn over them where they overlap.
  EXPECT_EQ(square->getLocalZOrder(), 200);

  // The dump shows the same tree.
  const std::string dump = engine::SceneDump::toJson(scene);
  // The dump puts a tab between the colon and the value, so the text searched for needs it too.
  EXPECT_NE(dump.find("\"name\":\t\"word_map\""), std::string::npos);
  EXPECT_NE(dump.find("\"name\":\t\"BREED_LAND\""), std::string::npos);
}

TEST_F(MainSceneTest, FertilizationSquareAsksForLoginThenOpensTheDialog) {
  MainScene* scene = runScene();
  ASSERT_NE(scene, nullptr);
  engine::Node* map = scene->getWordMap()->getTiledMap();
  BaseButtonNode* square = scene->getWordMap()->getFertilizationSquare();
  ASSERT_NE(square, nullptr);
  // Bring the square on screen.
  map->setPosition(kWinW / 2 - square->getPositionX(), kWinH / 2 - square->getPositionY());
  // Taken after the map was moved, since moving the map changes the world position of everything
  // on it.
  const Vec2 at = centreOf(square);

  touch(Phase::BEGIN, at);
  touch(Phase::END, at);
  EXPECT_EQ(count("host:login"), 1u);

  // Login, then the profile it queues, then the land list the login event asks for.
  server.enqueueJson(R"({"code":0,"message":"ok","data":{"token":"tok-2"}})");
  server.enqueueJson(kProfile);
  server.enqueueJson(kTwoLands);
  UserService::login("13800000000", "pw", nullptr);
  drain();
  // The amount for the dialog comes from the profile, so the second tap makes sense only once that
  // has arrived.
  ASSERT_NE(UserService::getUserInfo(), nullptr);
  touch(Phase::BEGIN, at);
  touch(Phase::END, at);
  EXPECT_EQ(count("host:fertilize:12.500000"), 1u);
  // Still the one from the first tap: with a session the square does not ask for a login again.
  EXPECT_EQ(count("host:login"), 1u);
}

TEST_F(MainSceneTest, DragsOnLandsAndTheSquarePanTheMapAndNeverClick) {
  MainScene* scene = runScene();
  ASSERT_NE(scene, nullptr);
  engine::Node* map = scene->getWordMap()->getTiledMap();
  struct Target {
    const char* what;
    engine::Node* button;
  } targets[] = {{"food land", land(scene, 1)->getLandButton()},
                 {"fertilization square", scene->getWordMap()->getFertilizationSquare()}};
  // One drag along each axis in each direction, 24 units long and so shorter than the 30 units of
  // room kept below. The map can then follow in full without meeting its limits.
  const Vec2 deltas[] = {{-24, 0}, {24, 0}, {0, 24}, {0, -24}};
  for (const Target& target : targets) {
    for (const Vec2& d : deltas) {
      SCOPED_TRACE(target.what);
      // Bring the target near the window's middle, far enough from the clamps (the map's
      // position runs from window - map size to 0) that the map can move every way.
      const Vec2 local = map->convertToNodeSpace(centreOf(target.button));
      const engine::Size size = map->getContentSize();
      // std::clamp needs its lower bound not to exceed the upper one. With 30 units of room at
      // each end, the map must be at least 474 wide and 796 high.
      map->setPosition(std::clamp(kWinW / 2 - local.x, kWinW - size.width + 30, -30.f),
                       std::clamp(kWinH / 2 - local.y, kWinH - size.height + 30, -30.f));
      // Read after the move above; an earlier value would put the finger beside the target.
      const Vec2 start = centreOf(target.button);
      const Vec2 before = map->getPosition();
      touch(Phase::BEGIN, start);
      touch(Phase::MOVE, start + d * 0.5f);
      touch(Phase::MOVE, start + d);
      touch(Phase::END, start + d);
      EXPECT_FLOAT_EQ(map->getPositionX() - before.x, d.x);
      EXPECT_FLOAT_EQ(map->getPositionY() - before.y, d.y);
    }
  }
  // Nobody is logged in, so a click on either target would have left a login entry.
  EXPECT_EQ(count("host:login"), 0u);
  // A plain tap on the land still clicks (logged out: the login screen).
  const Vec2 at = centreOf(land(scene, 1)->getLandButton());
  touch(Phase::BEGIN, at);
  touch(Phase::END, at);
  EXPECT_EQ(count("host:login"), 1u);
}

TEST_F(MainSceneTest, RendersTheVillageIntoAPicture) {
  storeSetting(UserService::kTokenKey, "tok-1");
  server.enqueueJson(kTwoLands);
  server.enqueueJson(kProfile);
  MainScene* scene = runScene();
  ASSERT_NE(scene, nullptr);
  drain();
  // One more frame after the replies, so the lands they opened are in place before the picture is
  // taken.
  engine::Stage::getInstance()->step(1.f / 60);

  engine::CairoRenderer renderer;
  engine::Image image;
  const engine::View& view = *engine::Stage::getInstance()->getView();
  renderer.render(scene, engine::Viewport::fromView(view), image);
  // Draws the same tree by a second route and compares, so the checks below hold for more than one
  // renderer.
  vktest::expectGlAgrees(scene, engine::Viewport::fromView(view), image);
  // One pixel for each design unit. The pixel lookups below rely on this.
  ASSERT_EQ(image.width, static_cast<int>(kWinW));
  ASSERT_EQ(image.height, static_cast<int>(kWinH));

  std::vector<uint8_t> png;
  ASSERT_TRUE(engine::encodePng(image, png));
  // The picture is kept for a person to look at, in the build directory if one is named and
  // otherwise in the temporary one. The checks below use the image in memory and not this file.
  const char* binary = std::getenv("VK_BINARY_DIR");
  const std::string path = (binary ? std::string(binary) + "/" : ::testing::TempDir()) + "village-main-scene.png";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                              static_cast<std::streamsize>(png.size()));

  // The map covers the frame (no black background shows), and the open food land's picture
  // differs from the ground beside it.
  auto pixel = [&](int x, int y) {
    // A pixel takes four bytes, and the stride is counted in bytes, so the index goes into the
    // byte array before the cast.
    return *reinterpret_cast<const uint32_t*>(&image.pixels[y * image.stride + x * 4]);
  };
  int black = 0;
  // A grid of 18 by 32 samples, as 414 / 23 = 18 and 736 / 23 = 32. The mask drops the top byte of
  // the word, so a pixel counts as black when the other three are zero.
  for (int y = 0; y < image.height; y += 23)
    for (int x = 0; x < image.width; x += 23) black += (pixel(x, y) & 0xFFFFFF) == 0;
  EXPECT_EQ(black, 0);
  // The land's position is relative to its parent, so it is the parent that converts it.
  const Vec2 food = land(scene, 1)->getParent()->convertToWorldSpace(land(scene, 1)->getPosition());
  ASSERT_GT(food.x, 0);
  ASSERT_LT(food.x, kWinW);
  // Image rows run from the top down, hence kWinH - y. Pixel (2, 2) is near the top left corner of
  // the picture and stands for plain ground.
  EXPECT_NE(pixel(static_cast<int>(food.x), static_cast<int>(kWinH - food.y)), pixel(2, 2));
}

}  // namespace
