// Text: a widget that shows a UTF-8 text in the system font or a TrueType file.
//
// Font name: empty = the system CJK font; a name ending in ".ttf", ".otf" or ".ttc" = a font
// file on the search path (a missing file falls back to the system CJK font, with a log line
// from the renderer); anything else = a font family name.
// Size: with content adaptation on (the default) the content size is the measured size of the
// text, or the text area when one is set (a zero area height takes the wrapped text's height);
// with it off, the text is laid out in the content rectangle (wrapped at its width). "\n" breaks
// lines.
#pragma once

#include <string>

#include "engine/render/Renderer.h"
#include "engine/ui/Widget.h"

namespace engine {
namespace ui {

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

class Text : public Widget {
 public:
  // Autoreleased texts, or null when initialisation fails.
  static Text* create();
  static Text* create(const std::string& text, const std::string& fontName, float fontSize);
  bool init() override;
  virtual bool init(const std::string& text, const std::string& fontName, float fontSize);
  const char* typeName() const override { return "Text"; }

  void setString(const std::string& text);
  const std::string& getString() const { return text_; }
  void setFontName(const std::string& name);
  const std::string& getFontName() const { return fontName_; }
  // Design units; non-positive or non-finite sizes are refused with a log line.
  void setFontSize(float size);
  float getFontSize() const { return style_.fontSize; }
  void setTextColor(const Color4B& color) { style_.color = color; }
  const Color4B& getTextColor() const { return style_.color; }
  // Zero (the default) = no area: the text takes its own size.
  void setTextAreaSize(const Size& size);
  const Size& getTextAreaSize() const { return area_; }
  void setTextHorizontalAlignment(TextHAlignment align);
  TextHAlignment getTextHorizontalAlignment() const;
  void setTextVerticalAlignment(TextVAlignment align);
  TextVAlignment getTextVerticalAlignment() const;

  const TextStyle& getTextStyle() const { return style_; }
  Size getNaturalSize() const override;
  void draw(Renderer& renderer, const AffineTransform& nodeToWorld, uint8_t opacity) override;

 protected:
  Text() = default;

 private:
  // The text changed or its style did: measure again.
  void textChanged();

  std::string text_;
  std::string fontName_;
  TextStyle style_;
  Size area_;
  Size measured_;
};

}  // namespace ui
}  // namespace engine
