// Fuzzes the TMX map loader: any bytes as map XML, tilesets and pictures resolved against a
// folder holding a valid tileset picture and an external tileset. A map either loads or is
// refused; either way nothing crashes, leaks or reads out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/AutoreleasePool.h"
#include "engine/gfx/TMXTiledMap.h"
#include "fuzz/engine/FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = fuzzsupport::fuzzFolder();
  engine::AutoreleasePool pool;
  const std::string xml(reinterpret_cast<const char*>(data), size);
  engine::TMXTiledMap* map = engine::TMXTiledMap::createWithXML(xml, folder);
  if (!map) return 0;
  // Touch what the game reads: every tile of every layer and every object's keys.
  for (const auto& layer : map->getLayers()) {
    const engine::Size s = layer->getLayerSize();
    for (int y = 0; y < int(s.height); ++y)
      for (int x = 0; x < int(s.width); ++x) (void)layer->getTileGIDAt(engine::Vec2(float(x), float(y)));
  }
  for (const auto& group : map->getObjectGroups())
    for (const engine::Value& object : group->getObjects())
      (void)engine::floatForKey(object.asValueMap(), "y");
  return 0;
}
