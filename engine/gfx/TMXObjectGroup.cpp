// TMXObjectGroup: lookups over a parsed object group.
#include "engine/gfx/TMXObjectGroup.h"

#include <new>

namespace engine {

// Takes over parsed group data as a reference-counted object and answers lookups by property key
// or by object name.
TMXObjectGroup* TMXObjectGroup::create(TMXObjectGroupInfo info) {
  auto* group = new (std::nothrow) TMXObjectGroup(std::move(info));
  if (group) group->autorelease();
  return group;
}

const Value& TMXObjectGroup::getProperty(const std::string& name) const {
  return valueForKey(info_.properties, name);
}

ValueMap TMXObjectGroup::getObject(const std::string& name) const {
  for (const Value& object : info_.objects) {
    const ValueMap& m = object.asValueMap();
    auto it = m.find("name");
    // An object that carries no "name" key is passed over, so this lookup cannot find it.
    if (it != m.end() && it->second.asString() == name) return m;
  }
  return ValueMap();
}

}  // namespace engine
