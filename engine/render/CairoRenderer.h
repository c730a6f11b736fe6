// CairoRenderer: the software renderer. Draws a scene graph into an Image with cairo (shapes,
// pictures, masks) and pango (text), replaying the frame record that FrameRecorder makes (the
// walk order, opacity and clipping rules are there).
//
// ClippingNode: the content is drawn into a group that is then masked by the stencil's
// coverage (inverted on request); clipping nodes nest. A cross-faded scene is drawn whole and
// then faded by that scene's opacity.
// Speed: each render first records the scene's draw calls (a few microseconds). An unchanged
// frame ends there (see render()); a frame whose changed draw calls (all of known extent:
// pictures, shapes and texts — a text by its glyphs' ink —, not clips or fades) cover at most
// half the frame is drawn again only inside their old and new pixels (Stats::partial). A frame
// that is the last one with calls added on top, or that puts a backdrop over the whole frame
// (a dialog's veil) on calls that differ from the last frame in known places (the HUD hidden, a
// hint bobbing), keeps the target's pixels, mends those places and draws only the backdrop and
// what follows over them (Stats::overlaid): the same draws over the same pixels as a full
// redraw, so the same pixels. Where the first picture after the backdrop is opaque (a dialog's
// body), what the calls from it on drew the last time the same dialog opened is copied instead
// (OverlayBodies.h, two dialogs kept; Stats::bodyKept); the rest is drawn in parts around it.
// At rest, pictures are drawn exactly (bilinear at their sub-pixel place): a picture drawn as
// in the frame before is copied from a cache of ready-scaled pixels (ScaledPictureCache.h,
// budget kCacheFrames × the frame's bytes, holding only what the last frame drew), an opaque
// one by a plain copy. A picture that moved or zoomed since the last frame (the same texture
// region drawn elsewhere; axis-aligned, untinted) is drawn from a copy pre-scaled once to its
// size, at whole pixels: the moving pictures of a frame that kept their scale are all shifted
// by the sub-pixel offset that puts the first of them on a whole pixel and then rounded, so a
// layer dragged as one keeps its pictures' pixels from frame to frame (each up to a pixel, and
// the first up to half a pixel, from its exact place); a zooming one takes the
// nearest size on a 1/32-octave grid (PrescaledPictures.h, budget three frames' bytes). A moving
// tile layer is drawn cell by cell from its few tiles pre-scaled to the zoom. While a frame is
// drawn, worker threads pre-scale each zooming picture and tile at the next grid size in the
// direction it zooms (two sizes when it zooms by more than half a step a frame), from the same
// recipe a frame would make it with (PrescaledCopy.h), so a pinch finds its next step made; the
// render waits for the copies being made before it returns and drops those not begun
// (PrescaleWorker.h: texture pixels change only outside a render). The frame after the motion
// stops draws them exactly again and keeps their cache copies at once (they are where the last
// frame drew them), so the frame after it is copies only; a copy of 128 K pixels or more is
// drawn in eight bands of rows on the workers and the calling thread together (the bands are the
// same with or without threads; they differ from one pass by up to 2 per channel). While a frame
// draws nothing but pre-scaled pictures and tiles into the frame, their row copies and blends are
// put off and then run in bands of rows on the workers and the calling thread (each row gets the
// same operations in the same order: the same pixels). A frame whose moving pictures moved by
// less than a pixel on the frame (a slow drag) is drawn again only where other calls changed
// (SnappedDamage.h, Stats::partial). Pictures with transparent pixels drawn 1:1 or from the
// cache are blended into the frame row by row, skipping runs of transparent pixels. The
// background is not cleared under an opaque picture covering the frame. Pictures entirely off
// the frame are skipped.
//
// Leaves out: blend modes other than source-over; stencil edges are antialiased rather than
// pixel-hard; a stencil node that draws outside its content rectangle (other than a DrawNode)
// is cut to that rectangle. Main thread only (its workers read textures only inside render());
// one instance renders any number of frames.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/Types.h"
#include "engine/gfx/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/Viewport.h"

namespace engine {

class Node;

class CairoRenderer {
 public:
  CairoRenderer();
  ~CairoRenderer();
  CairoRenderer(const CairoRenderer&) = delete;
  CairoRenderer& operator=(const CairoRenderer&) = delete;

  // Renders `root` (usually the running scene) with its subtree into `target`, which is resized
  // to the viewport and cleared to `background` first. A null root gives the cleared frame.
  // Unchanged frames are free: when every draw call of the frame (what, where, how opaque,
  // which texture pixels, the viewport, the background) is as in the last frame this renderer
  // drew, and `target` still holds that frame (its frameStamp), the target is left untouched
  // and lastStats().frameChanged is false. A caller that writes the target's pixels itself
  // without resetting its frameStamp calls invalidate() first.
  void render(Node* root, const Viewport& viewport, Image& target,
              Color4B background = Color4B(0, 0, 0, 255));
  // The next render() draws in full even if nothing changed.
  void invalidate();
  // Whether zooming pictures are pre-scaled a zoom step ahead on worker threads (on by default;
  // the frames are the same either way, only who makes the copies differs). A render waits for
  // the copies being made when it ends and drops those not begun; with `waitForEveryCopy` (for
  // tests: the same copies every run) it waits for all it asked for.
  void setPrescaleAhead(bool on, bool waitForEveryCopy = false);
  // Renders the subtree of `node` into `target` as it is (not resized, not cleared), with the
  // node placed by `nodeToPixel` (the node's own position is ignored). For caches: a tile layer
  // drawn once into an Image and then shown with one drawTexture.
  void renderSubtree(Node* node, const AffineTransform& nodeToPixel, Image& target);

  // Counts of the last render, for tests and the statistics display. After an unchanged frame
  // the counts are those of the frame the target shows, with frameChanged false.
  struct Stats {
    int nodesVisited = 0;
    int drawCalls = 0;
    int masks = 0;
    int cachedDraws = 0;     // pictures copied from the scaled-picture cache
    int culled = 0;          // pictures left out because they lie entirely off the target
    size_t cachedBytes = 0;  // what the cache holds after the frame
    // False when render() found the frame identical to the one before and left the target as it
    // was; hosts then skip presenting or copying it.
    bool frameChanged = true;
    size_t prescaledBytes = 0;  // what the pre-scaled pictures of moving pictures take
    int prescaledDraws = 0;     // moving pictures and tiles copied from pre-scaled pictures
    int prescaledMade = 0;      // pre-scaled pictures made in this frame, on this thread
    int prescaledAhead = 0;     // pre-scaled pictures the worker made ahead during this frame
    bool partial = false;       // only the part of the frame that changed was drawn again
    bool overlaid = false;      // a backdrop and what follows were drawn over the mended last frame
    bool bodyKept = false;      // ...with the dialog's opaque body copied as it last opened
  };
  const Stats& lastStats() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
