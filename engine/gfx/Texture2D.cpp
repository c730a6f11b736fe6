// Texture2D: an Image with a version counter and a design-unit size.
#include "engine/gfx/Texture2D.h"

#include <atomic>
#include <cmath>

#include "engine/base/Stage.h"
#include "engine/base/View.h"

namespace engine {

namespace {
uint64_t nextVersion() {
  static std::atomic<uint64_t> version{0};
  return ++version;
}
}  // namespace

Texture2D::Texture2D(Image image) : image_(std::move(image)), version_(nextVersion()) {}

Texture2D* Texture2D::createWithImage(Image image) {
  if (image.empty()) return nullptr;
  auto* texture = new Texture2D(std::move(image));
  texture->autorelease();
  return texture;
}

void Texture2D::setImage(Image image) {
  image_ = std::move(image);
  version_ = nextVersion();
}

Size Texture2D::getContentSize() const {
  const float scale = contentScale();
  return Size(image_.width / scale, image_.height / scale);
}

float Texture2D::contentScale() {
  const View* view = Stage::getInstance()->getView();
  if (!view) return 1.f;
  const float factor = view->getContentScaleFactor();
  return (std::isfinite(factor) && factor > 0.f) ? factor : 1.f;
}

}  // namespace engine
