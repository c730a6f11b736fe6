// GameAudioService over the silent audio backend: which calls reach the player, the ids kept
// per type, and the "sound_off" / "music_off" switches read from a real settings file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/services/GameAudioService.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Settings.h"
#include "engine/platform/audio/SilentAudio.h"

namespace {

using Call = engine::SilentAudio::Call;

// Points the settings at a new temporary directory for each test and records what reaches the
// player. The service is a singleton, so the ids it has recorded for the types can carry over from
// one test to the next.
class GameAudioServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vk-audio-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    engine::FileUtils::getInstance()->setWritablePath(dir + "/");
    // Comes after the writable path is set, so that the settings are opened in the temporary
    // directory and the switches start without stored values.
    ASSERT_TRUE(engine::Settings::getInstance()->reopen());
    player = engine::AudioEngine::useSilentBackend();
    audio = GameAudioService::getInstance();
    ASSERT_NE(audio, nullptr);
    // The singleton may still hold switches read by an earlier test; re-reading them from the new
    // settings turns both on again.
    audio->updateAudioSetting();
  }
  void TearDown() override {
    // Closed before the directory is removed, so that the settings no longer use a file that is
    // about to vanish.
    engine::Settings::getInstance()->close();
    std::error_code ignored;
    // The overload with an error code reports a failed removal instead of throwing, so cleanup
    // cannot fail a test.
    std::filesystem::remove_all(dir, ignored);
  }
  // Flattens each recorded call to "op:file:id", so a whole sequence can be compared at once. A
  // call without a file leaves the middle empty, as in "stop::5", and one without an id shows -1.
  std::vector<std::string> ops() const {
    std::vector<std::string> out;
    for (const Call& c : player->calls()) out.push_back(c.op + ":" + c.file + ":" + std::to_string(c.id));
    return out;
  }

  std::string dir;
  engine::SilentAudio* player = nullptr;
  GameAudioService* audio = nullptr;
};

// Types 1 to 6 have a file. The rows for 0 and 7, just outside that range, must give an empty
// name.
TEST_F(GameAudioServiceTest, FileNamesByType) {
  const struct {
    int type;
    const char* file;
  } rows[] = {{0, ""}, {1, "music/backdrop.ogg"}, {2, "music/boat.ogg"}, {3, "music/cattle.ogg"},
              {4, "music/harvest.ogg"}, {5, "music/seaside.ogg"}, {6, "music/train.ogg"}, {7, ""}};
  for (const auto& row : rows) {
    EXPECT_EQ(audio->getMusicFileName(static_cast<GameAudioService::MusicType>(row.type)), row.file)
        << row.type;
  }
}

TEST_F(GameAudioServiceTest, PreloadAllAsksForTheSixFilesInOrder) {
  GameAudioService::preloadAll();
  EXPECT_EQ(ops(), (std::vector<std::string>{
                       "preload:music/backdrop.ogg:-1", "preload:music/boat.ogg:-1",
                       "preload:music/cattle.ogg:-1", "preload:music/harvest.ogg:-1",
                       "preload:music/seaside.ogg:-1", "preload:music/train.ogg:-1"}));
}

TEST_F(GameAudioServiceTest, PlayMusicLoopsAtFullVolumeAndKeepsTheNewestId) {
  const int first = audio->playMusic();
  const int second = audio->playMusic();
  ASSERT_EQ(player->calls().size(), 2u);
  EXPECT_EQ(player->calls()[0].file, "music/backdrop.ogg");
  EXPECT_TRUE(player->calls()[0].loop);
  EXPECT_FLOAT_EQ(player->calls()[0].volume, 1.0f);
  EXPECT_NE(first, second);
  // Both plays used the same type, and the second id replaced the first. Stopping by type
  // therefore reaches `second`; `first` can be addressed only by the id its caller kept.
  audio->stop(GameAudioService::BACKDROP);
  EXPECT_EQ(player->calls().back().op, "stop");
  EXPECT_EQ(player->calls().back().id, second);
}

// BOAT stands for a type that was never played. Since the service is a singleton, this relies on
// no other test here playing BOAT.
TEST_F(GameAudioServiceTest, OperationsReachOnlyRecordedTypes) {
  player->clearCalls();
  audio->stop(GameAudioService::BOAT);
  audio->pause(GameAudioService::BOAT);
  audio->resume(GameAudioService::BOAT);
  audio->setVolume(GameAudioService::BOAT, 0.5f);
  EXPECT_TRUE(player->calls().empty());

  const int train = audio->playSound(GameAudioService::TRAIN, false, 0.25f);
  audio->stop(GameAudioService::TRAIN);
  audio->pause(GameAudioService::TRAIN);  // the stopped id, again
  audio->resume(GameAudioService::TRAIN);
  audio->setVolume(GameAudioService::TRAIN, 0.75f);
  const std::string id = std::to_string(train);
  // All four later operations carry the id from the play call: stopping does not make the service
  // forget it. They name no file, hence the double colons.
  EXPECT_EQ(ops(), (std::vector<std::string>{"play2d:music/train.ogg:" + id, "stop::" + id,
                                             "pause::" + id, "resume::" + id, "setVolume::" + id}));
  EXPECT_FLOAT_EQ(player->calls()[0].volume, 0.25f);
  EXPECT_FALSE(player->calls()[0].loop);
  EXPECT_FLOAT_EQ(player->calls().back().volume, 0.75f);
}

// Type 9 has no file, so nothing plays, yet the invalid id is recorded for it. That is why the
// stop below does reach the player, unlike the one for a type never played.
TEST_F(GameAudioServiceTest, UnknownTypePlaysNothingAndKeepsTheInvalidId) {
  const int id = audio->playSound(static_cast<GameAudioService::MusicType>(9), false, 1.f);
  EXPECT_EQ(id, engine::AudioEngine::kInvalidId);
  audio->stop(static_cast<GameAudioService::MusicType>(9));
  EXPECT_EQ(player->calls().back().op, "stop");
  EXPECT_EQ(player->calls().back().id, engine::AudioEngine::kInvalidId);
}

// Neither call needs a recorded type: both are passed on even though nothing was played in this
// test.
TEST_F(GameAudioServiceTest, StopAllAndUnloadAllReachThePlayer) {
  audio->stopAll();
  audio->unloadAll();
  EXPECT_EQ(ops(), (std::vector<std::string>{"stopAll::-1", "uncacheAll::-1"}));
}

TEST_F(GameAudioServiceTest, SwitchesFollowTheSettingsAfterAnUpdate) {
  // The stored keys say "off" while the getters say "on", so a missing key, read as false, means
  // switched on.
  EXPECT_TRUE(audio->isMusicOn());
  EXPECT_TRUE(audio->isSoundOn());
  engine::Settings::getInstance()->setBoolForKey("music_off", true);
  EXPECT_TRUE(audio->isMusicOn());  // not re-read yet
  audio->updateAudioSetting();
  EXPECT_FALSE(audio->isMusicOn());
  EXPECT_TRUE(audio->isSoundOn());
  // The switch is for callers to honour; the music still starts.
  EXPECT_GE(audio->playMusic(), 0);
  // The two keys now get opposite values, the reverse of the step before, so switches that were
  // mixed up or stuck would show.
  engine::Settings::getInstance()->setBoolForKey("sound_off", true);
  engine::Settings::getInstance()->setBoolForKey("music_off", false);
  audio->updateAudioSetting();
  EXPECT_TRUE(audio->isMusicOn());
  EXPECT_FALSE(audio->isSoundOn());
}

}  // namespace
