// GameAudioService: the game's access to the audio player — the six audio files, preloading,
// the looping background music, a playback per type, and the two persistent switches
// ("sound_off", "music_off" in the settings store; missing keys count as on).
//
// For each type the id of the latest playback started is kept, so stop/pause/resume/setVolume
// reach that playback; an earlier playback of the same type keeps running out of reach. Ids are
// kept after a stop. playMusic and playSound play whatever the switches say: callers that honour
// them ask isMusicOn/isSoundOn first. The switches are only read here; whoever writes them calls
// updateAudioSetting.
//
// Created on first getInstance() (null if allocation fails; the next call tries again) and
// never destroyed. Main thread only.
#pragma once

#include <string>
#include <unordered_map>

class GameAudioService {
 public:
  enum MusicType {
    BACKDROP = 1,  // "music/backdrop.ogg", the background music
    BOAT = 2,      // "music/boat.ogg"
    CATTLE = 3,    // "music/cattle.ogg"
    HARVEST = 4,   // "music/harvest.ogg"
    SEASIDE = 5,   // "music/seaside.ogg"
    TRAIN = 6,     // "music/train.ogg"
  };
  // Taken only by preload/unload, which do nothing.
  enum PreloadType { PRELOAD_ALL = 0 };

  static constexpr const char* kSoundOffKey = "sound_off";
  static constexpr const char* kMusicOffKey = "music_off";

  static GameAudioService* getInstance();
  // Asks the player to preload the six files, in type order.
  static void preloadAll();

  // The type's file; "" for any other value.
  std::string getMusicFileName(MusicType type) const;
  // The background music, looping at full volume; returns its id.
  int playMusic();
  int playSound(MusicType type, bool loop, float volume);
  void stop(MusicType type);
  void pause(MusicType type);
  void resume(MusicType type);
  void setVolume(MusicType type, float volume);
  void stopAll();
  void unloadAll();
  void preload(PreloadType) {}
  void unload(PreloadType) {}
  void updateAudioSetting();
  bool isMusicOn() const { return musicOn; }
  bool isSoundOn() const { return soundOn; }

  ~GameAudioService();

 private:
  GameAudioService();
  // The id recorded for `type`, or false when none is.
  bool recordedId(MusicType type, int* id) const;

  bool soundOn = true;
  bool musicOn = true;
  std::unordered_map<int, int> audioIds;
};
