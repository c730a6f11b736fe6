// MainScene: the game's only scene. It loads the village's sprite sheets, starts the game audio,
// holds the village map (child "word_map") and keeps the map's lands in step with the session:
// every login announcement requests the land list and hands the records to the map; every
// logout clears the map. Its initialisation restores a stored session (UserService::init), so
// with a stored token the first land-list request leaves during create().
//
// A failed land-list request is sent again while a user stays logged in, after 1 s, doubling
// up to 30 s (scheduled on the scene, so the engine's clock drives it); the loading indicator
// stays up meanwhile. When the session ends the retry stops and the indicator is hidden. A
// reply that arrives after the session it was asked for has ended is dropped.
//
// Ownership: create() returns an autoreleased scene, or null when `tmx` is empty or the map
// does not load. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/RefPtr.h"
#include "engine/base/Scene.h"
#include "engine/events/EventListenerCustom.h"

namespace engine {
class EventCustom;
}  // namespace engine

class MainWordMap;

class MainScene : public engine::Scene {
 public:
  static constexpr const char* kWordMapName = "word_map";
  static constexpr const char* kLoadingText = "正在请求中";
  // Retry delays of the land list, seconds.
  static constexpr float kFirstRetryDelay = 1.f;
  static constexpr float kMaxRetryDelay = 30.f;
  static constexpr const char* kRetryKey = "main_scene_load_retry";

  static MainScene* create(const std::string& tmx, const std::string& resourcePath);
  // Starts decoding the sprite sheets create() loads, on other threads, ahead of it.
  static void prefetchSheets();
  ~MainScene() override;
  const char* typeName() const override { return "MainScene"; }

  virtual bool initWithTmxFile(const std::string& tmx, const std::string& resourcePath);
  // Usable only through create(): always false.
  bool init() override;

  void onReceiveLoginEvent(engine::EventCustom* event);
  void onReceiveLoginOutEvent(engine::EventCustom* event);
  void loadData();
  void onLoadMapDataSuccess(const char* data);
  void onLoadMapDataError(int code, const char* message);

  MainWordMap* getWordMap() const { return wordMap; }
  // The delay before the next retry, seconds.
  float getRetryDelay() const { return retryDelay; }
  bool isRetryPending() const;

 private:
  MainScene() = default;

  MainWordMap* wordMap = nullptr;  // child
  // Retained: the dispatcher may drop its listeners (a reset) before the scene goes.
  engine::RefPtr<engine::EventListenerCustom> logoutListener;
  engine::RefPtr<engine::EventListenerCustom> loginListener;
  float retryDelay = kFirstRetryDelay;
  // Counts logouts; a reply asked for under an earlier count belongs to an ended session.
  uint64_t session = 0;
};
