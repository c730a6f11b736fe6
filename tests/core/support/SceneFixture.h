// SceneFixture: BackendFixture plus the helpers of the tests that drive a running scene —
// touches given in design units and sent through the View in frame pixels, node centres in
// world space, and look-ups in scene dumps (engine::SceneDump trees).
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/Types.h"
#include "tests/core/support/BackendFixture.h"

struct cJSON;

namespace engine {
class Node;
}  // namespace engine

namespace testing_support {

class SceneFixture : public BackendFixture {
 protected:
  // Touches in design units (converted to frame pixels through the View).
  static void touchBegin(const engine::Vec2& at, intptr_t id = 1);
  static void touchMove(const engine::Vec2& at, intptr_t id = 1);
  static void touchEnd(const engine::Vec2& at, intptr_t id = 1);
  static void tap(const engine::Vec2& at, intptr_t id = 1);
  // The world (design) point at the centre of `node`'s content rectangle.
  static engine::Vec2 centreOf(const engine::Node* node);

  // The first node under `root` (itself included, depth first) whose member `key` is the text
  // `value`, or null.
  static const cJSON* findInDump(const cJSON* root, const char* key, const std::string& value);
};

}  // namespace testing_support
