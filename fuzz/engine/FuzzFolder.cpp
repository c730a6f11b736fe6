// FuzzFolder: writes the fixed files that fuzz inputs name (t.png, t.jpg, t.tsx, t.tx, sheet.png)
// and copies the shipped pictures and tileset beside them, so the shipped map and sheets load.
#include "fuzz/engine/FuzzFolder.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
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

void writeText(const std::string& path, const std::string& text) {
  writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> data;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return data;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
  std::fclose(f);
  return data;
}

// The shipped files the corpus seeds name: the village's tileset and the sheets' textures.
const char* const kShipped[] = {"scene/vk-tiles.png", "scene/vk-tiles.tsx", "scene/main_scene.png", "ui/common.png",
                                "ui/dialog.png",      "ui/login_page.png",  "ui/main_ui.png"};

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
  writeText(folder + "t.tsx", tsx);
  // The same picture as a JPEG, for tilesets and image layers in that format.
  writeFile(folder + "t.jpg", readFile(std::string(VK_FUZZ_DATA_DIR) + "/t.jpg"));
  writeText(folder + "t.tx",
            "<template><tileset firstgid=\"1\" source=\"t.tsx\"/><object name=\"door\" type=\"portal\" gid=\"2\" "
            "width=\"4\" height=\"4\"><properties><property name=\"to\" value=\"cellar\"/></properties></object>"
            "</template>");
  for (const char* shipped : kShipped) {
    const std::string name(shipped);
    writeFile(folder + name.substr(name.find('/') + 1), readFile(std::string(VK_ASSETS_DIR) + "/" + name));
  }
  return folder;
}

}  // namespace

const std::string& fuzzFolder() {
  static const std::string folder = [] {
    const char* keepLog = std::getenv("VK_FUZZ_LOG");
    engine::setLogEnabled(keepLog && std::string(keepLog) == "1");
    return makeFolder();
  }();
  return folder;
}

}  // namespace fuzzsupport
