// LayerColor: a layer filled with one colour. Colour and opacity come from the Color4B (alpha is
// the node's opacity); the renderer fills the content rectangle.
#pragma once

#include "engine/base/Layer.h"

namespace engine {

class LayerColor : public Layer {
 public:
  // Autoreleased, as every node's create. Sized to the View's visible size.
  static LayerColor* create(const Color4B& color);
  static LayerColor* create(const Color4B& color, float width, float height);
  bool initWithColor(const Color4B& color, float width, float height);
  const char* typeName() const override { return "LayerColor"; }

  // The colour with the opacity as alpha.
  Color4B getColor4B() const;

 protected:
  LayerColor() = default;
};

}  // namespace engine
