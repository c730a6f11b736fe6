/*
 * Keeps the fill in the node's own colour and opacity, so a later setColor or setOpacity also
 * changes what getColor4B returns.
 */
#include "engine/base/LayerColor.h"

#include "engine/base/Stage.h"

namespace engine {

LayerColor* LayerColor::create(const Color4B& color) {
  Size visible = Stage::getInstance()->getVisibleSize();
  return create(color, visible.width, visible.height);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
  LayerColor* layer = new LayerColor;
  if (!layer->initWithColor(color, width, height)) {
    delete layer;
    return nullptr;
  }
  layer->autorelease();
  return layer;
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
  if (!Layer::init()) return false;
  setColor(Color3B(color.r, color.g, color.b));
  setOpacity(color.a);
  // Must come after Layer::init(), which sets the visible size and would overwrite the given one.
  setContentSize(Size(width, height));
  return true;
}

Color4B LayerColor::getColor4B() const {
  const Color3B& c = getColor();
  return {c.r, c.g, c.b, getOpacity()};
}

}  // namespace engine
