// CairoRenderer: the software renderer. Draws a scene graph into an Image with cairo (shapes,
// pictures, masks) and pango (text).
//
// Walk order per node: invisible nodes are skipped with their subtree; children with z < 0,
// then the node's own draw(), then the other children. Opacity multiplies down the tree, except
// below a node whose cascade opacity is off (its opacity then fades only itself; clipping nodes
// always cascade). LayerColor nodes are filled with their colour here (no draw of their own).
// ClippingNode: the node and its children are drawn into a group that is then masked by the
// stencil's coverage (inverted on request); clipping nodes nest.
// A running TransitionCrossFade draws its outgoing scene and then its incoming one, each drawn
// whole and then faded by that scene's opacity.
// Speed: each render first walks the scene recording its draw calls without drawing (a few
// microseconds). An unchanged frame ends there (see render()); a frame whose changed draw calls
// (all of known extent: pictures and shapes, not text, clips or fades) cover at most half the
// frame is drawn again only inside their old and new pixels (Stats::partial).
// At rest, pictures are drawn exactly (bilinear at their sub-pixel place): a picture drawn as
// in the frame before is copied from a cache of ready-scaled pixels (ScaledPictureCache.h,
// budget kCacheFrames × the frame's bytes, holding only what the last frame drew), an opaque
// one by a plain copy. A picture that moved or zoomed since the last frame (the same texture
// region drawn elsewhere; axis-aligned, untinted) is drawn from a copy pre-scaled once to its
// size, at whole pixels, up to half a pixel from its exact place; a zooming one takes the
// nearest size on a 1/32-octave grid (PrescaledPictures.h, budget one frame's bytes). A moving
// tile layer is drawn cell by cell from its few tiles pre-scaled to the zoom. The frame after
// the motion stops draws them exactly again. The background is not cleared under an opaque
// picture covering the frame. Pictures entirely off the frame are skipped.
//
// Leaves out: blend modes other than source-over; stencil edges are antialiased rather than
// pixel-hard; a stencil node that draws outside its content rectangle (other than a DrawNode)
// is cut to that rectangle. Main thread only; one instance renders any number of frames.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/Types.h"
#include "engine/gfx/Image.h"
#include "engine/render/Renderer.h"

namespace engine {

class Node;
class TransitionCrossFade;
class View;

// How design units land on the frame's pixels.
struct Viewport {
  int width = 0;   // frame pixels
  int height = 0;
  float scaleX = 1.f;  // pixels per design unit
  float scaleY = 1.f;
  Vec2 visibleOrigin;  // the design point at the frame's bottom-left corner

  // The View's frame size, scale and visible origin (the no-border crop included).
  static Viewport fromView(const View& view);
  // Design units are pixels: a width × height frame showing design (0, 0)..(width, height).
  static Viewport pixels(int width, int height);
  // Design (y up) to frame pixels (y down, origin top-left).
  AffineTransform designToPixel() const;
};

class CairoRenderer : public Renderer {
 public:
  CairoRenderer();
  ~CairoRenderer() override;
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
  // Renders the subtree of `node` into `target` as it is (not resized, not cleared), with the
  // node placed by `nodeToPixel` (the node's own position is ignored). For caches: a tile layer
  // drawn once into an Image and then shown with one drawTexture.
  void renderSubtree(Node* node, const AffineTransform& nodeToPixel, Image& target);

  void drawTexture(const Texture2D& texture, const Rect& textureRect, bool rotated,
                   const Rect& localDest, const AffineTransform& nodeToWorld, uint8_t opacity,
                   Color3B tint = Color3B(255, 255, 255)) override;
  // At rest the whole picture, exactly; while it moves or zooms, cell by cell from tiles
  // pre-scaled to the current zoom, at whole pixels.
  void drawTileGrid(const Texture2D& picture, const TileGrid& grid, const Rect& localDest,
                    const AffineTransform& nodeToWorld, uint8_t opacity) override;
  void fillPolygon(const Vec2* points, int count, Color4F fill, float borderWidth, Color4F border,
                   const AffineTransform& nodeToWorld, uint8_t opacity) override;
  void fillCircle(const Vec2& center, float radius, Color4F fill,
                  const AffineTransform& nodeToWorld, uint8_t opacity) override;
  void fillRect(const Rect& rect, Color4B color, const AffineTransform& nodeToWorld,
                uint8_t opacity) override;
  void drawText(const TextStyle& style, const std::string& utf8, const Size& box,
                const AffineTransform& nodeToWorld, uint8_t opacity) override;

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
    int prescaledMade = 0;      // pre-scaled pictures made in this frame
    bool partial = false;       // only the part of the frame that changed was drawn again
  };
  const Stats& lastStats() const { return stats_; }

 private:
  struct Impl;
  // Share of the frame's own size the scaled-picture cache may hold.
  static constexpr size_t kCacheFrames = 3;

  void visit(Node* node, const AffineTransform& parentToWorld, uint8_t parentOpacity);
  // The node's children and its own draw, with its transform and opacity already worked out
  // (`parentOpacity` is what children get when the node does not cascade its opacity).
  void visitContent(Node* node, const AffineTransform& nodeToWorld, uint8_t opacity, uint8_t parentOpacity);
  // A running cross-fade: the outgoing scene, then the incoming one, each faded as a whole.
  void visitCrossFade(TransitionCrossFade* fade);
  void visitClipping(Node* node, const AffineTransform& nodeToWorld, uint8_t opacity);
  void drawSelf(Node* node, const AffineTransform& nodeToWorld, uint8_t opacity);
  // A moving picture (axis-aligned, untinted) from a copy pre-scaled to its size on the frame,
  // put at whole pixels; false when no copy can be had (the caller draws it directly).
  bool drawPrescaled(const Texture2D& texture, int rx, int ry, int rw, int rh, bool rotated, const Rect& localDest,
                     const AffineTransform& full, uint8_t opacity, int motion);
  // World-space bounds of what a stencil subtree covers: content rectangles, and the shapes of
  // draw nodes (whose content size is usually zero).
  void stencilBounds(Node* node, const AffineTransform& parentToWorld, Rect& bounds, bool& any) const;

  std::unique_ptr<Impl> impl_;
  Stats stats_;
};

}  // namespace engine
