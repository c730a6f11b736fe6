// ClippingNode: shows its children only where its stencil node covers (or, inverted, only where
// it does not).
//
// The stencil is a node (often a DrawNode) that is never drawn itself; it is placed in the
// clipping node's space like a child would be. What counts as covered:
// - alpha threshold 1 (the default): everything the stencil's shapes and pictures cover,
//   transparent pixels of pictures included;
// - threshold t < 1: only pixels of the stencil whose alpha is greater than t.
// Ownership: create returns an autoreleased node; the clipping node holds its stencil.
#pragma once

#include "engine/base/Node.h"
#include "engine/base/RefPtr.h"

namespace engine {

class ClippingNode : public Node {
 public:
  static ClippingNode* create();
  static ClippingNode* create(Node* stencil);
  const char* typeName() const override { return "ClippingNode"; }

  void setStencil(Node* stencil);
  Node* getStencil() const { return stencil_.get(); }
  void setInverted(bool inverted) { inverted_ = inverted; }
  bool isInverted() const { return inverted_; }
  // Clamped to 0..1.
  void setAlphaThreshold(float threshold);
  float getAlphaThreshold() const { return alphaThreshold_; }

  // The stencil takes part in the node's life on stage (actions on a stencil run).
  void onEnter() override;
  void onExit() override;

 protected:
  ClippingNode() = default;

 private:
  RefPtr<Node> stencil_;
  bool inverted_ = false;
  float alphaThreshold_ = 1.f;
};

}  // namespace engine
