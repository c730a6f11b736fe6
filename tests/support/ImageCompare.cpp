/*
 * Compares two pictures by the four 8-bit channels of each packed pixel, giving either the worst
 * difference or the share of pixels within a tolerance. Pictures of different size get the worst
 * possible result.
 */
#include "tests/support/ImageCompare.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace vktest {

int maxChannelDifference(const engine::Image& a, const engine::Image& b) {
  // 256 is above any real difference (at most 255), so it exceeds every valid tolerance.
  if (a.width != b.width || a.height != b.height) return 256;
  int worst = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const uint32_t p = a.pixel(x, y), q = b.pixel(x, y);
      for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
    }
  return worst;
}

double shareWithin(const engine::Image& a, const engine::Image& b, int tolerance) {
  // Empty pictures return here too, which keeps the division below from dividing by zero.
  if (a.width != b.width || a.height != b.height || a.width <= 0 || a.height <= 0) return 0;
  size_t close = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const uint32_t p = a.pixel(x, y), q = b.pixel(x, y);
      bool near = true;
      for (int shift = 0; shift < 32 && near; shift += 8)
        near = std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) <= tolerance;
      close += near;
    }
  return double(close) / (double(a.width) * a.height);
}

}  // namespace vktest
