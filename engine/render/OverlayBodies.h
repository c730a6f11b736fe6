// OverlayBodies: the opaque body of a dialog as the frame it opened in drew it, so that the
// next time the same dialog opens over the frame its body is copied instead of drawn again.
//
// A body is what the calls from a dialog's first picture on draw where that picture is opaque:
// there a source-over draw leaves the picture's own pixels whatever lay below, so those calls
// give the same pixels over any frame. The rectangle is worked out from the picture's texture
// (rows of texels whose alpha is 255 where the filter reads, inside the picture's edges) and the
// key is the frame's viewport and background with the bytes of every call from that picture on
// (FrameRecord::key): equal keys draw equal pixels there.
//
// Holds at most kEntries bodies (the least recently used goes); each is its rectangle's pixels.
// Main thread only (it belongs to one renderer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/Types.h"
#include "engine/gfx/Image.h"
#include "engine/render/FrameRecord.h"

namespace engine {

class OverlayBodies {
 public:
  static constexpr size_t kEntries = 2;

  // The body of the calls of `record` from `from` on (a backdrop and what follows, at the top
  // level): `rect` in frame pixels and the key.
  struct Plan {
    FrameRecord::PixelRect rect{0, 0, 0, 0};
    std::vector<unsigned char> key;
  };
  // False when those calls have no body worth keeping: their first picture is not drawn exactly
  // as it is (moving, tinted, faded, turned, in a clip) or is opaque over less than an eighth of
  // the frame.
  bool plan(const FrameRecord& record, size_t from, const AffineTransform& worldToPixel, int width, int height,
            Plan& out);
  // The pixels of the body `plan` names (its rectangle's size), or null.
  const Image* find(const Plan& plan);
  // Keeps the pixels of `frame` inside the plan's rectangle as its body.
  void store(const Plan& plan, const Image& frame);

  size_t bytes() const;

 private:
  // Per texel row of a texture region, its longest run of opaque texels [first, end).
  struct OpaqueRuns {
    const void* texture = nullptr;
    uint64_t version = 0;
    int region[4] = {};
    std::vector<std::pair<int, int>> runs;
  };
  const OpaqueRuns& runsOf(const DrawCommand& picture);

  struct Entry {
    Plan plan;
    Image pixels;
    uint64_t used = 0;
  };
  std::vector<Entry> entries_;
  std::vector<OpaqueRuns> runs_;  // of the last few pictures asked about
  uint64_t clock_ = 0;
};

}  // namespace engine
