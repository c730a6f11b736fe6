/*
 * Keeps a string with its style and turns changes that affect its measure into a new content size.
 * The setters for string, font, font size and area end in textChanged(), which measures the text
 * and calls Widget::updateContentSizeFromContent(); that in turn asks getNaturalSize() while
 * content adaptation is on. Alignment changes only touch the style, which draw() hands to the
 * renderer together with the string and a box.
 */
#include "engine/ui/Text.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/ui/FontName.h"

namespace engine {
namespace ui {

Text* Text::create() {
  auto* text = new Text();
  if (!text->init()) {
    // autorelease() comes only after init() succeeds, so a failed text is deleted directly and the
    // pool never releases it again.
    delete text;
    return nullptr;
  }
  text->autorelease();
  return text;
}

Text* Text::create(const std::string& string, const std::string& fontName, float fontSize) {
  auto* text = new Text();
  if (!text->init(string, fontName, fontSize)) {
    delete text;
    return nullptr;
  }
  text->autorelease();
  return text;
}

bool Text::init() {
  if (!Widget::init()) return false;
  ignoreContentAdaptWithSize(true);
  return true;
}

// Writes the fields directly instead of calling the setters, so the text is measured once at the
// end. A size that is not finite and positive is skipped here without a log line, and the style
// keeps the size it had.
bool Text::init(const std::string& string, const std::string& fontName, float fontSize) {
  if (!init()) return false;
  text_ = string;
  fontName_ = fontName;
  applyFontName(fontName, style_);
  if (std::isfinite(fontSize) && fontSize > 0) style_.fontSize = fontSize;
  textChanged();
  return true;
}

void Text::setString(const std::string& text) {
  // An equal string returns early and saves a measurement.
  if (text == text_) return;
  text_ = text;
  textChanged();
}

void Text::setFontName(const std::string& name) {
  fontName_ = name;
  applyFontName(name, style_);
  textChanged();
}

void Text::setFontSize(float size) {
  if (!std::isfinite(size) || size <= 0) {
    log("UI", "Text: font size %g refused", static_cast<double>(size));
    return;
  }
  style_.fontSize = size;
  textChanged();
}

void Text::setTextAreaSize(const Size& size) {
  area_ = size;
  textChanged();
}

// No new measurement follows, since alignment only affects how the text is drawn in its box. Any
// value other than CENTER or RIGHT ends up as LEFT.
void Text::setTextHorizontalAlignment(TextHAlignment align) {
  style_.hAlign = align == TextHAlignment::CENTER  ? TextStyle::CENTER
                  : align == TextHAlignment::RIGHT ? TextStyle::RIGHT
                                                   : TextStyle::LEFT;
}

TextHAlignment Text::getTextHorizontalAlignment() const {
  return style_.hAlign == TextStyle::CENTER  ? TextHAlignment::CENTER
         : style_.hAlign == TextStyle::RIGHT ? TextHAlignment::RIGHT
                                             : TextHAlignment::LEFT;
}

void Text::setTextVerticalAlignment(TextVAlignment align) {
  style_.vAlign = align == TextVAlignment::CENTER   ? TextStyle::MIDDLE
                  : align == TextVAlignment::BOTTOM ? TextStyle::BOTTOM
                                                    : TextStyle::TOP;
}

TextVAlignment Text::getTextVerticalAlignment() const {
  return style_.vAlign == TextStyle::MIDDLE   ? TextVAlignment::CENTER
         : style_.vAlign == TextStyle::BOTTOM ? TextVAlignment::BOTTOM
                                              : TextVAlignment::TOP;
}

void Text::textChanged() {
  // An empty string is not sent to the renderer and measures zero. Only the area's width goes into
  // the measurement; its height is applied later, in getNaturalSize().
  measured_ = text_.empty() ? Size() : Renderer::measureText(style_, text_, area_.width);
  updateContentSizeFromContent();
}

// Each axis is chosen on its own: an area of 200 x 0 with a measured size of 180 x 60 gives 200 x
// 60, and an area of 0 x 50 with a measured 120 x 20 gives 120 x 50.
Size Text::getNaturalSize() const {
  if (area_.width > 0 || area_.height > 0)
    return Size(area_.width > 0 ? area_.width : measured_.width,
                area_.height > 0 ? area_.height : measured_.height);
  return measured_;
}

void Text::draw(Renderer& renderer, const AffineTransform& nodeToWorld, uint8_t opacity) {
  if (text_.empty()) return;
  // Without an area the text keeps its own size (a zero box): a box of exactly the measured
  // width could wrap the last word through rounding.
  const bool ownSize = isIgnoreContentAdaptWithSize() && area_.width <= 0 && area_.height <= 0;
  renderer.drawText(style_, text_, ownSize ? Size() : getContentSize(), nodeToWorld, opacity);
}

}  // namespace ui
}  // namespace engine
