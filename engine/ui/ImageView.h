// ImageView: a widget that shows one image from a file or a sprite frame, stretched onto its
// content rectangle or cut into nine slices.
//
// Size: with content adaptation on (the default) the content size is the image's size; nine-slice
// scaling switches adaptation off (the content size then stays the image's size until one is
// set). An empty name clears the image; a name that cannot be loaded leaves no image and a log
// line, and the view keeps working with size zero (or its set size).
#pragma once

#include <string>

#include "engine/ui/Widget.h"
#include "engine/ui/WidgetImage.h"

namespace engine {
namespace ui {

class ImageView : public Widget {
 public:
  // Autoreleased views, or null when initialisation fails.
  static ImageView* create();
  static ImageView* create(const std::string& name, TextureResType type = TextureResType::LOCAL);
  bool init() override;
  virtual bool init(const std::string& name, TextureResType type);
  const char* typeName() const override { return "ImageView"; }

  void loadTexture(const std::string& name, TextureResType type = TextureResType::LOCAL);
  const WidgetImage& getImage() const { return image_; }

  void setScale9Enabled(bool enabled);
  bool isScale9Enabled() const { return scale9_; }
  void setCapInsets(const Rect& insets) { capInsets_ = insets; }
  const Rect& getCapInsets() const { return capInsets_; }

  Size getNaturalSize() const override { return image_.getSize(); }
  void draw(Renderer& renderer, const AffineTransform& nodeToWorld, uint8_t opacity) override;

 protected:
  ImageView() = default;

 private:
  WidgetImage image_;
  bool scale9_ = false;
  Rect capInsets_;
};

}  // namespace ui
}  // namespace engine
