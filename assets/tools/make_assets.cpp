// make_assets: draws the game's shipped content into a folder: the village map with its tileset,
// the sprite sheets (plist + PNG) and the music. Everything is drawn from code with fixed
// seeds, so running it twice gives byte-identical files.
//
// Usage: make_assets OUTDIR [--preview FILE.png]
// Needs cairo, pango (with a CJK font: WenQuanYi Micro Hei), zlib, libvorbisenc.
#include <cairo.h>
#include <pango/pangocairo.h>
#include <vorbis/vorbisenc.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const char* kFont = "WenQuanYi Micro Hei";

// ---------------------------------------------------------------- small helpers

struct Rgb {
  double r, g, b;
};

Rgb hex(uint32_t v) { return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0}; }
Rgb darker(Rgb c, double k) { return {c.r * k, c.g * k, c.b * k}; }
Rgb grey(Rgb c) {
  double l = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
  return {0.55 * l + 0.45 * 0.55, 0.55 * l + 0.45 * 0.55, 0.55 * l + 0.45 * 0.5};
}
void setColor(cairo_t* cr, Rgb c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// Deterministic pseudo-random numbers (a fixed-seed LCG, the same on every machine).
struct Lcg {
  uint32_t s;
  explicit Lcg(uint32_t seed) : s(seed) {}
  uint32_t next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  double unit() { return next() / double(1u << 24); }
};

void roundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min(r, std::min(w, h) / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
  cairo_close_path(cr);
}

void panel(cairo_t* cr, double x, double y, double w, double h, double r, Rgb fill, Rgb border, double lw) {
  roundRect(cr, x + lw / 2, y + lw / 2, w - lw, h - lw, r);
  setColor(cr, fill);
  cairo_fill_preserve(cr);
  setColor(cr, border);
  cairo_set_line_width(cr, lw);
  cairo_stroke(cr);
}

void circle(cairo_t* cr, double cx, double cy, double r, Rgb fill, Rgb border, double lw) {
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  setColor(cr, fill);
  cairo_fill_preserve(cr);
  if (lw > 0) {
    setColor(cr, border);
    cairo_set_line_width(cr, lw);
    cairo_stroke(cr);
  }
  cairo_new_path(cr);
}

// Text centred on (cx, cy), with an optional dark outline so it reads on any background.
void label(cairo_t* cr, const std::string& text, double cx, double cy, double px, Rgb color, bool outline = true,
           bool bold = true) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string(kFont);
  pango_font_description_set_absolute_size(font, px * PANGO_SCALE);
  pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text.c_str(), -1);
  int w, h;
  pango_layout_get_pixel_size(layout, &w, &h);
  cairo_move_to(cr, cx - w / 2.0, cy - h / 2.0);
  pango_cairo_layout_path(cr, layout);
  if (outline) {
    cairo_set_source_rgba(cr, 0.15, 0.12, 0.08, 0.85);
    cairo_set_line_width(cr, std::max(2.0, px / 6));
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
  }
  setColor(cr, color);
  cairo_fill(cr);
  pango_font_description_free(font);
  g_object_unref(layout);
}

bool writeFile(const std::string& path, const std::string& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

void makeDirs(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
  }
}

// ---------------------------------------------------------------- land kinds

struct Kind {
  const char* name;       // shown on the pictures
  const char* crop;       // crop label
  Rgb color;              // the kind's colour, used wherever the kind appears
};

const Kind kKinds[5] = {
    {"", "", {0, 0, 0}},
    {"粮食用地", "水稻", hex(0xE8B923)},
    {"经济用地", "花卉", hex(0xE0569B)},
    {"水产用地", "小鱼", hex(0x2F86D1)},
    {"养殖用地", "黄牛", hex(0xA0642E)},
};

const Rgb kGreen = hex(0x62BF62);
const Rgb kCream = hex(0xFFF6E0);
const Rgb kBrown = hex(0x6B4A2B);
const Rgb kWhite = {1, 1, 1};

// ---------------------------------------------------------------- pictures

void drawSoilRows(cairo_t* cr, double x, double y, double w, double h, Rgb soil) {
  setColor(cr, soil);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  setColor(cr, darker(soil, 0.75));
  cairo_set_line_width(cr, 2);
  for (double yy = y + 6; yy < y + h - 2; yy += 9) {
    cairo_move_to(cr, x + 3, yy);
    cairo_line_to(cr, x + w - 3, yy);
  }
  cairo_stroke(cr);
}

void drawRice(cairo_t* cr, double cx, double base, double s, bool ripe) {
  Rgb stalk = ripe ? hex(0xD9A520) : hex(0x3FA34D);
  cairo_set_line_width(cr, std::max(1.5, s / 14));
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int i = -2; i <= 2; ++i) {
    setColor(cr, stalk);
    cairo_move_to(cr, cx + i * s * 0.12, base);
    cairo_curve_to(cr, cx + i * s * 0.14, base - s * 0.4, cx + i * s * 0.25, base - s * 0.7, cx + i * s * 0.32,
                   base - s * 0.85);
    cairo_stroke(cr);
    setColor(cr, hex(0xF2D16B));
    cairo_new_path(cr);
    cairo_arc(cr, cx + i * s * 0.32, base - s * 0.85, s * 0.07, 0, 2 * M_PI);
    cairo_fill(cr);
  }
}

void drawFlower(cairo_t* cr, double cx, double cy, double r, Rgb petal) {
  for (int i = 0; i < 6; ++i) {
    double a = i * M_PI / 3;
    circle(cr, cx + std::cos(a) * r * 0.55, cy + std::sin(a) * r * 0.55, r * 0.45, petal, darker(petal, 0.7), 1);
  }
  circle(cr, cx, cy, r * 0.35, hex(0xFFD93B), hex(0xC99A00), 1);
}

void drawFish(cairo_t* cr, double cx, double cy, double s, Rgb body) {
  cairo_new_path(cr);
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, s, s * 0.55);
  cairo_arc(cr, 0, 0, 0.5, 0, 2 * M_PI);
  cairo_restore(cr);
  setColor(cr, body);
  cairo_fill_preserve(cr);
  setColor(cr, darker(body, 0.6));
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  cairo_move_to(cr, cx + s * 0.45, cy);
  cairo_line_to(cr, cx + s * 0.75, cy - s * 0.25);
  cairo_line_to(cr, cx + s * 0.75, cy + s * 0.25);
  cairo_close_path(cr);
  setColor(cr, darker(body, 0.8));
  cairo_fill(cr);
  circle(cr, cx - s * 0.25, cy - s * 0.05, s * 0.07, kWhite, hex(0x000000), 1);
}

void drawCow(cairo_t* cr, double cx, double cy, double s) {
  roundRect(cr, cx - s * 0.45, cy - s * 0.2, s * 0.8, s * 0.45, s * 0.15);
  setColor(cr, kWhite);
  cairo_fill_preserve(cr);
  setColor(cr, hex(0x333333));
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  circle(cr, cx - s * 0.15, cy - s * 0.05, s * 0.1, hex(0x333333), hex(0x333333), 0);
  circle(cr, cx + s * 0.15, cy + s * 0.08, s * 0.08, hex(0x333333), hex(0x333333), 0);
  circle(cr, cx + s * 0.42, cy - s * 0.18, s * 0.17, hex(0xF3D3B5), hex(0x333333), 1.5);
  setColor(cr, hex(0x333333));
  cairo_set_line_width(cr, s * 0.06);
  for (double lx : {-0.35, -0.15, 0.1, 0.28}) {
    cairo_move_to(cr, cx + s * lx, cy + s * 0.25);
    cairo_line_to(cr, cx + s * lx, cy + s * 0.4);
  }
  cairo_stroke(cr);
}

// The crop of a land kind at size s centred on (cx, cy).
void drawCrop(cairo_t* cr, int kind, double cx, double cy, double s, bool ripe) {
  switch (kind) {
    case 1:
      drawRice(cr, cx, cy + s * 0.42, s, ripe);
      break;
    case 2:
      setColor(cr, hex(0x3FA34D));
      cairo_set_line_width(cr, s * 0.06);
      cairo_move_to(cr, cx, cy + s * 0.45);
      cairo_line_to(cr, cx, cy);
      cairo_stroke(cr);
      drawFlower(cr, cx, cy - s * 0.1, s * 0.32, ripe ? hex(0xFF3D8B) : hex(0xF6A8CB));
      break;
    case 3:
      drawFish(cr, cx - s * 0.05, cy, s * 0.8, ripe ? hex(0xFF8A2B) : hex(0x5DA9E9));
      break;
    case 4:
      drawCow(cr, cx - s * 0.05, cy, s * 0.9);
      break;
  }
}

void drawLand(cairo_t* cr, int w, int h, int kind, bool open) {
  const Kind& k = kKinds[kind];
  // Closed lands keep a muted fence of their kind's colour, so each kind reads at a glance.
  Rgb muted = grey(k.color);
  Rgb base = open ? k.color : Rgb{(k.color.r + muted.r) / 2, (k.color.g + muted.g) / 2, (k.color.b + muted.b) / 2};
  // Ground: each kind its own surface so the open lands differ in texture, not only colour.
  roundRect(cr, 6, 6, w - 12, h - 12, 18);
  Rgb ground = open ? (kind == 3 ? hex(0x8FD3F5) : kind == 4 ? hex(0x9BD46A) : hex(0xC89A5B)) : hex(0x8C9A6E);
  setColor(cr, ground);
  cairo_fill(cr);
  if (open) {
    if (kind == 3) {
      setColor(cr, hex(0x5FB4E5));
      cairo_set_line_width(cr, 3);
      for (int i = 0; i < 5; ++i) {
        double y = 40 + i * 34;
        cairo_move_to(cr, 30, y);
        for (double x = 30; x < w - 30; x += 20) cairo_rel_curve_to(cr, 5, -6, 15, -6, 20, 0);
      }
      cairo_stroke(cr);
    } else if (kind != 4) {
      setColor(cr, hex(0xA87A44));
      cairo_set_line_width(cr, 3);
      for (double y = 30; y < h - 20; y += 16) {
        cairo_move_to(cr, 24, y);
        cairo_line_to(cr, w - 24, y);
      }
      cairo_stroke(cr);
    }
  } else {
    Lcg rng(1000 + kind);
    for (int i = 0; i < 60; ++i) {
      double x = 20 + rng.unit() * (w - 40), y = 20 + rng.unit() * (h - 40);
      setColor(cr, hex(0x5E7A3A));
      cairo_set_line_width(cr, 2);
      cairo_move_to(cr, x, y);
      cairo_line_to(cr, x - 3, y - 8);
      cairo_move_to(cr, x, y);
      cairo_line_to(cr, x + 3, y - 9);
      cairo_stroke(cr);
    }
    for (int i = 0; i < 6; ++i) {
      double x = 30 + rng.unit() * (w - 60), y = 30 + rng.unit() * (h - 60);
      circle(cr, x, y, 6 + rng.unit() * 5, hex(0x9E9E9E), hex(0x6E6E6E), 1.5);
    }
  }
  // Fence in the kind's colour (grey when closed): the kind stays recognisable either way.
  roundRect(cr, 6, 6, w - 12, h - 12, 18);
  setColor(cr, base);
  cairo_set_line_width(cr, 10);
  cairo_stroke(cr);
  setColor(cr, kWhite, 0.6);
  cairo_set_line_width(cr, 2);
  for (double x = 24; x < w - 20; x += 22) {
    cairo_move_to(cr, x, 2);
    cairo_line_to(cr, x, 12);
    cairo_move_to(cr, x, h - 12);
    cairo_line_to(cr, x, h - 2);
  }
  cairo_stroke(cr);
  // Sign with the kind's name.
  panel(cr, w / 2.0 - 62, h - 40, 124, 30, 8, open ? kCream : hex(0xD9D9D9), kBrown, 2.5);
  label(cr, k.name, w / 2.0, h - 25, 17, open ? darker(k.color, 0.85) : hex(0x555555), false);
  if (!open) {
    panel(cr, w / 2.0 - 58, h / 2.0 - 40, 116, 44, 10, hex(0x444444), kWhite, 3);
    label(cr, "未开垦", w / 2.0, h / 2.0 - 18, 24, kWhite, false);
  }
}

void drawParcelGround(cairo_t* cr, int w, int h, int variant) {
  if (variant == 3) {  // the cattle shed
    setColor(cr, hex(0xC9A26B));
    cairo_rectangle(cr, 4, h * 0.45, w - 8, h * 0.55 - 3);
    cairo_fill(cr);
    cairo_move_to(cr, 0, h * 0.5);
    cairo_line_to(cr, w / 2.0, 3);
    cairo_line_to(cr, w, h * 0.5);
    cairo_close_path(cr);
    setColor(cr, hex(0xC0392B));
    cairo_fill_preserve(cr);
    setColor(cr, hex(0x7B241C));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    setColor(cr, hex(0x6B4A2B));
    cairo_rectangle(cr, w / 2.0 - 9, h * 0.62, 18, h * 0.38 - 3);
    cairo_fill(cr);
    return;
  }
  roundRect(cr, 2, 2, w - 4, h - 4, 8);
  cairo_save(cr);
  cairo_clip(cr);
  drawSoilRows(cr, 0, 0, w, h, variant == 1 ? hex(0xB8894A) : hex(0x7A5231));
  cairo_restore(cr);
  roundRect(cr, 2, 2, w - 4, h - 4, 8);
  setColor(cr, variant == 1 ? hex(0x8A6A2A) : hex(0x4E3520));
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
}

void drawRipeMarker(cairo_t* cr, int w, int h, int kind) {
  double cx = w / 2.0, cy = h / 2.0 - 3, r = std::min(w, h) / 2.0 - 4;
  cairo_move_to(cr, cx - 6, cy + r - 2);
  cairo_line_to(cr, cx, h - 1);
  cairo_line_to(cr, cx + 6, cy + r - 2);
  setColor(cr, hex(0xF5B400));
  cairo_fill(cr);
  circle(cr, cx, cy, r, hex(0xFFF3B0), kKinds[kind].color, 3);
  drawCrop(cr, kind, cx, cy, r * 1.6, true);
}

void drawButton(cairo_t* cr, int w, int h, Rgb color, const char* text, bool pressed) {
  Rgb c = pressed ? darker(color, 0.78) : color;
  panel(cr, 1, 1, w - 2, h - 2, h / 2.0 - 1, c, darker(c, 0.7), 2);
  if (!pressed) {
    roundRect(cr, 6, 4, w - 12, h * 0.35, h * 0.2);
    setColor(cr, kWhite, 0.25);
    cairo_fill(cr);
  }
  if (text && *text) label(cr, text, w / 2.0, h / 2.0 + (pressed ? 1 : 0), h * 0.45, kWhite, true);
}

void drawCoin(cairo_t* cr, int w, int h, Rgb color, const char* text) {
  double r = std::min(w, h) / 2.0 - 1.5;
  circle(cr, w / 2.0, h / 2.0, r, color, darker(color, 0.65), std::max(1.0, r / 7));
  circle(cr, w / 2.0, h / 2.0, r * 0.72, darker(color, 0.92), darker(color, 0.75), 1);
  if (text && *text) label(cr, text, w / 2.0, h / 2.0, r * 1.05, kWhite, true);
}

void drawTree(cairo_t* cr, int w, int h) {
  setColor(cr, hex(0x7A4E2A));
  cairo_rectangle(cr, w / 2.0 - 6, h * 0.6, 12, h * 0.4);
  cairo_fill(cr);
  circle(cr, w / 2.0, h * 0.38, w * 0.42, hex(0x2E8B3E), hex(0x1E5E29), 2);
  circle(cr, w / 2.0 - w * 0.15, h * 0.3, w * 0.18, hex(0x3DA852), hex(0x3DA852), 0);
}

void drawHouse(cairo_t* cr, int w, int h) {
  setColor(cr, hex(0xF2E2C4));
  cairo_rectangle(cr, 8, h * 0.42, w - 16, h * 0.58 - 2);
  cairo_fill_preserve(cr);
  setColor(cr, kBrown);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  cairo_move_to(cr, 0, h * 0.46);
  cairo_line_to(cr, w / 2.0, 2);
  cairo_line_to(cr, w, h * 0.46);
  cairo_close_path(cr);
  setColor(cr, hex(0x3F6FB5));
  cairo_fill_preserve(cr);
  setColor(cr, hex(0x23406B));
  cairo_stroke(cr);
  setColor(cr, kBrown);
  cairo_rectangle(cr, w / 2.0 - 10, h * 0.68, 20, h * 0.32 - 2);
  cairo_fill(cr);
  setColor(cr, hex(0x9FD3F2));
  cairo_rectangle(cr, 16, h * 0.55, 16, 14);
  cairo_rectangle(cr, w - 32, h * 0.55, 16, 14);
  cairo_fill(cr);
}

void drawWindmill(cairo_t* cr, int w, int h) {
  cairo_move_to(cr, w / 2.0 - 12, h - 2);
  cairo_line_to(cr, w / 2.0 - 7, h * 0.35);
  cairo_line_to(cr, w / 2.0 + 7, h * 0.35);
  cairo_line_to(cr, w / 2.0 + 12, h - 2);
  cairo_close_path(cr);
  setColor(cr, hex(0xE7D7B8));
  cairo_fill_preserve(cr);
  setColor(cr, kBrown);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  setColor(cr, hex(0xB0413E));
  for (int i = 0; i < 4; ++i) {
    cairo_save(cr);
    cairo_translate(cr, w / 2.0, h * 0.35);
    cairo_rotate(cr, M_PI / 4 + i * M_PI / 2);
    cairo_rectangle(cr, 2, -5, w * 0.45, 10);
    cairo_restore(cr);
  }
  cairo_fill(cr);
  circle(cr, w / 2.0, h * 0.35, 5, kBrown, kBrown, 0);
}

void drawWell(cairo_t* cr, int w, int h) {
  circle(cr, w / 2.0, h * 0.62, w * 0.4, hex(0x9E9E9E), hex(0x5E5E5E), 3);
  circle(cr, w / 2.0, h * 0.62, w * 0.26, hex(0x2F6FA8), hex(0x2F6FA8), 0);
  setColor(cr, kBrown);
  cairo_set_line_width(cr, 4);
  cairo_move_to(cr, w * 0.15, h * 0.62);
  cairo_line_to(cr, w * 0.15, h * 0.12);
  cairo_line_to(cr, w * 0.85, h * 0.12);
  cairo_line_to(cr, w * 0.85, h * 0.62);
  cairo_stroke(cr);
}

void drawFlowerBed(cairo_t* cr, int w, int h) {
  roundRect(cr, 1, h * 0.45, w - 2, h * 0.55 - 1, 6);
  setColor(cr, hex(0x6B4A2B));
  cairo_fill(cr);
  const uint32_t colours[] = {0xFF5C8A, 0xFFD23F, 0xB36BFF, 0xFF8A2B};
  for (int i = 0; i < 4; ++i) drawFlower(cr, 7 + i * (w - 14) / 3.0, h * 0.42, 6, hex(colours[i]));
}

// ---------------------------------------------------------------- sheets

struct Frame {
  std::string name;
  int w, h;
  std::function<void(cairo_t*, int, int)> draw;
  int x = 0, y = 0;
};

std::string xmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

// Packs the frames on shelves (tallest first, ties by name), draws them and writes
// OUT/<dir>/<base>.png and .plist.
bool writeSheet(const std::string& out, const std::string& dir, const std::string& base, std::vector<Frame> frames,
                int sheetWidth) {
  const int pad = 2;
  std::vector<Frame*> order;
  for (Frame& f : frames) {
    sheetWidth = std::max(sheetWidth, f.w + 2 * pad);
    order.push_back(&f);
  }
  std::stable_sort(order.begin(), order.end(), [](const Frame* a, const Frame* b) {
    return a->h != b->h ? a->h > b->h : a->name < b->name;
  });
  int x = pad, y = pad, shelf = 0;
  for (Frame* f : order) {
    if (x + f->w + pad > sheetWidth) {
      x = pad;
      y += shelf + pad;
      shelf = 0;
    }
    f->x = x;
    f->y = y;
    x += f->w + pad;
    shelf = std::max(shelf, f->h);
  }
  const int height = y + shelf + pad;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sheetWidth, height);
  cairo_t* cr = cairo_create(surface);
  for (Frame* f : order) {
    cairo_save(cr);
    cairo_translate(cr, f->x, f->y);
    cairo_rectangle(cr, 0, 0, f->w, f->h);
    cairo_clip(cr);
    f->draw(cr, f->w, f->h);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  makeDirs(out + "/" + dir);
  const std::string png = out + "/" + dir + "/" + base + ".png";
  bool ok = cairo_surface_write_to_png(surface, png.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);

  std::vector<Frame*> byName = order;
  std::sort(byName.begin(), byName.end(), [](const Frame* a, const Frame* b) { return a->name < b->name; });
  std::string p;
  p += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  p += "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";
  p += "<plist version=\"1.0\">\n<dict>\n  <key>frames</key>\n  <dict>\n";
  for (const Frame* f : byName) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "      <key>frame</key>\n      <string>{{%d,%d},{%d,%d}}</string>\n"
                  "      <key>offset</key>\n      <string>{0,0}</string>\n"
                  "      <key>rotated</key>\n      <false/>\n"
                  "      <key>sourceColorRect</key>\n      <string>{{0,0},{%d,%d}}</string>\n"
                  "      <key>sourceSize</key>\n      <string>{%d,%d}</string>\n",
                  f->x, f->y, f->w, f->h, f->w, f->h, f->w, f->h);
    p += "    <key>" + xmlEscape(f->name) + "</key>\n    <dict>\n" + buf + "    </dict>\n";
  }
  char meta[256];
  std::snprintf(meta, sizeof meta, "{%d,%d}", sheetWidth, height);
  p += "  </dict>\n  <key>metadata</key>\n  <dict>\n";
  p += "    <key>format</key>\n    <integer>2</integer>\n";
  p += "    <key>realTextureFileName</key>\n    <string>" + base + ".png</string>\n";
  p += "    <key>size</key>\n    <string>" + std::string(meta) + "</string>\n";
  p += "    <key>textureFileName</key>\n    <string>" + base + ".png</string>\n";
  p += "  </dict>\n</dict>\n</plist>\n";
  ok = writeFile(out + "/" + dir + "/" + base + ".plist", p) && ok;
  std::printf("%s/%s.plist: %zu frames, %dx%d\n", dir.c_str(), base.c_str(), frames.size(), sheetWidth, height);
  return ok;
}

std::string num(int n) { return std::to_string(n); }

std::vector<Frame> commonFrames() {
  std::vector<Frame> f;
  f.push_back({"icon_close_dilaog.png", 34, 34, [](cairo_t* cr, int w, int h) {
                 circle(cr, w / 2.0, h / 2.0, w / 2.0 - 2, hex(0xE74C3C), kWhite, 2.5);
                 cairo_set_line_width(cr, 3.5);
                 cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                 setColor(cr, kWhite);
                 cairo_move_to(cr, 11, 11);
                 cairo_line_to(cr, w - 11, h - 11);
                 cairo_move_to(cr, w - 11, 11);
                 cairo_line_to(cr, 11, h - 11);
                 cairo_stroke(cr);
               }});
  f.push_back({"bg_1.png", 130, 150, [](cairo_t* cr, int w, int h) { panel(cr, 0, 0, w, h, 14, kCream, kGreen, 3); }});
  f.push_back({"bg_2.png", 148, 40, [](cairo_t* cr, int w, int h) {
                 roundRect(cr, 0, 0, w, h, h / 2.0);
                 cairo_set_source_rgba(cr, 0.1, 0.3, 0.1, 0.75);
                 cairo_fill(cr);
               }});
  // The reclamation dialog nine-slices this picture (centre-third insets) to the width of its
  // panel, 377 units at the 414-unit design width, and the text lies in the middle third. At
  // 378 pixels the thirds are whole 126-pixel columns, so the middle third is drawn at its own
  // size there and the text stays sharp; only the plain caps give up half a pixel each.
  f.push_back({"confirm_button.png", 378, 44,
               [](cairo_t* cr, int w, int h) { drawButton(cr, w, h, kGreen, "确认", false); }});
  f.push_back({"积分.png", 25, 25, [](cairo_t* cr, int w, int h) { drawCoin(cr, w, h, hex(0x3A7BD5), "积"); }});
  f.push_back({"vertical_dashed_line.png", 1, 183, [](cairo_t* cr, int, int h) {
                 setColor(cr, hex(0x9CCB9C));
                 for (int y = 0; y < h; y += 8) cairo_rectangle(cr, 0, y, 1, 5);
                 cairo_fill(cr);
               }});
  f.push_back({"parce_cultivate_button_normal.png", 100, 34,
               [](cairo_t* cr, int w, int h) { drawButton(cr, w, h, hex(0xF39C12), "种植", false); }});
  f.push_back({"parce_cultivate_button_.select.png", 100, 34,
               [](cairo_t* cr, int w, int h) { drawButton(cr, w, h, hex(0xF39C12), "种植", true); }});
  return f;
}

std::vector<Frame> dialogFrames() {
  std::vector<Frame> f;
  f.push_back({"开垦农场弹窗.png", 414, 340, [](cairo_t* cr, int w, int h) {
                 roundRect(cr, 0, 0, w, h + 30, 24);
                 setColor(cr, kCream);
                 cairo_fill(cr);
                 roundRect(cr, 0, 0, w, 56, 24);
                 setColor(cr, kGreen);
                 cairo_fill(cr);
                 label(cr, "开垦农场", w / 2.0, 28, 24, kWhite);
               }});
  for (int k = 1; k <= 4; ++k) {
    f.push_back({"开垦_" + num(k) + ".png", 96, 80,
                 [k](cairo_t* cr, int w, int h) {
                   cairo_save(cr);
                   cairo_scale(cr, w / 300.0, h / 220.0);
                   drawLand(cr, 300, 220, k, true);
                   cairo_restore(cr);
                 }});
    f.push_back({"cultivate_dialog_bg_" + num(k) + ".png", 414, 400, [k](cairo_t* cr, int w, int h) {
                   roundRect(cr, 0, 0, w, h + 30, 24);
                   setColor(cr, kCream);
                   cairo_fill(cr);
                   roundRect(cr, 0, 0, w, 60, 24);
                   setColor(cr, kKinds[k].color);
                   cairo_fill(cr);
                   label(cr, std::string("种植 · ") + kKinds[k].name, w / 2.0, 30, 22, kWhite);
                 }});
    f.push_back({"crop_" + num(k) + ".png", 120, 120, [k](cairo_t* cr, int w, int h) {
                   panel(cr, 2, 2, w - 4, h - 4, 16, hex(0xEAF7EA), kKinds[k].color, 4);
                   drawCrop(cr, k, w / 2.0, h / 2.0 - 6, 72, false);
                   label(cr, kKinds[k].crop, w / 2.0, h - 16, 15, kKinds[k].color);
                 }});
  }
  return f;
}

std::vector<Frame> mainSceneFrames() {
  std::vector<Frame> f;
  const char* closedNames[5] = {"", "food_land.png", "economy_land.png", "aquatic_land.png", "pasture_land.png"};
  const char* openNames[5] = {"", "food_land_open.png", "economy_land_open.png", "aquatic_land_open.png",
                              "pasture_land_open.png"};
  const char* cropNames[5] = {"", "水稻.png", "花.png", "小鱼2.png", "牛.png"};
  const char* ripeNames[5] = {"", "水稻收获.png", "花收获.png", "小鱼收获.png", "牛收获.png"};
  for (int k = 1; k <= 4; ++k) {
    f.push_back({closedNames[k], 300, 220, [k](cairo_t* cr, int w, int h) { drawLand(cr, w, h, k, false); }});
    f.push_back({openNames[k], 300, 220, [k](cairo_t* cr, int w, int h) { drawLand(cr, w, h, k, true); }});
    f.push_back({cropNames[k], 56, 56, [k](cairo_t* cr, int w, int h) {
                   drawCrop(cr, k, w / 2.0, h / 2.0, 50, false);
                 }});
    f.push_back({ripeNames[k], 36, 40, [k](cairo_t* cr, int w, int h) { drawRipeMarker(cr, w, h, k); }});
  }
  f.push_back({"粮食土地.png", 80, 56, [](cairo_t* cr, int w, int h) { drawParcelGround(cr, w, h, 1); }});
  f.push_back({"经济土地.png", 80, 56, [](cairo_t* cr, int w, int h) { drawParcelGround(cr, w, h, 2); }});
  f.push_back({"牛棚.png", 80, 56, [](cairo_t* cr, int w, int h) { drawParcelGround(cr, w, h, 3); }});
  f.push_back({"提示种植.png", 44, 52, [](cairo_t* cr, int w, int h) {
                 circle(cr, w / 2.0, w / 2.0, w / 2.0 - 2, hex(0x27AE60), kWhite, 3);
                 label(cr, "种", w / 2.0, w / 2.0, 22, kWhite, false);
                 cairo_move_to(cr, w / 2.0 - 7, w - 3);
                 cairo_line_to(cr, w / 2.0, h - 1);
                 cairo_line_to(cr, w / 2.0 + 7, w - 3);
                 setColor(cr, hex(0x27AE60));
                 cairo_fill(cr);
               }});
  f.push_back({"施肥广场.png", 160, 120, [](cairo_t* cr, int w, int h) {
                 panel(cr, 4, 20, w - 8, h - 24, 20, hex(0xC9C2B3), hex(0x7D7462), 4);
                 setColor(cr, hex(0xA89F8B));
                 cairo_set_line_width(cr, 1.5);
                 for (int x = 24; x < w - 10; x += 22) {
                   cairo_move_to(cr, x, 24);
                   cairo_line_to(cr, x, h - 6);
                 }
                 cairo_stroke(cr);
                 panel(cr, w / 2.0 - 26, 30, 52, 48, 8, hex(0x8E5A2E), hex(0x5A3717), 2.5);
                 label(cr, "肥", w / 2.0, 54, 26, hex(0xF7E37A), false);
                 panel(cr, w / 2.0 - 52, 0, 104, 28, 8, kCream, kBrown, 2.5);
                 label(cr, "施肥广场", w / 2.0, 14, 17, kBrown, false);
                 label(cr, "点击施肥", w / 2.0, h - 20, 14, kWhite);
               }});
  f.push_back({"deco_tree.png", 64, 80, drawTree});
  f.push_back({"deco_house.png", 96, 90, drawHouse});
  f.push_back({"deco_windmill.png", 80, 110, drawWindmill});
  f.push_back({"deco_well.png", 56, 56, drawWell});
  f.push_back({"deco_flowers.png", 48, 32, drawFlowerBed});
  return f;
}

struct MenuEntry {
  const char* id;
  const char* text;
  uint32_t color;
};

std::vector<Frame> mainUiFrames() {
  std::vector<Frame> f;
  f.push_back({"top_bg.png", 414, 172, [](cairo_t* cr, int w, int h) {
                 cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
                 cairo_pattern_add_color_stop_rgba(g, 0, 0.16, 0.42, 0.22, 0.85);
                 cairo_pattern_add_color_stop_rgba(g, 1, 0.16, 0.42, 0.22, 0.0);
                 cairo_set_source(cr, g);
                 cairo_paint(cr);
                 cairo_pattern_destroy(g);
                 (void)w;
               }});
  f.push_back({"avatar_bg.png", 38, 38,
               [](cairo_t* cr, int w, int h) { circle(cr, w / 2.0, h / 2.0, w / 2.0 - 2, hex(0xFFFFFF), hex(0xF5B400), 3); }});
  f.push_back({"icon_default_avatar.png", 34, 34, [](cairo_t* cr, int w, int h) {
                 circle(cr, w / 2.0, h / 2.0, w / 2.0 - 1, hex(0xDDE3EA), hex(0xDDE3EA), 0);
                 circle(cr, w / 2.0, h * 0.38, w * 0.18, hex(0x8A97A8), hex(0x8A97A8), 0);
                 cairo_new_path(cr);
                 cairo_arc(cr, w / 2.0, h * 0.95, w * 0.33, M_PI, 2 * M_PI);
                 setColor(cr, hex(0x8A97A8));
                 cairo_fill(cr);
               }});
  for (int level = 1; level <= 10; ++level) {
    f.push_back({"level_" + num(level) + ".png", 50, 18, [level](cairo_t* cr, int w, int h) {
                   panel(cr, 0, 0, w, h, h / 2.0, hex(0xF5B400), hex(0xB07D00), 1.5);
                   label(cr, "Lv." + num(level), w / 2.0, h / 2.0, 12, kWhite, true);
                 }});
  }
  f.push_back({"icon_message.png", 22, 18, [](cairo_t* cr, int w, int h) {
                 panel(cr, 1, 1, w - 2, h - 2, 3, kWhite, hex(0x3A7BD5), 1.5);
                 setColor(cr, hex(0x3A7BD5));
                 cairo_set_line_width(cr, 1.5);
                 cairo_move_to(cr, 2, 3);
                 cairo_line_to(cr, w / 2.0, h / 2.0 + 1);
                 cairo_line_to(cr, w - 2, 3);
                 cairo_stroke(cr);
               }});
  f.push_back({"icon_yuanbao.png", 20, 20, [](cairo_t* cr, int w, int h) { drawCoin(cr, w, h, hex(0xE6A817), "元"); }});
  f.push_back({"icon_integral.png", 20, 20, [](cairo_t* cr, int w, int h) { drawCoin(cr, w, h, hex(0x3A7BD5), "积"); }});
  f.push_back({"icon_manure.png", 20, 20, [](cairo_t* cr, int w, int h) {
                 panel(cr, 2, 2, w - 4, h - 3, 4, hex(0x8E5A2E), hex(0x5A3717), 1.2);
                 label(cr, "肥", w / 2.0, h / 2.0 + 1, 12, hex(0xF7E37A), false);
               }});
  f.push_back({"back_ round_45.png", 90, 26, [](cairo_t* cr, int w, int h) {
                 roundRect(cr, 0, 0, w, h, h / 2.0);
                 cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
                 cairo_fill(cr);
               }});
  f.push_back({"menu_bg.png", 48, 465, [](cairo_t* cr, int w, int h) {
                 roundRect(cr, 0, 0, w, h, 20);
                 cairo_set_source_rgba(cr, 0.1, 0.25, 0.1, 0.6);
                 cairo_fill(cr);
               }});
  const MenuEntry menu[] = {{"activity", "活动", 0xE74C3C}, {"jf", "任务", 0x3A7BD5},   {"market", "商城", 0xF39C12},
                            {"help", "帮助", 0x16A085},     {"share", "分享", 0x8E44AD}, {"friends", "好友", 0x2ECC71},
                            {"booster", "加速", 0xD35400},  {"toolbox", "道具", 0x7F8C8D}};
  for (const MenuEntry& m : menu) {
    for (int pressed = 0; pressed < 2; ++pressed) {
      std::string name = std::string("icon_") + m.id + (pressed ? "_select_btn.png" : "_btn.png");
      uint32_t color = m.color;
      const char* text = m.text;
      f.push_back({name, 44, 44, [color, text, pressed](cairo_t* cr, int w, int h) {
                     Rgb c = pressed ? darker(hex(color), 0.7) : hex(color);
                     circle(cr, w / 2.0, h / 2.0, w / 2.0 - 2, c, pressed ? hex(0xFFD23F) : kWhite, pressed ? 3.5 : 2);
                     label(cr, text, w / 2.0, h / 2.0, 14, kWhite, true);
                   }});
    }
  }
  f.push_back({"coin2__1.png", 30, 30, [](cairo_t* cr, int w, int h) { drawCoin(cr, w, h, hex(0xF5B400), "¥"); }});
  return f;
}

std::vector<Frame> loginFrames() {
  std::vector<Frame> f;
  f.push_back({"login_bg.png", 414, 736, [](cairo_t* cr, int w, int h) {
                 cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
                 cairo_pattern_add_color_stop_rgb(g, 0, 0.55, 0.8, 0.97);
                 cairo_pattern_add_color_stop_rgb(g, 0.55, 0.85, 0.94, 0.99);
                 cairo_pattern_add_color_stop_rgb(g, 0.56, 0.45, 0.75, 0.35);
                 cairo_pattern_add_color_stop_rgb(g, 1, 0.3, 0.6, 0.25);
                 cairo_set_source(cr, g);
                 cairo_paint(cr);
                 cairo_pattern_destroy(g);
                 setColor(cr, hex(0x3E8E3E));
                 cairo_set_line_width(cr, 3);
                 for (double y = h * 0.6; y < h; y += 28) {
                   cairo_move_to(cr, 0, y);
                   cairo_line_to(cr, w, y + 10);
                 }
                 cairo_stroke(cr);
                 circle(cr, w * 0.8, h * 0.12, 36, hex(0xFFE066), hex(0xFFD23F), 4);
               }});
  f.push_back({"login_content_bg.png", 354, 535,
               [](cairo_t* cr, int w, int h) { panel(cr, 0, 0, w, h, 24, hex(0xFFFFFF), kGreen, 4); }});
  f.push_back({"login_icon.png", 200, 80, [](cairo_t* cr, int w, int h) {
                 panel(cr, 0, 0, w, h, 20, hex(0xF5B400), hex(0xB07D00), 4);
                 label(cr, "美丽乡村", w / 2.0, h / 2.0, 34, kWhite, true);
               }});
  return f;
}

// ---------------------------------------------------------------- tileset and map

const int kTile = 32;
const int kMapW = 40, kMapH = 40;
enum { GRASS = 1, GRASS2, GRASS_FLOWERS, PATH, WATER, WATER2, SAND, STONE, TILE_COUNT = 8 };
const int kTilesetColumns = 4, kTilesetMargin = 1, kTilesetSpacing = 2;

void drawTile(cairo_t* cr, int id) {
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
}

// Returns the ground tile of each cell (column c, row r from the top of the map).
std::vector<uint32_t> groundTiles() {
  std::vector<uint32_t> g(kMapW * kMapH);
  for (int r = 0; r < kMapH; ++r) {
    for (int c = 0; c < kMapW; ++c) {
      uint32_t h = uint32_t(c * 73856093u) ^ uint32_t(r * 19349663u);
      uint32_t t = (h % 7 == 0) ? GRASS2 : GRASS;
      // Sparse flowers on the grass.
      if (((uint32_t(c * 73 + r * 151 + 7) * 2654435761u) >> 9) % 23 == 0) t = GRASS_FLOWERS;
      // River along the bottom edge, with a sandy shore.
      if (r >= 37) t = ((c + r) % 3 == 0) ? WATER2 : WATER;
      else if (r == 36) t = SAND;
      // Pond in the upper right.
      int dx = c - 31, dy = r - 6;
      if (dx * dx + dy * dy <= 12) t = WATER;
      else if (dx * dx + dy * dy <= 20) t = SAND;
      // Main east-west road and the north-south road.
      if (r >= 24 && r <= 25 && r < 36) t = PATH;
      if (c >= 17 && c <= 18 && r < 36) t = PATH;
      // The plaza around the fertilization square (rows/cols in tiles).
      if (c >= 16 && c <= 21 && r >= 21 && r <= 27) t = STONE;
      g[size_t(r) * kMapW + size_t(c)] = t;
    }
  }
  return g;
}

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
  double x, y, w, h;  // map pixels, y DOWN as the file stores it (top-left corner)
  std::vector<std::pair<std::string, std::string>> intProps;
  std::vector<std::pair<std::string, std::string>> stringProps;
};

std::string fmt(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string objectXml(int id, const MapObject& o) {
  std::string s = "  <object id=\"" + num(id) + "\" name=\"" + xmlEscape(o.name) + "\" type=\"" + num(o.type) +
                  "\" x=\"" + fmt(o.x) + "\" y=\"" + fmt(o.y) + "\" width=\"" + fmt(o.w) + "\" height=\"" +
                  fmt(o.h) + "\">\n   <properties>\n";
  for (auto& p : o.intProps) s += "    <property name=\"" + p.first + "\" type=\"int\" value=\"" + p.second + "\"/>\n";
  for (auto& p : o.stringProps) s += "    <property name=\"" + p.first + "\" value=\"" + xmlEscape(p.second) + "\"/>\n";
  s += "   </properties>\n  </object>\n";
  return s;
}

// Land centres and their parcel slots, in map pixels with y DOWN (file convention).
struct LandPlace {
  int kind;
  double cx, cy;
};
const LandPlace kLands[4] = {{1, 240, 980}, {2, 240, 560}, {3, 1010, 1000}, {4, 1010, 560}};
const double kLandW = 300, kLandH = 220, kParcelW = 80, kParcelH = 56;
// Parcel slot centres relative to the land centre: three on the upper row, two below.
const double kSlots[5][2] = {{-95, -35}, {0, -35}, {95, -35}, {-48, 35}, {48, 35}};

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
    o.name = "deco_" + num(++n);
    o.type = 2;
    o.x = x.cx - x.w / 2;
    o.y = x.cy - x.h / 2;
    o.w = x.w;
    o.h = x.h;
    o.intProps = {{"orderNo", num(x.order)}};
    o.stringProps = {{"spriteResource", x.frame}};
    d.push_back(o);
  }
  return d;
}

std::string makeMapXml() {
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
       num(kMapW) + "\" height=\"" + num(kMapH) + "\" tilewidth=\"" + num(kTile) + "\" tileheight=\"" + num(kTile) +
       "\" infinite=\"0\" nextlayerid=\"7\" nextobjectid=\"100\">\n";
  s += " <properties>\n  <property name=\"name\" value=\"美丽乡村\"/>\n </properties>\n";
  s += " <tileset firstgid=\"1\" source=\"vk-tiles.tsx\"/>\n";
  s += " <layer id=\"1\" name=\"ground\" width=\"" + num(kMapW) + "\" height=\"" + num(kMapH) + "\">\n";
  s += "  <data encoding=\"base64\" compression=\"zlib\">\n   " + base64(z) + "\n  </data>\n </layer>\n";

  int id = 1;
  s += " <objectgroup id=\"3\" name=\"decorations\">\n";
  for (const MapObject& o : decorations()) s += objectXml(id++, o);
  s += " </objectgroup>\n";

  s += " <objectgroup id=\"4\" name=\"lands\">\n";
  const char* landNames[5] = {"", "FOODSTUFF_LAND", "ECONOMY_LAND", "AQUACULTURE_LAND", "BREED_LAND"};
  for (const LandPlace& l : kLands) {
    MapObject o{std::string("land_") + landNames[l.kind], 3, l.cx - kLandW / 2, l.cy - kLandH / 2, kLandW, kLandH,
                {{"landType", num(l.kind)}}, {}};
    s += objectXml(id++, o);
  }
  s += " </objectgroup>\n";

  s += " <objectgroup id=\"5\" name=\"parcels\">\n";
  for (const LandPlace& l : kLands) {
    for (int i = 0; i < 5; ++i) {
      double cx = l.cx + kSlots[i][0], cy = l.cy + kSlots[i][1];
      MapObject o{std::string("parcel_") + landNames[l.kind] + "_" + num(i + 1), 4, cx - kParcelW / 2,
                  cy - kParcelH / 2, kParcelW, kParcelH, {{"landType", num(l.kind)}, {"index", num(i + 1)}}, {}};
      s += objectXml(id++, o);
    }
  }
  s += " </objectgroup>\n";

  // The square sits on the stone plaza; the game places it by the object's lower-left corner.
  s += " <objectgroup id=\"6\" name=\"square\">\n";
  MapObject square{"fertilization_square", 5, 592, 736, 160, 120, {}, {}};
  s += objectXml(id++, square);
  s += " </objectgroup>\n";
  s += "</map>\n";
  return s;
}

bool writeTileset(const std::string& out) {
  const int rows = (TILE_COUNT + kTilesetColumns - 1) / kTilesetColumns;
  const int w = 2 * kTilesetMargin + kTilesetColumns * kTile + (kTilesetColumns - 1) * kTilesetSpacing;
  const int h = 2 * kTilesetMargin + rows * kTile + (rows - 1) * kTilesetSpacing;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  for (int id = 1; id <= TILE_COUNT; ++id) {
    int col = (id - 1) % kTilesetColumns, row = (id - 1) / kTilesetColumns;
    cairo_save(cr);
    cairo_translate(cr, kTilesetMargin + col * (kTile + kTilesetSpacing), kTilesetMargin + row * (kTile + kTilesetSpacing));
    cairo_rectangle(cr, 0, 0, kTile, kTile);
    cairo_clip(cr);
    drawTile(cr, id);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  bool ok = cairo_surface_write_to_png(surface, (out + "/scene/vk-tiles.png").c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  std::string tsx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  tsx += "<tileset version=\"1.10\" tiledversion=\"1.10.2\" name=\"vk-tiles\" tilewidth=\"" + num(kTile) +
         "\" tileheight=\"" + num(kTile) + "\" spacing=\"" + num(kTilesetSpacing) + "\" margin=\"" +
         num(kTilesetMargin) + "\" tilecount=\"" + num(TILE_COUNT) + "\" columns=\"" + num(kTilesetColumns) + "\">\n";
  tsx += " <image source=\"vk-tiles.png\" width=\"" + num(w) + "\" height=\"" + num(h) + "\"/>\n</tileset>\n";
  return writeFile(out + "/scene/vk-tiles.tsx", tsx) && ok;
}

// A picture of the whole village as the game composes it (ground, decorations,
// square, open lands with parcels and a few crops), for checking the content by eye.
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
    cairo_translate(cr, x, y);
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

// ---------------------------------------------------------------- music

const int kRate = 22050;

// One sample stream per track, synthesised from sines and seeded noise (range -1 .. 1).
std::vector<float> synth(int track) {
  const double seconds = track == 1 ? 6.0 : 3.0;
  const size_t n = size_t(seconds * kRate);
  std::vector<float> s(n, 0.f);
  Lcg rng(4242 + uint32_t(track));
  double lp = 0, lp2 = 0;
  auto note = [&](double start, double len, double freq, double amp) {
    size_t a = size_t(start * kRate), b = std::min(n, size_t((start + len) * kRate));
    for (size_t i = a; i < b; ++i) {
      double t = double(i - a) / kRate;
      double env = std::min(1.0, t * 40) * std::exp(-3.0 * t / len);
      s[i] += float(amp * env * (std::sin(2 * M_PI * freq * t) + 0.3 * std::sin(4 * M_PI * freq * t)));
    }
  };
  switch (track) {
    case 1: {  // backdrop: a calm pentatonic tune over a drone, loops cleanly
      const double tune[] = {523.25, 587.33, 659.25, 783.99, 659.25, 587.33, 523.25, 440.0,
                             523.25, 659.25, 783.99, 880.0,  783.99, 659.25, 587.33, 523.25};
      for (int i = 0; i < 16; ++i) note(i * 0.375, 0.5, tune[i], 0.22);
      for (size_t i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        double fade = std::min(1.0, std::min(t, seconds - t) * 4);
        s[i] += float(0.08 * fade * std::sin(2 * M_PI * 130.81 * t));
      }
      break;
    }
    case 2:  // boat: a low horn over lapping water
      for (size_t i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        lp += 0.02 * ((rng.unit() * 2 - 1) - lp);
        double horn = (t > 0.4 && t < 2.2) ? std::min(1.0, (t - 0.4) * 5) * std::min(1.0, (2.2 - t) * 5) : 0;
        s[i] = float(0.5 * lp * (0.6 + 0.4 * std::sin(2 * M_PI * 0.7 * t)) +
                     0.3 * horn * (std::sin(2 * M_PI * 110 * t) + 0.5 * std::sin(2 * M_PI * 165 * t)));
      }
      break;
    case 3:  // cattle: two gliding moos
      for (int m = 0; m < 2; ++m) {
        double start = 0.2 + m * 1.4, len = 1.1, phase = 0;
        size_t a = size_t(start * kRate), b = size_t((start + len) * kRate);
        for (size_t i = a; i < b && i < n; ++i) {
          double t = double(i - a) / kRate;
          double f = 140 - 40 * t / len + (m ? 15 : 0);
          phase += 2 * M_PI * f / kRate;
          double env = std::sin(M_PI * t / len);
          double v = std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase);
          s[i] += float(0.3 * env * v);
        }
      }
      break;
    case 4: {  // harvest: a rising chime
      const double up[] = {523.25, 659.25, 783.99, 1046.5, 1318.5};
      for (int i = 0; i < 5; ++i) note(i * 0.18, 1.2, up[i], 0.25);
      break;
    }
    case 5:  // seaside: slow waves of filtered noise and gull cries
      for (size_t i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        lp += 0.05 * ((rng.unit() * 2 - 1) - lp);
        lp2 += 0.05 * (lp - lp2);
        double wave = 0.5 + 0.5 * std::sin(2 * M_PI * 0.5 * t - M_PI / 2);
        s[i] = float(1.6 * lp2 * wave);
      }
      note(0.8, 0.25, 1800, 0.06);
      note(1.1, 0.3, 1600, 0.06);
      break;
    case 6:  // train: chugging bursts and a whistle
      for (size_t i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        double beat = std::fmod(t, 0.25) / 0.25;
        double env = std::exp(-beat * 9);
        lp += 0.3 * ((rng.unit() * 2 - 1) - lp);
        double whistle = (t > 1.8 && t < 2.7) ? 0.15 * (std::sin(2 * M_PI * 880 * t) + std::sin(2 * M_PI * 1108.7 * t)) : 0;
        s[i] = float(0.6 * env * lp + whistle);
      }
      break;
  }
  for (float& v : s) v = std::max(-0.95f, std::min(0.95f, v));
  return s;
}

// Ogg Vorbis, mono, 22.05 kHz, with a fixed stream serial number so the file is reproducible.
bool writeOgg(const std::string& path, const std::vector<float>& samples, int serial) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 1, kRate, 0.2f) != 0) return false;
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  ogg_packet header, comm, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comm, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comm);
  ogg_stream_packetin(&os, &code);
  std::string out;
  ogg_page og;
  while (ogg_stream_flush(&os, &og)) {
    out.append(reinterpret_cast<char*>(og.header), size_t(og.header_len));
    out.append(reinterpret_cast<char*>(og.body), size_t(og.body_len));
  }
  size_t pos = 0;
  bool eos = false;
  while (!eos) {
    const size_t chunk = 1024;
    size_t count = std::min(chunk, samples.size() - pos);
    if (count == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, int(count));
      std::memcpy(buffer[0], samples.data() + pos, count * sizeof(float));
      vorbis_analysis_wrote(&vd, int(count));
      pos += count;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          out.append(reinterpret_cast<char*>(og.header), size_t(og.header_len));
          out.append(reinterpret_cast<char*>(og.body), size_t(og.body_len));
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    if (count == 0 && !eos) {
      while (ogg_stream_flush(&os, &og)) {
        out.append(reinterpret_cast<char*>(og.header), size_t(og.header_len));
        out.append(reinterpret_cast<char*>(og.body), size_t(og.body_len));
      }
      eos = true;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return writeFile(path, out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_assets OUTDIR [--preview FILE.png]\n");
    return 2;
  }
  const std::string out = argv[1];
  makeDirs(out + "/scene");
  makeDirs(out + "/ui");
  makeDirs(out + "/music");
  bool ok = true;
  ok = writeTileset(out) && ok;
  ok = writeFile(out + "/scene/vk-main.tmx", makeMapXml()) && ok;
  ok = writeSheet(out, "ui", "common", commonFrames(), 512) && ok;
  ok = writeSheet(out, "ui", "dialog", dialogFrames(), 1024) && ok;
  ok = writeSheet(out, "scene", "main_scene", mainSceneFrames(), 1024) && ok;
  ok = writeSheet(out, "ui", "main_ui", mainUiFrames(), 1024) && ok;
  ok = writeSheet(out, "ui", "login_page", loginFrames(), 1024) && ok;
  const char* tracks[7] = {"", "backdrop", "boat", "cattle", "harvest", "seaside", "train"};
  for (int t = 1; t <= 6; ++t) ok = writeOgg(out + "/music/" + tracks[t] + ".ogg", synth(t), 0x564B00 + t) && ok;
  if (argc >= 4 && std::string(argv[2]) == "--preview") ok = writePreview(argv[3]) && ok;
  if (!ok) std::fprintf(stderr, "make_assets: writing failed\n");
  return ok ? 0 : 1;
}
