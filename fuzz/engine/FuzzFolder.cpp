// FuzzFolder: writes the fixed files that fuzz inputs name (t.png, t.tsx, sheet.png).
#include "fuzz/engine/FuzzFolder.h"

#include <stdlib.h>

#include <cstdio>
#include <vector>

#include "engine/base/Log.h"
#include "engine/gfx/Image.h"

namespace fuzzsupport {

namespace {

void writeFile(const std::string& path, const std::vector<uint8_t>& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

std::string makeFolder() {
  char pattern[] = "/tmp/vk-fuzz-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) return "/tmp/";
  std::string folder = std::string(made) + "/";
  // Three 4 × 4 tiles in a row with a 1 px margin and spacing, in three colours.
  engine::Image tiles = engine::Image::make(16, 6);
  for (int x = 0; x < 16; ++x)
    for (int y = 0; y < 6; ++y) tiles.setPixel(x, y, 0xff000000u | uint32_t(x * 0x100f) | uint32_t(y * 0x200000));
  std::vector<uint8_t> png;
  engine::encodePng(tiles, png);
  writeFile(folder + "t.png", png);
  writeFile(folder + "sheet.png", png);
  const std::string tsx =
      "<tileset name=\"ext\" tilewidth=\"4\" tileheight=\"4\" margin=\"1\" spacing=\"1\" tilecount=\"3\" "
      "columns=\"3\"><image source=\"t.png\" width=\"16\" height=\"6\"/></tileset>";
  writeFile(folder + "t.tsx", std::vector<uint8_t>(tsx.begin(), tsx.end()));
  return folder;
}

}  // namespace

const std::string& fuzzFolder() {
  static const std::string folder = [] {
    engine::setLogEnabled(false);
    return makeFolder();
  }();
  return folder;
}

}  // namespace fuzzsupport
