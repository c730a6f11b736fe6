// Choosing the audio backend.
#include "engine/platform/audio/AudioEngine.h"

#include <memory>

#include "engine/base/Log.h"
#include "engine/platform/audio/SilentAudio.h"

namespace engine {

namespace {
std::unique_ptr<AudioEngine>& current() {
  // Leaked on purpose: nodes may still stop their sounds while the process exits.
  static auto* instance = new std::unique_ptr<AudioEngine>();
  return *instance;
}
AudioDeviceOpener& deviceOpener() {
  static AudioDeviceOpener opener = nullptr;
  return opener;
}

}  // namespace

void AudioEngine::setDeviceBackend(AudioDeviceOpener opener) { deviceOpener() = opener; }

// The backend is chosen while the slot is empty: the opener is tried first, and a missing opener
// or a null from it ends in SilentAudio, so the result is never null.
AudioEngine* AudioEngine::getInstance() {
  std::unique_ptr<AudioEngine>& instance = current();
  if (!instance) {
    if (AudioDeviceOpener open = deviceOpener()) {
      instance.reset(open());
    } else {
      log("AUDIO", "no audio device backend in this program");
    }
    if (!instance) {
      log("AUDIO", "playing silently");
      instance = std::make_unique<SilentAudio>();
    }
  }
  return instance.get();
}

// Moving the new backend into the slot deletes the one before it, so pointers kept from an earlier
// getInstance() are dead after this call.
SilentAudio* AudioEngine::useSilentBackend() {
  auto silent = std::make_unique<SilentAudio>();
  SilentAudio* result = silent.get();
  current() = std::move(silent);
  return result;
}

}  // namespace engine
