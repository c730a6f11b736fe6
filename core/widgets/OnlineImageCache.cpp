// The picture cache's file names, picture check, writes, download request and reply handling.
#include "core/widgets/OnlineImageCache.h"

#include <cstdint>

#include "engine/base/Log.h"
#include "engine/gfx/Image.h"
#include "engine/gfx/Sprite.h"
#include "engine/gfx/TextureCache.h"
#include "engine/io/Digest.h"
#include "engine/io/FileUtils.h"
#include "engine/io/HttpClient.h"
#include "engine/io/HttpRequest.h"
#include "engine/io/HttpResponse.h"

namespace {

// The trailing slash matters: getImagePath appends the digest directly to the folder.
constexpr const char* kCacheFolderName = "online_images/";
constexpr size_t kLoggedUrlLength = 120;

}  // namespace

std::string OnlineImageCache::sha256Hex(const std::string& text) { return engine::Digest::sha256Hex(text); }

std::string OnlineImageCache::getCacheFolder() {
  return engine::FileUtils::getInstance()->getWritablePath() + kCacheFolderName;
}

std::string OnlineImageCache::getImagePath(const std::string& url) {
  const std::string digest = sha256Hex(url);
  // Without a digest every URL would share one name: no file at all is the safe answer.
  if (digest.empty()) return "";
  return getCacheFolder() + digest + ".png";
}

bool OnlineImageCache::isExist(const std::string& url) {
  const std::string path = getImagePath(url);
  // An empty path means the URL could not be hashed; it counts as not cached.
  return !path.empty() && engine::FileUtils::getInstance()->isFileExist(path);
}

std::string OnlineImageCache::describeUrl(const std::string& url) {
  // Without '?' or '#', find_first_of gives npos and substr keeps the whole URL.
  std::string shown = url.substr(0, url.find_first_of("?#"));
  if (shown.size() > kLoggedUrlLength) shown = shown.substr(0, kLoggedUrlLength) + "...";
  // Control characters, line breaks among them, become '?' so that a URL cannot split or garble a
  // log line.
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return shown;
}

std::string OnlineImageCache::saveImage(const std::string& url, const std::vector<char>& data) {
  // The decoded image serves only as a check and is dropped on return; what gets written is the
  // received bytes.
  engine::Image decoded;
  std::string reason;
  if (!engine::decodeImage(reinterpret_cast<const uint8_t*>(data.data()), data.size(), decoded, &reason)) {
    engine::log("main", "IMAGE: %s is not a readable picture (%s); keeping the placeholder",
                describeUrl(url).c_str(), reason.c_str());
    return "";
  }
  engine::FileUtils* files = engine::FileUtils::getInstance();
  const std::string path = getImagePath(url);
  // The order counts: the folder has to exist before the write, and a failure at one step skips
  // the later ones.
  if (path.empty() || !files->createDirectory(getCacheFolder()) || !files->writeDataToFile(data.data(), data.size(), path)) {
    engine::log("main", "IMAGE: cannot write the picture of %s to the cache", describeUrl(url).c_str());
    return "";
  }
  return path;
}

void OnlineImageCache::download(const std::string& url, ResponseHandler handler) {
  engine::HttpRequest* request = engine::HttpRequest::create();
  request->setUrl(url);
  request->setRequestType(engine::HttpRequest::Type::GET);
  // The handler is moved into the request, so it must be set before send() and not used here
  // afterwards.
  request->setResponseCallback(std::move(handler));
  engine::HttpClient::getInstance()->send(request);
}

// `sprite` is used without a null check and must stay alive for the whole call; downloadFor
// ensures that by holding a RefPtr around its callback.
void OnlineImageCache::showDownloaded(engine::Sprite* sprite, const std::string& url, engine::HttpResponse* response) {
  if (!response || !response->isSucceed()) {
    // A null response is logged with code -1.
    engine::log("main", "IMAGE: download of %s failed (%ld); keeping the placeholder", describeUrl(url).c_str(),
                response ? response->getResponseCode() : -1L);
    return;
  }
  const std::string path = saveImage(url, response->getResponseData());
  // saveImage has already logged the reason.
  if (path.empty()) return;
  // The texture is loaded from the file just written, by the same path a later cache hit takes. If
  // that load fails, the sprite keeps its current picture.
  if (engine::Texture2D* texture = engine::TextureCache::getInstance()->addImage(path)) sprite->setTexture(texture);
}
