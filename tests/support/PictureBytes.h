// PictureBytes: pictures encoded as JPEG or WebP files, for tests of the decoders and of what
// loads them (the texture cache, tiled maps, downloaded pictures).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gfx/Image.h"

namespace testing_support {

// `image` (premultiplied ARGB32; alpha is dropped) as a baseline JPEG of the given quality,
// 4:4:4 so that flat colours keep their edges.
std::vector<uint8_t> jpegBytes(const engine::Image& image, int quality = 95);
// `image` as a WebP file, lossless (exact pixels, alpha kept) or lossy.
std::vector<uint8_t> webpBytes(const engine::Image& image, bool lossless = true);

}  // namespace testing_support
