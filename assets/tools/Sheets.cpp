/*
 * Draws each sprite sheet from code and writes it as a PNG with a plist that locates its frames.
 * Builder functions return lists of frames, each a name, a size in design units and a drawing
 * callback. Nothing is painted until the packer has fixed every position, so the callbacks run
 * after their builder has returned and must own what they capture. The packer turns sizes into
 * whole pixels, stores positions in the frames, then runs each callback clipped and scaled to its
 * box. The main scene list is also shared with the map preview, which finds pictures in it by
 * name.
 */
#include "Sheets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "Common.h"
#include "Pictures.h"

namespace assets {

namespace {

// Packs the frames on shelves (tallest first, ties by name), draws them at `density` pixels
// per design unit and writes OUT/<dir>/<base>.png and .plist. `sheetWidth` is in design units.
bool writeSheet(const std::string& out, const std::string& dir, const std::string& base, std::vector<Frame> frames,
                int sheetWidth, double density) {
  // The gap around every frame is counted in pixels, not design units, so it stays 2 pixels wide
  // at the smallest density too.
  const int pad = 2;
  // Holds a pointer into the by-value `frames` vector. Sorting these records moves only the
  // records, but adding to or reordering `frames` itself after this point would leave the pointers
  // wrong.
  struct Placed {
    Frame* f;
    int w, h;  // pixels
  };
  std::vector<Placed> order;
  // From here on the width is in pixels: 1024 units at 24/23 become 1069. The conversion has to
  // come before the loop, which compares it with pixel sizes.
  sheetWidth = framePixels(sheetWidth, density);
  for (Frame& f : frames) {
    const Placed p{&f, framePixels(f.w, density), framePixels(f.h, density)};
    // Widening the sheet to its widest frame plus both gaps guarantees that each frame fits on a
    // shelf of its own, so the first frame never wraps and no shelf is left empty.
    sheetWidth = std::max(sheetWidth, p.w + 2 * pad);
    order.push_back(p);
  }
  // Tallest first means the first frame of a shelf sets its height and the later ones waste little
  // space below them. The tie on names keeps the layout independent of the order in which the
  // builders list their frames.
  std::stable_sort(order.begin(), order.end(), [](const Placed& a, const Placed& b) {
    return a.h != b.h ? a.h > b.h : a.f->name < b.f->name;
  });
  int x = pad, y = pad, shelf = 0;
  for (Placed& p : order) {
    // Starts a new shelf when the frame and its right gap would cross the edge. In the dialog
    // sheet at 24/23 the 414 x 448 backgrounds are 432 x 467 pixels: two fit at x 2 and 436, the
    // third would need 870 + 432 + 2 = 1304 of 1069, so it goes to x 2, y 2 + 467 + 2 = 471.
    if (x + p.w + pad > sheetWidth) {
      x = pad;
      y += shelf + pad;
      shelf = 0;
    }
    p.f->x = x;
    p.f->y = y;
    x += p.w + pad;
    shelf = std::max(shelf, p.h);
  }
  // The last shelf is still open after the loop, so its height is added here. The login sheet at
  // 24/23 fits on one shelf: 2 + 768 + 2 = 772 pixels.
  const int height = y + shelf + pad;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sheetWidth, height);
  cairo_t* cr = cairo_create(surface);
  for (const Placed& p : order) {
    cairo_save(cr);
    cairo_translate(cr, p.f->x, p.f->y);
    // The clip is set before scaling, so it lies on exact pixel edges. The drawings rely on it:
    // several paint the whole surface or run shapes past their box, which would otherwise cover
    // neighbouring frames. The save and restore around it undo clip, shift and scale for the next
    // frame.
    cairo_rectangle(cr, 0, 0, p.w, p.h);
    cairo_clip(cr);
    // The same drawing at every density: the box is the frame's design size.
    cairo_scale(cr, double(p.w) / p.f->w, double(p.h) / p.f->h);
    p.f->draw(cr, p.f->w, p.f->h);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  // Must come before the PNG is written. The tileset and map writers put files into the scene
  // folder without creating it themselves.
  makeDirs(out + "/" + dir);
  const std::string png = out + "/" + dir + "/" + base + ".png";
  bool ok = cairo_surface_write_to_png(surface, png.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);

  std::vector<Placed> byName = order;
  // Plist entries are ordered by name rather than by place on the sheet, so a change of packing
  // alters the numbers but not the order of the entries.
  std::sort(byName.begin(), byName.end(), [](const Placed& a, const Placed& b) { return a.f->name < b.f->name; });
  std::string p;
  p += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  p += "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";
  p += "<plist version=\"1.0\">\n<dict>\n  <key>frames</key>\n  <dict>\n";
  for (const Placed& placed : byName) {
    const Frame* f = placed.f;
    const int w = placed.w, h = placed.h;
    char buf[512];
    // Frames are neither trimmed nor rotated: the offset is zero, and the source size and colour
    // rectangle repeat the packed size. Only integers go through the fixed buffer; the name, whose
    // length varies, is appended outside it.
    std::snprintf(buf, sizeof buf,
                  "      <key>frame</key>\n      <string>{{%d,%d},{%d,%d}}</string>\n"
                  "      <key>offset</key>\n      <string>{0,0}</string>\n"
                  "      <key>rotated</key>\n      <false/>\n"
                  "      <key>sourceColorRect</key>\n      <string>{{0,0},{%d,%d}}</string>\n"
                  "      <key>sourceSize</key>\n      <string>{%d,%d}</string>\n",
                  f->x, f->y, w, h, w, h, w, h);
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
  // The plist is written even if the PNG failed, since the call stands before `&& ok`, while the
  // earlier failure still reaches the caller.
  ok = writeFile(out + "/" + dir + "/" + base + ".plist", p) && ok;
  std::printf("%s/%s/%s.plist: %zu frames, %dx%d\n", out.c_str(), dir.c_str(), base.c_str(), frames.size(), sheetWidth,
              height);
  return ok;
}

std::vector<Frame> commonFrames() {
  std::vector<Frame> f;
  // Frame names become the plist keys exactly as spelt here, odd spellings and spaces included, so
  // changing one changes the key a picture is found by.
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
  // The corners outside the rounded border are the dialogs' cream, not transparent: the
  // reclamation dialog puts a solid red colour behind this picture.
  f.push_back({"bg_1.png", 130, 150, [](cairo_t* cr, int w, int h) {
                 setColor(cr, kCream);
                 cairo_paint(cr);
                 panel(cr, 0, 0, w, h, 14, kCream, kGreen, 3);
               }});
  f.push_back({"bg_2.png", 148, 40, [](cairo_t* cr, int w, int h) {
                 roundRect(cr, 0, 0, w, h, h / 2.0);
                 cairo_set_source_rgba(cr, 0.1, 0.3, 0.1, 0.75);
                 cairo_fill(cr);
               }});
  // No label: the reclamation dialog nine-slices this picture (centre-third insets) to the width
  // of its panel, which differs by phone, and draws its title over it at the title's own size.
  f.push_back({"confirm_button.png", 378, 44,
               [](cairo_t* cr, int w, int h) { drawButton(cr, w, h, kGreen, "", false); }});
  f.push_back({"积分.png", 25, 25, [](cairo_t* cr, int w, int h) { drawCoin(cr, w, h, hex(0x3A7BD5), "积"); }});
  f.push_back({"vertical_dashed_line.png", 1, 183, [](cairo_t* cr, int, int h) {
                 setColor(cr, hex(0x9CCB9C));
                 // Dashes are 5 long with gaps of 3, the last one at 176..181 of 183. They form
                 // one path, filled once. At 10/23 the width of 1 unit would round to 0 pixels;
                 // the minimum in `framePixels` keeps the line visible.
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
                 // The shape is 30 units taller than the box, more than its corner radius of 24,
                 // so the clip cuts off the lower corners and the dialog's bottom edge comes out
                 // square. The title bar below uses the same width and radius, so their top
                 // corners coincide.
                 roundRect(cr, 0, 0, w, h + 30, 24);
                 setColor(cr, kCream);
                 cairo_fill(cr);
                 roundRect(cr, 0, 0, w, 56, 24);
                 setColor(cr, kGreen);
                 cairo_fill(cr);
                 label(cr, "开垦农场", w / 2.0, 28, 24, kWhite);
               }});
  for (int k = 1; k <= 4; ++k) {
    // The callbacks in this loop capture `k` by value because they run long after the loop
    // variable is gone.
    f.push_back({"开垦_" + num(k) + ".png", 96, 80,
                 [k](cairo_t* cr, int w, int h) {
                   cairo_save(cr);
                   // The land is drawn at the 300 x 220 size it has on the main scene and shrunk
                   // as a whole, outlines included. The factors differ, 0.32 across and about 0.36
                   // down, so it is slightly stretched upwards.
                   cairo_scale(cr, w / 300.0, h / 220.0);
                   drawLand(cr, 300, 220, k, true);
                   cairo_restore(cr);
                 }});
    // 448 tall with a 100-unit banner (348..448 up from the window's bottom): it holds the close
    // button, centred 372 up (355..389), and its title along the top (about 407..429) stays
    // above the loading text in the window's centre (about 359..377).
    f.push_back({"cultivate_dialog_bg_" + num(k) + ".png", 414, 448, [k](cairo_t* cr, int w, int h) {
                   roundRect(cr, 0, 0, w, h + 30, 24);
                   setColor(cr, kCream);
                   cairo_fill(cr);
                   roundRect(cr, 0, 0, w, 100, 24);
                   setColor(cr, kKinds[k].color);
                   cairo_fill(cr);
                   label(cr, std::string("种植 · ") + kKinds[k].name, w / 2.0, 30, 22, kWhite);
                 }});
    f.push_back({"crop_" + num(k) + ".png", 120, 120, [k](cairo_t* cr, int w, int h) {
                   panel(cr, 2, 2, w - 4, h - 4, 16, hex(0xEAF7EA), kKinds[k].color, 4);
                   // Raised 6 units above the middle to make room for the name: the 72-unit crop
                   // box spans 18..90, and the 15-unit text centred at 104 begins at about 96.
                   drawCrop(cr, k, w / 2.0, h / 2.0 - 6, 72, false);
                   label(cr, kKinds[k].crop, w / 2.0, h - 16, 15, kKinds[k].color);
                 }});
  }
  return f;
}

// One round menu button: `id` goes into the frame names, `text` is drawn on the button, and
// `color` is its 0xRRGGBB fill when not pressed.
struct MenuEntry {
  const char* id;
  const char* text;
  uint32_t color;
};

std::vector<Frame> mainUiFrames() {
  std::vector<Frame> f;
  f.push_back({"top_bg.png", 414, 172, [](cairo_t* cr, int w, int h) {
                 // Both stops share one colour and differ only in opacity, so the bar fades out
                 // downwards without changing hue.
                 cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
                 cairo_pattern_add_color_stop_rgba(g, 0, 0.16, 0.42, 0.22, 0.85);
                 cairo_pattern_add_color_stop_rgba(g, 1, 0.16, 0.42, 0.22, 0.0);
                 cairo_set_source(cr, g);
                 cairo_paint(cr);
                 // The context holds its own reference to the pattern, so this releases only the
                 // one taken at creation.
                 cairo_pattern_destroy(g);
                 (void)w;
               }});
  f.push_back({"avatar_bg.png", 38, 38,
               [](cairo_t* cr, int w, int h) { circle(cr, w / 2.0, h / 2.0, w / 2.0 - 2, hex(0xFFFFFF), hex(0xF5B400), 3); }});
  f.push_back({"icon_default_avatar.png", 34, 34, [](cairo_t* cr, int w, int h) {
                 circle(cr, w / 2.0, h / 2.0, w / 2.0 - 1, hex(0xDDE3EA), hex(0xDDE3EA), 0);
                 circle(cr, w / 2.0, h * 0.38, w * 0.18, hex(0x8A97A8), hex(0x8A97A8), 0);
                 // Clears any current point, from which the arc would otherwise draw a connecting
                 // line. With y pointing down, the angles from pi to 2 pi trace the upper half of
                 // the circle, which gives the shoulders below the head.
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
    // Each entry yields two frames, `icon_<id>_btn.png` and `icon_<id>_select_btn.png`; the
    // pressed one has a darker fill and a thicker yellow border.
    for (int pressed = 0; pressed < 2; ++pressed) {
      std::string name = std::string("icon_") + m.id + (pressed ? "_select_btn.png" : "_btn.png");
      // The colour and text pointer are copied out because the `menu` array dies with this
      // function, before the callback runs. The pointer stays valid since it refers to a string
      // literal.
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
                 // This stop and the next are only 0.01 apart, about 7 units of 736, so sky turns
                 // into field at a sharp horizon near y 405..412 instead of blending.
                 cairo_pattern_add_color_stop_rgb(g, 0.55, 0.85, 0.94, 0.99);
                 cairo_pattern_add_color_stop_rgb(g, 0.56, 0.45, 0.75, 0.35);
                 cairo_pattern_add_color_stop_rgb(g, 1, 0.3, 0.6, 0.25);
                 cairo_set_source(cr, g);
                 cairo_paint(cr);
                 cairo_pattern_destroy(g);
                 setColor(cr, hex(0x3E8E3E));
                 cairo_set_line_width(cr, 3);
                 // The furrows start below the horizon, at about y 442, and each drops 10 units
                 // from left to right.
                 for (double y = h * 0.6; y < h; y += 28) {
                   cairo_move_to(cr, 0, y);
                   cairo_line_to(cr, w, y + 10);
                 }
                 cairo_stroke(cr);
                 circle(cr, w * 0.8, h * 0.12, 36, hex(0xFFE066), hex(0xFFD23F), 4);
               }});
  f.push_back({"login_content_bg.png", 354, 535,
               [](cairo_t* cr, int w, int h) { panel(cr, 0, 0, w, h, 24, hex(0xFFFFFF), kGreen, 4); }});
  // The login screen centres the logo 30 units above its panel, so a logo up to 60 tall clears
  // the panel's border; 52 leaves a gap.
  f.push_back({"login_icon.png", 200, 52, [](cairo_t* cr, int w, int h) {
                 panel(cr, 0, 0, w, h, 16, hex(0xF5B400), hex(0xB07D00), 4);
                 label(cr, "美丽乡村", w / 2.0, h / 2.0, 30, kWhite, true);
               }});
  return f;
}

}  // namespace

std::vector<Frame> mainSceneFrames() {
  std::vector<Frame> f;
  // These four tables are indexed by land kind, 1 to 4, with an empty entry 0 so that `k` needs no
  // shift. They must stay in the same order as `kKinds`.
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
                 // The circle is placed by the width alone, in the top 44 x 44 of the 44 x 52 box,
                 // leaving the rest for the pointer. Its base at y 41 overlaps the circle's lower
                 // edge at 42, so no gap shows, and its tip is at 51.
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
                 // Paving joints at x 24, 46 and so on to 134. They are stroked before the panels
                 // and texts that follow, which have to cover them.
                 for (int x = 24; x < w - 10; x += 22) {
                   cairo_move_to(cr, x, 24);
                   cairo_line_to(cr, x, h - 6);
                 }
                 cairo_stroke(cr);
                 panel(cr, w / 2.0 - 26, 30, 52, 48, 8, hex(0x8E5A2E), hex(0x5A3717), 2.5);
                 label(cr, "肥", w / 2.0, 54, 26, hex(0xF7E37A), false);
                 // The sign board spans y 0..28 and the paved area begins at 20, so the board
                 // stands out 8 units above it.
                 panel(cr, w / 2.0 - 52, 0, 104, 28, 8, kCream, kBrown, 2.5);
                 label(cr, "施肥广场", w / 2.0, 14, 17, kBrown, false);
                 label(cr, "点击施肥", w / 2.0, h - 20, 14, kWhite);
               }});
  // The map's decoration list repeats these names and sizes, and the preview looks pictures up by
  // name, silently skipping one it can't find. Change both places together.
  f.push_back({"deco_tree.png", 64, 80, drawTree});
  f.push_back({"deco_house.png", 96, 90, drawHouse});
  f.push_back({"deco_windmill.png", 80, 110, drawWindmill});
  f.push_back({"deco_well.png", 56, 56, drawWell});
  f.push_back({"deco_flowers.png", 48, 32, drawFlowerBed});
  return f;
}

// Halves round away from zero. 23 units give exactly 10, 24 and 48 pixels at the three densities,
// while 300 units at 10/23 give 130.4, so 130. The map sizes its tiles and objects with this
// function too, which keeps them equal to the pictures.
int framePixels(int units, double density) { return std::max(1, int(std::lround(units * density))); }

bool writeSheets(const std::string& out, double density) {
  bool ok = true;
  // The call stands before `&& ok` so that a failed sheet doesn't stop the remaining ones from
  // being written; the result is true only if all five succeed.
  ok = writeSheet(out, "ui", "common", commonFrames(), 512, density) && ok;
  ok = writeSheet(out, "ui", "dialog", dialogFrames(), 1024, density) && ok;
  ok = writeSheet(out, "scene", "main_scene", mainSceneFrames(), 1024, density) && ok;
  ok = writeSheet(out, "ui", "main_ui", mainUiFrames(), 1024, density) && ok;
  ok = writeSheet(out, "ui", "login_page", loginFrames(), 1024, density) && ok;
  return ok;
}

}  // namespace assets
