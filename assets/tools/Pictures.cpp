/*
 * Paints the farm's pictures with cairo: crops, lands, parcel grounds, markers, buttons, coins and
 * village decorations. Shapes are layered back to front, so the order of calls decides what covers
 * what. drawCrop picks the helper for a land kind and serves drawRipeMarker as well as outside
 * callers, while drawLand and drawRipeMarker take names or colours from kKinds by the same kind
 * number, which they do not check. Line widths, caps and colours stay set in the context
 * afterwards.
 */
#include "Pictures.h"

#include <algorithm>
#include <cmath>

namespace assets {

namespace {

// Rows are 9 apart, starting 6 below the top and stopping short of the bottom edge: a height of 56
// gives six, at 6, 15, 24, 33, 42 and 51. They are gathered into one path and stroked together.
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

// Five stalks fan out from the root line at base: with s = 100 the outer ones root 24 from the
// centre and end 64 from it, 85 above base. Ripeness changes the stalk colour, while the grain
// keeps its own.
void drawRice(cairo_t* cr, double cx, double base, double s, bool ripe) {
  Rgb stalk = ripe ? hex(0xD9A520) : hex(0x3FA34D);
  cairo_set_line_width(cr, std::max(1.5, s / 14));
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int i = -2; i <= 2; ++i) {
    // Set again for each stalk because the grain below changes the source colour.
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
  // Petals sit 60 degrees apart at 0.55 r with a radius of 0.45 r, so their fill reaches exactly
  // r. The centre is drawn last to cover where they meet.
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
  // The scale turns a circle of diameter 1 into an ellipse s wide and 0.55 s high. It is undone
  // before stroking, otherwise the outline would be scaled too and come out uneven.
  cairo_scale(cr, s, s * 0.55);
  cairo_arc(cr, 0, 0, 0.5, 0, 2 * M_PI);
  cairo_restore(cr);
  setColor(cr, body);
  cairo_fill_preserve(cr);
  setColor(cr, darker(body, 0.6));
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  // The tail starts at 0.45 s, just inside the body's edge at 0.5 s, so no gap shows. The fish
  // faces left.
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
  // The two spots pass a border width of 0, so circle skips the stroke; the head follows and
  // overlaps the body's right end.
  circle(cr, cx - s * 0.15, cy - s * 0.05, s * 0.1, hex(0x333333), hex(0x333333), 0);
  circle(cr, cx + s * 0.15, cy + s * 0.08, s * 0.08, hex(0x333333), hex(0x333333), 0);
  circle(cr, cx + s * 0.42, cy - s * 0.18, s * 0.17, hex(0xF3D3B5), hex(0x333333), 1.5);
  setColor(cr, hex(0x333333));
  cairo_set_line_width(cr, s * 0.06);
  // Legs start at 0.25 s below the centre, which is the body's lower edge (-0.2 + 0.45).
  for (double lx : {-0.35, -0.15, 0.1, 0.28}) {
    cairo_move_to(cr, cx + s * lx, cy + s * 0.25);
    cairo_line_to(cr, cx + s * lx, cy + s * 0.4);
  }
  cairo_stroke(cr);
}

}  // namespace

// The crop of a land kind at size s centred on (cx, cy).
void drawCrop(cairo_t* cr, int kind, double cx, double cy, double s, bool ripe) {
  // A kind outside 1 to 4 draws nothing. The cow looks the same ripe or not, since drawCow takes
  // no such flag.
  switch (kind) {
    case 1:
      // Rice grows up from its base, so the base is put 0.42 s below the centre; with tips 0.85 s
      // higher the plant ends up roughly centred.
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

// Paints ground, surface texture, fence, sign and, on a closed land, the notice, each over the one
// before. Many offsets are fixed pixels, so a small picture has to be drawn large and scaled down
// by the caller. kind must be 1 to 4.
void drawLand(cairo_t* cr, int w, int h, int kind, bool open) {
  const Kind& k = kKinds[kind];
  // Closed lands keep a muted fence of their kind's colour, so each kind reads at a glance.
  Rgb muted = grey(k.color);
  Rgb base = open ? k.color : Rgb{(k.color.r + muted.r) / 2, (k.color.g + muted.g) / 2, (k.color.b + muted.b) / 2};
  // Ground: each kind its own surface so the open lands differ in texture, not only colour.
  roundRect(cr, 6, 6, w - 12, h - 12, 18);
  // Closed lands share one ground colour; open ones differ for water and pasture, and the two
  // field kinds share the soil tone.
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
        // Each curve is relative and ends 20 to the right at the same height, so the waves chain
        // up; a width of 300 takes twelve.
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
    // Seeding by kind gives each closed land its own scatter that repeats on each run. Tufts and
    // stones share the generator, so an added or removed draw shifts whatever comes after it.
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
  // Centred on the path 6 from the edge, a line of 10 covers 1 to 11 and stays inside the box.
  cairo_set_line_width(cr, 10);
  cairo_stroke(cr);
  setColor(cr, kWhite, 0.6);
  cairo_set_line_width(cr, 2);
  // Short white posts across the fence, along the top and bottom edges only.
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
  // The shed is complete in itself and returns early: walls first, then the roof over their upper
  // edge, then the door.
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
  // The soil is a plain rectangle, so it is clipped to the rounded shape. cairo_clip uses up the
  // path, hence the second roundRect, and the clip is lifted first so the border is not cut to its
  // inner half.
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
  // For the 36 x 40 marker this gives a centre of (18, 17) and a radius of 14. The pointer runs
  // from y = 29 to 39 and is painted first, so the bubble covers its base.
  double cx = w / 2.0, cy = h / 2.0 - 3, r = std::min(w, h) / 2.0 - 4;
  cairo_move_to(cr, cx - 6, cy + r - 2);
  cairo_line_to(cr, cx, h - 1);
  cairo_line_to(cr, cx + 6, cy + r - 2);
  setColor(cr, hex(0xF5B400));
  cairo_fill(cr);
  circle(cr, cx, cy, r, hex(0xFFF3B0), kKinds[kind].color, 3);
  drawCrop(cr, kind, cx, cy, r * 1.6, true);
}

// A pressed button is darker, loses the highlight and has its text one pixel lower. The radius
// asks for half the height and roundRect trims it to fit: at h = 44 the request is 21 and the
// inset panel allows 20.
void drawButton(cairo_t* cr, int w, int h, Rgb color, const char* text, bool pressed) {
  Rgb c = pressed ? darker(color, 0.78) : color;
  panel(cr, 1, 1, w - 2, h - 2, h / 2.0 - 1, c, darker(c, 0.7), 2);
  if (!pressed) {
    roundRect(cr, 6, 4, w - 12, h * 0.35, h * 0.2);
    setColor(cr, kWhite, 0.25);
    cairo_fill(cr);
  }
  // Null and empty text both mean a blank face.
  if (text && *text) label(cr, text, w / 2.0, h / 2.0 + (pressed ? 1 : 0), h * 0.45, kWhite, true);
}

void drawCoin(cairo_t* cr, int w, int h, Rgb color, const char* text) {
  // Leaves 1.5 pixels around the disc for the outer half of the border: a 25 pixel coin has r = 11
  // and a border of about 1.6.
  double r = std::min(w, h) / 2.0 - 1.5;
  circle(cr, w / 2.0, h / 2.0, r, color, darker(color, 0.65), std::max(1.0, r / 7));
  circle(cr, w / 2.0, h / 2.0, r * 0.72, darker(color, 0.92), darker(color, 0.75), 1);
  if (text && *text) label(cr, text, w / 2.0, h / 2.0, r * 1.05, kWhite, true);
}

void drawTree(cairo_t* cr, int w, int h) {
  setColor(cr, hex(0x7A4E2A));
  cairo_rectangle(cr, w / 2.0 - 6, h * 0.6, 12, h * 0.4);
  cairo_fill(cr);
  // Painted after the trunk so the crown hides its top.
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
  // The roof's base at 0.46 h lies below the wall's top at 0.42 h, which hides the joint. Its
  // stroke reuses the line width set for the wall.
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
    // Path points are transformed as they are added and cairo_restore does not drop the path, so
    // the four turned sails collect into one path for the single fill below.
    cairo_save(cr);
    cairo_translate(cr, w / 2.0, h * 0.35);
    cairo_rotate(cr, M_PI / 4 + i * M_PI / 2);
    cairo_rectangle(cr, 2, -5, w * 0.45, 10);
    cairo_restore(cr);
  }
  cairo_fill(cr);
  // The hub covers the middle, where the sails begin 2 pixels out.
  circle(cr, w / 2.0, h * 0.35, 5, kBrown, kBrown, 0);
}

void drawWell(cairo_t* cr, int w, int h) {
  circle(cr, w / 2.0, h * 0.62, w * 0.4, hex(0x9E9E9E), hex(0x5E5E5E), 3);
  circle(cr, w / 2.0, h * 0.62, w * 0.26, hex(0x2F6FA8), hex(0x2F6FA8), 0);
  // Posts and beam are one open line of three sides, painted last so they stand in front of the
  // water.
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
  // Spaces four flowers evenly with the outer centres 7 from the edges: at w = 48 they stand at 7,
  // 18.3, 29.7 and 41, so a radius of 6 stays within the box.
  for (int i = 0; i < 4; ++i) drawFlower(cr, 7 + i * (w - 14) / 3.0, h * 0.42, 6, hex(colours[i]));
}

}  // namespace assets
