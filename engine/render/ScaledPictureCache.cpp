// ScaledPictureCache: keys compared bit for bit, entries dropped when a frame does not use them.
#include "engine/render/ScaledPictureCache.h"

#include <cstring>

namespace engine {

namespace {

template <class T, size_t N>
bool sameBits(const T (&a)[N], const T (&b)[N]) {
  return std::memcmp(a, b, sizeof(a)) == 0;
}

// FNV-1a over raw bytes; floats hash by their bits, as they compare.
void mix(size_t& h, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
}

}  // namespace

bool ScaledPictureCache::Key::operator==(const Key& o) const {
  return texture == o.texture && version == o.version && rotated == o.rotated &&
         sameBits(textureRect, o.textureRect) && sameBits(dest, o.dest) && sameBits(matrix, o.matrix) &&
         sameBits(region, o.region);
}

size_t ScaledPictureCache::KeyHash::operator()(const Key& k) const {
  size_t h = 1469598103934665603ull;
  mix(h, &k.texture, sizeof(k.texture));
  mix(h, &k.version, sizeof(k.version));
  mix(h, k.textureRect, sizeof(k.textureRect));
  mix(h, k.dest, sizeof(k.dest));
  mix(h, k.matrix, sizeof(k.matrix));
  mix(h, k.region, sizeof(k.region));
  mix(h, &k.rotated, sizeof(k.rotated));
  return h;
}

ScaledPictureCache::Entry::~Entry() {
  if (surface) cairo_surface_destroy(surface);
}

void ScaledPictureCache::release(Entry& entry) {
  if (entry.surface) cairo_surface_destroy(entry.surface);
  entry.surface = nullptr;
  bytes_ -= entry.pixels.pixels.size();
  entry.pixels = Image();
}

void ScaledPictureCache::endFrame() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second->lastFrame != frame_) {
      release(*it->second);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void ScaledPictureCache::keepLastFrame() {
  for (auto& [key, entry] : entries_) {
    if (entry->lastFrame + 1 != frame_) continue;
    entry->stable = true;
    entry->lastFrame = frame_;
  }
}

ScaledPictureCache::Entry& ScaledPictureCache::touch(const Key& key, const Texture2D& texture) {
  std::unique_ptr<Entry>& slot = entries_[key];
  if (!slot) {
    slot.reset(new Entry());
    slot->texture = const_cast<Texture2D*>(&texture);
  } else if (slot->texture.get() != &texture) {
    // Another texture at the address of a dead one: nothing of the old entry applies.
    release(*slot);
    slot->texture = const_cast<Texture2D*>(&texture);
    slot->stable = false;
  } else if (slot->lastFrame != frame_) {
    // endFrame keeps only entries of the frame that just ended: this one was used there too.
    slot->stable = true;
  }
  slot->lastFrame = frame_;
  return *slot;
}

bool ScaledPictureCache::fits(int width, int height) const {
  if (width <= 0 || height <= 0) return false;
  const size_t need = size_t(width) * size_t(height) * 4;
  return bytes_ + need <= budget_;
}

void ScaledPictureCache::store(Entry& entry, Image pixels) {
  release(entry);
  if (pixels.empty()) return;
  bool opaque = true;
  const uint8_t* px = pixels.pixels.data();
  const size_t n = pixels.pixels.size() / 4;
  for (size_t i = 0; i < n && opaque; ++i) opaque = (loadPixel(px + i * 4) >> 24) == 0xFF;
  entry.pixels = std::move(pixels);
  bytes_ += entry.pixels.pixels.size();
  // An opaque copy drawn as RGB24 lets pixman copy rows instead of blending them.
  entry.surface = cairo_image_surface_create_for_data(entry.pixels.pixels.data(),
                                                      opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                                      entry.pixels.width, entry.pixels.height,
                                                      entry.pixels.stride);
}

}  // namespace engine
