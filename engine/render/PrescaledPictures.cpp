// PrescaledPictures: a byte-bounded cache with idle expiry and least-recently-used eviction.
#include "engine/render/PrescaledPictures.h"

#include <algorithm>
#include <cstring>

namespace engine {

// Floats are compared by their bits, as KeyHash hashes them, so equal keys always have equal
// hashes. 0.0 and -0.0 therefore count as different keys.
bool PrescaledPictures::Key::operator==(const Key& o) const {
  return version == o.version && rotated == o.rotated && mirrorX == o.mirrorX && mirrorY == o.mirrorY && std::memcmp(region, o.region, sizeof region) == 0 &&
         std::memcmp(size, o.size, sizeof size) == 0;
}

// Fields are mixed in one at a time, not as one block, because the padding bytes between them are
// indeterminate and could give equal keys different hashes. A field added to operator== may be
// added here; one that operator== ignores must not be.
size_t PrescaledPictures::KeyHash::operator()(const Key& k) const {
  size_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  mix(&k.version, sizeof k.version);
  mix(k.region, sizeof k.region);
  mix(&k.rotated, sizeof k.rotated);
  mix(&k.mirrorX, sizeof k.mirrorX);
  mix(&k.mirrorY, sizeof k.mirrorY);
  mix(k.size, sizeof k.size);
  return h;
}

// Runs before the members are destroyed, so the surface goes while the pixels it points at still
// exist.
PrescaledPictures::Entry::~Entry() {
  if (surface) cairo_surface_destroy(surface);
}

void PrescaledPictures::endFrame() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // An entry last used in frame 10 survives the end of frame 39 (29 frames idle) and is dropped
    // at the end of frame 40.
    if (frame_ - it->second->lastFrame >= kIdleFrames) {
      bytes_ -= it->second->pixels.pixels.size();
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

// Counts only what store() cannot evict: with a budget of 100 and 60 used in this frame, 40 more
// fit, however much older entries hold.
bool PrescaledPictures::fitsNow(size_t bytes) const {
  size_t kept = 0;
  for (const auto& entry : entries_)
    if (entry.second->lastFrame == frame_) kept += entry.second->pixels.pixels.size();
  return kept + bytes <= budget_;
}

size_t PrescaledPictures::recentBytes() const {
  size_t bytes = 0;
  // One is added to lastFrame instead of taken from frame_, which is unsigned and would wrap at 0.
  for (const auto& entry : entries_)
    if (entry.second->lastFrame + 1 >= frame_) bytes += entry.second->pixels.pixels.size();
  return bytes;
}

PrescaledPictures::Entry* PrescaledPictures::find(const Key& key) {
  auto found = entries_.find(key);
  if (found == entries_.end()) return nullptr;
  // This mark is what keeps the entry from being evicted by a later store() in the same frame.
  found->second->lastFrame = frame_;
  return found->second.get();
}

// Reads nothing but the image passed in, so a worker can run it without touching the cache.
PrescaledPictures::Shape PrescaledPictures::describe(const Image& pixels) {
  Shape shape;
  const uint8_t* px = pixels.pixels.data();
  for (size_t i = 0, n = pixels.pixels.size() / 4; i < n && shape.opaque; ++i)
    shape.opaque = (loadPixel(px + i * 4) >> 24) == 0xFF;
  const int w = pixels.width;
  shape.spans.resize(size_t(std::max(0, pixels.height)));
  for (int y = 0; y < pixels.height; ++y) {
    const uint8_t* row = px + size_t(y) * size_t(pixels.stride);
    auto alpha = [row](int x) { return loadPixel(row + size_t(x) * 4) >> 24; };
    int first = 0, end = w;
    while (first < end && alpha(first) == 0) ++first;
    while (end > first && alpha(end - 1) == 0) --end;
    // In a row 8 wide with pixels 2 to 5 visible the span is {2, 6}; a fully transparent row gives
    // {8, 8}, which is empty.
    shape.spans[size_t(y)] = {first, end};
  }
  return shape;
}

PrescaledPictures::Entry* PrescaledPictures::store(const Key& key, Image pixels) {
  // Checked here as well so that pixels which can never fit are not scanned.
  if (pixels.empty() || pixels.pixels.size() > budget_) return nullptr;
  Shape shape = describe(pixels);
  return store(key, std::move(pixels), std::move(shape));
}

PrescaledPictures::Entry* PrescaledPictures::store(const Key& key, Image pixels, Shape shape) {
  // Read before the pixels are moved into the entry, since it is needed again for bytes_. The
  // shape must have one span per row, or the copy is refused.
  const size_t need = pixels.pixels.size();
  if (pixels.empty() || need > budget_ || shape.spans.size() != size_t(pixels.height)) return nullptr;
  auto existing = entries_.find(key);
  if (existing != entries_.end()) {
    // The old copy under this key is taken off first, so its bytes are not counted against the new
    // one.
    bytes_ -= existing->second->pixels.pixels.size();
    entries_.erase(existing);
  }
  // Least recently used first; never an entry of this frame (its caller may still draw it).
  while (bytes_ + need > budget_) {
    // Each pass evicts one entry. With a budget of 100, 90 held and 30 needed, dropping an older
    // entry of 40 leaves 50 + 30 = 80, and the loop ends.
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->second->lastFrame != frame_ && (oldest == entries_.end() || it->second->lastFrame < oldest->second->lastFrame))
        oldest = it;
    // Everything left belongs to this frame. Entries evicted in earlier passes stay evicted
    // although nothing is stored.
    if (oldest == entries_.end()) return nullptr;
    bytes_ -= oldest->second->pixels.pixels.size();
    entries_.erase(oldest);
  }
  auto entry = std::make_unique<Entry>();
  entry->pixels = std::move(pixels);
  entry->opaque = shape.opaque;
  entry->spans = std::move(shape.spans);
  entry->lastFrame = frame_;
  // Created only after the pixels are in the entry, because the surface keeps a bare pointer into
  // their buffer. RGB24 tells cairo there is no alpha to blend.
  entry->surface = cairo_image_surface_create_for_data(entry->pixels.pixels.data(),
                                                       entry->opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                                       entry->pixels.width, entry->pixels.height, entry->pixels.stride);
  bytes_ += need;
  // The map holds entries by pointer, so this address stays good when the map rehashes.
  Entry* raw = entry.get();
  entries_[key] = std::move(entry);
  return raw;
}

}  // namespace engine
