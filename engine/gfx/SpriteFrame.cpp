// SpriteFrame: a frame's geometry in pixels and in design units.
#include "engine/gfx/SpriteFrame.h"

#include "engine/gfx/ArtScale.h"

namespace engine {

// Builds immutable-looking pixel records and converts them to design units only when asked, so the
// stored values stay comparable with texture sizes. Both factories hand back autoreleased frames,
// and a null texture yields null before anything is allocated.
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
  // A 64 x 32 texture gives rect (0, 0, 64, 32), no offset and original size 64 x 32.
  return create(texture, Rect(0, 0, w, h), false, Vec2(), Size(w, h));
}

Rect SpriteFrame::getRectInPoints() const { return ArtScale::toUnits(rect_); }

Vec2 SpriteFrame::getOffsetInPoints() const { return ArtScale::toUnits(offset_); }

Size SpriteFrame::getOriginalSizeInPoints() const { return ArtScale::toUnits(originalSize_); }

}  // namespace engine
