// PrescaledCopy: how one pre-scaled picture (PrescaledPictures) is made, as plain data, so that
// the renderer making it when a frame needs it and the worker making it ahead of a pinch
// (PrescaleWorker) run the same code on the same numbers and get the same pixels, bit for bit.
//
// A picture: the texture region drawn into the node rectangle `dest` and that rectangle mapped
// onto the copy's key.size pixels, its top-left corner on the copy's origin, mirrored as the key
// says (the copy is ceil(size) pixels). Nothing in it depends on where the picture is on the
// frame. A tile of a tile layer: the tile's pixels scaled to key.size, filled to the copy's
// edges (tileExtent: a cell may be a pixel wider than the tile, and a zooming layer's cells up
// to half a grid step wider).
//
// `source` is borrowed: it must keep its pixels unchanged until make() returns. make() touches
// nothing else, so it may run on any thread.
#pragma once

#include "engine/gfx/Image.h"
#include "engine/render/PrescaledPictures.h"

namespace engine {

struct PrescaledCopy {
  enum class Kind { PICTURE, TILE };
  Kind kind = Kind::PICTURE;
  PrescaledPictures::Key key;
  const Image* source = nullptr;
  // PICTURE: the node rectangle the region is drawn in (positive width and height).
  double dest[4] = {};  // x, y, width, height

  // The copy's pixels; empty when its size is not drawable.
  Image make() const;
  // Pixels of a tile copy for a tile of `size` pixels.
  static int tileExtent(float size);
};

}  // namespace engine
