#include "VillageMap.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "Common.h"
#include "Pictures.h"
#include "Sheets.h"

namespace assets {

namespace {

// A tile is 23 design units: 10, 24 and 48 pixels at the three densities, whole at each, so
// the grid tiles without seams and the map measures 1288 units at every density.
const int kTile = 23;
const int kMapW = 56, kMapH = 56;
// The ground's plan was laid out on 32-unit cells over 1280 × 1280 units; each tile takes the
// plan's cell under its centre, so roads, river, pond and plaza stay where the lands and
// decorations expect them. The 8 units the map has beyond the plan lie along its top (grass),
// so everything keeps its place measured up from the map's lower-left corner.
const int kPlanCell = 32;
const double kTopExtra = kMapH * kTile - 1280;
// These ids are stored in the map layer, and writeTileset puts id n at sheet position n - 1.
// TILE_COUNT is set by hand and must equal the last id, because the tileset loop runs up to and
// including it.
enum { GRASS = 1, GRASS2, GRASS_FLOWERS, PATH, WATER, WATER2, SAND, STONE, TILE_COUNT = 8 };
const int kTilesetColumns = 4, kTilesetMargin = 1, kTilesetSpacing = 2;

// A tile drawn into a kTile x kTile box (design units); its art is drawn on a 32-unit box.
void drawTile(cairo_t* cr, int id) {
  cairo_save(cr);
  cairo_scale(cr, kTile / 32.0, kTile / 32.0);
  const int kTile = 32;
  Lcg rng(77 + id);
  auto speckle = [&](Rgb c, int n, double r) {
    for (int i = 0; i < n; ++i) circle(cr, rng.unit() * kTile, rng.unit() * kTile, r, c, c, 0);
  };
  switch (id) {
    case GRASS:
      setColor(cr, hex(0x7CC45A));
      cairo_paint(cr);
      speckle(hex(0x6BB04B), 10, 1.2);
      break;
    case GRASS2:
      setColor(cr, hex(0x74BC53));
      cairo_paint(cr);
      speckle(hex(0x8ED06A), 8, 1.2);
      break;
    case GRASS_FLOWERS:
      setColor(cr, hex(0x7CC45A));
      cairo_paint(cr);
      speckle(hex(0xFFFFFF), 4, 1.8);
      speckle(hex(0xFFD23F), 3, 1.8);
      break;
    case PATH:
      setColor(cr, hex(0xD8B97A));
      cairo_paint(cr);
      speckle(hex(0xC2A262), 9, 1.3);
      break;
    case WATER:
    case WATER2:
      setColor(cr, id == WATER ? hex(0x3C9BE0) : hex(0x3592D8));
      cairo_paint(cr);
      setColor(cr, hex(0x8CC9F2));
      cairo_set_line_width(cr, 1.5);
      cairo_move_to(cr, 4, id == WATER ? 10 : 20);
      cairo_rel_curve_to(cr, 4, -3, 8, -3, 12, 0);
      cairo_stroke(cr);
      break;
    case SAND:
      setColor(cr, hex(0xEEDC9A));
      cairo_paint(cr);
      speckle(hex(0xD9C27A), 8, 1.1);
      break;
    case STONE:
      setColor(cr, hex(0xBDB6A6));
      cairo_paint(cr);
      setColor(cr, hex(0x9C9484));
      cairo_set_line_width(cr, 1);
      cairo_rectangle(cr, 0.5, 0.5, kTile - 1, kTile - 1);
      cairo_move_to(cr, 0, kTile / 2.0);
      cairo_line_to(cr, kTile, kTile / 2.0);
      cairo_stroke(cr);
      break;
  }
  cairo_restore(cr);
}

// Returns the ground tile of each cell (column c, row r from the top of the map).
std::vector<uint32_t> groundTiles() {
  std::vector<uint32_t> g(kMapW * kMapH);
  for (int row = 0; row < kMapH; ++row) {
    for (int col = 0; col < kMapW; ++col) {
      uint32_t h = uint32_t(col * 73856093u) ^ uint32_t(row * 19349663u);
      uint32_t t = (h % 7 == 0) ? GRASS2 : GRASS;
      // Sparse flowers on the grass.
      if (((uint32_t(col * 73 + row * 151 + 7) * 2654435761u) >> 9) % 23 == 0) t = GRASS_FLOWERS;
      // The plan's cell under this tile's centre.
      const int c = int(std::floor((col + 0.5) * kTile / kPlanCell));
      const int r = int(std::floor(((row + 0.5) * kTile - kTopExtra) / kPlanCell));
      // River along the bottom edge, with a sandy shore.
      if (r >= 37) t = ((c + r) % 3 == 0) ? WATER2 : WATER;
      else if (r == 36) t = SAND;
      // Pond in the upper right.
      int dx = c - 31, dy = r - 6;
      if (dx * dx + dy * dy <= 12) t = WATER;
      else if (dx * dx + dy * dy <= 20) t = SAND;
      // The east-west road, on the two tile rows between the first screen's lands (map y 368 to
      // 414), and the north-south road.
      if (row == 38 || row == 39) t = PATH;
      if (c >= 17 && c <= 18 && r < 36) t = PATH;
      // The plaza around the fertilization square (rows/cols in tiles).
      if (c >= 16 && c <= 21 && r >= 21 && r <= 27) t = STONE;
      g[size_t(row) * kMapW + size_t(col)] = t;
    }
  }
  return g;
}

// Packs three bytes at a time into 24 bits and emits four characters. Missing bytes count as zero
// and their characters become '=': the single byte 0x41 gives "QQ==", and empty input gives an
// empty string.
std::string base64(const std::vector<uint8_t>& in) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    uint32_t v = uint32_t(in[i]) << 16 | (i + 1 < in.size() ? uint32_t(in[i + 1]) << 8 : 0) |
                 (i + 2 < in.size() ? uint32_t(in[i + 2]) : 0);
    out += a[(v >> 18) & 63];
    out += a[(v >> 12) & 63];
    out += i + 1 < in.size() ? a[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? a[v & 63] : '=';
  }
  return out;
}

struct MapObject {
  std::string name;
  int type;
  double x, y, w, h;  // design units, y DOWN as the file stores it (top-left corner)
  std::vector<std::pair<std::string, std::string>> intProps;
  std::vector<std::pair<std::string, std::string>> stringProps;
};

// %g drops trailing zeros, so 90.0 is written as 90. It keeps six significant digits, enough for
// coordinates on a map 1280 pixels wide.
std::string fmt(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// The object in the file's pixels at `density`: its size rounded as its picture's is, its centre
// where it is in design units.
std::string objectXml(int id, const MapObject& o, double density) {
  const int w = framePixels(int(o.w), density), h = framePixels(int(o.h), density);
  const double x = (o.x + o.w / 2) * density - w / 2.0, y = (o.y + o.h / 2 + kTopExtra) * density - h / 2.0;
  std::string s = "  <object id=\"" + num(id) + "\" name=\"" + xmlEscape(o.name) + "\" type=\"" + num(o.type) +
                  "\" x=\"" + fmt(x) + "\" y=\"" + fmt(y) + "\" width=\"" + num(w) + "\" height=\"" + num(h) +
                  "\">\n   <properties>\n";
  for (auto& p : o.intProps) s += "    <property name=\"" + p.first + "\" type=\"int\" value=\"" + p.second + "\"/>\n";
  for (auto& p : o.stringProps) s += "    <property name=\"" + p.first + "\" value=\"" + xmlEscape(p.second) + "\"/>\n";
  s += "   </properties>\n  </object>\n";
  return s;
}

// Land centres and their parcel slots, in design units with y DOWN (file convention).
struct LandPlace {
  int kind;
  double cx, cy;
};
// The map starts at its lower-left corner, so the food and economy lands are what the first
// screen shows. Both stand left of x 310: the menu bar takes the right edge from x 319 (from 282
// on a 19.5:9 frame, whose visible part starts at 37), and a parcel under it would lose its
// taps. The top bar reaches down to y 574.5 (map y up): the economy land's "未开垦" board, whose
// top lies 40 units above the land's centre, ends at 550 below it; the food land's bottom edge
// (map y 140) stays on the grass above the shore, and the east-west road runs between the two.
const LandPlace kLands[4] = {{1, 160, 1030}, {2, 160, 770}, {3, 1010, 1000}, {4, 1010, 560}};
const double kLandW = 300, kLandH = 220, kParcelW = 80, kParcelH = 56;
// Parcel slot centres relative to the land centre: three on the upper row, two below.
const double kSlots[5][2] = {{-90, -35}, {0, -35}, {90, -35}, {-48, 35}, {48, 35}};

std::vector<MapObject> decorations() {
  std::vector<MapObject> d;
  struct D {
    const char* frame;
    double cx, cy, w, h;
    int order;
  };
  const D list[] = {
      {"deco_house.png", 690, 150, 96, 90, 2},    {"deco_house.png", 810, 250, 96, 90, 2},
      {"deco_windmill.png", 400, 160, 80, 110, 2}, {"deco_well.png", 880, 380, 56, 56, 2},
      {"deco_tree.png", 80, 120, 64, 80, 3},       {"deco_tree.png", 160, 260, 64, 80, 3},
      {"deco_tree.png", 520, 330, 64, 80, 3},      {"deco_tree.png", 1200, 320, 64, 80, 3},
      {"deco_tree.png", 1220, 760, 64, 80, 3},     {"deco_tree.png", 720, 960, 64, 80, 3},
      {"deco_tree.png", 780, 1080, 64, 80, 3},     {"deco_tree.png", 460, 700, 64, 80, 3},
      {"deco_flowers.png", 500, 640, 48, 32, 2},   {"deco_flowers.png", 700, 640, 48, 32, 2},
      {"deco_flowers.png", 600, 1110, 48, 32, 2},
  };
  int n = 0;
  for (const D& x : list) {
    MapObject o;
    // Names follow the list order, so inserting an entry renames the ones after it.
    o.name = "deco_" + num(++n);
    o.type = 2;
    // The table holds centres, the file top-left corners: the first house, 96 by 90 around (690,
    // 150), gets x 642 and y 105.
    o.x = x.cx - x.w / 2;
    o.y = x.cy - x.h / 2;
    o.w = x.w;
    o.h = x.h;
    o.intProps = {{"orderNo", num(x.order)}};
    // writePreview reads the picture name as stringProps[0], so this property must stay first.
    o.stringProps = {{"spriteResource", x.frame}};
    d.push_back(o);
  }
  return d;
}

std::string makeMapXml(double density) {
  const int tile = framePixels(kTile, density);
  // One tile layer only: every tile layer costs the renderer one full scaled blit per frame.
  std::vector<uint32_t> ground = groundTiles();
  std::vector<uint8_t> raw;
  for (uint32_t g : ground) {
    for (int i = 0; i < 4; ++i) raw.push_back(uint8_t(g >> (8 * i)));
  }
  uLongf zlen = compressBound(uLong(raw.size()));
  std::vector<uint8_t> z(zlen);
  compress2(z.data(), &zlen, raw.data(), uLong(raw.size()), 9);
  z.resize(zlen);

  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<map version=\"1.10\" tiledversion=\"1.10.2\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"" +
       num(kMapW) + "\" height=\"" + num(kMapH) + "\" tilewidth=\"" + num(tile) + "\" tileheight=\"" + num(tile) +
       "\" infinite=\"0\" nextlayerid=\"7\" nextobjectid=\"100\">\n";
  s += " <properties>\n  <property name=\"name\" value=\"美丽乡村\"/>\n </properties>\n";
  s += " <tileset firstgid=\"1\" source=\"vk-tiles.tsx\"/>\n";
  s += " <layer id=\"1\" name=\"ground\" width=\"" + num(kMapW) + "\" height=\"" + num(kMapH) + "\">\n";
  s += "  <data encoding=\"base64\" compression=\"zlib\">\n   " + base64(z) + "\n  </data>\n </layer>\n";

  int id = 1;
  s += " <objectgroup id=\"3\" name=\"decorations\">\n";
  for (const MapObject& o : decorations()) s += objectXml(id++, o, density);
  s += " </objectgroup>\n";

  s += " <objectgroup id=\"4\" name=\"lands\">\n";
  const char* landNames[5] = {"", "FOODSTUFF_LAND", "ECONOMY_LAND", "AQUACULTURE_LAND", "BREED_LAND"};
  for (const LandPlace& l : kLands) {
    MapObject o{std::string("land_") + landNames[l.kind], 3, l.cx - kLandW / 2, l.cy - kLandH / 2, kLandW, kLandH,
                {{"landType", num(l.kind)}}, {}};
    s += objectXml(id++, o, density);
  }
  s += " </objectgroup>\n";

  s += " <objectgroup id=\"5\" name=\"parcels\">\n";
  for (const LandPlace& l : kLands) {
    for (int i = 0; i < 5; ++i) {
      double cx = l.cx + kSlots[i][0], cy = l.cy + kSlots[i][1];
      MapObject o{std::string("parcel_") + landNames[l.kind] + "_" + num(i + 1), 4, cx - kParcelW / 2,
                  cy - kParcelH / 2, kParcelW, kParcelH, {{"landType", num(l.kind)}, {"index", num(i + 1)}}, {}};
      s += objectXml(id++, o, density);
    }
  }
  s += " </objectgroup>\n";

  // The square sits on the stone plaza; the game places it by the object's lower-left corner.
  s += " <objectgroup id=\"6\" name=\"square\">\n";
  MapObject square{"fertilization_square", 5, 592, 736, 160, 120, {}, {}};
  s += objectXml(id++, square, density);
  s += " </objectgroup>\n";
  s += "</map>\n";
  return s;
}

}  // namespace

bool writeTileset(const std::string& out, double density) {
  const int tile = framePixels(kTile, density);
  const int rows = (TILE_COUNT + kTilesetColumns - 1) / kTilesetColumns;
  const int w = 2 * kTilesetMargin + kTilesetColumns * tile + (kTilesetColumns - 1) * kTilesetSpacing;
  const int h = 2 * kTilesetMargin + rows * tile + (rows - 1) * kTilesetSpacing;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  for (int id = 1; id <= TILE_COUNT; ++id) {
    int col = (id - 1) % kTilesetColumns, row = (id - 1) / kTilesetColumns;
    cairo_save(cr);
    cairo_translate(cr, kTilesetMargin + col * (tile + kTilesetSpacing), kTilesetMargin + row * (tile + kTilesetSpacing));
    cairo_rectangle(cr, 0, 0, tile, tile);
    cairo_clip(cr);
    cairo_scale(cr, double(tile) / kTile, double(tile) / kTile);
    drawTile(cr, id);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  bool ok = cairo_surface_write_to_png(surface, (out + "/scene/vk-tiles.png").c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  std::string tsx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  tsx += "<tileset version=\"1.10\" tiledversion=\"1.10.2\" name=\"vk-tiles\" tilewidth=\"" + num(tile) +
         "\" tileheight=\"" + num(tile) + "\" spacing=\"" + num(kTilesetSpacing) + "\" margin=\"" +
         num(kTilesetMargin) + "\" tilecount=\"" + num(TILE_COUNT) + "\" columns=\"" + num(kTilesetColumns) + "\">\n";
  tsx += " <image source=\"vk-tiles.png\" width=\"" + num(w) + "\" height=\"" + num(h) + "\"/>\n</tileset>\n";
  return writeFile(out + "/scene/vk-tiles.tsx", tsx) && ok;
}

bool writeMap(const std::string& out, double density) {
  return writeFile(out + "/scene/vk-main.tmx", makeMapXml(density));
}

bool writePreview(const std::string& path) {
  const int W = kMapW * kTile, H = kMapH * kTile;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_t* cr = cairo_create(surface);
  std::vector<uint32_t> g = groundTiles();
  for (int r = 0; r < kMapH; ++r)
    for (int c = 0; c < kMapW; ++c) {
      cairo_save(cr);
      cairo_translate(cr, c * kTile, r * kTile);
      cairo_rectangle(cr, 0, 0, kTile, kTile);
      cairo_clip(cr);
      drawTile(cr, int(g[size_t(r) * kMapW + size_t(c)]));
      cairo_restore(cr);
    }
  auto at = [&](double x, double y, int w, int h, const std::function<void(cairo_t*, int, int)>& fn) {
    cairo_save(cr);
    cairo_translate(cr, x, y + kTopExtra);  // the plan's y down, below the map's top strip
    fn(cr, w, h);
    cairo_restore(cr);
  };
  for (const MapObject& o : decorations()) {
    for (const Frame& f : mainSceneFrames())
      if (f.name == o.stringProps[0].second) at(o.x, o.y, f.w, f.h, f.draw);
  }
  for (const LandPlace& l : kLands) {
    at(l.cx - kLandW / 2, l.cy - kLandH / 2, int(kLandW), int(kLandH),
       [&](cairo_t* c, int w, int h) { drawLand(c, w, h, l.kind, l.kind != 4); });
    if (l.kind == 4) continue;
    for (int i = 0; i < 5; ++i) {
      double cx = l.cx + kSlots[i][0], cy = l.cy + kSlots[i][1];
      at(cx - kParcelW / 2, cy - kParcelH / 2, int(kParcelW), int(kParcelH),
         [&](cairo_t* c, int w, int h) { drawParcelGround(c, w, h, l.kind == 1 ? 1 : 2); });
      if (i < 3) at(cx - 28, cy - 40, 56, 56, [&](cairo_t* c, int w, int h) { drawCrop(c, l.kind, w / 2.0, h / 2.0, 50, false); });
      if (i == 0) at(cx - 18, cy - 80, 36, 40, [&](cairo_t* c, int w, int h) { drawRipeMarker(c, w, h, l.kind); });
    }
  }
  for (const Frame& f : mainSceneFrames())
    if (f.name == "施肥广场.png") at(592 - f.w / 2.0, 856 - f.h / 2.0, f.w, f.h, f.draw);
  cairo_destroy(cr);
  bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace assets
