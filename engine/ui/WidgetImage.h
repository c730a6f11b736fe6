// WidgetImage: one picture a widget draws (a button state, an image view, a layout background):
// a sprite frame taken from an image file or from the sprite-frame cache, drawn stretched onto a
// rectangle or cut into nine slices.
//
// Nine slices: the cap insets are the picture's centre rectangle in design units, origin at the
// picture's top-left corner (y down, as in the picture). The four corners keep their size, the
// edges stretch along one axis and the centre along both. A zero rectangle means the centre
// third on each axis. When the destination is smaller than the two corners together, the corners
// shrink proportionally and the centre disappears. Trimmed frames are sliced as trimmed. The
// inner cuts are moved onto whole pixels of the Stage's view (the grid frames are drawn on), by
// at most half a pixel, so that slices meet without a seam.
//
// A name that cannot be loaded leaves the image empty (drawn as nothing, size zero) and logs one
// "UI: ..." line. The image holds its frame (and so the texture) while loaded.
#pragma once

#include <string>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/base/Types.h"
#include "engine/gfx/SpriteFrame.h"
#include "engine/ui/Widget.h"

namespace engine {

class Renderer;

namespace ui {

class WidgetImage {
 public:
  // One slice: a part of the picture (upright texture pixels, origin top-left of the frame's
  // picture) and where it goes (design units, y up).
  struct Slice {
    Rect source;
    Rect dest;
  };

  // An empty name clears the image and succeeds.
  bool load(const std::string& name, Widget::TextureResType source);
  void loadFrame(SpriteFrame* frame);
  void clear();
  bool empty() const { return !frame_; }
  const std::string& getName() const { return name_; }
  SpriteFrame* getFrame() const { return frame_.get(); }
  // The picture's untrimmed size in design units; zero when empty.
  Size getSize() const;

  // The whole picture stretched onto `dest` (node space).
  void draw(Renderer& renderer, const Rect& dest, const AffineTransform& nodeToWorld,
            uint8_t opacity, const Color3B& tint) const;
  // The nine slices onto `dest`.
  void drawNineSlice(Renderer& renderer, const Rect& capInsets, const Rect& dest,
                     const AffineTransform& nodeToWorld, uint8_t opacity,
                     const Color3B& tint) const;

  // The slices of a picture of `picturePixels` (texture pixels) drawn onto `dest` with
  // `capInsets` (design units) at `pixelsPerUnit`; empty slices are left out. The cuts between
  // slices fall on whole picture pixels and, when `nodeToPixel` (dest's space to device pixels)
  // neither rotates nor skews, on whole device pixels, so that neighbouring slices meet without
  // a seam.
  static std::vector<Slice> nineSlices(const Size& picturePixels, const Rect& capInsets,
                                       const Rect& dest, float pixelsPerUnit,
                                       const AffineTransform& nodeToPixel);

 private:
  void drawPart(Renderer& renderer, const Rect& uprightPart, const Rect& dest,
                const AffineTransform& nodeToWorld, uint8_t opacity, const Color3B& tint) const;

  RefPtr<SpriteFrame> frame_;
  std::string name_;
};

}  // namespace ui
}  // namespace engine
