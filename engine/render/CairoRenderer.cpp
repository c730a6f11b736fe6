// CairoRenderer: scene walk, transforms, masks for clipping nodes, and the drawing calls.
//
// Pitfall: a cairo context that once gets a singular matrix or a non-finite coordinate goes
// into a sticky error state and draws nothing more. Every call therefore checks its transform
// and points first and skips what cannot be drawn (a node scaled to 0 is simply invisible).
#include "engine/render/CairoRenderer.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <cmath>
#include <vector>

#include "engine/actions/TransitionCrossFade.h"
#include "engine/base/LayerColor.h"
#include "engine/base/Node.h"
#include "engine/base/View.h"
#include "engine/gfx/ClippingNode.h"
#include "engine/gfx/DrawNode.h"
#include "engine/gfx/Texture2D.h"
#include "engine/render/PicturePattern.h"
#include "engine/render/ScaledPictureCache.h"
#include "engine/render/TextLayout.h"

namespace engine {

namespace {

// What a record entry is; every entry starts with one.
enum RecordTag : unsigned char {
  kTagTexture = 1,
  kTagPolygon,
  kTagCircle,
  kTagRect,
  kTagText,
  kTagClip,
  kTagClipContent,
  kTagClipEnd,
  kTagFadeScene,
  kTagFadeEnd,
};

// Frame stamps, unique in the process: a stamp names one drawn frame.
uint64_t nextFrameStamp() {
  static std::atomic<uint64_t> stamp{0};
  return ++stamp;
}

bool finite(const AffineTransform& t) {
  return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
         std::isfinite(t.tx) && std::isfinite(t.ty);
}

bool drawable(const AffineTransform& t) {
  return finite(t) && std::fabs(static_cast<double>(t.a) * t.d - static_cast<double>(t.b) * t.c) > 1e-12;
}

cairo_matrix_t toCairo(const AffineTransform& t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  return m;
}

uint8_t multiply(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a * b + 127) / 255); }

double clamp01(float v) { return std::isfinite(v) ? std::clamp(static_cast<double>(v), 0.0, 1.0) : 0.0; }

cairo_surface_t* surfaceOver(Image& image) {
  return cairo_image_surface_create_for_data(image.pixels.data(), CAIRO_FORMAT_ARGB32, image.width,
                                             image.height, image.stride);
}

}  // namespace

Viewport Viewport::fromView(const View& view) {
  Viewport v;
  v.width = static_cast<int>(std::lround(view.getFrameSize().width));
  v.height = static_cast<int>(std::lround(view.getFrameSize().height));
  v.scaleX = view.getScaleX();
  v.scaleY = view.getScaleY();
  v.visibleOrigin = view.getVisibleOrigin();
  return v;
}

Viewport Viewport::pixels(int width, int height) {
  Viewport v;
  v.width = width;
  v.height = height;
  return v;
}

AffineTransform Viewport::designToPixel() const {
  return {scaleX, 0.f, 0.f, -scaleY, -visibleOrigin.x * scaleX,
          static_cast<float>(height) + visibleOrigin.y * scaleY};
}

struct CairoRenderer::Impl {
  cairo_t* cr = nullptr;            // where draws go now (the frame, a group, or a mask)
  AffineTransform worldToPixel;     // design/world units to the pixels of `cr`
  bool coverageOnly = false;        // drawing a stencil: shapes paint opaque white
  int width = 0;
  int height = 0;
  // Only full frames use the cache: what renderSubtree draws is not the next frame's picture.
  bool cacheEnabled = false;
  ScaledPictureCache cache;

  // The frame record: every draw call of a frame with everything that decides its pixels, made
  // by a walk that draws nothing. A frame whose record equals the last drawn one, drawn into the
  // target that still holds that frame's pixels, is not drawn again.
  bool recording = false;
  std::vector<unsigned char> record;
  std::vector<unsigned char> lastRecord;
  uint64_t lastStamp = 0;  // Image::frameStamp of the last frame drawn
  bool invalidated = true;

  template <class T>
  void put(const T& value) {
    const auto* p = reinterpret_cast<const unsigned char*>(&value);
    record.insert(record.end(), p, p + sizeof(T));
  }
  void putText(const std::string& text) {
    put(text.size());
    record.insert(record.end(), text.begin(), text.end());
  }
  void putTransform(const AffineTransform& t) {
    const float v[6] = {t.a, t.b, t.c, t.d, t.tx, t.ty};
    put(v);
  }
  void putColor(const Color4F& c) {
    const float v[4] = {c.r, c.g, c.b, c.a};
    put(v);
  }

  // Sets the node-to-pixel matrix; false when nothing can be drawn with it.
  bool setMatrix(const AffineTransform& nodeToWorld) {
    const AffineTransform full = nodeToWorld.concat(worldToPixel);
    if (!drawable(full)) return false;
    const cairo_matrix_t m = toCairo(full);
    cairo_set_matrix(cr, &m);
    return true;
  }

  // Saves the cairo state and sets the node-to-pixel matrix. False, with the state restored,
  // when nothing can be drawn with it; otherwise the caller draws and then restores.
  bool beginDraw(const AffineTransform& nodeToWorld) {
    cairo_save(cr);
    if (setMatrix(nodeToWorld)) return true;
    cairo_restore(cr);
    return false;
  }

  void setColor(const Color4F& c, uint8_t opacity) {
    if (coverageOnly) cairo_set_source_rgba(cr, 1, 1, 1, 1);
    else cairo_set_source_rgba(cr, clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a) * opacity / 255.0);
  }
};

CairoRenderer::CairoRenderer() : impl_(new Impl()) {}
CairoRenderer::~CairoRenderer() = default;

void CairoRenderer::invalidate() { impl_->invalidated = true; }

void CairoRenderer::render(Node* root, const Viewport& viewport, Image& target, Color4B background) {
  Impl& s = *impl_;
  const Stats drawn = stats_;  // the record's walk counts nodes too; a skipped frame keeps these
  // 1. The frame record, drawing nothing.
  s.record.clear();
  s.put(viewport.width), s.put(viewport.height), s.put(viewport.scaleX), s.put(viewport.scaleY);
  s.put(viewport.visibleOrigin.x), s.put(viewport.visibleOrigin.y);
  s.put(background.r), s.put(background.g), s.put(background.b), s.put(background.a);
  if (root && viewport.width > 0 && viewport.height > 0) {
    s.recording = true;
    s.worldToPixel = viewport.designToPixel();
    s.width = viewport.width;
    s.height = viewport.height;
    s.coverageOnly = false;
    if (auto* fade = dynamic_cast<TransitionCrossFade*>(root)) visitCrossFade(fade);
    else visit(root, AffineTransform::identity(), 255);
    s.recording = false;
  }
  const bool sameTarget = !target.empty() && target.width == viewport.width && target.height == viewport.height &&
                          target.frameStamp != 0 && target.frameStamp == s.lastStamp;
  if (sameTarget && !s.invalidated && s.record == s.lastRecord) {
    // The target holds this very frame: present it as it is.
    stats_ = drawn;
    stats_.frameChanged = false;
    return;
  }
  s.lastRecord.swap(s.record);

  // 2. The frame itself.
  if (target.width != viewport.width || target.height != viewport.height || target.empty())
    target = Image::make(viewport.width, viewport.height);
  target.fill(premultipliedArgb(background.r, background.g, background.b, background.a));
  stats_ = Stats();
  s.cache.beginFrame();
  if (root && !target.empty()) {
    cairo_surface_t* surface = surfaceOver(target);
    s.cr = cairo_create(surface);
    s.worldToPixel = viewport.designToPixel();
    s.width = target.width;
    s.height = target.height;
    s.coverageOnly = false;
    s.cacheEnabled = true;
    s.cache.setBudget(kCacheFrames * target.pixels.size());
    if (auto* fade = dynamic_cast<TransitionCrossFade*>(root)) visitCrossFade(fade);
    else visit(root, AffineTransform::identity(), 255);
    s.cacheEnabled = false;
    cairo_destroy(s.cr);
    s.cr = nullptr;
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
  }
  s.cache.endFrame();
  stats_.cachedBytes = s.cache.bytes();
  stats_.frameChanged = true;
  target.frameStamp = s.lastStamp = nextFrameStamp();
  s.invalidated = false;
}

void CairoRenderer::visitCrossFade(TransitionCrossFade* fade) {
  Impl& s = *impl_;
  ++stats_.nodesVisited;
  for (Scene* scene : {fade->getOutScene(), fade->getInScene()}) {
    if (!scene || !scene->isVisible() || scene->getOpacity() == 0) continue;
    ++stats_.nodesVisited;
    const AffineTransform nodeToWorld = scene->getNodeToParentTransform();
    const uint8_t opacity = scene->getOpacity();
    if (s.recording) {
      s.put(kTagFadeScene), s.put(opacity);
      visitContent(scene, nodeToWorld, 255, 255);
      s.put(kTagFadeEnd);
      continue;
    }
    if (opacity == 255) {
      visitContent(scene, nodeToWorld, 255, 255);
      continue;
    }
    // The scene is drawn whole and then faded as one picture; fading each node on its own would
    // let the scene's own background show through everything drawn on it.
    cairo_push_group(s.cr);
    visitContent(scene, nodeToWorld, 255, 255);
    cairo_pop_group_to_source(s.cr);
    cairo_paint_with_alpha(s.cr, opacity / 255.0);
  }
  // The transition's own children, if any, go over both scenes.
  visitContent(fade, fade->getNodeToParentTransform(), fade->getOpacity(), 255);
}

void CairoRenderer::renderSubtree(Node* node, const AffineTransform& nodeToPixel, Image& target) {
  stats_ = Stats();
  if (!node || target.empty() || !node->isVisible()) return;
  cairo_surface_t* surface = surfaceOver(target);
  impl_->cr = cairo_create(surface);
  impl_->worldToPixel = nodeToPixel;
  impl_->width = target.width;
  impl_->height = target.height;
  impl_->coverageOnly = false;
  // The node itself sits at the origin of `nodeToPixel`: walk it with an identity transform.
  const uint8_t opacity = node->getOpacity();
  if (dynamic_cast<ClippingNode*>(node)) {
    visitClipping(node, AffineTransform::identity(), opacity);
  } else {
    const auto& children = node->getChildren();
    const uint8_t childOpacity = node->isCascadeOpacityEnabled() ? opacity : 255;
    size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
      visit(children[i], AffineTransform::identity(), childOpacity);
    drawSelf(node, AffineTransform::identity(), opacity);
    for (; i < children.size(); ++i) visit(children[i], AffineTransform::identity(), childOpacity);
  }
  cairo_destroy(impl_->cr);
  impl_->cr = nullptr;
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
}

void CairoRenderer::visit(Node* node, const AffineTransform& parentToWorld, uint8_t parentOpacity) {
  if (!node->isVisible()) return;
  ++stats_.nodesVisited;
  visitContent(node, node->getNodeToParentTransform().concat(parentToWorld),
               multiply(parentOpacity, node->getOpacity()), parentOpacity);
}

void CairoRenderer::visitContent(Node* node, const AffineTransform& nodeToWorld, uint8_t opacity,
                                 uint8_t parentOpacity) {
  if (dynamic_cast<ClippingNode*>(node)) {
    visitClipping(node, nodeToWorld, opacity);
    return;
  }
  const auto& children = node->getChildren();
  const uint8_t childOpacity = node->isCascadeOpacityEnabled() ? opacity : parentOpacity;
  size_t i = 0;
  for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
    visit(children[i], nodeToWorld, childOpacity);
  drawSelf(node, nodeToWorld, opacity);
  for (; i < children.size(); ++i) visit(children[i], nodeToWorld, childOpacity);
}

void CairoRenderer::drawSelf(Node* node, const AffineTransform& nodeToWorld, uint8_t opacity) {
  if (auto* layer = dynamic_cast<LayerColor*>(node)) {
    const Color3B& c = layer->getColor();
    const Size& size = layer->getContentSize();
    fillRect(Rect(0, 0, size.width, size.height), Color4B(c.r, c.g, c.b, 255), nodeToWorld, opacity);
  }
  node->draw(*this, nodeToWorld, opacity);
}

void CairoRenderer::visitClipping(Node* node, const AffineTransform& nodeToWorld, uint8_t opacity) {
  auto* clip = static_cast<ClippingNode*>(node);
  Impl& s = *impl_;
  const auto& children = node->getChildren();
  auto drawContent = [&]() {
    size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
      visit(children[i], nodeToWorld, opacity);
    drawSelf(node, nodeToWorld, opacity);
    for (; i < children.size(); ++i) visit(children[i], nodeToWorld, opacity);
  };
  Node* stencil = clip->getStencil();
  if (!stencil) {
    drawContent();
    return;
  }
  if (s.recording) {
    s.put(kTagClip), s.put(clip->getAlphaThreshold()), s.put(clip->isInverted()), s.put(s.coverageOnly);
    s.putTransform(nodeToWorld);
    visit(stencil, nodeToWorld, 255);
    s.put(kTagClipContent);
    drawContent();
    s.put(kTagClipEnd);
    return;
  }
  // A stencil inside a stencil only contributes coverage; nested masking is not needed there.
  if (s.coverageOnly) {
    drawContent();
    return;
  }
  ++stats_.masks;

  // Work area in pixels: the whole target when inverted, otherwise only what the stencil covers
  // (groups and masks cost memory traffic in proportion to their area).
  int bx = 0, by = 0, bw = s.width, bh = s.height;
  if (!clip->isInverted()) {
    Rect world;
    bool any = false;
    stencilBounds(stencil, nodeToWorld, world, any);
    if (!any) return;
    const Rect px = s.worldToPixel.apply(world);
    // Cut to the target in double first: a stencil far beyond the frame would overflow int.
    const double x0 = std::max(0.0, std::floor(static_cast<double>(px.getMinX())) - 1);
    const double y0 = std::max(0.0, std::floor(static_cast<double>(px.getMinY())) - 1);
    const double x1 = std::min(static_cast<double>(s.width), std::ceil(static_cast<double>(px.getMaxX())) + 1);
    const double y1 = std::min(static_cast<double>(s.height), std::ceil(static_cast<double>(px.getMaxY())) + 1);
    if (!(x1 > x0 && y1 > y0)) return;
    bx = static_cast<int>(x0), by = static_cast<int>(y0);
    bw = static_cast<int>(x1) - bx, bh = static_cast<int>(y1) - by;
  }

  // 1. The content, into a group of the current target limited to the work area.
  cairo_save(s.cr);
  cairo_identity_matrix(s.cr);
  cairo_rectangle(s.cr, bx, by, bw, bh);
  cairo_clip(s.cr);
  cairo_push_group(s.cr);
  drawContent();
  cairo_pattern_t* content = cairo_pop_group(s.cr);

  // 2. The stencil's coverage, into a mask over the work area (device offset keeps frame
  // pixel coordinates).
  Image mask = Image::make(bw, bh);
  cairo_surface_t* maskSurface = surfaceOver(mask);
  cairo_surface_set_device_offset(maskSurface, -bx, -by);
  cairo_t* outer = s.cr;
  s.cr = cairo_create(maskSurface);
  const float threshold = clip->getAlphaThreshold();
  s.coverageOnly = threshold >= 1.f;
  visit(stencil, nodeToWorld, 255);
  cairo_destroy(s.cr);
  s.cr = outer;
  s.coverageOnly = false;
  cairo_surface_flush(maskSurface);

  const uint32_t cut = static_cast<uint32_t>(threshold * 255.f);
  const bool inverted = clip->isInverted();
  if (threshold < 1.f || inverted) {
    // Only the alpha byte matters to cairo_mask; rows are contiguous (stride = width * 4).
    auto* px = reinterpret_cast<uint32_t*>(mask.pixels.data());
    const size_t n = mask.pixels.size() / 4;
    for (size_t i = 0; i < n; ++i) {
      uint32_t a = px[i] >> 24;
      if (threshold < 1.f) a = a > cut ? 255 : 0;
      if (inverted) a = 255 - a;
      px[i] = a << 24;
    }
    cairo_surface_mark_dirty(maskSurface);
  }

  // 3. The content through the mask.
  cairo_identity_matrix(s.cr);
  cairo_set_source(s.cr, content);
  cairo_mask_surface(s.cr, maskSurface, 0, 0);
  cairo_restore(s.cr);
  cairo_pattern_destroy(content);
  cairo_surface_destroy(maskSurface);
}

void CairoRenderer::stencilBounds(Node* node, const AffineTransform& parentToWorld, Rect& bounds,
                                  bool& any) const {
  if (!node->isVisible()) return;
  const AffineTransform nodeToWorld = node->getNodeToParentTransform().concat(parentToWorld);
  if (!finite(nodeToWorld)) return;
  Rect local(Vec2(), node->getContentSize());
  bool has = local.size.width > 0 && local.size.height > 0;
  if (auto* shapes = dynamic_cast<DrawNode*>(node)) {
    for (const DrawNode::Shape& shape : shapes->getShapes()) {
      const float grow = shape.kind == DrawNode::Shape::Kind::DOT ? shape.radius : shape.borderWidth / 2;
      for (const Vec2& p : shape.points) {
        const Rect r(p.x - grow, p.y - grow, 2 * grow, 2 * grow);
        if (!has) local = r, has = true;
        const float minX = std::min(local.getMinX(), r.getMinX()), minY = std::min(local.getMinY(), r.getMinY());
        const float maxX = std::max(local.getMaxX(), r.getMaxX()), maxY = std::max(local.getMaxY(), r.getMaxY());
        local = Rect(minX, minY, maxX - minX, maxY - minY);
      }
    }
  }
  if (has) {
    const Rect world = nodeToWorld.apply(local);
    if (!any) {
      bounds = world;
      any = true;
    } else {
      const float minX = std::min(bounds.getMinX(), world.getMinX()), minY = std::min(bounds.getMinY(), world.getMinY());
      const float maxX = std::max(bounds.getMaxX(), world.getMaxX()), maxY = std::max(bounds.getMaxY(), world.getMaxY());
      bounds = Rect(minX, minY, maxX - minX, maxY - minY);
    }
  }
  for (Node* child : node->getChildren()) stencilBounds(child, nodeToWorld, bounds, any);
}

void CairoRenderer::drawTexture(const Texture2D& texture, const Rect& textureRect, bool rotated,
                                const Rect& localDest, const AffineTransform& nodeToWorld,
                                uint8_t opacity, Color3B tint) {
  Impl& s = *impl_;
  if ((!s.cr && !s.recording) || opacity == 0) return;
  const Image& image = texture.getImage();
  if (image.empty()) return;
  const double dw = localDest.size.width, dh = localDest.size.height;
  if (!(std::fabs(dw) > 1e-6) || !(std::fabs(dh) > 1e-6) || !std::isfinite(dw) || !std::isfinite(dh) ||
      !std::isfinite(localDest.origin.x) || !std::isfinite(localDest.origin.y))
    return;
  // The region of the texture actually used (a rotated frame lies on its side).
  const double regionW = rotated ? textureRect.size.height : textureRect.size.width;
  const double regionH = rotated ? textureRect.size.width : textureRect.size.height;
  const int rx = static_cast<int>(std::floor(textureRect.origin.x));
  const int ry = static_cast<int>(std::floor(textureRect.origin.y));
  const int rw = static_cast<int>(std::lround(regionW));
  const int rh = static_cast<int>(std::lround(regionH));
  if (!std::isfinite(textureRect.origin.x) || !std::isfinite(textureRect.origin.y) || rw <= 0 ||
      rh <= 0 || rx < 0 || ry < 0 || rx + rw > image.width || ry + rh > image.height)
    return;
  const AffineTransform full = nodeToWorld.concat(s.worldToPixel);
  if (!drawable(full)) return;
  if (s.recording) {
    s.put(kTagTexture), s.put(&texture), s.put(texture.getVersion()), s.put(textureRect), s.put(rotated);
    s.put(localDest), s.putTransform(full), s.put(opacity), s.put(tint);
    return;
  }

  // The target pixels the picture can touch; a picture entirely off the target is not drawn.
  const Rect bounds = full.apply(localDest);
  const double x0 = std::max(0.0, std::floor(static_cast<double>(bounds.getMinX())));
  const double y0 = std::max(0.0, std::floor(static_cast<double>(bounds.getMinY())));
  const double x1 = std::min(static_cast<double>(s.width), std::ceil(static_cast<double>(bounds.getMaxX())));
  const double y1 = std::min(static_cast<double>(s.height), std::ceil(static_cast<double>(bounds.getMaxY())));
  if (!(x1 > x0 && y1 > y0)) {
    ++stats_.culled;
    return;
  }
  const int px = static_cast<int>(x0), py = static_cast<int>(y0);
  const int pw = static_cast<int>(x1 - x0), ph = static_cast<int>(y1 - y0);

  ++stats_.drawCalls;
  const double dx = localDest.origin.x, dy = localDest.origin.y;
  if (s.coverageOnly) {
    cairo_save(s.cr);
    s.setMatrix(nodeToWorld);
    cairo_rectangle(s.cr, dx, dy, dw, dh);
    cairo_set_source_rgba(s.cr, 1, 1, 1, 1);
    cairo_fill(s.cr);
    cairo_restore(s.cr);
    return;
  }

  const bool tinted = !(tint.r == 255 && tint.g == 255 && tint.b == 255);
  // A picture drawn 1:1 at whole pixels is already a plain copy; caching it would gain nothing.
  const bool plainCopy = full.a == 1.f && full.d == -1.f && full.b == 0.f && full.c == 0.f &&
                         std::nearbyint(full.tx) == full.tx && std::nearbyint(full.ty) == full.ty &&
                         std::fabs(dw - rw) < 1e-6 && std::fabs(dh - rh) < 1e-6 && !rotated;
  if (s.cacheEnabled && !tinted && !plainCopy) {
    ScaledPictureCache::Key key;
    key.texture = &texture;
    key.version = texture.getVersion();
    key.textureRect[0] = textureRect.origin.x, key.textureRect[1] = textureRect.origin.y;
    key.textureRect[2] = textureRect.size.width, key.textureRect[3] = textureRect.size.height;
    key.dest[0] = localDest.origin.x, key.dest[1] = localDest.origin.y;
    key.dest[2] = localDest.size.width, key.dest[3] = localDest.size.height;
    key.matrix[0] = full.a, key.matrix[1] = full.b, key.matrix[2] = full.c;
    key.matrix[3] = full.d, key.matrix[4] = full.tx, key.matrix[5] = full.ty;
    key.region[0] = px, key.region[1] = py, key.region[2] = pw, key.region[3] = ph;
    key.rotated = rotated;
    ScaledPictureCache::Entry& entry = s.cache.touch(key, texture);
    if (!entry.ready() && entry.stable && s.cache.fits(pw, ph)) {
      // The copy is exactly what the direct draw below would put on a transparent target.
      Image copy = Image::make(pw, ph);
      if (!copy.empty()) {
        cairo_surface_t* surface = surfaceOver(copy);
        cairo_surface_set_device_offset(surface, -px, -py);
        cairo_t* cr = cairo_create(surface);
        const cairo_matrix_t m = toCairo(full);
        cairo_set_matrix(cr, &m);
        PicturePattern pattern(image, rx, ry, rw, rh, rotated, dx, dy, dw, dh);
        cairo_rectangle(cr, dx, dy, dw, dh);
        cairo_set_source(cr, pattern.get());
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
        s.cache.store(entry, std::move(copy));
      }
    }
    if (entry.ready()) {
      ++stats_.cachedDraws;
      cairo_save(s.cr);
      cairo_identity_matrix(s.cr);
      cairo_set_source_surface(s.cr, entry.surface, px, py);
      cairo_pattern_set_filter(cairo_get_source(s.cr), CAIRO_FILTER_NEAREST);
      cairo_rectangle(s.cr, px, py, pw, ph);
      if (opacity == 255) {
        cairo_fill(s.cr);
      } else {
        cairo_clip(s.cr);
        cairo_paint_with_alpha(s.cr, opacity / 255.0);
      }
      cairo_restore(s.cr);
      return;
    }
  }

  cairo_save(s.cr);
  s.setMatrix(nodeToWorld);
  cairo_rectangle(s.cr, dx, dy, dw, dh);
  PicturePattern pattern(image, rx, ry, rw, rh, rotated, dx, dy, dw, dh);
  if (!tinted && opacity == 255) {
    // The common case: one fill, no clip (a clip costs a mask pass in cairo).
    cairo_set_source(s.cr, pattern.get());
    cairo_fill(s.cr);
  } else if (!tinted) {
    cairo_clip(s.cr);
    cairo_set_source(s.cr, pattern.get());
    cairo_paint_with_alpha(s.cr, opacity / 255.0);
  } else {
    cairo_clip(s.cr);
    cairo_push_group(s.cr);
    cairo_set_source(s.cr, pattern.get());
    cairo_paint(s.cr);
    cairo_set_operator(s.cr, CAIRO_OPERATOR_MULTIPLY);
    cairo_set_source_rgb(s.cr, tint.r / 255.0, tint.g / 255.0, tint.b / 255.0);
    cairo_paint(s.cr);
    cairo_set_operator(s.cr, CAIRO_OPERATOR_DEST_IN);
    cairo_set_source(s.cr, pattern.get());
    cairo_paint(s.cr);
    cairo_pop_group_to_source(s.cr);
    cairo_set_operator(s.cr, CAIRO_OPERATOR_OVER);
    cairo_paint_with_alpha(s.cr, opacity / 255.0);
  }
  cairo_restore(s.cr);
}

void CairoRenderer::fillPolygon(const Vec2* points, int count, Color4F fill, float borderWidth,
                                Color4F border, const AffineTransform& nodeToWorld, uint8_t opacity) {
  Impl& s = *impl_;
  if ((!s.cr && !s.recording) || !points || count < 3 || opacity == 0) return;
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return;
  if (s.recording) {
    s.put(kTagPolygon), s.put(count);
    for (int i = 0; i < count; ++i) s.put(points[i].x), s.put(points[i].y);
    s.putColor(fill), s.put(borderWidth), s.putColor(border), s.putTransform(nodeToWorld), s.put(opacity);
    return;
  }
  if (!s.beginDraw(nodeToWorld)) return;
  ++stats_.drawCalls;
  cairo_move_to(s.cr, points[0].x, points[0].y);
  for (int i = 1; i < count; ++i) cairo_line_to(s.cr, points[i].x, points[i].y);
  cairo_close_path(s.cr);
  s.setColor(fill, opacity);
  const bool stroke = std::isfinite(borderWidth) && borderWidth > 0.f;
  if (stroke) {
    cairo_fill_preserve(s.cr);
    cairo_set_line_width(s.cr, borderWidth);
    cairo_set_line_join(s.cr, CAIRO_LINE_JOIN_MITER);
    s.setColor(border, opacity);
    cairo_stroke(s.cr);
  } else {
    cairo_fill(s.cr);
  }
  cairo_restore(s.cr);
}

void CairoRenderer::fillCircle(const Vec2& center, float radius, Color4F fill,
                               const AffineTransform& nodeToWorld, uint8_t opacity) {
  Impl& s = *impl_;
  if ((!s.cr && !s.recording) || opacity == 0 || !(radius > 0.f) || !std::isfinite(radius) ||
      !std::isfinite(center.x) || !std::isfinite(center.y))
    return;
  if (s.recording) {
    s.put(kTagCircle), s.put(center.x), s.put(center.y), s.put(radius), s.putColor(fill);
    s.putTransform(nodeToWorld), s.put(opacity);
    return;
  }
  if (!s.beginDraw(nodeToWorld)) return;
  ++stats_.drawCalls;
  cairo_arc(s.cr, center.x, center.y, radius, 0, 2 * M_PI);
  s.setColor(fill, opacity);
  cairo_fill(s.cr);
  cairo_restore(s.cr);
}

void CairoRenderer::fillRect(const Rect& rect, Color4B color, const AffineTransform& nodeToWorld,
                             uint8_t opacity) {
  Impl& s = *impl_;
  if ((!s.cr && !s.recording) || opacity == 0 || !std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y) ||
      !std::isfinite(rect.size.width) || !std::isfinite(rect.size.height))
    return;
  if (s.recording) {
    s.put(kTagRect), s.put(rect), s.put(color), s.putTransform(nodeToWorld), s.put(opacity);
    return;
  }
  if (!s.beginDraw(nodeToWorld)) return;
  ++stats_.drawCalls;
  cairo_rectangle(s.cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  s.setColor(Color4F(color), opacity);
  cairo_fill(s.cr);
  cairo_restore(s.cr);
}

void CairoRenderer::drawText(const TextStyle& style, const std::string& utf8, const Size& box,
                             const AffineTransform& nodeToWorld, uint8_t opacity) {
  Impl& s = *impl_;
  if ((!s.cr && !s.recording) || opacity == 0 || utf8.empty()) return;
  if (s.recording) {
    s.put(kTagText), s.putText(style.fontFile), s.putText(style.fontFamily), s.put(style.fontSize);
    s.put(style.color), s.put(style.hAlign), s.put(style.vAlign), s.put(style.lineSpacing), s.put(style.bold);
    s.putText(utf8), s.put(box), s.putTransform(nodeToWorld), s.put(opacity);
    return;
  }
  const float boxW = std::isfinite(box.width) && box.width > 0.f ? box.width : 0.f;
  PangoLayout* layout = TextLayout::get(style, utf8, boxW);
  const Size size = TextLayout::sizeOf(layout);
  const float boxH = std::isfinite(box.height) && box.height > 0.f ? box.height : size.height;
  float top = boxH;  // node y of the text's top edge
  if (style.vAlign == TextStyle::MIDDLE) top = (boxH + size.height) / 2;
  else if (style.vAlign == TextStyle::BOTTOM) top = size.height;
  if (!s.beginDraw(nodeToWorld)) return;
  ++stats_.drawCalls;
  cairo_translate(s.cr, 0, top);
  cairo_scale(s.cr, 1, -1);  // pango lays out downward
  s.setColor(Color4F(style.color), opacity);
  pango_cairo_show_layout(s.cr, layout);
  cairo_restore(s.cr);
}

}  // namespace engine
