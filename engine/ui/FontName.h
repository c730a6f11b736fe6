// How a widget's font name selects a font: empty = the system CJK font, a name ending in ".ttf",
// ".otf" or ".ttc" (any letter case) = a font file on the search path, anything else = a font
// family name. Shared by Text and Button titles.
#pragma once

#include <string>

#include "engine/render/Renderer.h"

namespace engine {
namespace ui {

bool isFontFileName(const std::string& name);
// Sets the style's font file or family from `name` (the other one is cleared).
void applyFontName(const std::string& name, TextStyle& style);

}  // namespace ui
}  // namespace engine
