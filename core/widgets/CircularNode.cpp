// The circular clipping node and its polygon stencil.
#include "core/widgets/CircularNode.h"

#include <cmath>
#include <new>
#include <vector>

#include "engine/gfx/DrawNode.h"

CircularNode* CircularNode::create(float radius) {
  auto* node = new (std::nothrow) CircularNode();
  if (!node) return nullptr;
  // Until autorelease() below, this function is the sole owner, so a failed init must delete the
  // node here.
  if (!node->initWithRadius(radius)) {
    delete node;
    return nullptr;
  }
  node->autorelease();
  return node;
}

CircularNode* CircularNode::create(float radius, engine::Node* content) {
  CircularNode* node = create(radius);
  if (node) node->setClipNode(content);
  return node;
}

bool CircularNode::initWithRadius(float radius) {
  if (!init()) return false;
  std::vector<engine::Vec2> circle(kStencilVertices);
  for (int k = 0; k < kStencilVertices; ++k) {
    // One vertex per degree, converted to radians: k = 90 lands at about (0, radius). The polygon
    // is centred on the node's origin, so content must be placed around that point.
    const float a = static_cast<float>(k * M_PI / 180.0);
    circle[k] = engine::Vec2(radius * std::cos(a), radius * std::sin(a));
  }
  engine::DrawNode* stencil = engine::DrawNode::create(2.f);
  if (!stencil) return false;
  const engine::Color4F green(0, 1, 0, 1);
  stencil->drawPolygon(circle.data(), kStencilVertices, green, 1.f, green);
  setStencil(stencil);
  return true;
}

void CircularNode::setClipNode(engine::Node* node) {
  clipNode = node;
  // A node that is already a child here is only held, not added a second time.
  if (node && node->getParent() != this) addChild(node);
}
