// CircularNode: a clipping node that shows its content through a circular window of a given
// radius around its origin (the stencil is a 360-point polygon in a DrawNode).
// Ownership: create returns an autoreleased node, or null; the node holds its clip node.
#pragma once

#include "engine/base/RefPtr.h"
#include "engine/gfx/ClippingNode.h"

class CircularNode : public engine::ClippingNode {
 public:
  static CircularNode* create(float radius);
  // The same, then setClipNode(node).
  static CircularNode* create(float radius, engine::Node* node);
  const char* typeName() const override { return "CircularNode"; }

  // Holds `node` (null holds none) and adds it as a child; the node held before is let go but
  // stays a child.
  void setClipNode(engine::Node* node);
  engine::Node* getClipNode() const { return clipNode.get(); }

  static constexpr int kStencilVertices = 360;

 protected:
  CircularNode() = default;

 private:
  bool initWithRadius(float radius);

  engine::RefPtr<engine::Node> clipNode;
};
