// SDL2_mixer playback: decoded chunks on mixer channels.
#include "engine/platform/audio/SdlMixerAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

namespace engine {

namespace {
constexpr int kChannels = 32;

// 0..1 to the mixer's 0..MIX_MAX_VOLUME. A non-finite volume (NaN slips through clamp and
// cannot become an int) is silence.
int mixVolume(float volume) {
  if (!std::isfinite(volume)) return 0;
  // Adding 0.5 rounds to the nearest step: 0.3 gives 38.4 + 0.5, cut to 38 of the mixer's 128.
  return static_cast<int>(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME + 0.5f);
}
}  // namespace

void SdlMixerAudio::install() {
  AudioEngine::setDeviceBackend([]() -> AudioEngine* { return create(); });
}

// Each failure undoes what was started before it, in reverse order, so a null return leaves no
// audio subsystem held.
SdlMixerAudio* SdlMixerAudio::create() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log("AUDIO", "no audio subsystem: %s", SDL_GetError());
    return nullptr;
  }
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    log("AUDIO", "no audio device: %s", Mix_GetError());
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  Mix_AllocateChannels(kChannels);
  auto* audio = new SdlMixerAudio();
  // One slot per mixer channel; channelOf and play2d take their bounds from this vector's size, so
  // it must match the number allocated.
  audio->channelIds_.assign(kChannels, kInvalidId);
  return audio;
}

// Playback stops before the chunks it reads from are freed, and the chunks go while the mixer is
// still open.
SdlMixerAudio::~SdlMixerAudio() {
  Mix_HaltChannel(-1);
  for (auto& entry : chunks_) Mix_FreeChunk(entry.second);
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Decodes a file at its first use and returns the cached chunk afterwards. A failure is not
// cached, so the next call tries again. The pointer belongs to chunks_ and dies in uncache or
// uncacheAll.
Mix_Chunk* SdlMixerAudio::load(const std::string& file) {
  if (file.empty()) return nullptr;
  auto it = chunks_.find(file);
  if (it != chunks_.end()) return it->second;
  const std::vector<uint8_t> data = FileUtils::getInstance()->getDataFromFile(file);
  if (data.empty()) {
    log("AUDIO", "cannot read %s", file.c_str());
    return nullptr;
  }
  // The chunk holds its own decoded copy; the file bytes can go after the call.
  SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
  // The 1 makes the mixer close rw itself, also when decoding fails.
  Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
  if (!chunk) {
    log("AUDIO", "cannot decode %s: %s", file.c_str(), Mix_GetError());
    return nullptr;
  }
  chunks_[file] = chunk;
  return chunk;
}

// A negative id is turned away first because kInvalidId marks free slots and would match one. A
// matching slot counts only while its channel is playing or paused, since nothing clears the slot
// when a sound ends by itself.
int SdlMixerAudio::channelOf(int audioId) const {
  if (audioId < 0) return -1;
  for (int channel = 0; channel < static_cast<int>(channelIds_.size()); ++channel) {
    if (channelIds_[channel] == audioId) {
      return Mix_Playing(channel) || Mix_Paused(channel) ? channel : -1;
    }
  }
  return -1;
}

int SdlMixerAudio::play2d(const std::string& file, bool loop, float volume) {
  Mix_Chunk* chunk = load(file);
  if (!chunk) return kInvalidId;
  const int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
  if (channel < 0 || channel >= static_cast<int>(channelIds_.size())) {
    log("AUDIO", "cannot play %s: %s", file.c_str(), Mix_GetError());
    return kInvalidId;
  }
  // A channel keeps the volume of its last sound, so it is set for every playback.
  Mix_Volume(channel, mixVolume(volume));
  const int id = nextId_++;
  channelIds_[channel] = id;
  return id;
}

void SdlMixerAudio::stop(int audioId) {
  const int channel = channelOf(audioId);
  if (channel >= 0) {
    Mix_HaltChannel(channel);
    channelIds_[channel] = kInvalidId;
  }
}

void SdlMixerAudio::pause(int audioId) {
  const int channel = channelOf(audioId);
  if (channel >= 0) Mix_Pause(channel);
}

void SdlMixerAudio::resume(int audioId) {
  const int channel = channelOf(audioId);
  if (channel >= 0) Mix_Resume(channel);
}

void SdlMixerAudio::setVolume(int audioId, float volume) {
  const int channel = channelOf(audioId);
  if (channel >= 0) Mix_Volume(channel, mixVolume(volume));
}

void SdlMixerAudio::preload(const std::string& file) { load(file); }

void SdlMixerAudio::stopAll() {
  Mix_HaltChannel(-1);
  std::fill(channelIds_.begin(), channelIds_.end(), kInvalidId);
}

void SdlMixerAudio::uncache(const std::string& file) {
  auto it = chunks_.find(file);
  if (it == chunks_.end()) return;
  // A chunk may play on several channels at once; each is halted before the memory goes.
  for (int channel = 0; channel < static_cast<int>(channelIds_.size()); ++channel) {
    if (Mix_GetChunk(channel) == it->second) {
      Mix_HaltChannel(channel);
      channelIds_[channel] = kInvalidId;
    }
  }
  Mix_FreeChunk(it->second);
  chunks_.erase(it);
}

void SdlMixerAudio::uncacheAll() {
  stopAll();
  for (auto& entry : chunks_) Mix_FreeChunk(entry.second);
  chunks_.clear();
}

}  // namespace engine
