// The silent audio backend: ids and a call log, no sound.
#include "engine/platform/audio/SilentAudio.h"

namespace engine {

int SilentAudio::play2d(const std::string& file, bool loop, float volume) {
  // A refused call uses up no id: playing "a", "" and "b" on a new object returns 0, -1 and 1.
  const int id = file.empty() ? kInvalidId : nextId_++;
  // Refused calls are recorded too, and the volume is stored as passed, without clamping.
  calls_.push_back({"play2d", file, id, loop, volume});
  return id;
}

// The id is recorded even if it was never handed out.
void SilentAudio::stop(int audioId) { calls_.push_back({"stop", "", audioId}); }
void SilentAudio::pause(int audioId) { calls_.push_back({"pause", "", audioId}); }
void SilentAudio::resume(int audioId) { calls_.push_back({"resume", "", audioId}); }

void SilentAudio::setVolume(int audioId, float volume) {
  calls_.push_back({"setVolume", "", audioId, false, volume});
}

void SilentAudio::preload(const std::string& file) { calls_.push_back({"preload", file}); }
void SilentAudio::stopAll() { calls_.push_back({"stopAll", ""}); }
void SilentAudio::uncache(const std::string& file) { calls_.push_back({"uncache", file}); }
void SilentAudio::uncacheAll() { calls_.push_back({"uncacheAll", ""}); }

}  // namespace engine
