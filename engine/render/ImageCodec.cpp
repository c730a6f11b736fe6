// PNG decode and encode through cairo's PNG stream functions: the one place that knows them.
// Decoding tries PngDecoder's fast path first; cairo decodes what that declines.
#include <cairo.h>

#include <cstring>

#include "engine/gfx/Image.h"
#include "engine/gfx/PngDecoder.h"

namespace engine {

namespace {

struct ReadCursor {
  const uint8_t* data;
  size_t length;
  size_t position;
};

cairo_status_t readChunk(void* closure, unsigned char* out, unsigned int length) {
  auto* cursor = static_cast<ReadCursor*>(closure);
  if (cursor->length - cursor->position < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, cursor->data + cursor->position, length);
  cursor->position += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t writeChunk(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool decodePng(const uint8_t* data, size_t length, Image& out, std::string* error) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!data || length < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0) {
    if (error) *error = "not a PNG (bad signature)";
    return false;
  }
  // The common sheet format decodes several times faster on the fast path; cairo takes the rest.
  if (decodePngFast(data, length, out)) return true;
  ReadCursor cursor{data, length, 0};
  cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(readChunk, &cursor);
  if (cairo_surface_status(decoded) != CAIRO_STATUS_SUCCESS) {
    if (error) *error = std::string("corrupt PNG: ") + cairo_status_to_string(cairo_surface_status(decoded));
    cairo_surface_destroy(decoded);
    return false;
  }
  const int width = cairo_image_surface_get_width(decoded);
  const int height = cairo_image_surface_get_height(decoded);
  Image image = Image::make(width, height);
  if (image.empty()) {
    if (error) *error = "PNG without pixels";
    cairo_surface_destroy(decoded);
    return false;
  }
  // Cairo hands back RGB24 for opaque pictures and may use other formats; painting onto an
  // ARGB32 surface normalises every case.
  cairo_surface_t* target = cairo_image_surface_create_for_data(
      image.pixels.data(), CAIRO_FORMAT_ARGB32, width, height, image.stride);
  cairo_t* cr = cairo_create(target);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, decoded, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  const bool ok = cairo_surface_status(target) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(target);
  cairo_surface_destroy(decoded);
  if (!ok) {
    if (error) *error = "cannot convert the PNG's pixels";
    return false;
  }
  out = std::move(image);
  return true;
}

bool encodePng(const Image& image, std::vector<uint8_t>& out) {
  if (image.empty() || image.stride < image.width * 4 ||
      image.pixels.size() < static_cast<size_t>(image.stride) * static_cast<size_t>(image.height))
    return false;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      const_cast<uint8_t*>(image.pixels.data()), CAIRO_FORMAT_ARGB32, image.width, image.height,
      image.stride);
  std::vector<uint8_t> bytes;
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface, writeChunk, &bytes);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) return false;
  out = std::move(bytes);
  return true;
}

}  // namespace engine
