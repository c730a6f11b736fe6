// SpriteFrame: a frame's geometry in pixels and in design units.
#include "engine/gfx/SpriteFrame.h"

namespace engine {

// Stores frame geometry in texture pixels and converts it only when asked, dividing by the content
// scale in force at that moment, so no design-unit copy has to be kept in step.
SpriteFrame* SpriteFrame::create(Texture2D* texture, const Rect& rect, bool rotated,
                                 const Vec2& offset, const Size& originalSize) {
  if (!texture) return nullptr;
  auto* frame = new SpriteFrame();
  frame->texture_ = texture;
  frame->rect_ = rect;
  frame->rotated_ = rotated;
  frame->offset_ = offset;
  frame->originalSize_ = originalSize;
  frame->autorelease();
  return frame;
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture) {
  if (!texture) return nullptr;
  const float w = static_cast<float>(texture->getPixelsWide());
  const float h = static_cast<float>(texture->getPixelsHigh());
  return create(texture, Rect(0, 0, w, h), false, Vec2(), Size(w, h));
}

Rect SpriteFrame::getRectInPoints() const {
  // With a scale of 2, a 64 x 32 rectangle at (10, 20) comes back as 32 x 16 at (5, 10).
  const float s = Texture2D::contentScale();
  return Rect(rect_.origin / s, rect_.size / s);
}

Vec2 SpriteFrame::getOffsetInPoints() const { return offset_ / Texture2D::contentScale(); }

Size SpriteFrame::getOriginalSizeInPoints() const {
  return originalSize_ / Texture2D::contentScale();
}

}  // namespace engine
