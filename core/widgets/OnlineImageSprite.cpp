// The downloaded-picture sprite: cache look-up, placeholder and download.
#include "core/widgets/OnlineImageSprite.h"

#include <new>

#include "core/widgets/OnlineImageCache.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/base/WeakPtr.h"
#include "engine/gfx/TextureCache.h"
#include "engine/io/HttpResponse.h"

OnlineImageSprite* OnlineImageSprite::create(const std::string& url, const std::string& placeholderFile) {
  auto* sprite = new (std::nothrow) OnlineImageSprite();
  if (!sprite) return nullptr;
  if (!sprite->init(url, placeholderFile)) {
    delete sprite;
    return nullptr;
  }
  sprite->autorelease();
  return sprite;
}

OnlineImageSprite::~OnlineImageSprite() = default;

bool OnlineImageSprite::init(const std::string& url, const std::string& placeholderFile) {
  imageUrl = url;
  engine::TextureCache* textures = engine::TextureCache::getInstance();
  engine::Texture2D* texture = nullptr;
  if (isExist(url)) {
    texture = textures->addImage(getImagePath(url));
    if (!texture) {
      engine::log("main", "IMAGE: the cached picture of %s does not load; showing the placeholder",
                  OnlineImageCache::describeUrl(url).c_str());
    }
  } else {
    downloadImage(url);
  }
  if (!texture) texture = textures->addImage(placeholderFile);
  return texture && initWithTexture(texture);
}

bool OnlineImageSprite::isExist(const std::string& url) { return OnlineImageCache::isExist(url); }

std::string OnlineImageSprite::getImagePath(const std::string& url) { return OnlineImageCache::getImagePath(url); }

void OnlineImageSprite::downloadImage(const std::string& url) {
  engine::WeakPtr<OnlineImageSprite> weak(this);
  OnlineImageCache::download(url, [weak](engine::HttpClient* client, engine::HttpResponse* response) {
    engine::RefPtr<OnlineImageSprite> self(weak.get());
    if (self) self->onDownloadCompleted(client, response);
  });
}

void OnlineImageSprite::onDownloadCompleted(engine::HttpClient*, engine::HttpResponse* response) {
  if (!response || !response->isSucceed()) {
    engine::log("main", "IMAGE: download of %s failed (%ld); keeping the placeholder",
                OnlineImageCache::describeUrl(imageUrl).c_str(), response ? response->getResponseCode() : -1L);
    return;
  }
  const std::string path = saveImage(response->getResponseData());
  if (path.empty()) return;
  if (engine::Texture2D* texture = engine::TextureCache::getInstance()->addImage(path)) setTexture(texture);
}

std::string OnlineImageSprite::saveImage(const std::vector<char>& data) {
  return OnlineImageCache::saveImage(imageUrl, data);
}
