// GlRenderer's draw calls: pictures as textured quads, DrawNode shapes as triangles, and text
// from the text cache's rasters.
#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gfx/Texture2D.h"
#include "engine/render/TextLayout.h"
#include "engine/render/gl/GlRendererImpl.h"
#include "engine/render/gl/GlTriangulate.h"

namespace engine {

using namespace gl_detail;

// Corners are transformed to frame pixels here on the CPU, so pictures with different transforms
// can share a batch. Empty images, transforms that cannot be drawn and quads off the frame return
// before anything is uploaded or queued.
void GlRenderer::Impl::drawTexture(const DrawCommand& c) {
  const Image& image = c.texture->getImage();
  if (image.empty()) return;
  const float rx = float(c.regionX), ry = float(c.regionY), rw = float(c.regionW), rh = float(c.regionH);
  const Rect& d = c.localDest;
  const AffineTransform full = c.nodeToWorld.concat(worldToPixel);
  if (!drawable(full)) return;
  // Node-space corners: bottom-left, bottom-right, top-right, top-left; and where each sits in
  // the region (pixels from its top-left corner).
  const Vec2 node[4] = {Vec2(d.getMinX(), d.getMinY()), Vec2(d.getMaxX(), d.getMinY()),
                        Vec2(d.getMaxX(), d.getMaxY()), Vec2(d.getMinX(), d.getMaxY())};
  Vec2 px[4];
  for (int i = 0; i < 4; ++i) px[i] = full.apply(node[i]);
  if (offFrame(px, 4)) return;
  const bool asRect = stencilPass && coverageOnly;  // a stencil picture counts as its rectangle
  const GpuTexture* gpu = asRect ? nullptr : upload(*c.texture);
  if (!asRect && !gpu) return;
  uint8_t colour[4];
  if (asRect) {
    colour[0] = colour[1] = colour[2] = colour[3] = 255;
  } else {
    const float o = c.opacity / 255.f;
    // The tint is multiplied by the opacity, giving premultiplied colour: a tint of 200 at opacity
    // 128 becomes about 100, with alpha 128.
    colour[0] = byteOf(c.tint.r / 255.f * o), colour[1] = byteOf(c.tint.g / 255.f * o);
    colour[2] = byteOf(c.tint.b / 255.f * o), colour[3] = c.opacity;
  }
  // The order matters: begin() may flush and so restart the numbering, the vertices are pushed
  // next, and place() then measures everything from base to the end of the list to choose a batch
  // for the indices.
  const uint16_t base = begin(4);
  if (asRect) {
    for (int i = 0; i < 4; ++i) vertices.push_back(solid(px[i], colour));
  } else {
    // Upright: node bottom-left is the region's bottom-left. Stored turned 90° clockwise: node
    // x runs down the region and node y across it (as the cairo renderer's pattern).
    const Vec2 upright[4] = {Vec2(0, rh), Vec2(rw, rh), Vec2(rw, 0), Vec2(0, 0)};
    const Vec2 turned[4] = {Vec2(0, 0), Vec2(0, rh), Vec2(rw, rh), Vec2(rw, 0)};
    const Vec2* region = c.rotated ? turned : upright;
    const float tw = float(gpu->width), th = float(gpu->height);
    // The region's edges drawn in by half a texel, to the centres of its outermost texels, where
    // linear filtering takes in no neighbouring picture. A region at x 10, 20 wide, in a 100 pixel
    // texture gives 0.105 and 0.295.
    const float c0 = (rx + 0.5f) / tw, c1 = (ry + 0.5f) / th, c2 = (rx + rw - 0.5f) / tw, c3 = (ry + rh - 0.5f) / th;
    for (int i = 0; i < 4; ++i)
      vertices.push_back({px[i].x, px[i].y, (rx + region[i].x) / tw, (ry + region[i].y) / th, c0, c1, c2, c3,
                          colour[0], colour[1], colour[2], colour[3]});
  }
  quadIndices(place(asRect ? 0 : gpu->id, base), base);
}

// Queues the fill first and the border second, so the border lies on top. The two are separate
// draws with their own vertices, and a polygon may have either one without the other.
void GlRenderer::Impl::fillPolygon(const DrawCommand& c, const Vec2* points) {
  const AffineTransform full = c.nodeToWorld.concat(worldToPixel);
  const int n = c.pointCount;
  if (!drawable(full) || n < 3) return;
  std::vector<Vec2> px(static_cast<size_t>(n));
  // Corners far beyond the frame (a band "to infinity") are pulled in to a guard box: the
  // rasteriser loses precision out there, and within the frame nothing changes for the
  // shapes that reach that far (bands and boxes).
  const float guardX = float(width) + 4096.f, guardY = float(height) + 4096.f;
  for (int i = 0; i < n; ++i) {
    const Vec2 p = full.apply(points[i]);
    px[size_t(i)] = Vec2(std::clamp(p.x, -4096.f, guardX), std::clamp(p.y, -4096.f, guardY));
  }
  uint8_t fill[4];
  shapeColour(c.fill, c.opacity, fill);
  // An invisible fill is skipped, except in a coverage-only stencil pass, where the shape counts
  // whatever its alpha.
  if (fill[3] > 0 || (stencilPass && coverageOnly)) {
    const uint16_t base = begin(size_t(n));
    for (int i = 0; i < n; ++i) vertices.push_back(solid(px[size_t(i)], fill));
    // Cut in node space: the placement keeps which corners make which triangle.
    triangulatePolygon(points, n, base, place(0, base));
  }
  if (!(std::isfinite(c.borderWidth) && c.borderWidth > 0.f)) return;
  // The border: centred on the outline, mitred corners (in node space, then placed).
  uint8_t border[4];
  shapeColour(c.border, c.opacity, border);
  const float half = c.borderWidth / 2;
  std::vector<Vec2> outer(static_cast<size_t>(n)), inner(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const Vec2& p = points[i];
    const Vec2& prev = points[(i + n - 1) % n];
    const Vec2& next = points[(i + 1) % n];
    auto normal = [](const Vec2& a, const Vec2& b) {
      const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
      // The edge direction turned 90° to the left, at unit length. On a counterclockwise outline
      // this points inwards, so outer and inner swap sides; the band between them is the same. A
      // zero-length edge gives a zero vector instead of a division by zero.
      return len > 0.f ? Vec2(-dy / len, dx / len) : Vec2(0, 0);
    };
    const Vec2 n0 = normal(prev, p), n1 = normal(p, next);
    Vec2 m(n0.x + n1.x, n0.y + n1.y);
    const float ml = std::sqrt(m.x * m.x + m.y * m.y);
    float len = half;
    if (ml > 1e-6f) {
      m = Vec2(m.x / ml, m.y / ml);
      const float cosHalf = m.x * n0.x + m.y * n0.y;
      // The mitre grows as the corner sharpens, so that the border keeps its width along both
      // edges. At a right angle cosHalf is about 0.707, so a border of 4 (half 2) reaches about
      // 2.83 from the corner.
      len = cosHalf > 0.1f ? half / cosHalf : half * 10.f;  // cairo's miter limit of 10
    } else {
      // The two normals cancel where the outline doubles back on itself; there is no mitre
      // direction then, so the first edge's normal is used at plain half width.
      m = n0;
    }
    outer[size_t(i)] = full.apply(Vec2(p.x + m.x * len, p.y + m.y * len));
    inner[size_t(i)] = full.apply(Vec2(p.x - m.x * len, p.y - m.y * len));
  }
  const uint16_t base = begin(size_t(2 * n));
  for (int i = 0; i < n; ++i) {
    vertices.push_back(solid(outer[size_t(i)], border));
    vertices.push_back(solid(inner[size_t(i)], border));
  }
  std::vector<uint16_t>& indices = place(0, base);
  for (int i = 0; i < n; ++i) {
    // Corner i owns vertices base + 2i (outer) and the one after it (inner). The modulo closes the
    // ring: with four corners, the last quad joins vertices 6 and 7 to 0 and 1.
    const uint16_t o0 = uint16_t(base + 2 * i), i0 = uint16_t(o0 + 1);
    const uint16_t o1 = uint16_t(base + 2 * ((i + 1) % n)), i1 = uint16_t(o1 + 1);
    const uint16_t q[6] = {o0, o1, i1, o0, i1, i0};
    indices.insert(indices.end(), q, q + 6);
  }
}

void GlRenderer::Impl::fillCircle(const DrawCommand& c) {
  const AffineTransform full = c.nodeToWorld.concat(worldToPixel);
  if (!drawable(full)) return;
  // The square root of the determinant is the transform's mean scale: stretching by 4 one way and
  // 1 the other counts as 2.
  const float scale = std::sqrt(std::fabs(full.a * full.d - full.b * full.c));
  const float pixels = c.radius * scale;
  if (!std::isfinite(pixels)) return;
  // The segment count follows the size on screen: a radius of 2 pixels gets the minimum of 12, 40
  // gets 60, and from about 171 upwards it stays at 256.
  const int segments = std::clamp(int(std::ceil(pixels * 1.5f)), 12, 256);
  uint8_t fill[4];
  shapeColour(c.fill, c.opacity, fill);
  const uint16_t base = begin(size_t(segments) + 1);
  vertices.push_back(solid(full.apply(c.center), fill));
  for (int i = 0; i < segments; ++i) {
    const double angle = 2 * M_PI * i / segments;
    vertices.push_back(solid(full.apply(Vec2(c.center.x + c.radius * float(std::cos(angle)),
                                              c.center.y + c.radius * float(std::sin(angle)))),
                             fill));
  }
  std::vector<uint16_t>& indices = place(0, base);
  for (int i = 0; i < segments; ++i) {
    indices.push_back(base);
    indices.push_back(uint16_t(base + 1 + i));
    // The modulo joins the last rim vertex to the first: with 12 segments the final triangle is
    // base, base + 12, base + 1.
    indices.push_back(uint16_t(base + 1 + (i + 1) % segments));
  }
}

void GlRenderer::Impl::fillRect(const DrawCommand& c) {
  const AffineTransform full = c.nodeToWorld.concat(worldToPixel);
  if (!drawable(full)) return;
  const Rect& r = c.rect;
  Vec2 px[4] = {full.apply(Vec2(r.getMinX(), r.getMinY())), full.apply(Vec2(r.getMaxX(), r.getMinY())),
                full.apply(Vec2(r.getMaxX(), r.getMaxY())), full.apply(Vec2(r.getMinX(), r.getMaxY()))};
  // Clamping each corner by itself keeps the shape only while the edges run parallel to the
  // frame's; a turned or skewed rectangle would be distorted, so it is left as it is. The 2 pixel
  // margin keeps the cut edges out of sight.
  if (full.b == 0.f && full.c == 0.f) {
    // Cut to the frame: far-away corners (a band "to infinity") lose the rasteriser's precision.
    for (Vec2& p : px)
      p = Vec2(std::clamp(p.x, -2.f, float(width) + 2.f), std::clamp(p.y, -2.f, float(height) + 2.f));
  }
  if (offFrame(px, 4)) return;
  uint8_t colour[4];
  shapeColour(Color4F(c.color), c.opacity, colour);
  const uint16_t base = begin(4);
  for (const Vec2& p : px) vertices.push_back(solid(p, colour));
  quadIndices(place(0, base), base);
}

// Compares the bytes recorded for the command at this index in both frames. A command's bytes run
// to the start of the next span, or to the end of the key for the last: with spans at 0, 40 and 90
// and a key of 120 bytes, index 1 covers 40 to 90 and index 2 covers 90 to 120.
bool GlRenderer::Impl::sameAsLastFrame(size_t index) const {
  if (!headerUnchanged || index >= record.spans.size() || index >= lastRecord.spans.size()) return false;
  const size_t begin = record.spans[index].begin, lastBegin = lastRecord.spans[index].begin;
  const size_t end = index + 1 < record.spans.size() ? record.spans[index + 1].begin : record.key.size();
  const size_t lastEnd = index + 1 < lastRecord.spans.size() ? lastRecord.spans[index + 1].begin : lastRecord.key.size();
  return end - begin == lastEnd - lastBegin &&
         std::memcmp(record.key.data() + begin, lastRecord.key.data() + lastBegin, end - begin) == 0;
}

void GlRenderer::Impl::drawText(const DrawCommand& c, const FrameRecord::Text& t, size_t index) {
  const bool keep = !stencilPass && index < textDraws.size();
  // The short path copies last frame's finished quad, skipping layout and cache lookup. The quad
  // holds frame pixels, page coordinates and colour, so it is valid only if the command, the
  // header and the text cache's generation are all unchanged.
  if (keep && index < lastTextDraws.size() && lastTextDraws[index].texture && text.generation() == lastTextGeneration &&
      sameAsLastFrame(index)) {
    const TextDraw& was = lastTextDraws[index];
    text.touch(was.texture);
    const uint16_t base = begin(4);
    vertices.insert(vertices.end(), was.quad, was.quad + 4);
    quadIndices(place(was.texture, base), base);
    // Carried over into this frame's list so that the next frame can reuse it in turn.
    textDraws[index] = was;
    return;
  }
  const AffineTransform full = c.nodeToWorld.concat(worldToPixel);
  if (!drawable(full)) return;
  const float boxW = std::isfinite(c.box.width) && c.box.width > 0.f ? c.box.width : 0.f;
  PangoLayout* layout = TextLayout::get(t.style, t.utf8, boxW);
  const Size size = TextLayout::sizeOf(layout);
  // Without a usable box height the text's own height stands in, and all three vertical alignments
  // then give the same position.
  const float boxH = std::isfinite(c.box.height) && c.box.height > 0.f ? c.box.height : size.height;
  // For a text 40 high in a box of 100, top is 100 for the default, 70 for MIDDLE and 40 for
  // BOTTOM. A text taller than its box overflows evenly when centred: 40 in a box of 20 runs from
  // 30 down to -10.
  float top = boxH;  // node y of the text's top edge
  if (t.style.vAlign == TextStyle::MIDDLE) top = (boxH + size.height) / 2;
  else if (t.style.vAlign == TextStyle::BOTTOM) top = size.height;
  // Layout units (x right, y down from the top-left) to frame pixels.
  const AffineTransform layoutToNode{1.f, 0.f, 0.f, -1.f, 0.f, top};
  const AffineTransform toPixel = layoutToNode.concat(full);
  // The lengths of the transformed x and y axes, so turned text still gets its true scale in each
  // direction.
  const float sx = std::sqrt(toPixel.a * toPixel.a + toPixel.b * toPixel.b);
  const float sy = std::sqrt(toPixel.c * toPixel.c + toPixel.d * toPixel.d);
  // The position within a pixel, always from 0 up to 1; floor keeps this so for negative
  // positions, where -3.25 gives 0.75.
  const float fx = toPixel.tx - std::floor(toPixel.tx), fy = toPixel.ty - std::floor(toPixel.ty);
  GlTextCache::Placement p;
  const size_t sentBefore = stats.textureBytes;
  if (!text.find(t.style, t.utf8, boxW, sx, sy, fx, fy, p, stats.textureBytes)) return;
  if (stats.textureBytes != sentBefore) boundTexture = ~0u;  // the cache bound a page to upload
  uint8_t colour[4];
  shapeColour(Color4F(t.style.color), c.opacity, colour);
  // Layout y runs down, so y1 is the lower edge. The corners go bottom-left, bottom-right,
  // top-right, top-left, and the uv table below must keep the same order.
  const Vec2 corners[4] = {toPixel.apply(Vec2(p.x0, p.y1)), toPixel.apply(Vec2(p.x1, p.y1)),
                           toPixel.apply(Vec2(p.x1, p.y0)), toPixel.apply(Vec2(p.x0, p.y0))};
  if (offFrame(corners, 4)) return;
  const float uv[4][2] = {{p.u0, p.v1}, {p.u1, p.v1}, {p.u1, p.v0}, {p.u0, p.v0}};
  const float hu = 0.5f / p.pageWidth, hv = 0.5f / p.pageHeight;
  const uint16_t base = begin(4);
  TextDraw draw;
  draw.texture = p.texture;
  for (int i = 0; i < 4; ++i)
    draw.quad[i] = {corners[i].x, corners[i].y, uv[i][0], uv[i][1], p.u0 + hu, p.v0 + hv, p.u1 - hu, p.v1 - hv,
                    colour[0], colour[1], colour[2], colour[3]};
  vertices.insert(vertices.end(), draw.quad, draw.quad + 4);
  quadIndices(place(p.texture, base), base);
  // Recorded only outside stencil passes, and only once the quad has been queued; the early
  // returns above record nothing.
  if (keep) textDraws[index] = draw;
}

}  // namespace engine
