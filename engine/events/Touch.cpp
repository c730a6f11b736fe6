/*
 * Creates touches whose three locations start equal, so the delta is zero until setLocation shifts
 * them.
 */
#include "engine/events/Touch.h"

namespace engine {

Touch* Touch::create(int id, const Vec2& location) {
  auto* t = new Touch(id, location);
  t->autorelease();
  return t;
}

Touch::Touch(int id, const Vec2& location) : id_(id), location_(location), previous_(location), start_(location) {}

void Touch::setLocation(const Vec2& location) {
  // Saved first; the other order would make each delta zero.
  previous_ = location_;
  location_ = location;
}

}  // namespace engine
