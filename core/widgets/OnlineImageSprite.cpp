// The downloaded-picture sprite: cache look-up, placeholder and download.
#include "core/widgets/OnlineImageSprite.h"

#include <new>

#include "core/widgets/OnlineImageCache.h"
#include "engine/base/Log.h"
#include "engine/gfx/TextureCache.h"

OnlineImageSprite* OnlineImageSprite::create(const std::string& url, const std::string& placeholderFile) {
  auto* sprite = new (std::nothrow) OnlineImageSprite();
  if (!sprite) return nullptr;
  if (!sprite->init(url, placeholderFile)) {
    // The sprite is not yet autoreleased here, so it has to be deleted directly.
    delete sprite;
    return nullptr;
  }
  sprite->autorelease();
  return sprite;
}

OnlineImageSprite::~OnlineImageSprite() = default;

bool OnlineImageSprite::init(const std::string& url, const std::string& placeholderFile) {
  // Stored before any download starts, because onDownloadCompleted and saveImage use it to tell
  // which picture the bytes belong to.
  imageUrl = url;
  engine::TextureCache* textures = engine::TextureCache::getInstance();
  engine::Texture2D* texture = nullptr;
  // Checked once and reused below: a cached file that fails to load still counts as cached, so the
  // placeholder shows and no request is sent.
  const bool cached = isExist(url);
  if (cached) {
    texture = textures->addImage(getImagePath(url));
    if (!texture) {
      engine::log("main", "IMAGE: the cached picture of %s does not load; showing the placeholder",
                  OnlineImageCache::describeUrl(url).c_str());
    }
  }
  // Loaded only when the cache gave no texture, so a missing placeholder file does no harm while
  // the cached picture loads.
  if (!texture) texture = textures->addImage(placeholderFile);
  if (!texture || !initWithTexture(texture)) return false;
  // Only now: the download holds the sprite, which a failed creation would delete.
  if (!cached) downloadImage(url);
  return true;
}

bool OnlineImageSprite::isExist(const std::string& url) { return OnlineImageCache::isExist(url); }

std::string OnlineImageSprite::getImagePath(const std::string& url) { return OnlineImageCache::getImagePath(url); }

// The reply is handled under imageUrl, not under this argument, so pass the URL that init was
// given.
void OnlineImageSprite::downloadImage(const std::string& url) { OnlineImageCache::downloadFor(this, url); }

void OnlineImageSprite::onDownloadCompleted(engine::HttpClient*, engine::HttpResponse* response) {
  OnlineImageCache::showDownloaded(this, imageUrl, response);
}

std::string OnlineImageSprite::saveImage(const std::vector<char>& data) {
  return OnlineImageCache::saveImage(imageUrl, data);
}
