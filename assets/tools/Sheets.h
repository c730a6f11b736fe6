// Sheets: the sprite sheets of the game (common, dialog, main_scene, main_ui, login_page),
// each a PNG and the plist that names its frames, packed and drawn from code.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <cairo.h>

namespace assets {

// One picture of a sheet: its name in the plist, its size in design units, how it is drawn
// (into a w x h box of design units), and where the packer put it (sheet pixels).
struct Frame {
  std::string name;
  int w, h;
  std::function<void(cairo_t*, int, int)> draw;
  int x = 0, y = 0;
};

// A frame's size in pixels at `density` pixels per design unit: rounded to whole pixels, at
// least one.
int framePixels(int units, double density);

// The frames of the main scene sheet (land, parcel, crop and decoration pictures), unpacked;
// the map preview draws with them too.
std::vector<Frame> mainSceneFrames();

// Writes every sheet below out/ui and out/scene, drawn at `density` pixels per design unit;
// false when a file could not be written.
bool writeSheets(const std::string& out, double density);

}  // namespace assets
