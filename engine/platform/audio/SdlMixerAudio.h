// SdlMixerAudio: the audio backend on SDL2_mixer. Every file is decoded whole into a chunk
// (the game's tracks are short loops) and each playback takes a mixer channel, so music and
// sounds mix freely and each has its own id. 32 channels; when all are busy play2d refuses.
// Supports what the installed SDL2_mixer decodes (Ogg Vorbis for the game's files).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/platform/audio/AudioEngine.h"

struct Mix_Chunk;

namespace engine {

class SdlMixerAudio : public AudioEngine {
 public:
  // Opens the audio device; null (one "AUDIO: ..." line) when there is none. The caller owns
  // the new object (not reference counted) and deletes it to close the device.
  static SdlMixerAudio* create();
  // Makes this the device backend the engine tries at its first use (AudioEngine::getInstance).
  static void install();
  ~SdlMixerAudio() override;

  int play2d(const std::string& file, bool loop, float volume) override;
  void stop(int audioId) override;
  void pause(int audioId) override;
  void resume(int audioId) override;
  void setVolume(int audioId, float volume) override;
  void preload(const std::string& file) override;
  void stopAll() override;
  void uncache(const std::string& file) override;
  void uncacheAll() override;
  const char* backendName() const override { return "sdl_mixer"; }

 private:
  SdlMixerAudio() = default;
  Mix_Chunk* load(const std::string& file);
  // The channel that plays `audioId` now, or -1 when it has finished or is unknown.
  int channelOf(int audioId) const;

  std::unordered_map<std::string, Mix_Chunk*> chunks_;
  std::vector<int> channelIds_;  // per channel, the id of its latest playback (-1: none)
  int nextId_ = 0;
};

}  // namespace engine
