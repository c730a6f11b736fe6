// SilentAudio: an audio backend that plays nothing. It hands out ids as a real player would
// (kInvalidId for an empty file name; files are not opened) and records every call, in order,
// so that tests can check what the game asked for.
#pragma once

#include <string>
#include <vector>

#include "engine/platform/audio/AudioEngine.h"

namespace engine {

class SilentAudio : public AudioEngine {
 public:
  // One call as the game made it. `id` is the id passed in or, for play2d, the id handed out.
  struct Call {
    std::string op;  // "play2d", "stop", "pause", "resume", "setVolume", "preload",
                     // "stopAll", "uncache", "uncacheAll"
    std::string file;
    int id = kInvalidId;
    bool loop = false;
    float volume = 0.f;
  };

  int play2d(const std::string& file, bool loop, float volume) override;
  void stop(int audioId) override;
  void pause(int audioId) override;
  void resume(int audioId) override;
  void setVolume(int audioId, float volume) override;
  void preload(const std::string& file) override;
  void stopAll() override;
  void uncache(const std::string& file) override;
  void uncacheAll() override;
  const char* backendName() const override { return "silent"; }

  const std::vector<Call>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }

 private:
  std::vector<Call> calls_;
  int nextId_ = 0;
};

}  // namespace engine
