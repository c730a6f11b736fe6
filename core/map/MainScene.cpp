// The main scene: village map, audio, and the land list kept in step with the session.
#include "core/map/MainScene.h"

#include <algorithm>
#include <new>
#include <vector>

#include <cJSON.h>

#include "core/backend/BackendService.h"
#include "core/backend/api/GetVillageMemberAcreApi.h"
#include "core/map/MainWordMap.h"
#include "core/records/LandDataInfo.h"
#include "core/services/EventManage.h"
#include "core/services/GameAudioService.h"
#include "core/services/GameControllerService.h"
#include "core/services/UserService.h"
#include "engine/base/LaunchTrace.h"
#include "engine/base/Log.h"
#include "engine/base/Stage.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/gfx/SpriteFrameCache.h"

namespace {
// prefetchSheets and create both loop over this list, so a sheet added here is covered by both.
constexpr const char* kSheets[] = {"scene/main_scene.plist", "ui/main_ui.plist"};
}  // namespace

void MainScene::prefetchSheets() {
  for (const char* sheet : kSheets) engine::SpriteFrameCache::getInstance()->prefetch(sheet);
}

// The sheets are loaded first because sprites placed while the map is built look up their frames
// in the cache. The HUD bars also count on "ui/main_ui.plist" being there, as they do not load it
// themselves.
MainScene* MainScene::create(const std::string& tmx, const std::string& resourcePath) {
  engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
  for (const char* sheet : kSheets) frames->addSpriteFramesWithFile(sheet);

  auto* scene = new (std::nothrow) MainScene();
  if (!scene) return nullptr;
  GameAudioService::getInstance();
  GameAudioService::preloadAll();
  if (!scene->initWithTmxFile(tmx, resourcePath)) {
    delete scene;
    return nullptr;
  }
  scene->autorelease();
  return scene;
}

// Both lambdas capture this scene, so they must be off the dispatcher before it goes. The null
// checks cover a scene whose initWithTmxFile returned before registering them.
MainScene::~MainScene() {
  engine::EventDispatcher* dispatcher = engine::Stage::getInstance()->getEventDispatcher();
  if (loginListener) dispatcher->removeEventListener(loginListener.get());
  if (logoutListener) dispatcher->removeEventListener(logoutListener.get());
}

// A scene without a map is of no use, so the plain init refuses; initWithTmxFile calls Scene::init
// directly.
bool MainScene::init() { return false; }

bool MainScene::initWithTmxFile(const std::string& tmx, const std::string& resourcePath) {
  if (tmx.empty()) return false;
  if (!Scene::init()) return false;

  loginListener = EventManage::registerEvent(
      LOGIN_EVENT, this, [this](engine::EventCustom* e) { onReceiveLoginEvent(e); });
  logoutListener = EventManage::registerEvent(
      LOGIN_OUT_EVENT, this, [this](engine::EventCustom* e) { onReceiveLoginOutEvent(e); });

  wordMap = MainWordMap::create(tmx, resourcePath);
  if (!wordMap) {
    // With a resource path `tmx` holds the whole XML text, which is kept out of the log.
    engine::log("main", "the village map %s did not load; no main scene",
                resourcePath.empty() ? tmx.c_str() : "(inline XML)");
    return false;
  }
  engine::launchMark("village map built");
  wordMap->setName(kWordMapName);
  addChild(wordMap);

  if (GameAudioService* audio = GameAudioService::getInstance()) audio->playMusic();
  // Comes last, when the listeners and the map are in place, so that a login event raised from
  // here on is heard and has a map to fill.
  UserService::init();
  return true;
}

void MainScene::onReceiveLoginEvent(engine::EventCustom* /*event*/) { loadData(); }

// Raising the session number makes replies still under way stale. While a retry waits no reply
// will come to hide the loading display, so it is hidden here; for a request under way the stale
// reply does that.
void MainScene::onReceiveLoginOutEvent(engine::EventCustom* /*event*/) {
  ++session;
  if (isRetryPending()) {
    unschedule(kRetryKey);
    GameControllerService::getInstance()->hideLoading();
  }
  retryDelay = kFirstRetryDelay;
  if (wordMap) wordMap->clearData();
}

bool MainScene::isRetryPending() const { return isScheduled(kRetryKey); }

// Each request remembers the session it was sent in. Sent in session 4 and answered after a logout
// has made it 5, the reply fails the comparison and its data is dropped, yet it still hides the
// loading display that this method showed.
void MainScene::loadData() {
  // A login while a retry waits sends now; the waiting retry is then not needed.
  unschedule(kRetryKey);
  GameControllerService::getInstance()->showLoading(kLoadingText);
  const uint64_t askedIn = session;
  // The scene is the request's target: if it is gone when the reply comes, nothing runs.
  BackendService::getInstance()->send(GetVillageMemberAcreApi::create(
      this,
      [this, askedIn](const char* data) {
        if (askedIn != session) {
          GameControllerService::getInstance()->hideLoading();
          return;
        }
        onLoadMapDataSuccess(data);
      },
      [this, askedIn](int code, const char* message) {
        if (askedIn != session) {
          GameControllerService::getInstance()->hideLoading();
          return;
        }
        onLoadMapDataError(code, message);
      }));
}

// Null data, text that does not parse, or JSON other than an array leaves the map as it is. The
// retry delay is reset before those checks, as the request itself succeeded.
void MainScene::onLoadMapDataSuccess(const char* data) {
  const uint64_t askedIn = session;
  GameControllerService::getInstance()->hideLoading();
  // The host may log out from inside hideLoading; the list then belongs to an ended session.
  if (askedIn != session) return;
  retryDelay = kFirstRetryDelay;
  if (!data) return;
  cJSON* root = cJSON_Parse(data);
  if (!root) return;
  if (!cJSON_IsArray(root)) {
    cJSON_Delete(root);
    return;
  }
  std::vector<LandDataInfo*> records;
  const cJSON* element = nullptr;
  cJSON_ArrayForEach(element, root) {
    // parseJson takes text, so each element is printed back to a string of its own, released with
    // cJSON_free. An element that cannot be parsed is left out, and the rest of the list still
    // counts.
    char* text = cJSON_Print(element);
    if (!text) continue;
    auto* record = new (std::nothrow) LandDataInfo();
    if (record && record->parseJson(text) == 0) {
      records.push_back(record);
    } else {
      delete record;
    }
    cJSON_free(text);
  }
  cJSON_Delete(root);
  // An empty list does not reach the map, so lands already shown stay. The records are handed over
  // as raw pointers and are not deleted here.
  if (!records.empty() && wordMap) wordMap->setData(records);
}

void MainScene::onLoadMapDataError(int /*code*/, const char* /*message*/) {
  // An expired session has already ended (and cleared the map) by now: nothing to reload.
  if (!UserService::isLogin()) {
    GameControllerService::getInstance()->hideLoading();
    retryDelay = kFirstRetryDelay;
    return;
  }
  // The current delay is taken before it is doubled: the first failure waits kFirstRetryDelay, the
  // second twice that, the third four times, up to kMaxRetryDelay. The loading display stays up
  // during the wait. The key lets a new login or a logout cancel the retry.
  const float delay = retryDelay;
  retryDelay = std::min(retryDelay * 2.f, kMaxRetryDelay);
  scheduleOnce([this](float) { loadData(); }, delay, kRetryKey);
}
