// OnlineImageSprite: a plain sprite that shows a picture downloaded from a URL, kept in the
// OnlineImageCache. While the picture is not cached the placeholder image file shows and the
// picture is fetched once; it replaces the placeholder when it arrives as a PNG. A cached file
// that does not load leaves the placeholder and is not fetched again.
// The request does not keep the sprite alive: a sprite gone before its reply ignores it.
// Ownership: create returns an autoreleased sprite, or null. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/gfx/Sprite.h"

namespace engine {
class HttpClient;
class HttpResponse;
}  // namespace engine

class OnlineImageSprite : public engine::Sprite {
 public:
  // `placeholderFile` is an image file on the search path. Null when neither the cached
  // picture nor the placeholder can be loaded.
  static OnlineImageSprite* create(const std::string& url, const std::string& placeholderFile);
  ~OnlineImageSprite() override;
  const char* typeName() const override { return "OnlineImageSprite"; }

  bool init(const std::string& url, const std::string& placeholderFile);
  static bool isExist(const std::string& url);
  static std::string getImagePath(const std::string& url);
  void downloadImage(const std::string& url);
  void onDownloadCompleted(engine::HttpClient* client, engine::HttpResponse* response);
  // The cache file's path, or "" when the bytes are not a PNG or cannot be written.
  std::string saveImage(const std::vector<char>& data);
  const std::string& getImageUrl() const { return imageUrl; }

 protected:
  OnlineImageSprite() = default;

 private:
  std::string imageUrl;
};
