// Image: a block of pixels in memory, the one picture format of the engine.
//
// Layout: premultiplied ARGB32, each pixel one native-endian uint32_t (alpha in the top byte),
// rows top-down, `stride` bytes per row (always width * 4 here). This is cairo's ARGB32 layout,
// so the renderer draws an Image without converting it.
//
// decodePng/encodePng live in engine/render/ImageCodec.cpp, the only place that knows the PNG
// functions of the drawing library; JPEG and WebP decoding and the format sniffer are in
// engine/gfx/ImageFormats.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/PixelBuffer.h"

namespace engine {

// The pixel word (0xAARRGGBB) at `bytes`, and its store. An Image's pixels are bytes, and
// reading or writing them through a uint32_t pointer breaks strict aliasing; memcpy is the
// defined form, and compilers make it one load or store.
inline uint32_t loadPixel(const uint8_t* bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}
inline void storePixel(uint8_t* bytes, uint32_t value) { std::memcpy(bytes, &value, sizeof value); }

struct Image {
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row
  PixelBuffer pixels;  // a vector's interface; may be a file mapped in (PixelCache)
  // Names the rendered frame these pixels show (set by the renderer, see CairoRenderer::render);
  // 0 for pixels of unknown origin. fill and setPixel reset it; code that writes `pixels`
  // directly into a rendered frame resets it too.
  uint64_t frameStamp = 0;

  // A width × height image, every pixel transparent black. Non-positive sizes give an empty
  // image.
  static Image make(int width, int height);
  bool empty() const { return width <= 0 || height <= 0 || pixels.empty(); }

  // Premultiplied 0xAARRGGBB at (x, y), y counted from the top; 0 outside the image.
  uint32_t pixel(int x, int y) const;
  void setPixel(int x, int y, uint32_t argb);
  // Fills every pixel with one premultiplied 0xAARRGGBB value.
  void fill(uint32_t argb);
};

// Premultiplies an unpremultiplied colour into the Image pixel layout.
uint32_t premultipliedArgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// Decodes a PNG held in memory. On failure `out` is left untouched, false is returned and, when
// `error` is given, it receives a short reason.
bool decodePng(const uint8_t* data, size_t length, Image& out, std::string* error = nullptr);
// Pictures larger than this are refused by the JPEG and WebP decoders before any pixel is
// decoded: a small hostile file must not claim gigabytes.
constexpr int kMaxImagePixelsPerSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t(64) << 20;

// The picture format of a file, from its first bytes.
enum class ImageFormat { UNKNOWN, PNG, JPEG, WEBP };
ImageFormat sniffImageFormat(const uint8_t* data, size_t length);

// Decoders with decodePng's contract. JPEG: baseline and progressive, grey or colour (CMYK is
// refused); WebP: still pictures, lossy or lossless, with or without alpha (animations are
// refused).
bool decodeJpeg(const uint8_t* data, size_t length, Image& out, std::string* error = nullptr);
bool decodeWebp(const uint8_t* data, size_t length, Image& out, std::string* error = nullptr);
// Decodes whichever of PNG, JPEG and WebP `data` holds, told by its content, not a file name.
bool decodeImage(const uint8_t* data, size_t length, Image& out, std::string* error = nullptr);

// Encodes `image` as PNG into `out` (replacing its content). False for an empty image.
bool encodePng(const Image& image, std::vector<uint8_t>& out);

}  // namespace engine
