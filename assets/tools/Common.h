// Common: what every part of make_assets draws and writes with: colours, a fixed-seed random
// source, rounded panels, circles, outlined labels in the CJK font, files and folders, and
// the small text formatting of the XML it writes.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

namespace assets {

// The reference densities the art is drawn at: pixels per design unit, exactly the content
// scale factors of the launch (480 x 320, 1024 x 768 and 2048 x 1536 over the 414 x 736 design),
// and the folder below assets/ that holds each.
struct Density {
  const char* folder;
  double pixelsPerUnit;
};
constexpr Density kDensities[] = {{"small", 10.0 / 23}, {"medium", 24.0 / 23}, {"large", 48.0 / 23}};

struct Rgb {
  double r, g, b;
};

constexpr Rgb hex(uint32_t v) { return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0}; }
Rgb darker(Rgb c, double k);
// The colour washed out towards grey.
Rgb grey(Rgb c);
void setColor(cairo_t* cr, Rgb c, double a = 1.0);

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

// A rounded rectangle path (the radius is clamped to half the shorter side).
void roundRect(cairo_t* cr, double x, double y, double w, double h, double r);
// A filled rounded rectangle with a border of width lw drawn inside its bounds.
void panel(cairo_t* cr, double x, double y, double w, double h, double r, Rgb fill, Rgb border, double lw);
// A filled circle, with a border when lw > 0.
void circle(cairo_t* cr, double cx, double cy, double r, Rgb fill, Rgb border, double lw);
// Text centred on (cx, cy), px pixels tall, with an optional dark outline so it reads on any
// background.
void label(cairo_t* cr, const std::string& text, double cx, double cy, double px, Rgb color, bool outline = true,
           bool bold = true);

// Writes data to path; false when the file cannot be written in full.
bool writeFile(const std::string& path, const std::string& data);
// Creates path and every missing folder above it (existing ones are fine).
void makeDirs(const std::string& path);

inline std::string num(int n) { return std::to_string(n); }

std::string xmlEscape(const std::string& s);

}  // namespace assets
