/*
 * Holds one image and paints it over the whole content rectangle, plain or in nine slices, while
 * each load asks the Widget base to bring the content size up to date.
 */
#include "engine/ui/ImageView.h"

namespace engine {
namespace ui {

ImageView* ImageView::create() {
  auto* view = new ImageView();
  if (!view->init()) {
    delete view;
    return nullptr;
  }
  view->autorelease();
  return view;
}

ImageView* ImageView::create(const std::string& name, TextureResType type) {
  auto* view = new ImageView();
  if (!view->init(name, type)) {
    delete view;
    return nullptr;
  }
  view->autorelease();
  return view;
}

bool ImageView::init() {
  if (!Widget::init()) return false;
  ignoreContentAdaptWithSize(true);
  return true;
}

bool ImageView::init(const std::string& name, TextureResType type) {
  if (!init()) return false;
  loadTexture(name, type);
  return true;
}

void ImageView::loadTexture(const std::string& name, TextureResType type) {
  // Loaded first, so getNaturalSize() already reports the new image when the size is updated.
  image_.load(name, type);
  updateContentSizeFromContent();
}

// Switching nine-slice off does not restore content adaptation; call
// ignoreContentAdaptWithSize(true) for that.
void ImageView::setScale9Enabled(bool enabled) {
  scale9_ = enabled;
  if (enabled) ignoreContentAdaptWithSize(false);
}

void ImageView::draw(Renderer& renderer, const AffineTransform& nodeToWorld, uint8_t opacity) {
  const Size& size = getContentSize();
  const Rect dest(0, 0, size.width, size.height);
  if (scale9_)
    image_.drawNineSlice(renderer, capInsets_, dest, nodeToWorld, opacity, getColor());
  else
    image_.draw(renderer, dest, nodeToWorld, opacity, getColor());
}

}  // namespace ui
}  // namespace engine
