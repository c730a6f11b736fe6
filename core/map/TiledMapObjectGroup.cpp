// Converting a loaded object group.
#include "core/map/TiledMapObjectGroup.h"

#include "engine/gfx/TMXObjectGroup.h"

TiledMapObjectGroup::TiledMapObjectGroup(const engine::TMXObjectGroup& group)
    : name(group.getGroupName()) {
  for (const engine::Value& object : group.getObjects()) {
    // Tested before asValueMap is called, so objects can hold fewer entries than the group and
    // indexes may differ.
    if (object.getType() != engine::Value::Type::MAP) continue;
    objects.emplace_back(object.asValueMap());
  }
}
