// Viewport: how design units land on a frame's pixels; shared by every renderer.
#pragma once

#include "engine/base/Types.h"

namespace engine {

class View;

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

}  // namespace engine
