// SdlMixerAudio on SDL's dummy audio driver: the engine chooses it once installed, and the
// mixer volume each playback is given.
#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "engine/io/FileUtils.h"
#include "engine/platform/audio/AudioEngine.h"
#include "engine/platform/audio/SdlMixerAudio.h"

namespace {

// The mixer volume of the only busy channel.
int busyChannelVolume() {
  for (int channel = 0; channel < Mix_AllocateChannels(-1); ++channel)
    if (Mix_Playing(channel)) return Mix_Volume(channel, -1);
  return -1;
}

TEST(SdlMixerAudioTest, AnInstalledMixerIsWhatTheEnginePlaysThrough) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::unique_ptr<engine::SdlMixerAudio> probe(engine::SdlMixerAudio::create());
  if (!probe) GTEST_SKIP() << "SDL has no dummy audio driver here";
  probe.reset();
  engine::SdlMixerAudio::install();
  EXPECT_NE(dynamic_cast<engine::SdlMixerAudio*>(engine::AudioEngine::getInstance()), nullptr)
      << "the engine fell back to silence although the mixer was installed";
}

TEST(SdlMixerAudioTest, VolumeIsClampedAndANonFiniteOneIsSilent) {
  const char* source = std::getenv("VK_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "VK_SOURCE_DIR is set by CTest";
  engine::FileUtils::getInstance()->addSearchPath(std::string(source) + "/assets/", true);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::unique_ptr<engine::SdlMixerAudio> audio(engine::SdlMixerAudio::create());
  if (!audio) GTEST_SKIP() << "SDL has no dummy audio driver here";

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float volume;
    int mixer;
  } cases[] = {{1.f, MIX_MAX_VOLUME}, {0.5f, MIX_MAX_VOLUME / 2}, {0.f, 0},
               {2.f, MIX_MAX_VOLUME}, {-1.f, 0},  {nan, 0}, {inf, 0}, {-inf, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volume);
    // A volume the mixer cannot take would leave the channel at the full volume it had before.
    const int id = audio->play2d("music/boat.ogg", true, c.volume);
    ASSERT_GE(id, 0);
    EXPECT_EQ(busyChannelVolume(), c.mixer);
    audio->setVolume(id, 1.f);
    audio->setVolume(id, c.volume);
    EXPECT_EQ(busyChannelVolume(), c.mixer);
    audio->stop(id);
  }
}

}  // namespace
