// PrescaledCopy: one pre-scaled picture drawn with cairo from its recipe.
#include "engine/render/PrescaledCopy.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "engine/render/PicturePattern.h"

namespace engine {

// For 256 pixels: 256 * 1.015625 = 260, plus one is 261. For 100: 101.5625 rounds up to 102, plus
// one is 103.
int PrescaledCopy::tileExtent(float size) {
  // A zooming layer's tiles are up to 1/64 octave (1.1 %) smaller than its cells; one pixel
  // more for a cell edge rounded up.
  return int(std::ceil(double(size) * (1.0 + 1.0 / 64))) + 1;
}

Image PrescaledCopy::make() const {
  const float width = key.size[0], height = key.size[1];
  // Written as !(x > 0) so that NaN is refused as well; infinity passes that test and needs its
  // own.
  if (!source || source->empty() || !(width > 0.f && height > 0.f) || !std::isfinite(width) ||
      !std::isfinite(height))
    return Image();
  if (kind == Kind::TILE) {
    // For a tile, the key's region width and height hold the cell size that is scaled to key.size.
    const double cellWidth = key.region[2], cellHeight = key.region[3];
    if (!(cellWidth > 0 && cellHeight > 0)) return Image();
    Image copy = Image::make(tileExtent(width), tileExtent(height));
    if (copy.empty()) return copy;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(copy.pixels.data(), CAIRO_FORMAT_ARGB32,
                                                                   copy.width, copy.height, copy.stride);
    cairo_t* cr = cairo_create(surface);
    // A 256-pixel cell drawn at 192 gives a scale of 0.75, while the copy is tileExtent(192) = 196
    // pixels wide; the last 4 columns lie beyond the scaled cell.
    cairo_scale(cr, width / cellWidth, height / cellHeight);
    cairo_surface_t* tile = cairo_image_surface_create_for_data(const_cast<uint8_t*>(source->pixels.data()),
                                                                CAIRO_FORMAT_ARGB32, source->width, source->height,
                                                                source->stride);
    cairo_set_source_surface(cr, tile, 0, 0);
    // Past the tile's last texel its edge colour is repeated, which fills those extra columns;
    // without it they would fade to transparent and show as seams.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // SOURCE writes colour and alpha as they are, so a translucent tile is not blended with what
    // the copy held.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(tile);
    // Cairo must be done with the memory before the pixels are read directly, and the surface must
    // go before the copy it borrows from is handed over.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return copy;
  }
  const double dx = dest[0], dy = dest[1], dw = dest[2], dh = dest[3];
  if (!(dw > 0 && dh > 0)) return Image();
  // A width of 99.4 gives 100 columns, the last one only partly covered by the picture.
  Image copy = Image::make(int(std::ceil(width)), int(std::ceil(height)));
  if (copy.empty()) return copy;
  // The node rectangle onto the copy: y down, mirrored as the frame shows it, its top-left
  // corner on the copy's origin.
  const double sx = (key.mirrorX ? -1.0 : 1.0) * width / dw, sy = (key.mirrorY ? 1.0 : -1.0) * height / dh;
  // Taking the smaller of the two mapped edges puts the corner on 0 whichever way the axis runs.
  // With dx 10, dw 50 and width 100, sx is 2 and tx is -20, so 10..60 maps to 0..100; mirrored, sx
  // is -2 and tx is 120, so 10 maps to 100 and 60 to 0.
  const double tx = -std::min(sx * dx, sx * (dx + dw)), ty = -std::min(sy * dy, sy * (dy + dh));
  cairo_surface_t* surface = cairo_image_surface_create_for_data(copy.pixels.data(), CAIRO_FORMAT_ARGB32,
                                                                 copy.width, copy.height, copy.stride);
  cairo_t* cr = cairo_create(surface);
  cairo_matrix_t m;
  cairo_matrix_init(&m, sx, 0, 0, sy, tx, ty);
  cairo_set_matrix(cr, &m);
  fillPicture(cr, *source, int(key.region[0]), int(key.region[1]), int(key.region[2]), int(key.region[3]), key.rotated,
              dx, dy, dw, dh);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return copy;
}

}  // namespace engine
