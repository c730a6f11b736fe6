// FrameHandoff: frame copies in the host's layout, and the change check that makes an unchanged
// frame free.
#include "engine/jni/FrameHandoff.h"

#include <cmath>
#include <cstring>

#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/platform/headless/HeadlessBackend.h"

namespace engine {

namespace {

// 0xAARRGGBB held native-endian → the bytes R, G, B, A. Whole words, so the compiler turns the
// loop into vector shuffles.
void toRgbaBytes(const uint8_t* src, uint8_t* dst, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i) {
    uint32_t v;
    std::memcpy(&v, src + i * 4, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    const uint32_t out = (v << 8) | (v >> 24);  // in memory A R G B → R G B A
#else
    const uint32_t out = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);  // B G R A → R G B A
#endif
    std::memcpy(dst + i * 4, &out, 4);
  }
}

}  // namespace

bool isFrameSizeAllowed(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxFrameSide && height <= kMaxFrameSide;
}

bool copyFramePixels(const Image& frame, PixelLayout layout, void* dst, size_t capacity, std::string& error) {
  if (frame.empty() || frame.stride != frame.width * 4) {
    error = "there is no frame to hand over";
    return false;
  }
  if (!dst) {
    error = "the destination is null";
    return false;
  }
  const size_t pixels = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
  const size_t needed = pixels * 4;
  if (capacity < needed) {
    error = "the destination holds " + std::to_string(capacity) + " bytes; the " + std::to_string(frame.width) +
            "x" + std::to_string(frame.height) + " frame needs " + std::to_string(needed);
    return false;
  }
  switch (layout) {
    case PixelLayout::ARGB_PRE_INT:
      std::memcpy(dst, frame.pixels.data(), needed);
      return true;
    case PixelLayout::RGBA_8888_BYTES:
      toRgbaBytes(frame.pixels.data(), static_cast<uint8_t*>(dst), pixels);
      return true;
  }
  error = "unknown pixel layout " + std::to_string(static_cast<int>(layout));
  return false;
}

FrameHandoff::FrameHandoff() = default;

FrameHandoff::~FrameHandoff() = default;

uint64_t FrameHandoff::framesRendered() const { return display_ ? display_->getFramesRendered() : 0; }

void FrameHandoff::frameSizeChanged() {
  // The frame of the old size must not be handed out as the new one, not even once; and the
  // host's memory for the new size holds nothing yet, so the next handoff copies in any case.
  if (display_) display_->renderNow();
  handedAny_ = false;
}

void FrameHandoff::openDisplay() {
  display_ = std::make_unique<HeadlessBackend>();
  display_->setRenderMode(HeadlessBackend::RenderMode::EVERY_STEP);
  display_->install();
  display_->renderNow();
}

bool FrameHandoff::useGl(std::string& error) {
  if (!display_) openDisplay();
  if (!display_->useGl(error)) return false;
  display_->renderNow();
  handedAny_ = false;  // the next handoff copies the GL renderer's frame
  return true;
}

void FrameHandoff::useCairo() {
  if (!display_ || display_->getRendererKind() == RendererKind::CAIRO) return;
  display_->useCairo();
  display_->renderNow();
  handedAny_ = false;
}

FrameHandoff::Result FrameHandoff::handOff(int width, int height, PixelLayout layout, void* dst, size_t capacity,
                                           std::string& error) {
  if (layout != PixelLayout::ARGB_PRE_INT && layout != PixelLayout::RGBA_8888_BYTES) {
    error = "unknown pixel layout " + std::to_string(static_cast<int>(layout));
    return Result::REFUSED;
  }
  if (!dst) {
    error = "the destination is null";
    return Result::REFUSED;
  }
  const Image* frame = nullptr;
  const Result result = next(width, height, capacity, frame, error);
  if (result != Result::CHANGED) return result;
  // next() checked the size and the capacity against this very frame, so the copy cannot fail.
  copyFramePixels(*frame, layout, dst, capacity, error);
  return Result::CHANGED;
}

FrameHandoff::Result FrameHandoff::next(int width, int height, size_t capacity, const Image*& frame,
                                        std::string& error) {
  frame = nullptr;
  const Size& frameSize = Stage::getInstance()->getView()->getFrameSize();
  const long frameWidth = std::lround(frameSize.width);
  const long frameHeight = std::lround(frameSize.height);
  if (width != frameWidth || height != frameHeight) {
    error = "asked for a " + std::to_string(width) + "x" + std::to_string(height) + " frame; the frame is " +
            std::to_string(frameWidth) + "x" + std::to_string(frameHeight);
    return Result::REFUSED;
  }
  const size_t needed = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  if (capacity < needed) {
    error = "the destination holds " + std::to_string(capacity) + " bytes; the " + std::to_string(width) + "x" +
            std::to_string(height) + " frame needs " + std::to_string(needed);
    return Result::REFUSED;
  }
  if (!display_) openDisplay();
  // A View resized other than through frameSizeChanged would leave a frame of the old size.
  if (display_->getFrame().width != width || display_->getFrame().height != height) display_->renderNow();
  if (display_->getFrame().width != width || display_->getFrame().height != height) {
    error = "no frame of that size could be rendered";
    return Result::REFUSED;
  }
  if (handedAny_ && display_->getFrameSerial() == handedSerial_) return Result::UNCHANGED;
  frame = &display_->getFrame();
  handedSerial_ = display_->getFrameSerial();
  handedAny_ = true;
  return Result::CHANGED;
}

}  // namespace engine
