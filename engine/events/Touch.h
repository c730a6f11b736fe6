// Touch: one finger (or mouse button) from press to release. Locations are in design units
// (origin bottom-left); the View makes touches from frame pixels. The previous location is the
// one before the latest update; at the first move it equals the start location.
#pragma once

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace engine {

class Touch : public Ref {
 public:
  // An autoreleased touch.
  static Touch* create(int id, const Vec2& location);
  Touch(int id, const Vec2& location);

  int getId() const { return id_; }
  Vec2 getLocation() const { return location_; }
  Vec2 getPreviousLocation() const { return previous_; }
  Vec2 getStartLocation() const { return start_; }
  // Location minus previous location.
  Vec2 getDelta() const { return location_ - previous_; }

  // The finger moved: the current location becomes the previous one.
  void setLocation(const Vec2& location);

 private:
  int id_;
  Vec2 location_;
  Vec2 previous_;
  Vec2 start_;
};

}  // namespace engine
