/*
 * Draws a scene with a shared offscreen GL renderer and measures how far the result is from a
 * cairo picture of the same scene. expectGlAgrees() gets the GL picture from glPicture() and hands
 * both to picturesAgree(), which counts the pixels beyond the channel tolerance and compares their
 * share with the allowed one. An empty GL picture stands for "no GL" and passes through as a
 * skipped comparison.
 */
#include "tests/support/RendererComparison.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Node.h"
#if VK_GL
#include "engine/render/gl/GlOffscreen.h"
#endif

namespace vktest {

namespace {

#if VK_GL
// One context and renderer for the test process, made at first use; null without GL.
engine::GlOffscreen* gl() {
  // A failed creation is remembered as null too, so it is neither retried nor reported again.
  static engine::GlOffscreen* shared = [] {
    std::string error;
    std::unique_ptr<engine::GlOffscreen> made = engine::GlOffscreen::create(error);
    if (!made) std::fprintf(stderr, "renderer comparison left out: %s\n", error.c_str());
    // Closed at exit, before LeakSanitizer's check stops every thread: Mesa's own threads are
    // then gone rather than winding down under it.
    if (made) std::atexit([] { delete gl(); });
    return made.release();
  }();
  return shared;
}
#endif

}  // namespace

engine::Image glPicture(engine::Node* root, const engine::Viewport& viewport, engine::Color4B background) {
  engine::Image picture;
#if VK_GL
  if (engine::GlOffscreen* g = gl()) g->render(root, viewport, picture, background);
#else
  (void)root, (void)viewport, (void)background;
#endif
  return picture;
}

::testing::AssertionResult picturesAgree(const engine::Image& cairo, const engine::Image& gl, Tolerance tolerance) {
  // Checked first because the loops below read both pictures with cairo's bounds.
  if (cairo.width != gl.width || cairo.height != gl.height)
    return ::testing::AssertionFailure() << "sizes differ: cairo " << cairo.width << "x" << cairo.height << ", GL "
                                         << gl.width << "x" << gl.height;
  size_t differing = 0;
  int worst = 0, worstX = 0, worstY = 0;
  for (int y = 0; y < cairo.height; ++y)
    for (int x = 0; x < cairo.width; ++x) {
      const uint32_t p = cairo.pixel(x, y), q = gl.pixel(x, y);
      int d = 0;
      // The distance is the largest single channel difference, not a sum: 0xff102030 against
      // 0xff10282f gives 0, 0, 8 and 1, so d is 8 and passes a tolerance of 12.
      for (int shift = 0; shift < 32; shift += 8) d = std::max(d, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
      if (d > tolerance.channel) ++differing;
      // Strictly greater, so among equal differences the first in row order is reported.
      if (d > worst) worst = d, worstX = x, worstY = y;
    }
  const double share = double(differing) / (double(cairo.width) * cairo.height);
  if (const char* diffPath = std::getenv("VK_COMPARE_DIFF")) {
    // A look at where they differ: the cairo picture dimmed, differing pixels red.
    engine::Image diff = engine::Image::make(cairo.width, cairo.height);
    for (int y = 0; y < cairo.height; ++y)
      for (int x = 0; x < cairo.width; ++x) {
        const uint32_t p = cairo.pixel(x, y), q = gl.pixel(x, y);
        int d = 0;
        for (int shift = 0; shift < 32; shift += 8) d = std::max(d, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
        // Shifting by 2 quarters each colour channel (200 becomes 50); the mask clears the bits
        // that slid in from the channel above.
        diff.setPixel(x, y, d > tolerance.channel ? 0xffff0000u : (0xff000000u | ((p >> 2) & 0x3f3f3fu)));
      }
    std::vector<uint8_t> png;
    if (engine::encodePng(diff, png)) {
      // Each comparison overwrites the same file, so after several the last one's picture remains.
      FILE* f = std::fopen(diffPath, "wb");
      if (f) std::fwrite(png.data(), 1, png.size(), f), std::fclose(f);
    }
  }
  char figures[200];
  std::snprintf(figures, sizeof figures, "%.3f %% of pixels differ by more than %d (allowed %.3f %%); worst %d at (%d, %d)",
                share * 100, tolerance.channel, tolerance.share * 100, worst, worstX, worstY);
  if (std::getenv("VK_COMPARE_VERBOSE")) std::fprintf(stderr, "compare %dx%d: %s\n", cairo.width, cairo.height, figures);
  if (share <= tolerance.share) return ::testing::AssertionSuccess() << figures;
  return ::testing::AssertionFailure() << figures;
}

void expectGlAgrees(engine::Node* root, const engine::Viewport& viewport, const engine::Image& cairoFrame,
                    engine::Color4B background, Tolerance tolerance) {
  const engine::Image gl = glPicture(root, viewport, background);
  // Only a missing GL picture is excused; one of another size still fails in picturesAgree().
  if (gl.empty() && !cairoFrame.empty()) return;  // no GL on this machine
  EXPECT_TRUE(picturesAgree(cairoFrame, gl, tolerance)) << "the GL renderer against the cairo renderer";
}

}  // namespace vktest
