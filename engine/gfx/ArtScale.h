// ArtScale: the one size rule between pictures and the scene.
//
// The content scale factor (the View's, set by the game at launch) is art pixels per design
// unit, and the shipped art is drawn at that density. So every size that comes from a picture's
// pixels — a texture, a sheet frame and its offset, a widget's natural size, a nine-slice's
// insets and corners, a tile, a map's tile size, layers and objects — becomes design units by
// dividing by the factor, here and nowhere else. Sizes written in design units (a widget's set
// size, margins, font sizes, positions in code) are never divided. A scene therefore measures
// the same in design units at every density.
//
// Main thread (reads the Stage's View). A factor that is unset, zero or not finite counts as 1.
#pragma once

#include "engine/base/Types.h"

namespace engine {

class ArtScale {
 public:
  // Art pixels per design unit.
  static float factor();

  // Art pixels to design units.
  static float toUnits(float pixels) { return pixels / factor(); }
  static Vec2 toUnits(const Vec2& pixels) { return pixels / factor(); }
  static Size toUnits(const Size& pixels) { return pixels / factor(); }
  static Rect toUnits(const Rect& pixels) { return Rect(pixels.origin / factor(), pixels.size / factor()); }

  // Design units to art pixels (where a picture is cut: nine-slice insets).
  static float toPixels(float units) { return units * factor(); }
  static Rect toPixels(const Rect& units) { return Rect(units.origin * factor(), units.size * factor()); }
};

}  // namespace engine
