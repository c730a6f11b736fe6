// PicturePattern: the part (rx, ry, rw, rh) of an Image as a cairo source for the node-space
// rectangle (dx, dy, dw, dh): user space is node space, the pattern matrix maps it onto the
// region's pixels. A region stored turned 90° clockwise in its atlas (`rotated`) comes out
// upright. Filtering never reads the atlas's neighbouring pictures: bilinear where the picture
// is drawn at its size or larger (or only a little smaller), box-filtered where it is drawn
// smaller, so it does not alias.
//
// The image is borrowed: it must outlive the pattern and keep its pixels unchanged meanwhile.
// A pattern is used on one thread; patterns over the same image may be used on several at once
// (the pre-scaling workers read the pictures the frame's thread draws).
#pragma once

#include <cairo.h>

#include "engine/gfx/Image.h"

namespace engine {

class PicturePattern {
 public:
  PicturePattern(const Image& image, int rx, int ry, int rw, int rh, bool rotated, double dx, double dy,
                 double dw, double dh);
  ~PicturePattern();
  PicturePattern(const PicturePattern&) = delete;
  PicturePattern& operator=(const PicturePattern&) = delete;
  // The source pattern; owned by this object.
  cairo_pattern_t* get() const { return pattern_; }

 private:
  cairo_surface_t* whole_ = nullptr;
  cairo_surface_t* region_ = nullptr;
  cairo_pattern_t* pattern_ = nullptr;
};

// Fills the node-space rectangle (dx, dy, dw, dh) of `cr`, under its current matrix, with the
// part (rx, ry, rw, rh) of `image` (a PicturePattern with the default source-over operator).
void fillPicture(cairo_t* cr, const Image& image, int rx, int ry, int rw, int rh, bool rotated, double dx, double dy,
                 double dw, double dh);

}  // namespace engine
