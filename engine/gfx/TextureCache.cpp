// TextureCache: picture files (PNG, JPEG, WebP) from the search path, decoded once and kept by
// full path.
#include "engine/gfx/TextureCache.h"

#include <system_error>

#include "engine/base/LaunchTrace.h"
#include "engine/base/Log.h"
#include "engine/gfx/PixelCache.h"
#include "engine/io/FileUtils.h"

namespace engine {

// Turns picture names into shared textures. A name is resolved to a full path, which keys both the
// finished textures and the decodes still running on other threads. Loading looks among the
// finished ones first, then takes over a running decode, and decodes on the spot only when neither
// has the file. The decoding step is static and hands everything back by value, so the maps and
// the last error need no lock as long as one thread makes the calls.
TextureCache* TextureCache::getInstance() {
  static TextureCache* instance = new TextureCache();
  return instance;
}

std::string TextureCache::resolve(const std::string& path) const {
  if (path.empty()) return "";
  return FileUtils::getInstance()->fullPathForFilename(path);
}

Texture2D* TextureCache::addImage(const std::string& path) {
  const std::string full = resolve(path);
  if (full.empty()) {
    lastError_ = "TEXTURE: file not found: " + path;
    log("gfx", "%s", lastError_.c_str());
    return nullptr;
  }
  // Keyed by full path, so two names that resolve to the same file share one texture.
  auto found = textures_.find(full);
  if (found != textures_.end()) {
    lastError_.clear();
    return found->second.get();
  }
  Decoded decoded;
  auto pending = prefetched_.find(full);
  if (pending != prefetched_.end()) {
    // Blocks until the decoding thread is done. A future gives its result only once, so the entry
    // is erased straight after.
    decoded = pending->second.get();
    prefetched_.erase(pending);
  } else {
    decoded = decodeFile(full);
  }
  if (decoded.status == Decoded::Status::UNKNOWN_FORMAT) {
    lastError_ = "TEXTURE: not a PNG, JPEG or WebP file (encrypted textures are not supported): " + path;
    log("gfx", "%s", lastError_.c_str());
    return nullptr;
  }
  if (decoded.status == Decoded::Status::FAILED) {
    lastError_ = "TEXTURE: cannot decode " + path + ": " + decoded.reason;
    log("gfx", "%s", lastError_.c_str());
    return nullptr;
  }
  Texture2D* texture = Texture2D::createWithImage(std::move(decoded.image));
  if (!texture) {
    lastError_ = "TEXTURE: empty picture: " + path;
    log("gfx", "%s", lastError_.c_str());
    return nullptr;
  }
  launchMark(("decoded " + path).c_str());
  texture->setPath(full);
  // The texture arrives autoreleased; this entry is what keeps it alive afterwards.
  textures_[full] = texture;
  lastError_.clear();
  return texture;
}

// Also runs on prefetch threads, so failures travel back in status and reason, and addImage does
// the logging and sets lastError_.
TextureCache::Decoded TextureCache::decodeFile(const std::string& full) {
  Decoded out;
  const std::vector<uint8_t> data = FileUtils::getInstance()->getDataFromFile(full);
  const ImageFormat format = sniffImageFormat(data.data(), data.size());
  if (format == ImageFormat::UNKNOWN) {
    out.status = Decoded::Status::UNKNOWN_FORMAT;
    return out;
  }
  // Shipped PNG pictures are kept decoded across starts, checked against the file's bytes;
  // pictures in the writable folder (downloads) come and go, and are decoded each time.
  PixelCache* kept = PixelCache::getInstance();
  bool keep = format == ImageFormat::PNG && kept->enabled();
  if (keep) {
    const std::string writable = FileUtils::getInstance()->getWritablePath();
    // Non-zero means the path lies outside the writable folder: with "/data/vk/", "/data/vk/a.png"
    // compares 0 and is not kept, while "/app/a.png" is. An empty folder would be a prefix of
    // every path, hence the test before it.
    keep = writable.empty() || full.compare(0, writable.size(), writable) != 0;
  }
  PixelCache::Digest digest{};
  if (keep) {
    digest = PixelCache::digestOf(data.data(), data.size());
    if (kept->load(full, digest, out.image)) {
      out.status = Decoded::Status::OK;
      return out;
    }
  }
  out.status = decodeImage(data.data(), data.size(), out.image, &out.reason) ? Decoded::Status::OK
                                                                              : Decoded::Status::FAILED;
  if (keep && out.status == Decoded::Status::OK) kept->store(full, digest, out.image);
  return out;
}

void TextureCache::prefetch(const std::string& path) {
  const std::string full = resolve(path);
  if (full.empty() || textures_.count(full) || prefetched_.count(full)) return;
  try {
    // The async policy forces a separate thread; the default could put the decode off until get().
    // The future must be stored, since destroying it here would wait for the decode.
    prefetched_.emplace(full, std::async(std::launch::async, &TextureCache::decodeFile, full));
  } catch (const std::system_error&) {
    // No thread to be had: addImage decodes it when asked.
  }
}

Texture2D* TextureCache::addImage(Image image, const std::string& key) {
  Texture2D* texture = Texture2D::createWithImage(std::move(image));
  if (!texture) {
    log("gfx", "TEXTURE: empty picture for key %s", key.c_str());
    return nullptr;
  }
  // The key is used as given, without resolving it.
  textures_[key] = texture;
  return texture;
}

Texture2D* TextureCache::getTextureForKey(const std::string& path) const {
  auto found = textures_.find(path);
  // The raw key goes first so that in-memory keys match; a search-path name needs the second try.
  if (found == textures_.end()) found = textures_.find(resolve(path));
  return found == textures_.end() ? nullptr : found->second.get();
}

void TextureCache::removeTextureForKey(const std::string& path) {
  if (textures_.erase(path) == 0) textures_.erase(resolve(path));
}

// Running prefetches stay, and a later addImage can still take them.
void TextureCache::removeAllTextures() { textures_.clear(); }

void TextureCache::setTextureKeyPart(int index, uint32_t value) {
  // Checked while still signed: -1 cast to size_t would become a huge index.
  if (index < 0 || index >= static_cast<int>(key_.size())) {
    log("gfx", "TEXTURE: key part index %d out of range 0..3", index);
    return;
  }
  // A key only helps the textures loaded after it; earlier ones were read as they were.
  if (!textures_.empty())
    log("gfx", "TEXTURE: key part %d set after textures were loaded; it applies to later loads only", index);
  key_[static_cast<size_t>(index)] = value;
}

}  // namespace engine
