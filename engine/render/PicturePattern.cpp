#include "engine/render/PicturePattern.h"

namespace engine {

PicturePattern::PicturePattern(const Image& image, int rx, int ry, int rw, int rh, bool rotated, double dx,
                               double dy, double dw, double dh) {
  whole_ = cairo_image_surface_create_for_data(const_cast<uint8_t*>(image.pixels.data()), CAIRO_FORMAT_ARGB32,
                                               image.width, image.height, image.stride);
  // A part of the image is an image of its own over the same memory (its rows keep the whole
  // image's stride): cairo pads its edges in place, where a sub-surface would first be copied
  // out whole. The whole image (a composed map layer, a picture of its own) is used as it is.
  const bool whole = rx == 0 && ry == 0 && rw == image.width && rh == image.height;
  if (!whole)
    region_ = cairo_image_surface_create_for_data(
        const_cast<uint8_t*>(image.pixels.data()) + size_t(ry) * size_t(image.stride) + size_t(rx) * 4,
        CAIRO_FORMAT_ARGB32, rw, rh, image.stride);
  pattern_ = cairo_pattern_create_for_surface(whole ? whole_ : region_);
  // PAD keeps the filter from pulling in neighbouring pictures of the atlas at the edges.
  cairo_pattern_set_extend(pattern_, CAIRO_EXTEND_PAD);
  // GOOD: drawn smaller than its pixels (beyond about 3:4) a picture is box-filtered over the
  // pixels each frame pixel covers, so fine detail does not alias; otherwise it is bilinear.
  cairo_pattern_set_filter(pattern_, CAIRO_FILTER_GOOD);
  cairo_matrix_t m;
  if (!rotated) {
    cairo_matrix_init(&m, rw / dw, 0, 0, -rh / dh, -dx * rw / dw, (dy + dh) * rh / dh);
  } else {
    // Stored turned 90° clockwise: the picture's left edge runs along the region's top edge,
    // so node x goes down the region and node y goes across it.
    cairo_matrix_init(&m, 0, rh / dw, rw / dh, 0, -dy * rw / dh, -dx * rh / dw);
  }
  cairo_pattern_set_matrix(pattern_, &m);
}

PicturePattern::~PicturePattern() {
  cairo_pattern_destroy(pattern_);
  if (region_) cairo_surface_destroy(region_);
  cairo_surface_destroy(whole_);
}

void fillPicture(cairo_t* cr, const Image& image, int rx, int ry, int rw, int rh, bool rotated, double dx, double dy,
                 double dw, double dh) {
  PicturePattern pattern(image, rx, ry, rw, rh, rotated, dx, dy, dw, dh);
  cairo_rectangle(cr, dx, dy, dw, dh);
  cairo_set_source(cr, pattern.get());
  cairo_fill(cr);
}

}  // namespace engine
