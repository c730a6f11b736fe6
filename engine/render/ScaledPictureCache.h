// ScaledPictureCache: pictures kept as they last landed on the frame's pixels, so that a frame
// showing a picture exactly as the frame before did copies pixels instead of resampling them.
// The big win is the tile layer: one layer picture upscaled to the screen every frame costs
// several full-frame copies, while its cached copy is one integer-aligned blit.
//
// A key is everything that decides the resampled pixels, bit for bit: the texture (and its
// version), the texture region, the destination rectangle, the full node-to-pixel matrix (so
// the sub-pixel phase too) and the target pixel rectangle the picture covers (cut to the
// target, so a layer larger than the screen costs only what is visible). A picture that moves,
// changes scale or gets new pixels is a new key.
//
// Policy: a key gets a cached copy only when it is asked for in two frames in a row (or when the
// renderer knows the picture was there in the frame before, drawn another way: the frame a
// motion stops in), so moving or animated pictures never pay for a copy they will not reuse. At the end of each frame every
// entry not used in that frame is dropped, so the cache holds at most what the last frame drew
// still; and it never holds more than its byte budget (what does not fit is drawn directly).
// Textures are held weakly: a texture that dies with a copy in the cache is never matched again.
// Main thread only (it belongs to one renderer).
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/base/WeakPtr.h"
#include "engine/gfx/Image.h"
#include "engine/gfx/Texture2D.h"

namespace engine {

class ScaledPictureCache {
 public:
  struct Key {
    const Texture2D* texture = nullptr;
    uint64_t version = 0;
    float textureRect[4] = {};
    float dest[4] = {};
    float matrix[6] = {};
    int region[4] = {};  // target pixels: x, y, width, height
    bool rotated = false;

    bool operator==(const Key& o) const;
  };

  struct Entry {
    WeakPtr<Texture2D> texture;
    Image pixels;                        // empty until the copy is made
    cairo_surface_t* surface = nullptr;  // over `pixels`; RGB24 when every pixel is opaque
    uint64_t lastFrame = 0;
    bool stable = false;  // also used in the frame before: worth a copy

    Entry() = default;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry();
    bool ready() const { return surface != nullptr; }
  };

  ScaledPictureCache() = default;
  ScaledPictureCache(const ScaledPictureCache&) = delete;
  ScaledPictureCache& operator=(const ScaledPictureCache&) = delete;

  void beginFrame() { ++frame_; }
  // Drops every entry not used since beginFrame.
  void endFrame();
  // Marks every entry of the last frame used in this one, as touching each again would: for a
  // frame that keeps the last frame's pixels and draws only calls added over them.
  void keepLastFrame();
  void setBudget(size_t bytes) { budget_ = bytes; }

  // The entry of `key`, marked used in this frame (made on first use, reset when its texture
  // died). Stays valid until endFrame.
  Entry& touch(const Key& key, const Texture2D& texture);
  // Whether a copy of width × height pixels fits in the budget now.
  bool fits(int width, int height) const;
  // Takes `pixels` (drawn at the key's region) as the entry's copy.
  void store(Entry& entry, Image pixels);

  size_t bytes() const { return bytes_; }
  size_t entries() const { return entries_.size(); }

 private:
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  void release(Entry& entry);

  std::unordered_map<Key, std::unique_ptr<Entry>, KeyHash> entries_;
  uint64_t frame_ = 0;
  size_t bytes_ = 0;
  size_t budget_ = 0;
};

}  // namespace engine
