// GlContext: an OpenGL ES context from EGL that the GL renderer draws in.
//
// headless(): Mesa's surfaceless platform (EGL_PLATFORM_SURFACELESS_MESA, no display needed)
// or, where that is missing, the default display; a 1×1 pbuffer with 8 stencil bits keeps the
// context current, and the renderer draws frames into framebuffer objects of its own. ES 3 is
// asked for first (for its packed stencil formats and row lengths), ES 2 otherwise.
// A machine without a working EGL gets null and a reason in `error`, never a crash; callers
// then draw with the cairo renderer.
// The context is made current on the creating thread and must be used and destroyed there.
#pragma once

#include <memory>
#include <string>

namespace engine {

class GlContext {
 public:
  static std::unique_ptr<GlContext> headless(std::string& error);
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  bool makeCurrent();
  // "OpenGL ES 3.2 Mesa 22.3.6 (llvmpipe ...)" and the like, for logs.
  const std::string& describe() const { return description_; }
  int majorVersion() const { return major_; }

 private:
  GlContext() = default;
  void* display_ = nullptr;
  void* surface_ = nullptr;
  void* context_ = nullptr;
  int major_ = 0;
  std::string description_;
};

}  // namespace engine
