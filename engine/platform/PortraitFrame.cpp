/*
 * Works out where the game's frame sits in a window and copies that frame's pixels there. The two
 * steps share only the PortraitFrame value: portraitFrameIn makes it and presentInWindow places
 * the picture by it.
 */
#include "engine/platform/PortraitFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

PortraitFrame portraitFrameIn(int windowWidth, int windowHeight) {
  PortraitFrame frame{0, 0, windowWidth, windowHeight};
  if (windowWidth <= windowHeight) return frame;
  // Even widths keep the bars equal and the frame's centre on a pixel edge.
  const int width = std::max(2, static_cast<int>(std::lround(windowHeight * 9.0 / 16.0 / 2.0)) * 2);
  frame.width = std::min(width, windowWidth);
  // A 1280×720 window gives 405 / 2 = 202.5, rounded to 203 and doubled to 406, so each bar is 437
  // pixels wide.
  frame.x = (windowWidth - frame.width) / 2;
  return frame;
}

Image presentInWindow(const Image& frame, const PortraitFrame& place, int windowWidth, int windowHeight) {
  if (frame.width == windowWidth && frame.height == windowHeight) return frame;
  Image window = Image::make(windowWidth, windowHeight);
  if (window.empty()) return window;
  window.fill(0xFF000000u);
  // Rows and columns past the window's bottom or right edge are cut; a place with a negative
  // corner leaves the window all black.
  const int rows = std::min(frame.height, windowHeight - place.y);
  const int columns = std::min(frame.width, windowWidth - place.x);
  if (rows <= 0 || columns <= 0 || place.x < 0 || place.y < 0) return window;
  for (int y = 0; y < rows; ++y) {
    std::memcpy(window.pixels.data() + static_cast<size_t>(place.y + y) * static_cast<size_t>(window.stride) +
                    static_cast<size_t>(place.x) * 4,
                frame.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.stride),
                static_cast<size_t>(columns) * 4);
  }
  return window;
}

}  // namespace engine
