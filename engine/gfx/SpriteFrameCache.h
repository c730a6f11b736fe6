// SpriteFrameCache: the named sprite frames of the loaded sprite sheets.
//
// Sheets are XML property lists as sprite packers write them, formats 2 and 3:
//   frames/<name>/frame "{{x,y},{w,h}}", offset "{x,y}", rotated, sourceSize "{w,h}"  (format 2)
//   frames/<name>/textureRect, spriteOffset, spriteSize, spriteSourceSize, textureRotated,
//   aliases                                                                            (format 3)
//   metadata/format, metadata/textureFileName or realTextureFileName (relative to the sheet).
// Frame names are UTF-8 and compared byte for byte ("施肥广场.png").
//
// A malformed sheet or a missing texture adds nothing: the call returns false and logs one
// "PLIST: ..." line; frames already in the cache stay as they were.
// Ownership: the cache retains its frames (and they their textures); frames it returns are
// borrowed until removed from the cache — a sprite that shows one retains it.
// Main thread only.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/gfx/SpriteFrame.h"

namespace engine {

class SpriteFrameCache {
 public:
  static SpriteFrameCache* getInstance();

  // Loads the sheet `plist` (a name on the search path); its texture comes from the sheet's
  // metadata, or the sheet's name with ".png" when the metadata names none. A sheet that was
  // loaded before is not loaded again (returns true).
  bool addSpriteFramesWithFile(const std::string& plist);
  // Starts decoding the sheet's texture on another thread (TextureCache::prefetch), so that
  // sheets loaded one after the other decode at the same time; the sheet itself is still loaded
  // by addSpriteFramesWithFile. Nothing for a sheet that is missing, malformed or loaded.
  void prefetch(const std::string& plist);
  // The same with the texture file named by the caller.
  bool addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile);
  // Loads a sheet from its XML text; texture names resolve against `folder` (may be empty). The
  // entry for fuzzers and tests. `error`, when given, receives the "PLIST: ..." message.
  bool loadSpriteSheetFromText(const std::string& xml, const std::string& folder,
                               std::string* error = nullptr);
  // Adds (or replaces) one frame under `name`.
  void addSpriteFrame(SpriteFrame* frame, const std::string& name);

  // Null when no frame of that name is loaded (no log line: callers decide).
  SpriteFrame* getSpriteFrameByName(const std::string& name) const;
  bool isSpriteFramesWithFileLoaded(const std::string& plist) const;
  size_t getSpriteFrameCount() const { return frames_.size(); }

  void removeSpriteFrameByName(const std::string& name);
  // Removes the frames that `plist` added.
  void removeSpriteFramesFromFile(const std::string& plist);
  void removeSpriteFrames();

 private:
  SpriteFrameCache() = default;
  // The sheet file's text and the texture it names (as loadSheet finds it), or false.
  static bool readSheet(const std::string& plist, std::string& full, std::string& xml, std::string& defaultTexture);
  bool loadSheet(const std::string& xml, const std::string& folder,
                 const std::string& textureOverride, const std::string& sheetKey,
                 const std::string& defaultTexture, std::string* error);

  std::unordered_map<std::string, RefPtr<SpriteFrame>> frames_;
  std::unordered_map<std::string, std::vector<std::string>> framesBySheet_;
};

}  // namespace engine
