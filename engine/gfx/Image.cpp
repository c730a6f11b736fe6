// Pixel access helpers of Image (the PNG codec is in engine/render/ImageCodec.cpp).
#include "engine/gfx/Image.h"

#include <cstring>

namespace engine {

// Allocates a zeroed pixel block and reads, writes and fills it by the byte offset y * stride + x
// * 4, using memcpy because the storage is a byte vector. Both setPixel and fill zero frameStamp,
// since the changed pixels no longer show the frame it named. They store the colour as given, so
// callers premultiply first, for instance with premultipliedArgb.
Image Image::make(int width, int height) {
  Image image;
  if (width <= 0 || height <= 0) return image;
  image.width = width;
  image.height = height;
  image.stride = width * 4;
  image.pixels.assign(static_cast<size_t>(image.stride) * static_cast<size_t>(height), 0);
  return image;
}

uint32_t Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height || pixels.empty()) return 0;
  uint32_t value;
  std::memcpy(&value, pixels.data() + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4,
              sizeof value);
  return value;
}

void Image::setPixel(int x, int y, uint32_t argb) {
  if (x < 0 || y < 0 || x >= width || y >= height || pixels.empty()) return;
  frameStamp = 0;
  std::memcpy(pixels.data() + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, &argb,
              sizeof argb);
}

void Image::fill(uint32_t argb) {
  if (empty()) return;
  frameStamp = 0;
  // One row by pixel, the others copied from it: a full-frame clear runs every frame.
  for (int x = 0; x < width; ++x) setPixel(x, 0, argb);
  for (int y = 1; y < height; ++y)
    std::memcpy(pixels.data() + static_cast<size_t>(y) * stride, pixels.data(),
                static_cast<size_t>(width) * 4);
}

uint32_t premultipliedArgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // Adding 127 rounds to nearest: c = 3 with a = 128 gives (384 + 127) / 255 = 2, where truncation
  // would give 1.
  auto mul = [a](uint8_t c) { return static_cast<uint32_t>((c * a + 127) / 255); };
  return (static_cast<uint32_t>(a) << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

}  // namespace engine
