// ArtScale: the factor, read from the Stage's View.
#include "engine/gfx/ArtScale.h"

#include <cmath>

#include "engine/base/Stage.h"
#include "engine/base/View.h"

namespace engine {

float ArtScale::factor() {
  const View* view = Stage::getInstance()->getView();
  if (!view) return 1.f;
  const float f = view->getContentScaleFactor();
  return (std::isfinite(f) && f > 0.f) ? f : 1.f;
}

}  // namespace engine
