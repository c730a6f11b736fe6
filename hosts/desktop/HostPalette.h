// HostPalette: the colours and text helpers of the desktop host's own screens (the login form,
// the dialogs, toasts and the web-link line, and the --hud host stand-ins), so they look alike
// and change in one place.
#pragma once

#include <string>

#include "engine/render/Renderer.h"

namespace vkplay {
namespace palette {

inline const engine::Color4B kPanel(250, 247, 240, 255);   // dialog and form background
inline const engine::Color4B kInk(40, 40, 40, 255);        // text on the panel
inline const engine::Color4B kAccent(214, 120, 40, 255);   // the primary button, a focused field
inline const engine::Color4B kMuted(150, 150, 150, 255);   // hints, an unfocused field's frame
inline const engine::Color4B kWhite(255, 255, 255, 255);
inline const engine::Color4B kSecondary(225, 222, 215, 255);  // the other buttons

// A one-line style: `size` in design units, centred vertically.
inline engine::TextStyle style(float size, engine::Color4B color, int hAlign = engine::TextStyle::CENTER,
                               bool bold = false) {
  engine::TextStyle s;
  s.fontSize = size;
  s.color = color;
  s.hAlign = hAlign;
  s.vAlign = engine::TextStyle::MIDDLE;
  s.bold = bold;
  return s;
}

// Draws `utf8` in `box` (node space) of a node drawn with `nodeToWorld`.
inline void text(engine::Renderer& r, const engine::AffineTransform& nodeToWorld, uint8_t opacity,
                 const engine::Rect& box, const engine::TextStyle& s, const std::string& utf8) {
  r.drawText(s, utf8, box.size,
             engine::AffineTransform::translation(box.origin.x, box.origin.y).concat(nodeToWorld), opacity);
}

}  // namespace palette
}  // namespace vkplay
