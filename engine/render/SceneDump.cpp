// SceneDump: walks the tree and builds cJSON objects.
#include "engine/render/SceneDump.h"

#include <cjson/cJSON.h>

#include <vector>

#include "engine/base/Node.h"
#include "engine/gfx/ClippingNode.h"
#include "engine/gfx/Sprite.h"
#include "engine/io/FileUtils.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {

std::vector<SceneDump::Describer>& describers() {
  // Built on first use and never deleted, so describers can be registered during static
  // initialisation and the list outlives static destructors.
  static auto* list = new std::vector<SceneDump::Describer>();
  return *list;
}

// The floats widen to double, so 0.1f is written as about 0.1000000015, not 0.1.
void addPair(cJSON* object, const char* key, float a, float b) {
  cJSON* array = cJSON_CreateArray();
  cJSON_AddItemToArray(array, cJSON_CreateNumber(a));
  cJSON_AddItemToArray(array, cJSON_CreateNumber(b));
  cJSON_AddItemToObject(object, key, array);
}

// Recurses through stencil and children. The caller owns the result; adding it to a parent hands
// it over, so deleting the root frees the whole tree.
cJSON* describe(const Node& node) {
  cJSON* object = cJSON_CreateObject();
  cJSON_AddStringToObject(object, "type", node.typeName());
  cJSON_AddStringToObject(object, "name", node.getName().c_str());
  cJSON_AddNumberToObject(object, "tag", node.getTag());
  cJSON_AddNumberToObject(object, "z", node.getLocalZOrder());
  addPair(object, "position", node.getPositionX(), node.getPositionY());
  addPair(object, "anchor", node.getAnchorPoint().x, node.getAnchorPoint().y);
  addPair(object, "size", node.getContentSize().width, node.getContentSize().height);
  addPair(object, "scale", node.getScaleX(), node.getScaleY());
  cJSON_AddNumberToObject(object, "rotation", node.getRotation());
  cJSON_AddBoolToObject(object, "visible", node.isVisible());
  cJSON_AddNumberToObject(object, "opacity", node.getOpacity());
  const Size& size = node.getContentSize();
  // The box around the transformed corners: a 10 × 20 node turned by 90 degrees at scale 1 gives w
  // 20, h 10.
  const Rect bounds = node.getNodeToWorldTransform().apply(Rect(0, 0, size.width, size.height));
  cJSON* box = cJSON_CreateObject();
  cJSON_AddNumberToObject(box, "x", bounds.origin.x);
  cJSON_AddNumberToObject(box, "y", bounds.origin.y);
  cJSON_AddNumberToObject(box, "w", bounds.size.width);
  cJSON_AddNumberToObject(box, "h", bounds.size.height);
  cJSON_AddItemToObject(object, "bounds", box);

  if (auto* sprite = dynamic_cast<const Sprite*>(&node))
    cJSON_AddStringToObject(object, "frame", sprite->getSpriteFrameName().c_str());
  if (auto* text = dynamic_cast<const ui::Text*>(&node)) cJSON_AddStringToObject(object, "text", text->getString().c_str());
  if (auto* clip = dynamic_cast<const ClippingNode*>(&node)) {
    cJSON_AddBoolToObject(object, "inverted", clip->isInverted());
    if (clip->getStencil()) cJSON_AddItemToObject(object, "stencil", describe(*clip->getStencil()));
  }
  // Runs before "children" is added, so a describer does not find that member yet. It must not
  // call addDescriber: growing the vector would invalidate this loop.
  for (const auto& describer : describers()) describer(node, object);

  if (!node.getChildren().empty()) {
    cJSON* children = cJSON_CreateArray();
    for (const Node* child : node.getChildren()) cJSON_AddItemToArray(children, describe(*child));
    cJSON_AddItemToObject(object, "children", children);
  }
  return object;
}

}  // namespace

void SceneDump::addDescriber(Describer describer) {
  // An empty function is dropped here, since calling it in describe would throw
  // std::bad_function_call.
  if (describer) describers().push_back(std::move(describer));
}

// A null root becomes a JSON null item, so toJson prints and deletes it like any other tree.
cJSON* SceneDump::toCJson(const Node* root) { return root ? describe(*root) : cJSON_CreateNull(); }

std::string SceneDump::toJson(const Node* root, bool formatted) {
  cJSON* tree = toCJson(root);
  char* text = formatted ? cJSON_Print(tree) : cJSON_PrintUnformatted(tree);
  // cJSON returns null when printing fails, which std::string cannot be built from; the result is
  // then empty.
  std::string out = text ? text : "";
  cJSON_free(text);
  cJSON_Delete(tree);
  return out;
}

bool SceneDump::writeToFile(const Node* root, const std::string& path) {
  return FileUtils::getInstance()->writeStringToFile(toJson(root), path);
}

}  // namespace engine
