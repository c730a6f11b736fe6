/*
 * Builds an autoreleased action whose only effect is elapsed time.
 */
#include "engine/actions/DelayTime.h"

namespace engine {

DelayTime* DelayTime::create(float duration) {
  auto* a = new DelayTime;
  a->initWithDuration(duration);
  a->autorelease();
  return a;
}

}  // namespace engine
