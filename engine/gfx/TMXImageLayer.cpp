// TMXImageLayer: placement and the one-time composition of a repeated picture.
#include "engine/gfx/TMXImageLayer.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/gfx/ArtScale.h"
#include "engine/gfx/TMXLayer.h"
#include "engine/render/Renderer.h"

namespace engine {

namespace {

// Along one axis: where the composed picture starts and how long it is, for a picture of
// `length` pixels placed at `offset` and, when repeating, copied both ways across `extent`.
void span(bool repeat, int64_t offset, int64_t length, int64_t extent, int64_t& start, int64_t& size) {
  if (!repeat) {
    start = offset;
    size = length;
    return;
  }
  // The copy boundary at or before 0, so the copies line up with the one at the offset.
  int64_t first = offset % length;
  if (first > 0) first -= length;
  start = first;
  size = extent - first;
  if (size < length) size = length;
  size = (size + length - 1) / length * length;
}

}  // namespace

TMXImageLayer* TMXImageLayer::create(const TMXImageLayerInfo& info, Image picture, const Size& mapPixels,
                                     std::string& error) {
  auto* layer = new (std::nothrow) TMXImageLayer();
  if (!layer) {
    error = "TMX: out of memory";
    return nullptr;
  }
  if (!layer->init() || !layer->build(info, std::move(picture), mapPixels, error)) {
    if (error.empty()) error = "TMX: image layer node initialisation failed";
    delete layer;
    return nullptr;
  }
  layer->autorelease();
  return layer;
}

bool TMXImageLayer::build(const TMXImageLayerInfo& info, Image picture, const Size& mapPixels, std::string& error) {
  const std::string what = "TMX: image layer '" + info.name + "'";
  if (picture.empty()) {
    error = what + " has an empty picture";
    return false;
  }
  const int64_t w = picture.width;
  const int64_t h = picture.height;
  int64_t left = 0, width = 0, top = 0, height = 0;
  span(info.repeatX, int64_t(std::lround(info.offsetX)), w, int64_t(mapPixels.width), left, width);
  span(info.repeatY, int64_t(std::lround(info.offsetY)), h, int64_t(mapPixels.height), top, height);
  if (width > TMXLayer::kMaxLayerPixelsPerSide || height > TMXLayer::kMaxLayerPixelsPerSide ||
      width * height > TMXLayer::kMaxLayerPixels) {
    error = what + " repeated is " + std::to_string(width) + " x " + std::to_string(height) +
            " pixels, more than the renderer takes";
    return false;
  }
  if (width != w || height != h) {
    Image tiled = Image::make(int(width), int(height));
    if (tiled.empty()) {
      error = what + ": out of memory for its picture";
      return false;
    }
    for (int64_t y = 0; y < height; ++y) {
      const uint8_t* src = picture.pixels.data() + size_t(y % h) * size_t(picture.stride);
      uint8_t* dst = tiled.pixels.data() + size_t(y) * size_t(tiled.stride);
      for (int64_t x = 0; x < width; x += w) std::memcpy(dst + size_t(x) * 4, src, size_t(w) * 4);
    }
    picture = std::move(tiled);
  }
  texture_ = Texture2D::createWithImage(std::move(picture));
  if (!texture_) {
    error = what + ": could not make its texture";
    return false;
  }
  name_ = info.name;
  properties_ = info.properties;
  setName(info.name);
  setContentSize(ArtScale::toUnits(Size(float(width), float(height))));
  // Repeated axes start at their computed boundary; the others keep the fractional offset.
  const float x = info.repeatX ? float(left) : info.offsetX;
  const float topY = info.repeatY ? float(top) : info.offsetY;
  setPosition(ArtScale::toUnits(Vec2(x, mapPixels.height - topY - float(height))));
  setVisible(info.visible);
  setOpacity(uint8_t(info.opacity * 255.f + 0.5f));
  setColor(info.tint);
  return true;
}

void TMXImageLayer::draw(Renderer& renderer, const AffineTransform& nodeToWorld, uint8_t opacity) {
  if (!texture_) return;
  const Image& img = texture_->getImage();
  renderer.drawTexture(*texture_, Rect(0.f, 0.f, float(img.width), float(img.height)), false,
                       Rect(Vec2(), getContentSize()), nodeToWorld, opacity, getColor());
}

}  // namespace engine
