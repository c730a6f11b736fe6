// Both renderers on one scene: the GL renderer draws what a test drew with the cairo renderer,
// and the two pictures must agree within a tolerance. Fixtures that render call
// expectGlAgrees after each cairo frame, so every rendering test's scene is drawn by both.
//
// A pixel differs when any channel (premultiplied, 0–255) is more than `channel` apart; at most
// `share` of the pixels may differ. The default allowances and why:
// - channel 12: both sample bilinearly, but the GPU weights texels in fixed point (8 bits of
//   sub-texel position on llvmpipe) where pixman weights them to 7 bits, and blends in floats
//   where cairo rounds each step to bytes; a few steps apart on soft gradients.
// - share 4 %: edges. Cairo antialiases the edges of shapes, stencils, glyphs and picture
//   rectangles placed at fractional pixels; GL's edges are hard (no multisampling), so each
//   edge pixel may differ by up to its whole coverage. Text is rasterised on a quarter-pixel
//   grid of sub-pixel offsets (up to 1/8 px off). These pixels are a thin outline of what is
//   drawn: measured up to 2.5 % of a test frame and 1.7 % of a demo shot (the login page at
//   414×736); before the art came at each density, 3.2 % (every sprite's outline resampled).
// Without a working EGL (a machine without Mesa), the comparison is left out with one note.
#pragma once

#include <gtest/gtest.h>

#include "engine/base/Types.h"
#include "engine/gfx/Image.h"
#include "engine/render/Viewport.h"

namespace engine {
class Node;
}

namespace vktest {

struct Tolerance {
  int channel = 12;
  double share = 0.04;
};

// The GL picture of `root`, or an empty image when there is no GL here.
engine::Image glPicture(engine::Node* root, const engine::Viewport& viewport, engine::Color4B background);
// Whether `gl` agrees with `cairo` within `tolerance`; the message gives the measured figures.
::testing::AssertionResult picturesAgree(const engine::Image& cairo, const engine::Image& gl,
                                         Tolerance tolerance = Tolerance());
// The GL picture of `root` against the cairo renderer's `cairoFrame` of it.
void expectGlAgrees(engine::Node* root, const engine::Viewport& viewport, const engine::Image& cairoFrame,
                    engine::Color4B background = engine::Color4B(0, 0, 0, 255), Tolerance tolerance = Tolerance());

}  // namespace vktest
