// Button: a touchable widget drawn with one of three images (normal, pressed, disabled), with an
// optional title text and an optional zoom while pressed.
//
// Images come from files or sprite frames (TextureResType). An empty name means no image; a name
// that cannot be loaded leaves no image (one log line) and the button is built anyway. The
// pressed look uses the pressed image, or the normal one (zoomed when the pressed action is on)
// when there is none; the disabled look uses the disabled image, or the normal one.
//
// Size: with content adaptation on (the default) the content size is the normal image's size (the
// title's measured size when there is no normal image) and each image is drawn at its own size,
// centred. With it off, every image is stretched onto the content rectangle. Nine-slice scaling
// (setScale9Enabled) cuts each image into nine slices onto the content rectangle and switches
// content adaptation off, since a nine-slice picture is meant to be given a size.
// A new button is touch-enabled.
#pragma once

#include <string>

#include "engine/render/Renderer.h"
#include "engine/ui/Widget.h"
#include "engine/ui/WidgetImage.h"

namespace engine {
namespace ui {

class Button : public Widget {
 public:
  // Autoreleased buttons, or null when initialisation fails.
  static Button* create();
  static Button* create(const std::string& normal, const std::string& pressed = "",
                        const std::string& disabled = "",
                        TextureResType type = TextureResType::LOCAL);
  bool init() override;
  // Initialises the button and loads the three images; missing images do not fail it.
  virtual bool init(const std::string& normal, const std::string& pressed,
                    const std::string& disabled, TextureResType type);
  const char* typeName() const override { return "Button"; }

  void loadTextures(const std::string& normal, const std::string& pressed,
                    const std::string& disabled, TextureResType type = TextureResType::LOCAL);
  void loadTextureNormal(const std::string& name, TextureResType type = TextureResType::LOCAL);
  void loadTexturePressed(const std::string& name, TextureResType type = TextureResType::LOCAL);
  void loadTextureDisabled(const std::string& name, TextureResType type = TextureResType::LOCAL);
  const WidgetImage& getNormalImage() const { return normal_; }
  const WidgetImage& getPressedImage() const { return pressed_; }
  const WidgetImage& getDisabledImage() const { return disabled_; }

  void setScale9Enabled(bool enabled);
  bool isScale9Enabled() const { return scale9_; }
  // For all three images; see WidgetImage.
  void setCapInsets(const Rect& insets) { capInsets_ = insets; }
  const Rect& getCapInsets() const { return capInsets_; }

  // Zoom while pressed without a pressed image: drawn (1 + zoomScale) times as large, about the
  // centre. Off by default; zoomScale defaults to 0.1.
  void setPressedActionEnabled(bool enabled) { pressedAction_ = enabled; }
  bool isPressedActionEnabled() const { return pressedAction_; }
  void setZoomScale(float scale) { zoomScale_ = scale; }
  float getZoomScale() const { return zoomScale_; }

  // Title: drawn centred on the button over the image. Font names as Text takes them.
  void setTitleText(const std::string& text);
  const std::string& getTitleText() const { return title_; }
  void setTitleFontName(const std::string& name);
  void setTitleFontSize(float size);
  float getTitleFontSize() const { return titleStyle_.fontSize; }
  void setTitleColor(const Color3B& color);
  Color3B getTitleColor() const;
  void setTitleBold(bool bold);
  bool isTitleBold() const { return titleStyle_.bold; }

  Size getNaturalSize() const override;
  void draw(Renderer& renderer, const AffineTransform& nodeToWorld, uint8_t opacity) override;

 protected:
  Button() = default;

 private:
  const WidgetImage& imageForLook(bool* zoomed) const;

  WidgetImage normal_;
  WidgetImage pressed_;
  WidgetImage disabled_;
  bool scale9_ = false;
  Rect capInsets_;
  bool pressedAction_ = false;
  float zoomScale_ = 0.1f;
  std::string title_;
  TextStyle titleStyle_;
};

}  // namespace ui
}  // namespace engine
