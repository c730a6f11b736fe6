// Sprite: a node that shows one sprite frame (a picture or a part of a texture).
//
// Content size is the frame's original (untrimmed) size in design units; the trimmed picture is
// placed inside it by the frame's offset. Anchor point (0.5, 0.5). The node's colour tints the
// picture (white = as is); its opacity fades it.
// A sprite without a frame (a missing frame name or file) is empty: it draws nothing, has a
// zero content size and is otherwise an ordinary node, so a missing picture never breaks a
// scene. Each such miss logs one "SPRITE: ..." line.
// Ownership: the create functions return autoreleased sprites; a sprite holds its frame.
#pragma once

#include <string>

#include "engine/base/Node.h"
#include "engine/base/RefPtr.h"
#include "engine/gfx/SpriteFrame.h"
#include "engine/gfx/Texture2D.h"

namespace engine {

class Sprite : public Node {
 public:
  // An empty sprite.
  static Sprite* create();
  // The picture file `file` (search path) as a whole.
  static Sprite* create(const std::string& file);
  static Sprite* createWithSpriteFrameName(const std::string& name);
  static Sprite* createWithSpriteFrame(SpriteFrame* frame);
  static Sprite* createWithTexture(Texture2D* texture);
  // A part of `texture`: `rect` in texture pixels, origin top-left.
  static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);

  bool init() override;
  bool initWithSpriteFrame(SpriteFrame* frame);
  bool initWithTexture(Texture2D* texture);
  bool initWithFile(const std::string& file);
  const char* typeName() const override { return "Sprite"; }

  // A null frame, or a name that is not in the SpriteFrameCache, empties the sprite. The content
  // size follows the new frame.
  void setSpriteFrame(SpriteFrame* frame);
  void setSpriteFrame(const std::string& name);
  SpriteFrame* getSpriteFrame() const { return frame_.get(); }
  // The frame's cache name, or the texture path for a sprite made from a file; "" when empty.
  std::string getSpriteFrameName() const;
  // Shows the whole of `texture` (null empties the sprite).
  void setTexture(Texture2D* texture);
  Texture2D* getTexture() const { return frame_ ? frame_->getTexture() : nullptr; }
  bool isEmpty() const { return !frame_; }

  // Mirror the picture about the content's vertical / horizontal centre line.
  void setFlippedX(bool flipped) { flippedX_ = flipped; }
  void setFlippedY(bool flipped) { flippedY_ = flipped; }
  bool isFlippedX() const { return flippedX_; }
  bool isFlippedY() const { return flippedY_; }

  void draw(Renderer& renderer, const AffineTransform& nodeToWorld, uint8_t opacity) override;

 protected:
  Sprite() = default;

 private:
  RefPtr<SpriteFrame> frame_;
  bool flippedX_ = false;
  bool flippedY_ = false;
};

}  // namespace engine
