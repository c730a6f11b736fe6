/*
 * Draws frames with a GlRenderer in whichever EGL context the caller has current. Each draw checks
 * that context, then compares it with the one remembered from when the renderer was made; if they
 * differ, the old renderer is abandoned and a new one is built. Context and renderer are set
 * together, so the destructor can make the same comparison.
 */
#include "engine/render/gl/GlCurrentContext.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>

namespace engine {

GlCurrentContext::GlCurrentContext() = default;

GlCurrentContext::~GlCurrentContext() {
  // Its objects are freed only in their own context; in any other they are the context's to drop.
  if (renderer_ && eglGetCurrentContext() != context_) renderer_->abandon();
}

bool GlCurrentContext::usable(std::string& error) {
  if (eglGetCurrentContext() == EGL_NO_CONTEXT) {
    error = "no EGL context is current on this thread";
    return false;
  }
  GLint stencil = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  if (stencil < 8) {
    error = "the current GL surface has " + std::to_string(stencil) + " stencil bits, 8 are needed for clipping";
    return false;
  }
  return true;
}

bool GlCurrentContext::draw(Node* root, const Viewport& viewport, Color4B background, std::string& error) {
  if (!usable(error)) return false;
  void* current = eglGetCurrentContext();
  if (renderer_ && current != context_) {
    renderer_->abandon();
    renderer_.reset();
  }
  if (!renderer_) {
    renderer_.reset(new GlRenderer());
    context_ = current;
  }
  renderer_->renderToFramebuffer(root, viewport, background);
  return true;
}

}  // namespace engine
