// TMXImageLayer: an image layer of a tiled map as a scene node showing one picture.
//
// Placement: the picture's top-left corner sits at the layer's offset from the map's top-left
// corner, as the editor shows it; the node's position is the picture's lower-left corner and its
// content size the picture's size, both in design units (art pixels over the factor, y up). A layer that repeats along x or y
// is composed once into one picture that covers the map along that axis, starting from the
// offset and going both ways, so a frame still draws it with a single blit.
// Opacity, visibility and tint (the node colour) come from the layer and its groups.
// Ownership: create() returns an autoreleased node; the map keeps its image layers as children.
#pragma once

#include <string>

#include "engine/base/Node.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Value.h"
#include "engine/gfx/TMXMapInfo.h"
#include "engine/gfx/Texture2D.h"

namespace engine {

class TMXImageLayer : public Node {
 public:
  // `picture` is the layer's decoded image (its transparent colour already applied);
  // `mapPixels` the map's size in pixels. Null with `error` ("TMX: ...") set when the repeated
  // picture would be too large.
  static TMXImageLayer* create(const TMXImageLayerInfo& info, Image picture, const Size& mapPixels,
                               std::string& error);

  const char* typeName() const override { return "TMXImageLayer"; }
  void draw(Renderer& renderer, const AffineTransform& nodeToWorld, uint8_t opacity) override;

  const std::string& getLayerName() const { return name_; }
  const ValueMap& getProperties() const { return properties_; }
  const Value& getProperty(const std::string& name) const { return valueForKey(properties_, name); }
  Texture2D* getTexture() const { return texture_.get(); }

 private:
  TMXImageLayer() = default;
  bool build(const TMXImageLayerInfo& info, Image picture, const Size& mapPixels, std::string& error);

  std::string name_;
  ValueMap properties_;
  RefPtr<Texture2D> texture_;
};

}  // namespace engine
