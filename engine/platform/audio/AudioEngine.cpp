// Choosing the audio backend.
#include "engine/platform/audio/AudioEngine.h"

#include <memory>

#include "engine/base/Log.h"
#if VK_AUDIO_SDL_MIXER
#include "engine/platform/audio/SdlMixerAudio.h"
#endif
#include "engine/platform/audio/SilentAudio.h"

namespace engine {

namespace {
std::unique_ptr<AudioEngine>& current() {
  // Leaked on purpose: nodes may still stop their sounds while the process exits.
  static auto* instance = new std::unique_ptr<AudioEngine>();
  return *instance;
}
}  // namespace

AudioEngine* AudioEngine::getInstance() {
  std::unique_ptr<AudioEngine>& instance = current();
  if (!instance) {
#if VK_AUDIO_SDL_MIXER
    instance.reset(SdlMixerAudio::create());
#else
    log("AUDIO", "built without SDL2_mixer");
#endif
    if (!instance) {
      log("AUDIO", "playing silently");
      instance = std::make_unique<SilentAudio>();
    }
  }
  return instance.get();
}

SilentAudio* AudioEngine::useSilentBackend() {
  auto silent = std::make_unique<SilentAudio>();
  SilentAudio* result = silent.get();
  current() = std::move(silent);
  return result;
}

}  // namespace engine
