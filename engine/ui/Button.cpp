/*
 * Builds, sizes and draws a button from three images and a title style. Setters that can change
 * the natural size finish with updateContentSizeFromContent(), and getNaturalSize() supplies the
 * measure. When drawing, imageForLook() turns the current look into one image and a zoom flag,
 * draw() fits that image to the content size, and the title goes on top.
 */
#include "engine/ui/Button.h"

#include "engine/ui/FontName.h"

namespace engine {
namespace ui {

Button* Button::create() {
  auto* button = new Button();
  if (!button->init()) {
    delete button;
    return nullptr;
  }
  button->autorelease();
  return button;
}

Button* Button::create(const std::string& normal, const std::string& pressed,
                       const std::string& disabled, TextureResType type) {
  auto* button = new Button();
  if (!button->init(normal, pressed, disabled, type)) {
    delete button;
    return nullptr;
  }
  button->autorelease();
  return button;
}

bool Button::init() {
  if (!Widget::init()) return false;
  titleStyle_.hAlign = TextStyle::CENTER;
  titleStyle_.vAlign = TextStyle::MIDDLE;
  titleStyle_.fontSize = 14.f;
  ignoreContentAdaptWithSize(true);
  setTouchEnabled(true);
  return true;
}

bool Button::init(const std::string& normal, const std::string& pressed,
                  const std::string& disabled, TextureResType type) {
  // Virtual call: a subclass that overrides init() has its own version run here, before any image
  // is loaded.
  if (!init()) return false;
  loadTextures(normal, pressed, disabled, type);
  return true;
}

void Button::loadTextures(const std::string& normal, const std::string& pressed,
                          const std::string& disabled, TextureResType type) {
  loadTextureNormal(normal, type);
  loadTexturePressed(pressed, type);
  loadTextureDisabled(disabled, type);
}

void Button::loadTextureNormal(const std::string& name, TextureResType type) {
  normal_.load(name, type);
  updateContentSizeFromContent();
}

// No size update here or for the disabled image, since getNaturalSize() measures only the normal
// image and the title.
void Button::loadTexturePressed(const std::string& name, TextureResType type) {
  pressed_.load(name, type);
}

void Button::loadTextureDisabled(const std::string& name, TextureResType type) {
  disabled_.load(name, type);
}

void Button::setScale9Enabled(bool enabled) {
  scale9_ = enabled;
  // One-way: passing false later does not turn content adaptation back on.
  if (enabled) ignoreContentAdaptWithSize(false);
}

void Button::setTitleText(const std::string& text) {
  title_ = text;
  updateContentSizeFromContent();
}

void Button::setTitleFontName(const std::string& name) {
  applyFontName(name, titleStyle_);
  updateContentSizeFromContent();
}

void Button::setTitleFontSize(float size) {
  // Written as a negation so that NaN is refused along with zero and negative sizes; the old size
  // stays.
  if (!(size > 0)) return;
  titleStyle_.fontSize = size;
  updateContentSizeFromContent();
}

void Button::setTitleColor(const Color3B& color) {
  // Color3B has no alpha, so the title's current alpha is carried over.
  titleStyle_.color = Color4B(color.r, color.g, color.b, titleStyle_.color.a);
}

void Button::setTitleBold(bool bold) {
  titleStyle_.bold = bold;
  updateContentSizeFromContent();
}

Color3B Button::getTitleColor() const {
  return Color3B(titleStyle_.color.r, titleStyle_.color.g, titleStyle_.color.b);
}

Size Button::getNaturalSize() const {
  if (!normal_.empty()) return normal_.getSize();
  if (!title_.empty()) return Renderer::measureText(titleStyle_, title_);
  return Size();
}

const WidgetImage& Button::imageForLook(bool* zoomed) const {
  *zoomed = false;
  switch (currentLook()) {
    case Look::DISABLED:
      return disabled_.empty() ? normal_ : disabled_;
    case Look::PRESSED:
      // A pressed image rules out the zoom; pressedAction_ counts only when the normal image
      // stands in.
      if (!pressed_.empty()) return pressed_;
      *zoomed = pressedAction_;
      return normal_;
    case Look::NORMAL:
      break;
  }
  return normal_;
}

void Button::draw(Renderer& renderer, const AffineTransform& nodeToWorld, uint8_t opacity) {
  const Size& size = getContentSize();
  bool zoomed = false;
  const WidgetImage& image = imageForLook(&zoomed);
  if (!image.empty()) {
    Rect dest(0, 0, size.width, size.height);
    const Size own = image.getSize();
    // Applies when the image shown differs in size from the content, such as a smaller pressed
    // image: 60x20 in 100x40 content is drawn at (20, 10).
    if (isIgnoreContentAdaptWithSize() && !scale9_ && own != size)
      dest = Rect((size.width - own.width) / 2, (size.height - own.height) / 2, own.width,
                  own.height);
    if (zoomed) {
      // With the default 0.1, a 100x40 image at (0, 0) becomes 110x44 at (-5, -2). Only the drawn
      // rectangle grows; the content size stays.
      const float k = 1.f + zoomScale_;
      const Vec2 centre(dest.getMidX(), dest.getMidY());
      dest = Rect(centre.x - dest.size.width * k / 2, centre.y - dest.size.height * k / 2,
                  dest.size.width * k, dest.size.height * k);
    }
    if (scale9_)
      image.drawNineSlice(renderer, capInsets_, dest, nodeToWorld, opacity, getColor());
    else
      image.draw(renderer, dest, nodeToWorld, opacity, getColor());
  }
  // Uses the content size rather than dest, so the title does not grow with the pressed image.
  if (!title_.empty())
    renderer.drawText(titleStyle_, title_, size, nodeToWorld, opacity);
}

}  // namespace ui
}  // namespace engine
