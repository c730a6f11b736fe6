// Texture2D: an Image with a version counter and a design-unit size.
#include "engine/gfx/Texture2D.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/gfx/ArtScale.h"

namespace engine {

namespace {
uint64_t nextVersion() {
  static std::atomic<uint64_t> version{0};
  return ++version;
}

// Never destroyed: textures may be released during the process's exit.
std::mutex& listenersMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::vector<std::pair<void*, Texture2D::RetireListener>>& listeners() {
  static auto* list = new std::vector<std::pair<void*, Texture2D::RetireListener>>;
  return *list;
}

void retire(uint64_t version) {
  std::lock_guard<std::mutex> lock(listenersMutex());
  for (const auto& entry : listeners()) entry.second(entry.first, version);
}
}  // namespace

void Texture2D::addRetireListener(void* owner, RetireListener listener) {
  std::lock_guard<std::mutex> lock(listenersMutex());
  listeners().emplace_back(owner, listener);
}

void Texture2D::removeRetireListener(void* owner) {
  std::lock_guard<std::mutex> lock(listenersMutex());
  auto& list = listeners();
  for (size_t i = 0; i < list.size();) {
    if (list[i].first == owner) list.erase(list.begin() + long(i));
    else ++i;
  }
}

Texture2D::~Texture2D() { retire(version_); }

Texture2D::Texture2D(Image image) : image_(std::move(image)), version_(nextVersion()) {}

Texture2D* Texture2D::createWithImage(Image image) {
  if (image.empty()) return nullptr;
  auto* texture = new Texture2D(std::move(image));
  texture->autorelease();
  return texture;
}

void Texture2D::setImage(Image image) {
  const uint64_t old = version_;
  image_ = std::move(image);
  version_ = nextVersion();
  retire(old);
}

void Texture2D::setOpaqueKnown(bool opaque) {
  opaqueChecked_ = version_;
  opaque_ = opaque && !image_.empty();
}

bool Texture2D::isOpaque() const {
  if (opaqueChecked_ != version_) {
    opaqueChecked_ = version_;
    opaque_ = !image_.empty();
    // The pixels' words ANDed a block at a time (a loop the compiler vectorises), stopping at the
    // first block with a pixel that is not opaque.
    const uint8_t* p = image_.pixels.data();
    const size_t count = image_.pixels.size() / 4;
    constexpr size_t kBlock = 1024;
    for (size_t start = 0; start < count && opaque_; start += kBlock) {
      const size_t end = std::min(count, start + kBlock);
      uint32_t all = 0xFFFFFFFFu;
      for (size_t i = start; i < end; ++i) all &= loadPixel(p + i * 4);
      opaque_ = (all >> 24) == 0xFF;
    }
  }
  return opaque_;
}

Size Texture2D::getContentSize() const {
  return ArtScale::toUnits(Size(float(image_.width), float(image_.height)));
}

}  // namespace engine
