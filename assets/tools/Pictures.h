// Pictures: the kinds of land with their colours, and the pictures drawn from code that the
// sprite sheets and the map preview both use. Each draw function paints into the w x h box
// at the cairo origin (the caller translates and clips).
#pragma once

#include <cairo.h>

#include "Common.h"

namespace assets {

struct Kind {
  const char* name;       // shown on the pictures
  const char* crop;       // crop label
  Rgb color;              // the kind's colour, used wherever the kind appears
};

// By land grade: 1 food, 2 economy, 3 aquaculture, 4 breeding; entry 0 is unused.
constexpr Kind kKinds[5] = {
    {"", "", {0, 0, 0}},
    {"粮食用地", "水稻", hex(0xE8B923)},
    {"经济用地", "花卉", hex(0xE0569B)},
    {"水产用地", "小鱼", hex(0x2F86D1)},
    {"养殖用地", "黄牛", hex(0xA0642E)},
};

constexpr Rgb kGreen = hex(0x62BF62);
constexpr Rgb kCream = hex(0xFFF6E0);
constexpr Rgb kBrown = hex(0x6B4A2B);
constexpr Rgb kWhite = {1, 1, 1};

// The crop of a land kind at size s centred on (cx, cy).
void drawCrop(cairo_t* cr, int kind, double cx, double cy, double s, bool ripe);
// A land of `kind`, open or still closed.
void drawLand(cairo_t* cr, int w, int h, int kind, bool open);
// The ground of a parcel; `variant` 3 is the cattle shed.
void drawParcelGround(cairo_t* cr, int w, int h, int variant);
// The bubble with a ripe crop of `kind` that stands over a parcel ready to harvest.
void drawRipeMarker(cairo_t* cr, int w, int h, int kind);
// A pill-shaped button of `color` with an optional text, raised or pressed.
void drawButton(cairo_t* cr, int w, int h, Rgb color, const char* text, bool pressed);
// A round coin of `color` with an optional text on it.
void drawCoin(cairo_t* cr, int w, int h, Rgb color, const char* text);
// The village's decorations.
void drawTree(cairo_t* cr, int w, int h);
void drawHouse(cairo_t* cr, int w, int h);
void drawWindmill(cairo_t* cr, int w, int h);
void drawWell(cairo_t* cr, int w, int h);
void drawFlowerBed(cairo_t* cr, int w, int h);

}  // namespace assets
