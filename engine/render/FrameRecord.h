// FrameRecord: every draw call of one frame, in drawing order, as the walk of the node tree made
// them (FrameRecorder). Renderers replay it; it is also what tells an unchanged frame from a
// changed one: `key` holds the bytes of everything that decides each call's pixels, and two
// frames with equal keys look the same.
//
// Structure: CLIP is followed by the stencil's calls, CLIP_CONTENT, the clipped calls and
// CLIP_END; FADE_SCENE by one scene's calls and FADE_END. Both nest. Texture pointers and tile
// grids are borrowed from the nodes: a record is replayed only within the frame that made it
// (an old record is kept for its key alone).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/render/Renderer.h"

namespace engine {

class Texture2D;

struct DrawCommand {
  enum class Kind : uint8_t { TEXTURE, POLYGON, CIRCLE, RECT, TEXT, CLIP, CLIP_CONTENT, CLIP_END, FADE_SCENE, FADE_END };
  Kind kind = Kind::RECT;
  uint8_t opacity = 255;
  AffineTransform nodeToWorld;
  // TEXTURE: `full` is node to frame pixels. A tile layer's picture carries its grid.
  const Texture2D* texture = nullptr;
  Rect textureRect;
  bool rotated = false;
  // The texture's pixels it shows, whole and inside the picture (checked once, when recorded;
  // a rotated frame's region lies on its side).
  int regionX = 0, regionY = 0, regionW = 0, regionH = 0;
  Rect localDest;
  AffineTransform full;
  Color3B tint;
  const TileGrid* grid = nullptr;
  size_t motionByte = 0;  // where in the key a backend may note how the picture moves
  size_t fullByte = 0;    // where `full` (six floats, a b c d tx ty) starts in the key
  // POLYGON (points in FrameRecord::points), CIRCLE, RECT.
  size_t firstPoint = 0;
  int pointCount = 0;
  Color4F fill;
  float borderWidth = 0.f;
  Color4F border;
  Vec2 center;
  float radius = 0.f;
  Rect rect;
  Color4B color;
  // TEXT: style and string in FrameRecord::texts.
  size_t text = 0;
  Size box;
  // CLIP: the stencil's world bounds (none: nothing shows unless inverted) and where its parts
  // end. FADE_SCENE: `end` is its FADE_END.
  float alphaThreshold = 1.f;
  bool inverted = false;
  bool hasBounds = false;
  Rect stencilBounds;
  size_t content = 0;
  size_t end = 0;
};

class FrameRecord {
 public:
  struct Text {
    TextStyle style;
    std::string utf8;
  };
  // Each command's bytes in the key and the frame pixels it can touch; unbounded ones (text,
  // clips, fades) change the whole frame when they change.
  struct Span {
    size_t begin;
    bool bounded;
    float x0, y0, x1, y1;
  };

  void clear();

  std::vector<DrawCommand> commands;
  std::vector<Span> spans;  // one per command
  std::vector<Vec2> points;
  std::vector<Text> texts;
  std::vector<unsigned char> key;
  size_t headerBytes = 0;  // the viewport and background at the start of the key

  // Pixels x0 <= x < x1, y0 <= y < y1.
  struct PixelRect {
    int x0, y0, x1, y1;
  };
  // The frame pixels that differ between `last` and this record, as rectangles grown to whole
  // pixels inside width × height that do not overlap one another (a changed call's old and new
  // places are rectangles of their own, merged only where they meet or where one rectangle
  // costs little more than two: a few bobbing pictures far apart are drawn again where they
  // are, not over the box around them all); at most kMaxDamageRects of them. False when the
  // whole frame must be drawn (an unbounded call changed, came or went, the viewport or the
  // background changed, or the change covers more than half the frame). Calls added or removed
  // between the others (up to 64) are damage like changed ones.
  static constexpr size_t kMaxDamageRects = 16;
  bool damage(const FrameRecord& last, int width, int height, std::vector<PixelRect>& rects) const;
  bool sameKey(const FrameRecord& other) const { return key == other.key; }
  // When this record is `last` with calls added after all of its own (a dialog opened over an
  // unchanged frame), the number of `last`'s calls: every pixel then is `last`'s frame with
  // the added calls drawn over it. 0 otherwise (nothing added, a call of `last` changed, or
  // the viewport or background changed).
  size_t addedAfter(const FrameRecord& last) const;
  // A frame drawn as `last` mended and then calls drawn over the whole of it: a backdrop over
  // the frame (a dialog's veil, at the top level, not in `last`) and what follows it, over
  // calls that differ from `last` only in `rects` (as damage() tells them). Returns where the
  // calls drawn over the whole frame begin, with `rects` the pixels to draw again under them
  // (none when only calls were added, as addedAfter() tells); 0 when the frame is not so.
  size_t overlayStart(const FrameRecord& last, int width, int height, std::vector<PixelRect>& rects) const;

 private:
  // damage() with the share of the frame past which the whole frame is drawn.
  bool damageUpTo(const FrameRecord& last, int width, int height, std::vector<PixelRect>& rects, double share) const;
};

}  // namespace engine
