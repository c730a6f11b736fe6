// PortraitFrame: the game frame a desktop host shows in its window. The game is laid out for
// portrait phones; a portrait (or square) window is the frame itself, and the no-border policy
// fits the design to it as on any phone. A landscape window would cut away most of the design's
// height, so it shows a 9:16 portrait frame as tall as the window in its middle, with black
// bars either side (pillarboxed), as portrait phone games do on a desktop. Touches on the bars
// reach nothing.
#pragma once

#include <cstdint>

#include "engine/gfx/Image.h"

namespace engine {

struct PortraitFrame {
  // Pixels, y down, in the window.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool contains(float windowX, float windowY) const {
    return windowX >= x && windowX < x + width && windowY >= y && windowY < y + height;
  }
};

// The frame for a window of `windowWidth` × `windowHeight` pixels (both positive).
PortraitFrame portraitFrameIn(int windowWidth, int windowHeight);

// `frame` (the game frame's pixels) on a window-sized picture: black bars around `place`.
// A frame that is the window's size comes back as it is.
Image presentInWindow(const Image& frame, const PortraitFrame& place, int windowWidth, int windowHeight);

}  // namespace engine
