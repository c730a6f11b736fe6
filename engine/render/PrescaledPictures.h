// PrescaledPictures: pictures resampled once to a scale and kept, so that a picture that moves
// (a dragged map, a bobbing crop) or a map tile at the current zoom is copied to whole-pixel
// positions instead of being resampled every frame.
//
// A key is what decides the pixels apart from the position: the texture's version (unique in
// the process, so a dead texture's key never matches again), the texture region, whether it is
// stored rotated, the picture's size on the frame in pixels (float bits) and whether it is drawn
// mirrored. Each copy is the
// picture drawn bilinearly with its top-left corner on a pixel corner, so moving pictures are
// shown up to half a pixel from where an exact draw would put them; pictures at rest are drawn
// exactly by the renderer and never come from here.
//
// Budget: at most `budget` bytes (the renderer gives three frames' bytes: a pinch keeps a zoom
// step of the big pictures and the next one); entries not used for
// kIdleFrames drawn frames are dropped, and when a new copy would pass the budget the least
// recently used ones go first. A copy that cannot fit is not made (the caller draws directly).
// Main thread only (it belongs to one renderer).
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/gfx/Image.h"

namespace engine {

class PrescaledPictures {
 public:
  static constexpr uint64_t kIdleFrames = 30;

  struct Key {
    uint64_t version = 0;
    float region[4] = {};  // texture pixels: x, y, width, height
    bool rotated = false;
    float size[2] = {};  // on the frame, pixels
    bool mirrorX = false, mirrorY = false;  // drawn mirrored left to right, or upside down
    bool operator==(const Key& o) const;
  };

  struct Entry {
    Image pixels;
    cairo_surface_t* surface = nullptr;  // over `pixels`; RGB24 when every pixel is opaque
    bool opaque = false;
    // Per row, the pixels from the first to the last one that is not transparent (x begin,
    // end); drawing skips the rest.
    std::vector<std::pair<int, int>> spans;
    uint64_t lastFrame = 0;
    Entry() = default;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry();
  };

  PrescaledPictures() = default;
  PrescaledPictures(const PrescaledPictures&) = delete;
  PrescaledPictures& operator=(const PrescaledPictures&) = delete;

  void beginFrame() { ++frame_; }
  // Drops the entries idle for kIdleFrames frames.
  void endFrame();
  void setBudget(size_t bytes) { budget_ = bytes; }

  // The entry of `key`, marked used; null when there is none.
  Entry* find(const Key& key);
  // Whether there is an entry of `key` (not marking it used).
  bool contains(const Key& key) const { return entries_.count(key) != 0; }
  // Stores `pixels` under `key` (evicting the least recently used entries of earlier frames to
  // make room) and returns the entry; null when it does not fit even so. Entries used in this
  // frame are never evicted, so pointers from find() and store() stay valid until endFrame.
  Entry* store(const Key& key, Image pixels);
  // The same with what describe() found in the pixels (worked out on another thread).
  struct Shape {
    bool opaque = true;
    std::vector<std::pair<int, int>> spans;
  };
  Entry* store(const Key& key, Image pixels, Shape shape);
  // Whether every pixel is opaque, and each row's span of pixels that are not transparent.
  static Shape describe(const Image& pixels);
  // Whether a copy of `bytes` fits now, once the entries not used in this frame are evicted.
  bool fitsNow(size_t bytes) const;

  size_t bytes() const { return bytes_; }
  // What the entries used in this frame or the one before take.
  size_t recentBytes() const;
  size_t budget() const { return budget_; }

 private:
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  std::unordered_map<Key, std::unique_ptr<Entry>, KeyHash> entries_;
  uint64_t frame_ = 0;
  size_t bytes_ = 0;
  size_t budget_ = 0;
};

}  // namespace engine
