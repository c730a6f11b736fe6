// Music and sounds of the game over the engine's audio player.
#include "core/services/GameAudioService.h"

#include <new>

#include "engine/io/Settings.h"
#include "engine/platform/audio/AudioEngine.h"

namespace {
GameAudioService* instance = nullptr;

// The list preloadAll walks. A new MusicType has to be added here as well as to getMusicFileName,
// or it is not preloaded.
constexpr GameAudioService::MusicType kAllTypes[] = {
    GameAudioService::BACKDROP, GameAudioService::BOAT,    GameAudioService::CATTLE,
    GameAudioService::HARVEST,  GameAudioService::SEASIDE, GameAudioService::TRAIN,
};
}  // namespace

GameAudioService* GameAudioService::getInstance() {
  // With std::nothrow a failed allocation leaves the pointer null instead of throwing, so callers
  // have to allow for null.
  if (!instance) instance = new (std::nothrow) GameAudioService();
  return instance;
}

GameAudioService::GameAudioService() { updateAudioSetting(); }

GameAudioService::~GameAudioService() { engine::AudioEngine::getInstance()->uncacheAll(); }

void GameAudioService::preloadAll() {
  GameAudioService* self = getInstance();
  for (MusicType type : kAllTypes) {
    // Without an instance the name stays empty and the loop preloads nothing, so preloadAll needs
    // no separate null check.
    const std::string file = self ? self->getMusicFileName(type) : std::string();
    if (!file.empty()) engine::AudioEngine::getInstance()->preload(file);
  }
}

std::string GameAudioService::getMusicFileName(MusicType type) const {
  switch (type) {
    case BACKDROP: return "music/backdrop.ogg";
    case BOAT: return "music/boat.ogg";
    case CATTLE: return "music/cattle.ogg";
    case HARVEST: return "music/harvest.ogg";
    case SEASIDE: return "music/seaside.ogg";
    case TRAIN: return "music/train.ogg";
  }
  return "";
}

int GameAudioService::playMusic() { return playSound(BACKDROP, true, 1.0f); }

// The new id overwrites the one recorded for the type: if BOAT was playing as 7 and starts again
// as 9, stop(BOAT) reaches 9 only.
int GameAudioService::playSound(MusicType type, bool loop, float volume) {
  const int id = engine::AudioEngine::getInstance()->play2d(getMusicFileName(type), loop, volume);
  audioIds[type] = id;
  return id;
}

// `*id` is written only when true is returned, which is why the callers leave their variable
// uninitialised and use it only after a true result. A type that was never played makes their call
// do nothing.
bool GameAudioService::recordedId(MusicType type, int* id) const {
  auto it = audioIds.find(type);
  if (it == audioIds.end()) return false;
  *id = it->second;
  return true;
}

void GameAudioService::stop(MusicType type) {
  int id;
  if (recordedId(type, &id)) engine::AudioEngine::getInstance()->stop(id);
}

void GameAudioService::pause(MusicType type) {
  int id;
  if (recordedId(type, &id)) engine::AudioEngine::getInstance()->pause(id);
}

void GameAudioService::resume(MusicType type) {
  int id;
  if (recordedId(type, &id)) engine::AudioEngine::getInstance()->resume(id);
}

void GameAudioService::setVolume(MusicType type, float volume) {
  int id;
  if (recordedId(type, &id)) engine::AudioEngine::getInstance()->setVolume(id, volume);
}

// audioIds is left as it is, so a later call for a type still hands its old id to the player.
void GameAudioService::stopAll() { engine::AudioEngine::getInstance()->stopAll(); }

void GameAudioService::unloadAll() { engine::AudioEngine::getInstance()->uncacheAll(); }

// The store holds "off" flags while the members mean "on", hence the negation: a missing key reads
// false and becomes true. The values are cached until the next call, and playbacks already running
// are not touched.
void GameAudioService::updateAudioSetting() {
  engine::Settings* settings = engine::Settings::getInstance();
  soundOn = !settings->getBoolForKey(kSoundOffKey, false);
  musicOn = !settings->getBoolForKey(kMusicOffKey, false);
}
