// FrameScroll: a frame in which the moving layer (a dragged map) only slid by whole pixels since
// the last drawn frame while what is drawn over it (the HUD) stayed, made from the last frame's
// pixels instead of being drawn again.
//
// The frame's draw calls split in two at `split`: the moving layer before it (every call at top
// level, the moving pictures among them drawn at whole pixels from pre-scaled copies), the
// overlay from it on (the same calls as in the last frame, byte for byte). The overlay's pixels
// `over` (rectangles around each of its calls) are kept twice: in the frame as composed, and
// in `under`, the moving layer alone beneath them. A frame is then made as:
//   1. the moving layer's pixels slide by (dx, dy): outside `over` in the frame itself, inside
//      it in the other `under` buffer, each taken from the last frame where the layer showed
//      there or from the last `under` where the overlay covered it;
//   2. the renderer draws the moving layer again in `redraw`: the strips the slide uncovered
//      and the old and new places of the layer's calls that did not slide with it (an animated
//      crop), and keepUnder() stores the part of that beneath the overlay;
//   3. for each rectangle of `over`, restoreUnder() puts the layer back and the renderer draws
//      the overlay's calls there.
// Every pixel is then what drawing the whole frame gives: outside `over` and `redraw` each one
// shows the same calls as the pixel (dx, dy) away did, and each of those calls moved by exactly
// (dx, dy) on the frame. A slide of (0, 0) (a drag of less than a pixel) draws again only the
// calls that changed.
//
// Memory: two frame-sized buffers for `under`, made on the first frame with a layer to slide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/gfx/Image.h"
#include "engine/render/FrameRecord.h"

namespace engine {

class FrameScroll {
 public:
  using PixelRect = FrameRecord::PixelRect;

  // What the renderer knows of each draw call of a frame, before drawing it.
  struct Call {
    bool moving = false;  // a picture that moved at the same scale: drawn at whole pixels
    bool ready = false;   // moving, and its pre-scaled copy (every tile of a tile layer) exists
    bool onFrame = true;  // some of its pixels may lie on the frame (a moving picture's place
                          // is known; any other call may be anywhere)
    int64_t x = 0, y = 0;  // where its top-left pixel goes when moving
  };
  // The frame pixels an overlay call can touch that its record span does not state (a text's
  // ink, a clip's stencil); false when it may touch any pixel.
  using UnboundedExtent = std::function<bool(size_t call, PixelRect& out)>;

  struct Plan {
    int dx = 0, dy = 0;
    size_t split = 0;
    std::vector<PixelRect> redraw;  // the moving layer drawn again here
    std::vector<PixelRect> over;    // then the overlay here (all of it, or where `redraw` meets it)
  };

  // Whether `now` can be made from the last frame (the one finish() was last told of, which the
  // target still shows); if so `plan` says how.
  bool plan(const FrameRecord& now, const std::vector<Call>& calls, const FrameRecord& last, int width, int height,
            const UnboundedExtent& extent, Plan& plan);
  // Step 1 of a plan: slides the frame's pixels and the layer beneath the overlay.
  void slide(Image& frame, const Plan& plan);
  // After the renderer drew the moving layer in plan.redraw: the part beneath the overlay.
  void keepUnder(const Image& frame, const Plan& plan);
  // Before the renderer draws the overlay in `r` (one of plan.over): the moving layer there.
  void restoreUnder(Image& frame, const PixelRect& r) const;

  // For a frame drawn in full: where the overlay starts (0 when the frame has no layer to slide)
  // and what it covers. The renderer draws calls [0, split), calls capture(), then draws the rest.
  size_t overlayOf(const FrameRecord& r, const std::vector<Call>& calls, int width, int height,
                   const UnboundedExtent& extent, std::vector<PixelRect>& over) const;
  void capture(const Image& frame, size_t split, std::vector<PixelRect> over);
  // Every frame ends here: `kept` when under holds the layer beneath the overlay of this frame
  // (a capture or a plan was carried out).
  void finish(const std::vector<Call>& calls, bool kept);
  void reset() { valid_ = false; }

  size_t bytes() const { return under_[0].pixels.size() + under_[1].pixels.size(); }

 private:
  // Copies the moving layer of the last frame at (x - dx, y - dy) into `to` over the pixels of
  // rows `rects` (cut to the frame) that lie inside (`inside`) or outside `over_`.
  void slideInto(Image& to, const Image& frame, const Image& lastUnder, int dx, int dy, bool inside);
  Image& under() { return under_[current_]; }
  const Image& under() const { return under_[current_]; }

  Image under_[2];
  int current_ = 0;
  bool valid_ = false;
  size_t split_ = 0;
  std::vector<PixelRect> over_;
  std::vector<Call> lastCalls_;
};

}  // namespace engine
