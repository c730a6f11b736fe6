// TextureCache: loads pictures (PNG, JPEG or WebP, told by content) through the FileUtils search path and keeps them, one texture
// per full path, until removed.
//
// Texture key: the build's four 32-bit key parts are installed with setTextureKeyPart(0..3)
// before the first load. No shipped texture is encrypted, so plain picture files load as they
// are; a file in no format the decoders know is refused with a "TEXTURE: ..." log line (encrypted textures are not
// decoded).
// Prefetching: prefetch(path) starts reading and decoding a picture on a thread of its own, so
// the pictures a scene is about to load decode at once on several cores; the addImage that
// later asks for that path takes the result (waiting for it if need be) and behaves exactly as
// if it had decoded the file itself (same pixels, same errors and log lines).
// Main thread only (the decoding threads touch no cache state).
#pragma once

#include <array>
#include <cstdint>
#include <future>
#include <string>
#include <unordered_map>

#include "engine/base/RefPtr.h"
#include "engine/gfx/Texture2D.h"

namespace engine {

class TextureCache {
 public:
  static TextureCache* getInstance();

  // The texture of `path` (a name on the search path, or an absolute path); loads it on first
  // use. Null with one "TEXTURE: ..." log line when the file is missing or not a readable picture.
  // The cache keeps the texture; retain it to keep it past removeTexture/removeAllTextures.
  Texture2D* addImage(const std::string& path);
  // Registers an in-memory texture under `key` (replacing any earlier one); returns it.
  Texture2D* addImage(Image image, const std::string& key);
  // Starts decoding `path` on another thread for a later addImage of it; nothing when the path
  // is not found, already loaded or already being prefetched.
  void prefetch(const std::string& path);
  // Null when `path` has not been loaded.
  Texture2D* getTextureForKey(const std::string& path) const;
  void removeTextureForKey(const std::string& path);
  void removeAllTextures();
  size_t getTextureCount() const { return textures_.size(); }

  // Index 0..3; other indices are refused with a log line. A part set once textures are loaded
  // is logged: it applies to later loads only.
  void setTextureKeyPart(int index, uint32_t value);
  const std::array<uint32_t, 4>& getTextureKey() const { return key_; }

  // The last load failure ("" after a successful load); for callers that report it further.
  const std::string& lastError() const { return lastError_; }

 private:
  TextureCache() = default;
  std::string resolve(const std::string& path) const;
  // What reading and decoding one file gave (see decodeFile).
  struct Decoded {
    enum class Status { OK, UNKNOWN_FORMAT, FAILED } status = Status::FAILED;
    Image image;
    std::string reason;
  };
  static Decoded decodeFile(const std::string& full);
  std::unordered_map<std::string, std::future<Decoded>> prefetched_;  // by full path
  std::unordered_map<std::string, RefPtr<Texture2D>> textures_;
  std::array<uint32_t, 4> key_{};
  std::string lastError_;
};

}  // namespace engine
