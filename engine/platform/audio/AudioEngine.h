// AudioEngine: the engine's audio player — background music and sound effects from Ogg Vorbis
// files on the FileUtils search path.
//
// Every playback gets an id (>= 0); kInvalidId (-1) means the file was refused (empty name,
// missing or unreadable file). Ids are never reused in a process. Operations on an unknown or
// finished id do nothing.
//
// Backends (one file each): SdlMixerAudio plays through SDL2_mixer; SilentAudio plays nothing
// but hands out ids and records every call, for machines without an audio device (CI, a
// headless host, a library that brings no device backend) and for tests. getInstance() picks
// the backend at first use: the device backend a program installed with setDeviceBackend()
// when it opens, otherwise the silent one (one "AUDIO: ..." line). The engine itself knows no
// device: SdlMixerAudio lives in the desktop's platform library (vkengine_sdl), which vk-play
// links and installs; libvkcore.so plays silently. A host or a test may choose with
// useSilentBackend() before or after that; the previous backend is then dropped. A build with
// VK_AUDIO_SDL_MIXER=OFF (the arm64 one) has no SdlMixerAudio at all.
//
// Main thread only. The instance lives for the rest of the process.
#pragma once

#include <string>

namespace engine {

class AudioEngine;
// Opens an audio device backend; null when there is none (the opener logs why). The engine
// owns what it returns.
using AudioDeviceOpener = AudioEngine* (*)();

class SilentAudio;

class AudioEngine {
 public:
  static constexpr int kInvalidId = -1;

  static AudioEngine* getInstance();
  // The device backend getInstance() tries at its first use (null: none, silent). Call before
  // the first getInstance(); a backend chosen already stays.
  static void setDeviceBackend(AudioDeviceOpener opener);
  // Replaces the current backend with a fresh silent one and returns it (owned by the engine).
  static SilentAudio* useSilentBackend();

  virtual ~AudioEngine() = default;

  // Starts a playback of `file`; volume 0..1 (clamped; NaN or infinite is silent). kInvalidId
  // when the file is refused.
  virtual int play2d(const std::string& file, bool loop = false, float volume = 1.f) = 0;
  virtual void stop(int audioId) = 0;
  virtual void pause(int audioId) = 0;
  virtual void resume(int audioId) = 0;
  virtual void setVolume(int audioId, float volume) = 0;
  // Loads and decodes `file` ahead of its first play2d; a refused file logs one line.
  virtual void preload(const std::string& file) = 0;
  virtual void stopAll() = 0;
  // Drops the decoded data of `file` (stopping its playbacks), or of every file.
  virtual void uncache(const std::string& file) = 0;
  virtual void uncacheAll() = 0;
  // The backend's name: "sdl_mixer" or "silent".
  virtual const char* backendName() const = 0;
};

}  // namespace engine
