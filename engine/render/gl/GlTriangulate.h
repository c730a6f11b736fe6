// Triangles of a closed polygon for the GL renderer, as the cairo renderer fills it (nonzero
// winding) wherever its outline does not cross itself: a convex polygon as a fan, any other
// simple one by ear clipping. An outline that crosses itself (no ear left to cut), or of more
// than kMaxEarClipped corners, is drawn as a fan from its first corner (exact only for shapes
// star-shaped about it). Internal to engine/render/gl.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/Types.h"

namespace engine {
namespace gl_detail {

constexpr int kMaxEarClipped = 512;  // ear clipping costs up to n³ point tests

// Appends the indices (base + corner) of triangles covering `points[0..n)` to `out`.
void triangulatePolygon(const Vec2* points, int n, uint16_t base, std::vector<uint16_t>& out);

}  // namespace gl_detail
}  // namespace engine
