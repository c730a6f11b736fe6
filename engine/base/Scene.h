// Scene: the root of a scene graph that the Stage runs. Its content size is the View's visible
// size at creation; its origin is the design origin (0, 0).
#pragma once

#include "engine/base/Node.h"

namespace engine {

class Scene : public Node {
 public:
  // An autoreleased scene, or null when init() fails.
  static Scene* create();
  bool init() override;
  const char* typeName() const override { return "Scene"; }

 protected:
  Scene() = default;
};

}  // namespace engine
