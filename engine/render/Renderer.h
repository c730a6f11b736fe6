// Renderer: the drawing interface that nodes draw themselves through. It knows nothing of the
// drawing library behind it, so a GPU backend can replace CairoRenderer without touching a node.
//
// Coordinates: every call takes shapes in the calling node's space (design units, y up) and the
// node-to-world transform that places them; the renderer adds the design-to-pixel step.
// Opacity: 0..255, already multiplied down the tree; it multiplies the colour's own alpha.
// Text: measureText works without a renderer (layout only) and shares its cache with drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Types.h"

namespace engine {

class Texture2D;

// How a text is laid out. Sizes in design units.
struct TextStyle {
  enum HAlign { LEFT = 0, CENTER = 1, RIGHT = 2 };
  enum VAlign { TOP = 0, MIDDLE = 1, BOTTOM = 2 };

  // A TrueType file on the search path ("fonts/HYYakuHei-75W.ttf"); empty for the system font.
  // A file that cannot be found falls back to the system CJK font.
  std::string fontFile;
  // A fontconfig family name, used when fontFile is empty; empty means the system CJK font.
  std::string fontFamily;
  float fontSize = 12.f;
  Color4B color{255, 255, 255, 255};
  int hAlign = LEFT;
  int vAlign = TOP;
  // Extra space between lines, design units.
  float lineSpacing = 0.f;
  bool bold = false;
};

// A picture that is a grid of equal cells, each showing one of a few tile pictures: a tile layer
// whose tiles all fit their cells. A renderer may draw it cell by cell from the tiles (cheap to
// rescale, a few kilobytes) instead of as the one big picture; both give the same pixels apart
// from the resampling at cell edges.
struct TileGrid {
  int columns = 0;  // cells
  int rows = 0;
  int cellWidth = 0;  // pixels of the whole picture per cell
  int cellHeight = 0;
  std::vector<int32_t> cells;           // columns × rows, top row first: an index into tiles, -1 empty
  std::vector<const Texture2D*> tiles;  // cellWidth × cellHeight each; kept alive by the grid's owner
  bool opaque = false;                  // no empty cell and every tile opaque
};

class Renderer {
 public:
  virtual ~Renderer() = default;

  // Draws the part `textureRect` of `texture` (texture pixels, origin top-left, y down; for a
  // rotated frame its upright size, see SpriteFrame) stretched onto `localDest` (node space,
  // y up). `tint` multiplies the colours (white leaves them).
  virtual void drawTexture(const Texture2D& texture, const Rect& textureRect, bool rotated,
                           const Rect& localDest, const AffineTransform& nodeToWorld,
                           uint8_t opacity, Color3B tint = Color3B(255, 255, 255)) = 0;
  // A closed polygon; borderWidth 0 draws no border.
  // The whole of `picture`, which `grid` describes cell by cell, stretched onto `localDest`.
  // The default draws the picture itself.
  virtual void drawTileGrid(const Texture2D& picture, const TileGrid& grid, const Rect& localDest,
                            const AffineTransform& nodeToWorld, uint8_t opacity);
  virtual void fillPolygon(const Vec2* points, int count, Color4F fill, float borderWidth,
                           Color4F border, const AffineTransform& nodeToWorld,
                           uint8_t opacity) = 0;
  virtual void fillCircle(const Vec2& center, float radius, Color4F fill,
                          const AffineTransform& nodeToWorld, uint8_t opacity) = 0;
  virtual void fillRect(const Rect& rect, Color4B color, const AffineTransform& nodeToWorld,
                        uint8_t opacity) = 0;
  // Lays `utf8` out inside `box` (node space, origin bottom-left) by the style's alignment; a
  // box width > 0 wraps lines at that width, a zero box takes the text's own size. "\n" breaks
  // lines.
  virtual void drawText(const TextStyle& style, const std::string& utf8, const Size& box,
                        const AffineTransform& nodeToWorld, uint8_t opacity) = 0;

  // The size the text takes (design units); maxWidth > 0 wraps at that width.
  static Size measureText(const TextStyle& style, const std::string& utf8, float maxWidth = 0.f);
};

}  // namespace engine
