// FrameCopy: the full-frame baselines. A plain memcpy of one frame's bytes out of a 256 MB ring
// (each call copies the next frame-sized slice, so the source is never warm in the caches, as
// a frame that really came from memory would not be), and the same slices drawn by the
// renderer as one opaque full-frame picture (what a pre-rendered frame costs through cairo).
// A picture measures its pixels over the content scale factor, so the picture is drawn at that
// many pixels per design unit: it covers the frame at 1:1 whatever density the program set.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Node.h"
#include "engine/base/RefPtr.h"
#include "engine/gfx/ArtScale.h"
#include "engine/gfx/Image.h"
#include "engine/gfx/Sprite.h"
#include "engine/gfx/Texture2D.h"
#include "engine/render/CairoRenderer.h"

namespace vkbench {

class FrameCopy {
 public:
  static constexpr size_t kRingBytes = size_t(256) << 20;

  FrameCopy(int width, int height) : width_(width), height_(height) {
    frameBytes_ = size_t(width) * size_t(height) * 4;
    slices_ = kRingBytes / frameBytes_;
    ring_.resize(slices_ * frameBytes_);
    for (size_t i = 0; i < ring_.size(); i += 4) {
      const uint32_t opaque = 0xff000000u | uint32_t(i * 2654435761u >> 8);
      std::memcpy(ring_.data() + i, &opaque, 4);
    }
    target_.resize(frameBytes_);
  }

  // One frame's bytes from the next slice of the ring into a frame buffer.
  void memcpyFrame() {
    std::memcpy(target_.data(), ring_.data() + next() * frameBytes_, frameBytes_);
    benchmark::DoNotOptimize(target_.data());
  }

  // Makes the next slice's picture (outside a measurement), for drawPrepared().
  void prepare() {
    engine::Image picture;
    picture.width = width_;
    picture.height = height_;
    picture.stride = width_ * 4;
    const uint8_t* slice = ring_.data() + next() * frameBytes_;
    picture.pixels.assign(slice, slice + frameBytes_);
    prepared_ = engine::Texture2D::createWithImage(std::move(picture));
    prepared_->isOpaque();  // known once per picture, as for a picture shown frame after frame
    root_ = engine::Node::create();
    engine::Sprite* sprite = engine::Sprite::createWithTexture(prepared_.get());
    sprite->setAnchorPoint(engine::Vec2(0, 0));
    root_->addChild(sprite);
  }
  // Draws the prepared picture over the whole frame.
  void drawPrepared() {
    engine::Viewport viewport = engine::Viewport::pixels(width_, height_);
    viewport.scaleX = viewport.scaleY = engine::ArtScale::factor();
    renderer_.render(root_.get(), viewport, frame_);
    benchmark::DoNotOptimize(frame_.pixels.data());
  }

 private:
  size_t next() {
    cursor_ = (cursor_ + 1) % slices_;
    return cursor_;
  }
  int width_, height_;
  size_t frameBytes_ = 0, slices_ = 1, cursor_ = 0;
  std::vector<uint8_t> ring_;
  std::vector<uint8_t> target_;
  engine::CairoRenderer renderer_;
  engine::Image frame_;
  engine::RefPtr<engine::Texture2D> prepared_;
  engine::RefPtr<engine::Node> root_;
};

}  // namespace vkbench
