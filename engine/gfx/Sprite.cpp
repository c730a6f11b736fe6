// Sprite: frame bookkeeping and the one drawTexture call that shows it.
#include "engine/gfx/Sprite.h"

#include "engine/base/Log.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/gfx/TextureCache.h"
#include "engine/render/Renderer.h"

namespace engine {

namespace {
// Builds sprites and keeps their frame, content size and drawing in step. The create functions go
// through make, which deletes a sprite whose init failed and otherwise hands it to autorelease.
// Files, names and textures all end in setSpriteFrame(SpriteFrame*), the one place that assigns
// frame_. draw then reads the frame to place the trimmed picture and applies the flips before the
// single drawTexture call.
template <class Init>
Sprite* make(Sprite* sprite, Init init) {
  if (!init(sprite)) {
    delete sprite;
    return nullptr;
  }
  sprite->autorelease();
  return sprite;
}
}  // namespace

Sprite* Sprite::create() {
  return make(new Sprite(), [](Sprite* s) { return s->init(); });
}

Sprite* Sprite::create(const std::string& file) {
  return make(new Sprite(), [&](Sprite* s) { return s->initWithFile(file); });
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
  return make(new Sprite(), [&](Sprite* s) {
    if (!s->init()) return false;
    // The result is true even when the name is unknown, so the caller gets an empty sprite and not
    // null.
    s->setSpriteFrame(name);
    return true;
  });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
  return make(new Sprite(), [&](Sprite* s) { return s->initWithSpriteFrame(frame); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
  return make(new Sprite(), [&](Sprite* s) { return s->initWithTexture(texture); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
  return make(new Sprite(), [&](Sprite* s) {
    if (!s->init()) return false;
    // A zero offset and an original size equal to rect.size describe an untrimmed frame.
    if (texture) s->setSpriteFrame(SpriteFrame::create(texture, rect, rotated, Vec2(), rect.size));
    return true;
  });
}

bool Sprite::init() {
  if (!Node::init()) return false;
  setAnchorPoint(Vec2(0.5f, 0.5f));
  return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
  if (!init()) return false;
  setSpriteFrame(frame);
  return true;
}

bool Sprite::initWithTexture(Texture2D* texture) {
  if (!init()) return false;
  setTexture(texture);
  return true;
}

bool Sprite::initWithFile(const std::string& file) {
  if (!init()) return false;
  // TextureCache logs the reason when the file cannot be loaded; the sprite stays empty.
  setTexture(TextureCache::getInstance()->addImage(file));
  return true;
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
  frame_ = frame;
  // Content size has to follow the frame, because draw mirrors about the content size but places
  // the picture by the frame's original size.
  setContentSize(frame ? frame->getOriginalSizeInPoints() : Size());
}

void Sprite::setSpriteFrame(const std::string& name) {
  SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
  if (!frame) log("gfx", "SPRITE: no sprite frame named '%s'; the sprite stays empty", name.c_str());
  setSpriteFrame(frame);
}

void Sprite::setTexture(Texture2D* texture) { setSpriteFrame(SpriteFrame::createWithTexture(texture)); }

std::string Sprite::getSpriteFrameName() const {
  if (!frame_) return "";
  if (!frame_->getName().empty()) return frame_->getName();
  return frame_->getTexture()->getPath();
}

void Sprite::draw(Renderer& renderer, const AffineTransform& nodeToWorld, uint8_t opacity) {
  if (!frame_) return;
  const Size original = frame_->getOriginalSizeInPoints();
  const Rect trimmed = frame_->getRectInPoints();
  const Vec2 offset = frame_->getOffsetInPoints();
  // Centres the trimmed picture in the original size, then shifts it by the offset. Original 100 x
  // 80, trimmed 60 x 40 and offset (5, -10) give x = 20 + 5 = 25 and y = 20 - 10 = 10.
  const Rect dest((original.width - trimmed.size.width) / 2 + offset.x,
                  (original.height - trimmed.size.height) / 2 + offset.y, trimmed.size.width,
                  trimmed.size.height);
  AffineTransform transform = nodeToWorld;
  if (flippedX_ || flippedY_) {
    const Size& content = getContentSize();
    // Maps x to width - x, so the picture stays inside the content box: with width 100, a span of
    // 25 to 85 becomes 15 to 75. Without the translation it would land on the negative side of the
    // origin.
    const AffineTransform flip{flippedX_ ? -1.f : 1.f, 0.f, 0.f, flippedY_ ? -1.f : 1.f,
                               flippedX_ ? content.width : 0.f, flippedY_ ? content.height : 0.f};
    transform = flip.concat(nodeToWorld);
  }
  renderer.drawTexture(*frame_->getTexture(), frame_->getRect(), frame_->isRotated(), dest,
                       transform, opacity, getColor());
}

}  // namespace engine
