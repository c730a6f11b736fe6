#include "engine/render/gl/GlOffscreen.h"

#include <GLES2/gl2.h>

namespace engine {

std::unique_ptr<GlOffscreen> GlOffscreen::create(std::string& error) {
  std::unique_ptr<GlOffscreen> gl(new GlOffscreen());
  gl->context_ = GlContext::headless(error);
  if (!gl->context_) return nullptr;
  // A context that cannot make a framebuffer with a stencil is of no use to the renderer.
  GLint stencilBits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  if (stencilBits < 8) {
    error = "the GL context has " + std::to_string(stencilBits) + " stencil bits, 8 are needed";
    return nullptr;
  }
  gl->renderer_.reset(new GlRenderer());
  return gl;
}

GlOffscreen::~GlOffscreen() {
  if (context_) context_->makeCurrent();
  renderer_.reset();
}

void GlOffscreen::render(Node* root, const Viewport& viewport, Image& target, Color4B background) {
  context_->makeCurrent();
  renderer_->render(root, viewport, target, background);
}

}  // namespace engine
