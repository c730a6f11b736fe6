// Picture comparisons for rendering tests.
#pragma once

#include "engine/gfx/Image.h"

namespace vktest {

// The largest difference of any one channel (0–255) between two pictures, pixel by pixel;
// 256 when their sizes differ.
int maxChannelDifference(const engine::Image& a, const engine::Image& b);

}  // namespace vktest
