// Viewport: the design-to-pixel step.
#include "engine/render/Viewport.h"

#include <cmath>

#include "engine/base/View.h"

namespace engine {

Viewport Viewport::fromView(const View& view) {
  Viewport v;
  // The View's frame size is in floats; rounding to the nearest whole pixel keeps a size such as
  // 719.9996 from being truncated to 719.
  v.width = static_cast<int>(std::lround(view.getFrameSize().width));
  v.height = static_cast<int>(std::lround(view.getFrameSize().height));
  v.scaleX = view.getScaleX();
  v.scaleY = view.getScaleY();
  v.visibleOrigin = view.getVisibleOrigin();
  return v;
}

Viewport Viewport::pixels(int width, int height) {
  Viewport v;
  v.width = width;
  v.height = height;
  return v;
}

// Pixel y is height - (y - visibleOrigin.y) * scaleY. With height 720, scale 2 and origin y 10,
// design y 10 gives 720 and y 370 gives 0.
AffineTransform Viewport::designToPixel() const {
  return {scaleX, 0.f, 0.f, -scaleY, -visibleOrigin.x * scaleX,
          static_cast<float>(height) + visibleOrigin.y * scaleY};
}

}  // namespace engine
