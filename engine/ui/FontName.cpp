/*
 * Tells font files from font families by the last four characters of a name and fills the matching
 * TextStyle field.
 */
#include "engine/ui/FontName.h"

#include <cctype>

namespace engine {
namespace ui {

bool isFontFileName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  // tolower is undefined for negative char values, hence the cast.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".ttf" || ext == ".otf" || ext == ".ttc";
}

void applyFontName(const std::string& name, TextStyle& style) {
  if (isFontFileName(name)) {
    style.fontFile = name;
    style.fontFamily.clear();
  } else {
    style.fontFile.clear();
    style.fontFamily = name;
  }
}

}  // namespace ui
}  // namespace engine
