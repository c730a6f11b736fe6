// FrameHandoff: hands a rendered frame to memory a host owns, in the pixel layout the host's
// picture type takes, and tells it whether anything changed since the frame it took last.
//
// Layouts (both premultiplied alpha, rows top-down, width * 4 bytes a row, no padding):
// - ARGB_PRE_INT: one native-endian 32-bit int a pixel, 0xAARRGGBB. This is the Image's own
//   layout, so the copy is a plain memcpy; Java's BufferedImage.TYPE_INT_ARGB_PRE keeps its
//   pixels as exactly these ints, and an int[] or a native-order IntBuffer reads them as such.
// - RGBA_8888_BYTES: bytes R, G, B, A a pixel. What an Android Bitmap in ARGB_8888 holds
//   (copyPixelsFromBuffer) and what a native window in WINDOW_FORMAT_RGBA_8888 takes.
//
// The source knows nothing of JNI, so it is tested and measured without a JVM; EngineDriver.cpp
// is its Java face. Main thread only, like the renderer it reads from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/gfx/Image.h"

namespace engine {

class HeadlessBackend;

enum class PixelLayout : int { ARGB_PRE_INT = 0, RGBA_8888_BYTES = 1 };

// Copies `frame` into `dst` (`capacity` bytes) in `layout`. False, with `error` saying why and
// nothing written, for an empty frame, a null `dst` or fewer than width * height * 4 bytes.
bool copyFramePixels(const Image& frame, PixelLayout layout, void* dst, size_t capacity, std::string& error);

// Largest frame side in pixels a host may ask for; keeps width * height * 4 within a Java
// array's or a direct buffer's int-sized capacity.
constexpr int kMaxFrameSide = 16384;
// Whether `width` × `height` is a frame size the engine renders (1..kMaxFrameSide each).
bool isFrameSizeAllowed(int width, int height);

// The frames of the running scene for one host. Nothing is rendered until the host first asks
// for a frame; from then on every Stage step renders (a step that changes nothing costs the
// renderer next to nothing) and handOff() only copies.
class FrameHandoff {
 public:
  enum class Result { REFUSED = -1, UNCHANGED = 0, CHANGED = 1 };

  FrameHandoff();
  ~FrameHandoff();
  FrameHandoff(const FrameHandoff&) = delete;
  FrameHandoff& operator=(const FrameHandoff&) = delete;

  // The current frame into `dst` when it differs from the one the previous successful call
  // handed over (CHANGED); UNCHANGED leaves `dst` untouched. REFUSED, with `error` and nothing
  // written, when `width` × `height` is not the View's frame size or the memory is too small.
  Result handOff(int width, int height, PixelLayout layout, void* dst, size_t capacity, std::string& error);
  // The same checks and change test for a host that copies itself (a JVM array is written
  // through the JVM's own region copy): CHANGED sets `frame` to the frame to copy, in the
  // ARGB_PRE_INT layout, and counts it as handed over. `capacity` is the host memory in bytes.
  Result next(int width, int height, size_t capacity, const Image*& frame, std::string& error);
  // The View's frame size changed: the next handOff() gets the frame at the new size, as
  // CHANGED even when the picture is the same.
  void frameSizeChanged();
  // Whether a host has asked for frames (every step renders then).
  bool isRendering() const { return display_ != nullptr; }
  // The frames from now on come from the GL renderer in a headless EGL context of the engine's
  // own, read back for the host (a host with no GL surface of its own shows the GL picture).
  // False, with `error`, where GL is not usable; the frames then stay the cairo renderer's.
  bool useGl(std::string& error);
  void useCairo();
  // Frames rendered so far (for tests).
  uint64_t framesRendered() const;

 private:
  void openDisplay();
  std::unique_ptr<HeadlessBackend> display_;
  uint64_t handedSerial_ = 0;
  bool handedAny_ = false;
};

}  // namespace engine
