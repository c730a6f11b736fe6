// TiledMapObjectGroup: one named object group of the village's tiled map, as game records.
#pragma once

#include <string>
#include <vector>

#include "core/map/TiledMapObject.h"

namespace engine {
class TMXObjectGroup;
}

struct TiledMapObjectGroup {
  TiledMapObjectGroup() = default;
  // Copies the group's name and converts its objects in file order; entries that are not
  // key-value maps are skipped.
  explicit TiledMapObjectGroup(const engine::TMXObjectGroup& group);

  std::string name;
  std::vector<TiledMapObject> objects;
};
