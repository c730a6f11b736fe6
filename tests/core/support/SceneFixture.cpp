// The scene tests' touches, node centres and dump look-ups.
#include "tests/core/support/SceneFixture.h"

#include <cjson/cJSON.h>

#include "engine/base/Node.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"

namespace testing_support {

namespace {

// The member pointer selects begin, move or end, so the three public helpers share one conversion.
// The View takes parallel arrays, and a single touch is passed as arrays of length one.
void sendTouch(void (engine::View::*handler)(int, const intptr_t[], const float[], const float[]),
               const engine::Vec2& at, intptr_t id) {
  engine::View* view = engine::Stage::getInstance()->getView();
  const engine::Vec2 frame = view->designToFrame(at);
  const intptr_t ids[] = {id};
  const float xs[] = {frame.x};
  const float ys[] = {frame.y};
  (view->*handler)(1, ids, xs, ys);
}

}  // namespace

void SceneFixture::touchBegin(const engine::Vec2& at, intptr_t id) { sendTouch(&engine::View::handleTouchesBegin, at, id); }
void SceneFixture::touchMove(const engine::Vec2& at, intptr_t id) { sendTouch(&engine::View::handleTouchesMove, at, id); }
void SceneFixture::touchEnd(const engine::Vec2& at, intptr_t id) { sendTouch(&engine::View::handleTouchesEnd, at, id); }

// No frame is stepped between the two touches, so both reach the View within the same frame.
void SceneFixture::tap(const engine::Vec2& at, intptr_t id) {
  touchBegin(at, id);
  touchEnd(at, id);
}

engine::Vec2 SceneFixture::centreOf(const engine::Node* node) {
  // The centre is first taken in the node's own space and then transformed: a 60 × 40 node gives
  // local (30, 20).
  const engine::Size size = node->getContentSize();
  return node->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
}

// A node is tested before its children, so an outer match hides deeper ones. A null root gives
// null.
const cJSON* SceneFixture::findInDump(const cJSON* root, const char* key, const std::string& value) {
  if (!root) return nullptr;
  const cJSON* member = cJSON_GetObjectItemCaseSensitive(root, key);
  // cJSON_IsString is false for a null item, so a node without the key is passed over.
  if (cJSON_IsString(member) && value == member->valuestring) return root;
  const cJSON* child = nullptr;
  // A node without "children" makes the loop run zero times.
  cJSON_ArrayForEach(child, cJSON_GetObjectItemCaseSensitive(root, "children")) {
    if (const cJSON* found = findInDump(child, key, value)) return found;
  }
  return nullptr;
}

}  // namespace testing_support
