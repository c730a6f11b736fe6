// GlOffscreen: the GL renderer with a headless context of its own, drawing frames into Images
// (the headless display, tests, benchmarks). create() fails with a reason when EGL or GLES is
// not usable here; callers then draw with the cairo renderer.
// Main thread only; the context is made current on each render.
#pragma once

#include <memory>
#include <string>

#include "engine/render/gl/GlContext.h"
#include "engine/render/gl/GlRenderer.h"

namespace engine {

class GlOffscreen {
 public:
  static std::unique_ptr<GlOffscreen> create(std::string& error);
  ~GlOffscreen();

  void render(Node* root, const Viewport& viewport, Image& target, Color4B background);
  GlRenderer& renderer() { return *renderer_; }
  GlContext& context() { return *context_; }

 private:
  GlOffscreen() = default;
  std::unique_ptr<GlContext> context_;
  std::unique_ptr<GlRenderer> renderer_;
};

}  // namespace engine
