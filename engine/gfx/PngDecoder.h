// PngDecoder: the fast path for the PNG files that sprite sheets and tile sets are made of —
// 8-bit RGB or RGBA, not interlaced, no transparent-colour chunk. libdeflate inflates the
// whole pixel stream in one call (several times faster than zlib's streaming inflate), the rows
// are unfiltered in place and converted to premultiplied ARGB32 with the rounding cairo's own
// reader uses, so a picture has exactly the same pixels whichever path decoded it.
//
// Everything else (palettes, grey, 16-bit, interlacing, damaged files) is declined, and
// decodePng then hands the file to cairo, which decodes it or reports why not. Chunk CRCs and
// the stream's checksum are verified, so a file cairo would refuse is never accepted here.
// Thread-safe: no shared state (sheets may be decoded on several threads at once).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/gfx/Image.h"

namespace engine {

// Decodes `data` into `out` and returns true, or returns false and leaves `out` untouched when
// the file is not one this path handles (including any damage).
bool decodePngFast(const uint8_t* data, size_t length, Image& out);

}  // namespace engine
