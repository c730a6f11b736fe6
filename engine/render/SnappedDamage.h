// SnappedDamage: the damage between two frames when moving pictures are drawn at whole pixels.
// A picture that moved at the same scale is drawn from its pre-scaled copy at a whole pixel
// (CairoRenderer), so a drag of less than a pixel a frame (a slow finger, a map easing to a stop)
// changes every such call's record and none of their pixels. FrameRecord::damage() sees only the
// record and draws the whole frame; this tells those calls apart.
//
// A call is unchanged when its record is as in the last frame, or when it is a moving picture in
// both frames at the same whole pixel, differing only in its sub-pixel translation, drawn from a
// pre-scaled copy in both (one that is there now; a picture off the frame in either frame has no
// pixels that stay). Every other call is damage at its old and new pixels, as in damage().
// Frames with clips or faded scenes are left to damage() (a stencil draws moving pictures at
// their exact place).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/render/FrameRecord.h"

namespace engine {

class SnappedDamage {
 public:
  using PixelRect = FrameRecord::PixelRect;

  // What the renderer knows of each draw call of a frame before drawing it.
  struct Call {
    bool moving = false;   // a picture that moved at the same scale: drawn at a whole pixel
    bool ready = false;    // moving, and its pre-scaled copy (every tile of a tile layer) exists
    bool onFrame = true;   // some of its pixels may lie on the frame (known for moving ones)
    int64_t x = 0, y = 0;  // where its top-left pixel goes when moving
  };

  // The pixels that differ between the last frame (the one finish() was last told of) and `now`,
  // as rectangles inside width × height (they may overlap: each is drawn again whole); false
  // when the whole frame is to be drawn (as damage() says, or when no call stayed in place).
  bool damage(const FrameRecord& now, const std::vector<Call>& calls, const FrameRecord& last, int width,
              int height, std::vector<PixelRect>& rects) const;
  // Every drawn frame ends here.
  void finish(const std::vector<Call>& calls) { lastCalls_ = calls; }

 private:
  std::vector<Call> lastCalls_;
};

}  // namespace engine
