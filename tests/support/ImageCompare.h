// Picture comparisons for rendering tests.
#pragma once

#include "engine/gfx/Image.h"

namespace vktest {

// The largest difference of any one channel (0–255) between two pictures, pixel by pixel;
// 256 when their sizes differ.
int maxChannelDifference(const engine::Image& a, const engine::Image& b);
// The share (0–1) of pixels whose every channel is within `tolerance` of the other picture's;
// 0 when their sizes differ.
double shareWithin(const engine::Image& a, const engine::Image& b, int tolerance);

}  // namespace vktest
