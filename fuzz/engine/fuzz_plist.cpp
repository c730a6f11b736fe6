// Fuzzes the plist sprite-sheet loader through its from-text entry: any bytes as sheet XML,
// textures resolved against a folder holding one valid PNG ("sheet.png").
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/AutoreleasePool.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "fuzz/engine/FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = fuzzsupport::fuzzFolder();
  engine::AutoreleasePool pool;
  const std::string xml(reinterpret_cast<const char*>(data), size);
  std::string error;
  engine::SpriteFrameCache* cache = engine::SpriteFrameCache::getInstance();
  cache->loadSpriteSheetFromText(xml, folder, &error);
  // Frames are dropped after every input so memory stays flat over a million runs.
  cache->removeSpriteFrames();
  return 0;
}
