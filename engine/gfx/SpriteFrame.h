// SpriteFrame: one picture inside a texture, as a sprite packer describes it.
//
// - rect: where the picture lies in the texture, in texture pixels, origin top-left, y down.
//   Its size is the picture's upright size; when `rotated` the packer stored the picture turned
//   90° clockwise, so the region actually used is rect.size.height wide and rect.size.width high.
// - offset: how far the centre of the trimmed picture lies from the centre of the original,
//   in pixels, y up (packers trim transparent borders).
// - originalSize: the untrimmed size in pixels.
// The *InPoints getters are design units (ArtScale.h): sprite content sizes are in design units.
// Ownership: create returns an autoreleased frame, which holds its texture.
#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Types.h"
#include "engine/gfx/Texture2D.h"

namespace engine {

class SpriteFrame : public Ref {
 public:
  // Null when `texture` is null.
  static SpriteFrame* create(Texture2D* texture, const Rect& rect, bool rotated,
                             const Vec2& offset, const Size& originalSize);
  // The whole texture, untrimmed.
  static SpriteFrame* createWithTexture(Texture2D* texture);

  Texture2D* getTexture() const { return texture_.get(); }
  const Rect& getRect() const { return rect_; }
  bool isRotated() const { return rotated_; }
  const Vec2& getOffset() const { return offset_; }
  const Size& getOriginalSize() const { return originalSize_; }

  Rect getRectInPoints() const;
  Vec2 getOffsetInPoints() const;
  Size getOriginalSizeInPoints() const;

  // The name the frame was registered under in the SpriteFrameCache ("" if none).
  const std::string& getName() const { return name_; }
  void setName(const std::string& name) { name_ = name; }

 private:
  SpriteFrame() = default;
  RefPtr<Texture2D> texture_;
  Rect rect_;
  bool rotated_ = false;
  Vec2 offset_;
  Size originalSize_;
  std::string name_;
};

}  // namespace engine
