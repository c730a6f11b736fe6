// The picture cache's file names, PNG check, writes, download request and reply handling.
#include "core/widgets/OnlineImageCache.h"

#include <cstdint>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/gfx/Image.h"
#include "engine/gfx/Sprite.h"
#include "engine/gfx/TextureCache.h"
#include "engine/io/FileUtils.h"
#include "engine/io/HttpClient.h"
#include "engine/io/HttpRequest.h"
#include "engine/io/HttpResponse.h"

namespace {

constexpr const char* kCacheFolderName = "online_images/";
constexpr size_t kLoggedUrlLength = 120;

uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

void compressBlock(uint32_t state[8], const uint8_t block[64]) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = (uint32_t(block[i * 4]) << 24) | (uint32_t(block[i * 4 + 1]) << 16) |
           (uint32_t(block[i * 4 + 2]) << 8) | uint32_t(block[i * 4 + 3]);
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

}  // namespace

std::string OnlineImageCache::sha256Hex(const std::string& text) {
  uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const size_t length = text.size();
  size_t offset = 0;
  for (; offset + 64 <= length; offset += 64) compressBlock(state, bytes + offset);

  // Padding: a 1 bit, zeros, then the message length in bits as a big-endian 64-bit number.
  uint8_t tail[128] = {};
  const size_t rest = length - offset;
  std::memcpy(tail, bytes + offset, rest);
  tail[rest] = 0x80;
  const size_t tailLength = rest + 9 <= 64 ? 64 : 128;
  const uint64_t bits = static_cast<uint64_t>(length) * 8;
  for (int i = 0; i < 8; ++i) tail[tailLength - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  for (size_t block = 0; block < tailLength; block += 64) compressBlock(state, tail + block);

  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (uint32_t word : state)
    for (int shift = 28; shift >= 0; shift -= 4) hex += kHex[(word >> shift) & 0xF];
  return hex;
}

std::string OnlineImageCache::getCacheFolder() {
  return engine::FileUtils::getInstance()->getWritablePath() + kCacheFolderName;
}

std::string OnlineImageCache::getImagePath(const std::string& url) {
  return getCacheFolder() + sha256Hex(url) + ".png";
}

bool OnlineImageCache::isExist(const std::string& url) {
  return engine::FileUtils::getInstance()->isFileExist(getImagePath(url));
}

std::string OnlineImageCache::describeUrl(const std::string& url) {
  std::string shown = url.substr(0, url.find_first_of("?#"));
  if (shown.size() > kLoggedUrlLength) shown = shown.substr(0, kLoggedUrlLength) + "...";
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return shown;
}

std::string OnlineImageCache::saveImage(const std::string& url, const std::vector<char>& data) {
  engine::Image decoded;
  std::string reason;
  if (!engine::decodePng(reinterpret_cast<const uint8_t*>(data.data()), data.size(), decoded, &reason)) {
    engine::log("main", "IMAGE: %s is not a readable PNG (%s); keeping the placeholder",
                describeUrl(url).c_str(), reason.c_str());
    return "";
  }
  engine::FileUtils* files = engine::FileUtils::getInstance();
  const std::string path = getImagePath(url);
  if (!files->createDirectory(getCacheFolder()) || !files->writeDataToFile(data.data(), data.size(), path)) {
    engine::log("main", "IMAGE: cannot write the picture of %s to the cache", describeUrl(url).c_str());
    return "";
  }
  return path;
}

void OnlineImageCache::download(const std::string& url, ResponseHandler handler) {
  engine::HttpRequest* request = engine::HttpRequest::create();
  request->setUrl(url);
  request->setRequestType(engine::HttpRequest::Type::GET);
  request->setResponseCallback(std::move(handler));
  engine::HttpClient::getInstance()->send(request);
}

void OnlineImageCache::showDownloaded(engine::Sprite* sprite, const std::string& url, engine::HttpResponse* response) {
  if (!response || !response->isSucceed()) {
    engine::log("main", "IMAGE: download of %s failed (%ld); keeping the placeholder", describeUrl(url).c_str(),
                response ? response->getResponseCode() : -1L);
    return;
  }
  const std::string path = saveImage(url, response->getResponseData());
  if (path.empty()) return;
  if (engine::Texture2D* texture = engine::TextureCache::getInstance()->addImage(path)) sprite->setTexture(texture);
}
