/*
 * Draws the basic shapes and centred text that pictures are built from, and writes files, folders
 * and escaped XML text. The drawing functions work on the caller's cairo context and leave colour
 * and line settings changed in it, so a caller that needs the old ones saves and restores around
 * them.
 */
#include "Common.h"

#include <pango/pangocairo.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace assets {

namespace {

const char* kFont = "WenQuanYi Micro Hei";

}  // namespace

Rgb darker(Rgb c, double k) { return {c.r * k, c.g * k, c.b * k}; }
// Mixes 55% of the luminance with 45% of a fixed grey, so black comes out near 0.25 and white near
// 0.80.
Rgb grey(Rgb c) {
  double l = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
  return {0.55 * l + 0.45 * 0.55, 0.55 * l + 0.45 * 0.55, 0.55 * l + 0.45 * 0.5};
}
void setColor(cairo_t* cr, Rgb c, double a) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

void roundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min(r, std::min(w, h) / 2);
  // Without a new sub-path the first arc would be joined by a line to the caller's current point.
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
  // With lw at 0 the preserved circle is still the current path and would leak into the next
  // shape.
  cairo_new_path(cr);
}

void label(cairo_t* cr, const std::string& text, double cx, double cy, double px, Rgb color, bool outline,
           bool bold) {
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
    // The outline is stroked first, so the fill then covers the half of it that runs into the
    // glyphs.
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
  // fclose runs first so the file is closed even after a short write; its result counts because
  // buffered data may fail only here.
  return std::fclose(f) == 0 && ok;
}

void makeDirs(const std::string& path) {
  // For "a/b" this makes "a", then "a/b". Starting at 1 skips a leading slash. mkdir results are
  // ignored, so a failure shows up when a file is written there.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
  }
}

// Quotes pass unchanged, so the result suits element text, not attribute values.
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


}  // namespace assets
