// ClippingNode: holds the stencil; the renderer does the masking.
#include "engine/gfx/ClippingNode.h"

#include <algorithm>
#include <cmath>

namespace engine {

ClippingNode* ClippingNode::create() { return create(nullptr); }

ClippingNode* ClippingNode::create(Node* stencil) {
  auto* node = new ClippingNode();
  if (!node->init()) {
    delete node;
    return nullptr;
  }
  node->setStencil(stencil);
  node->autorelease();
  return node;
}

void ClippingNode::setStencil(Node* stencil) {
  if (stencil_.get() == stencil) return;
  // The old stencil exits while it is still held, and the new one enters once it is stored, so
  // their enter and exit calls stay paired. Off stage neither is called.
  if (stencil_ && isRunning()) stencil_->onExit();
  stencil_ = stencil;
  if (stencil_ && isRunning()) stencil_->onEnter();
}

void ClippingNode::setAlphaThreshold(float threshold) {
  // NaN is caught first because clamp would pass it through. 1.5 gives 1, -0.2 gives 0.
  alphaThreshold_ = std::isnan(threshold) ? 1.f : std::clamp(threshold, 0.f, 1.f);
}

void ClippingNode::onEnter() {
  Node::onEnter();
  if (stencil_) stencil_->onEnter();
}

void ClippingNode::onExit() {
  // Reverse of onEnter: the stencil came last, so it leaves first.
  if (stencil_) stencil_->onExit();
  Node::onExit();
}

}  // namespace engine
