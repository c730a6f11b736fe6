// SceneDump: the scene tree as JSON, for tests, tools (vk-play --dump-scene) and debugging.
//
// Each node becomes an object with: "type" (typeName()), "name", "tag", "z", "position" [x, y],
// "anchor" [x, y], "size" [w, h] (content size), "scale" [sx, sy], "rotation", "visible",
// "opacity", "bounds" {"x","y","w","h"} (the content rectangle in world space, design units,
// axis-aligned) and "children" (in draw order, only when there are any). Sprites add "frame"
// (getSpriteFrameName()); clipping nodes add "inverted" and "stencil" (the stencil subtree);
// ui::Text nodes add "text" (the UTF-8 string shown). Other node types add their own members
// through registered describers.
//
// The dump shows the tree as it stands: layouts laid out lazily (at the next draw) still hold
// their old places. Call ui::Layout::doLayoutOfTree(root) first to see the next frame's (vk-play's
// `dump` and --dump-scene do).
#pragma once

#include <functional>
#include <string>

struct cJSON;

namespace engine {

class Node;

class SceneDump {
 public:
  // Called for every node; adds members to `object` (a cJSON object owned by the dump) when the
  // node is of a type the describer knows, e.g. by dynamic_cast.
  using Describer = std::function<void(const Node& node, cJSON* object)>;

  // Describers run in the order they were added, after the built-in members.
  static void addDescriber(Describer describer);

  // The tree under `root` (null gives "null"). Pretty-printed when `formatted`.
  static std::string toJson(const Node* root, bool formatted = true);
  // A new cJSON tree that the caller must free with cJSON_Delete.
  static cJSON* toCJson(const Node* root);
  // Writes toJson(root) to `path` (atomically, through FileUtils); false on failure.
  static bool writeToFile(const Node* root, const std::string& path);
};

}  // namespace engine
