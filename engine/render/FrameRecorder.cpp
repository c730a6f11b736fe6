// FrameRecorder: the scene walk and the recording of draw calls.
#include "engine/render/FrameRecorder.h"

#include <algorithm>
#include <cmath>

#include "engine/actions/TransitionCrossFade.h"
#include "engine/base/LayerColor.h"
#include "engine/base/Node.h"
#include "engine/gfx/ClippingNode.h"
#include "engine/gfx/DrawNode.h"
#include "engine/gfx/Texture2D.h"

namespace engine {

namespace {

// What a key entry is; every entry starts with one.
enum RecordTag : unsigned char {
  // The underlying type is unsigned char, so put() adds exactly one byte for a tag.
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

bool finite(const AffineTransform& t) {
  return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
         std::isfinite(t.tx) && std::isfinite(t.ty);
}

// Also refuses a transform that flattens the picture to a line or a point, since it has no
// inverse. The determinant is taken in double: a scale of 0.001 on both axes gives 1e-6 and
// passes, a scale of 0 on either axis gives 0 and does not.
bool drawable(const AffineTransform& t) {
  return finite(t) && std::fabs(static_cast<double>(t.a) * t.d - static_cast<double>(t.b) * t.c) > 1e-12;
}

// Product of two opacities on the 0..255 scale, rounded to nearest: 128 and 128 give (16384 + 127)
// / 255 = 64, and 255 leaves the other value as it is.
uint8_t multiply(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a * b + 127) / 255); }

}  // namespace

// Appends the raw bytes of a value to the key. Records are compared byte by byte, so T must have
// no padding and no pointer to owned data, or equal calls could compare as different. Needs `out_`
// set.
template <class T>
void FrameRecorder::put(const T& value) {
  const auto* p = reinterpret_cast<const unsigned char*>(&value);
  out_->key.insert(out_->key.end(), p, p + sizeof(T));
}

void FrameRecorder::putText(const std::string& text) {
  // The length goes first so that neighbouring strings cannot run together: "ab" then "c" and "a"
  // then "bc" would otherwise leave the same bytes.
  put(text.size());
  out_->key.insert(out_->key.end(), text.begin(), text.end());
}

void FrameRecorder::putTransform(const AffineTransform& t) {
  // Laid out by hand as a b c d tx ty, the order DrawCommand::fullByte promises to whoever reads
  // the transform back from the key.
  const float v[6] = {t.a, t.b, t.c, t.d, t.tx, t.ty};
  put(v);
}

void FrameRecorder::putColor(const Color4F& c) {
  const float v[4] = {c.r, c.g, c.b, c.a};
  put(v);
}

// Opens a call whose extent is known: `bounds` in frame pixels, grown by `margin` on each side.
// Call it before putting the call's bytes, because the span begins at the key's present end and
// runs to the next span's beginning. The reference points into a vector, so it holds only until
// the next command is added.
DrawCommand& FrameRecorder::command(DrawCommand::Kind kind, const Rect& bounds, float margin) {
  const FrameRecord::Span span{out_->key.size(), true, bounds.getMinX() - margin, bounds.getMinY() - margin,
                               bounds.getMaxX() + margin, bounds.getMaxY() + margin};
  // An infinite or NaN extent cannot be turned into a damage rectangle, so such a call is recorded
  // as one that may touch the whole frame.
  if (!(std::isfinite(span.x0) && std::isfinite(span.y0) && std::isfinite(span.x1) && std::isfinite(span.y1)))
    return unboundedCommand(kind);
  // Span and command are added as a pair; FrameRecord finds a command's bytes and extent by the
  // same index.
  out_->spans.push_back(span);
  out_->commands.emplace_back();
  out_->commands.back().kind = kind;
  return out_->commands.back();
}

// Opens a call with no known extent. The four zeros are filler: with `bounded` false, damage()
// gives up on rectangles as soon as such a call has no equal in the other frame. The order and
// lifetime rules of command() hold here too.
DrawCommand& FrameRecorder::unboundedCommand(DrawCommand::Kind kind) {
  out_->spans.push_back({out_->key.size(), false, 0, 0, 0, 0});
  out_->commands.emplace_back();
  out_->commands.back().kind = kind;
  return out_->commands.back();
}

void FrameRecorder::recordFrame(Node* root, const Viewport& viewport, Color4B background, FrameRecord& out) {
  out.clear();
  // The drawing methods write to `out_` and return at once when it is null, so it is set just for
  // the length of the walk.
  out_ = &out;
  nodesVisited_ = 0;
  // These bytes form the header, which damage() compares before any call: a new viewport or
  // background means the whole frame is drawn again.
  put(viewport.width), put(viewport.height), put(viewport.scaleX), put(viewport.scaleY);
  put(viewport.visibleOrigin.x), put(viewport.visibleOrigin.y);
  put(background.r), put(background.g), put(background.b), put(background.a);
  out.headerBytes = out.key.size();
  // With no root or an empty viewport the record is still valid, holding the header and no calls.
  if (root && viewport.width > 0 && viewport.height > 0) {
    worldToPixel_ = viewport.designToPixel();
    // Only the root is tested for a cross-fade; one found deeper in the tree is walked like any
    // other node.
    if (auto* fade = dynamic_cast<TransitionCrossFade*>(root)) visitCrossFade(fade);
    else visit(root, AffineTransform::identity(), 255);
  }
  out_ = nullptr;
}

// Records one node and what is below it, placed by `nodeToPixel` instead of by its own transform
// and its parents'. No header is written, so headerBytes stays 0 after clear(). The node's own
// opacity counts, its parents' does not.
void FrameRecorder::recordSubtree(Node* node, const AffineTransform& nodeToPixel, FrameRecord& out) {
  out.clear();
  out_ = &out;
  nodesVisited_ = 0;
  worldToPixel_ = nodeToPixel;
  if (node && node->isVisible()) {
    // The node itself sits at the origin of `nodeToPixel`: walk it with an identity transform.
    const uint8_t opacity = node->getOpacity();
    if (dynamic_cast<ClippingNode*>(node)) {
      visitClipping(node, AffineTransform::identity(), opacity);
    } else {
      const auto& children = node->getChildren();
      // Without cascading, children start from 255, as no parent opacity is known here.
      const uint8_t childOpacity = node->isCascadeOpacityEnabled() ? opacity : 255;
      size_t i = 0;
      for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
        visit(children[i], AffineTransform::identity(), childOpacity);
      drawSelf(node, AffineTransform::identity(), opacity);
      for (; i < children.size(); ++i) visit(children[i], AffineTransform::identity(), childOpacity);
    }
  }
  out_ = nullptr;
}

// Records the outgoing scene and then the incoming one, so the incoming scene is drawn over it.
// Each is wrapped in FADE_SCENE and FADE_END.
void FrameRecorder::visitCrossFade(TransitionCrossFade* fade) {
  ++nodesVisited_;
  for (Scene* scene : {fade->getOutScene(), fade->getInScene()}) {
    if (!scene || !scene->isVisible() || scene->getOpacity() == 0) continue;
    ++nodesVisited_;
    const uint8_t opacity = scene->getOpacity();
    // An index and not a reference, because the scene's calls may make the vector reallocate
    // before `end` is filled in.
    const size_t begin = out_->commands.size();
    unboundedCommand(DrawCommand::Kind::FADE_SCENE).opacity = opacity;
    put(kTagFadeScene), put(opacity);
    // The scene's opacity is carried by FADE_SCENE, so its contents are walked at 255; passing it
    // down as well would apply it twice.
    visitContent(scene, scene->getNodeToParentTransform(), 255, 255);
    // Taken just before FADE_END is added, so it is that command's index: a scene opened at 0 with
    // three calls ends at 4.
    out_->commands[begin].end = out_->commands.size();
    unboundedCommand(DrawCommand::Kind::FADE_END);
    put(kTagFadeEnd);
  }
  // The transition's own children, if any, go over both scenes.
  visitContent(fade, fade->getNodeToParentTransform(), fade->getOpacity(), 255);
}

// An invisible node hides its whole subtree. One with opacity 0 is still walked, since children
// that do not inherit opacity may show; the drawing methods drop the calls that come to 0.
void FrameRecorder::visit(Node* node, const AffineTransform& parentToWorld, uint8_t parentOpacity) {
  if (!node->isVisible()) return;
  ++nodesVisited_;
  // The node's transform applies first, then its parent's. Both opacities go on: with a parent at
  // 255 and a node at 128, the node draws at 128, and its children get 128 if it cascades or 255
  // if it does not.
  visitContent(node, node->getNodeToParentTransform().concat(parentToWorld),
               multiply(parentOpacity, node->getOpacity()), parentOpacity);
}

void FrameRecorder::visitContent(Node* node, const AffineTransform& nodeToWorld, uint8_t opacity,
                                 uint8_t parentOpacity) {
  if (dynamic_cast<ClippingNode*>(node)) {
    visitClipping(node, nodeToWorld, opacity);
    return;
  }
  const auto& children = node->getChildren();
  const uint8_t childOpacity = node->isCascadeOpacityEnabled() ? opacity : parentOpacity;
  size_t i = 0;
  // Children with a negative z-order go behind the node and the rest in front. The loop stops at
  // the first one that is not negative, so it relies on the children being sorted by z-order.
  for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
    visit(children[i], nodeToWorld, childOpacity);
  drawSelf(node, nodeToWorld, opacity);
  for (; i < children.size(); ++i) visit(children[i], nodeToWorld, childOpacity);
}

void FrameRecorder::drawSelf(Node* node, const AffineTransform& nodeToWorld, uint8_t opacity) {
  if (auto* layer = dynamic_cast<LayerColor*>(node)) {
    const Color3B& c = layer->getColor();
    const Size& size = layer->getContentSize();
    // The colour is recorded opaque because the layer's opacity travels separately; the fill comes
    // before draw(), so what the node draws itself lies on top.
    fillRect(Rect(0, 0, size.width, size.height), Color4B(c.r, c.g, c.b, 255), nodeToWorld, opacity);
  }
  node->draw(*this, nodeToWorld, opacity);
}

// Records a clip as CLIP, stencil calls, CLIP_CONTENT, clipped calls, CLIP_END. The cast needs no
// check because callers have tested the type. Here the opacity passes to the children whether or
// not the node cascades it.
void FrameRecorder::visitClipping(Node* node, const AffineTransform& nodeToWorld, uint8_t opacity) {
  auto* clip = static_cast<ClippingNode*>(node);
  const auto& children = node->getChildren();
  auto drawContent = [&]() {
    size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
      visit(children[i], nodeToWorld, opacity);
    drawSelf(node, nodeToWorld, opacity);
    for (; i < children.size(); ++i) visit(children[i], nodeToWorld, opacity);
  };
  Node* stencil = clip->getStencil();
  // With no stencil there is nothing to clip by, and the contents are recorded without clip
  // commands.
  if (!stencil) {
    drawContent();
    return;
  }
  const size_t begin = out_->commands.size();
  {
    // `c` is used only inside this block: visiting the stencil adds commands and may move it.
    DrawCommand& c = unboundedCommand(DrawCommand::Kind::CLIP);
    c.nodeToWorld = nodeToWorld;
    c.opacity = opacity;
    c.alphaThreshold = clip->getAlphaThreshold();
    c.inverted = clip->isInverted();
    bool any = false;
    stencilBounds(stencil, nodeToWorld, c.stencilBounds, any);
    c.hasBounds = any;
  }
  put(kTagClip), put(clip->getAlphaThreshold()), put(clip->isInverted());
  putTransform(nodeToWorld);
  // The stencil is walked at full opacity, so fading the clipping node does not change the
  // stencil's own calls.
  visit(stencil, nodeToWorld, 255);
  // With CLIP at 5 and two stencil calls at 6 and 7, `content` is 8; three clipped calls at 9 to
  // 11 then make `end` 12.
  out_->commands[begin].content = out_->commands.size();
  unboundedCommand(DrawCommand::Kind::CLIP_CONTENT);
  put(kTagClipContent);
  drawContent();
  out_->commands[begin].end = out_->commands.size();
  unboundedCommand(DrawCommand::Kind::CLIP_END);
  put(kTagClipEnd);
}

// Grows `bounds` in world units, not pixels, by the visible nodes under `node`. `any` tells
// whether `bounds` holds something yet; while it is false the rectangle must not be used or merged
// with.
void FrameRecorder::stencilBounds(Node* node, const AffineTransform& parentToWorld, Rect& bounds, bool& any) const {
  if (!node->isVisible()) return;
  const AffineTransform nodeToWorld = node->getNodeToParentTransform().concat(parentToWorld);
  // Descendants are left out too, as their transforms would be built on this one.
  if (!finite(nodeToWorld)) return;
  Rect local(Vec2(), node->getContentSize());
  bool has = local.size.width > 0 && local.size.height > 0;
  if (auto* shapes = dynamic_cast<DrawNode*>(node)) {
    for (const DrawNode::Shape& shape : shapes->getShapes()) {
      // A dot reaches its radius around its point; other shapes reach half their border width
      // beyond their points.
      const float grow = shape.kind == DrawNode::Shape::Kind::DOT ? shape.radius : shape.borderWidth / 2;
      for (const Vec2& p : shape.points) {
        const Rect r(p.x - grow, p.y - grow, 2 * grow, 2 * grow);
        // Without a content size the first point starts the box, instead of stretching it from the
        // origin: a dot of radius 5 at (100, 50) gives x 95 to 105 and y 45 to 55.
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

void FrameRecorder::drawTexture(const Texture2D& texture, const Rect& textureRect, bool rotated,
                                const Rect& localDest, const AffineTransform& nodeToWorld, uint8_t opacity,
                                Color3B tint) {
  if (!out_ || opacity == 0) return;
  const Image& image = texture.getImage();
  if (image.empty()) return;
  const double dw = localDest.size.width, dh = localDest.size.height;
  // Written as !(x > limit) so that NaN is refused as well. Negative sizes pass, since only the
  // magnitude is tested.
  if (!(std::fabs(dw) > 1e-6) || !(std::fabs(dh) > 1e-6) || !std::isfinite(dw) || !std::isfinite(dh) ||
      !std::isfinite(localDest.origin.x) || !std::isfinite(localDest.origin.y))
    return;
  // The region of the texture actually used (a rotated frame lies on its side).
  const double regionW = rotated ? textureRect.size.height : textureRect.size.width;
  // A rotated 40 × 20 textureRect covers a region 20 wide and 40 high in the picture.
  const double regionH = rotated ? textureRect.size.width : textureRect.size.height;
  const int rx = static_cast<int>(std::floor(textureRect.origin.x));
  const int ry = static_cast<int>(std::floor(textureRect.origin.y));
  const int rw = static_cast<int>(std::lround(regionW));
  const int rh = static_cast<int>(std::lround(regionH));
  // A region that is empty or reaches outside the image is dropped whole, not cut to fit, so a
  // recorded region lies inside the picture.
  if (!std::isfinite(textureRect.origin.x) || !std::isfinite(textureRect.origin.y) || rw <= 0 || rh <= 0 || rx < 0 ||
      ry < 0 || rx + rw > image.width || ry + rh > image.height)
    return;
  const AffineTransform full = nodeToWorld.concat(worldToPixel_);
  if (!drawable(full)) return;
  // Room for bilinear edges, snapping and a zooming picture's quantised size.
  const Rect drawn = full.apply(localDest);
  // The margin grows with the drawn size: 200 × 100 pixels get 2 + 0.03 × 200 = 8 on every side.
  DrawCommand& c = command(DrawCommand::Kind::TEXTURE, drawn, 2.f + 0.03f * std::max(drawn.size.width, drawn.size.height));
  c.texture = &texture;
  c.textureRect = textureRect;
  c.rotated = rotated;
  c.regionX = rx, c.regionY = ry, c.regionW = rw, c.regionH = rh;
  c.localDest = localDest;
  c.nodeToWorld = nodeToWorld;
  c.full = full;
  c.opacity = opacity;
  c.tint = tint;
  // The version goes in beside the pointer so that the same texture object with a new version does
  // not match its old entry. The region is not put, since it follows from textureRect and
  // `rotated`.
  put(kTagTexture), put(&texture), put(texture.getVersion()), put(textureRect), put(rotated);
  put(localDest);
  // Counted from the start of the whole key, not of this call's span, and so it must be read right
  // before the transform is put.
  c.fullByte = out_->key.size();
  putTransform(full), put(opacity), put(tint);
  c.motionByte = out_->key.size();
  // One byte held for the backend's note. It lies inside this call's span, so a changed note makes
  // the call compare as different.
  put(false);
}

void FrameRecorder::drawTileGrid(const Texture2D& picture, const TileGrid& grid, const Rect& localDest,
                                 const AffineTransform& nodeToWorld, uint8_t opacity) {
  const size_t before = out_ ? out_->commands.size() : 0;
  Renderer::drawTileGrid(picture, grid, localDest, nodeToWorld, opacity);
  // The grid is attached only if the base class's drawing added a command; otherwise it would land
  // on whatever call came before. The pointer is borrowed, so the grid must outlive the record's
  // replay.
  if (out_ && out_->commands.size() > before) out_->commands.back().grid = &grid;
}

void FrameRecorder::fillPolygon(const Vec2* points, int count, Color4F fill, float borderWidth, Color4F border,
                                const AffineTransform& nodeToWorld, uint8_t opacity) {
  if (!out_ || !points || count < 3 || opacity == 0) return;
  // All points are checked before anything is recorded, so a bad one leaves no half-written
  // command.
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return;
  float minX = points[0].x, minY = points[0].y, maxX = minX, maxY = minY;
  for (int i = 1; i < count; ++i) {
    minX = std::min(minX, points[i].x), minY = std::min(minY, points[i].y);
    maxX = std::max(maxX, points[i].x), maxY = std::max(maxY, points[i].y);
  }
  // The box is grown by the full border width; a NaN, infinite or negative width adds nothing.
  const float grow = std::isfinite(borderWidth) && borderWidth > 0.f ? borderWidth : 0.f;
  const Rect shape(minX - grow, minY - grow, maxX - minX + 2 * grow, maxY - minY + 2 * grow);
  DrawCommand& c = command(DrawCommand::Kind::POLYGON, nodeToWorld.concat(worldToPixel_).apply(shape), 2.f);
  // Read before the points are appended, so it indexes the first of this polygon's own.
  c.firstPoint = out_->points.size();
  c.pointCount = count;
  c.fill = fill, c.borderWidth = borderWidth, c.border = border, c.nodeToWorld = nodeToWorld, c.opacity = opacity;
  out_->points.insert(out_->points.end(), points, points + count);
  put(kTagPolygon), put(count);
  for (int i = 0; i < count; ++i) put(points[i].x), put(points[i].y);
  putColor(fill), put(borderWidth), putColor(border), putTransform(nodeToWorld), put(opacity);
}

void FrameRecorder::fillCircle(const Vec2& center, float radius, Color4F fill, const AffineTransform& nodeToWorld,
                               uint8_t opacity) {
  if (!out_ || opacity == 0 || !(radius > 0.f) || !std::isfinite(radius) || !std::isfinite(center.x) ||
      !std::isfinite(center.y))
    return;
  // The extent is that of the circle's bounding square: radius 10 at (50, 50) gives 40 to 60 on
  // both axes before the transform.
  DrawCommand& c = command(DrawCommand::Kind::CIRCLE,
                           nodeToWorld.concat(worldToPixel_).apply(Rect(center.x - radius, center.y - radius,
                                                                         2 * radius, 2 * radius)),
                           2.f);
  c.center = center, c.radius = radius, c.fill = fill, c.nodeToWorld = nodeToWorld, c.opacity = opacity;
  put(kTagCircle), put(center.x), put(center.y), put(radius), putColor(fill);
  putTransform(nodeToWorld), put(opacity);
}

void FrameRecorder::fillRect(const Rect& rect, Color4B color, const AffineTransform& nodeToWorld, uint8_t opacity) {
  if (!out_ || opacity == 0 || !std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y) ||
      !std::isfinite(rect.size.width) || !std::isfinite(rect.size.height))
    return;
  DrawCommand& c = command(DrawCommand::Kind::RECT, nodeToWorld.concat(worldToPixel_).apply(rect), 2.f);
  c.rect = rect, c.color = color, c.nodeToWorld = nodeToWorld, c.opacity = opacity;
  // The colour keeps its own alpha and the opacity is put separately; the two are not multiplied
  // here.
  put(kTagRect), put(rect), put(color), putTransform(nodeToWorld), put(opacity);
}

void FrameRecorder::drawText(const TextStyle& style, const std::string& utf8, const Size& box,
                             const AffineTransform& nodeToWorld, uint8_t opacity) {
  if (!out_ || opacity == 0 || utf8.empty()) return;
  // The text is not measured here, so its extent is unknown and any change to it has the whole
  // frame drawn again.
  DrawCommand& c = unboundedCommand(DrawCommand::Kind::TEXT);
  c.text = out_->texts.size();
  c.box = box, c.nodeToWorld = nodeToWorld, c.opacity = opacity;
  out_->texts.push_back({style, utf8});
  // The style is put field by field: the raw bytes of its strings would record their internals
  // instead of their characters.
  put(kTagText), putText(style.fontFile), putText(style.fontFamily), put(style.fontSize);
  put(style.color), put(style.hAlign), put(style.vAlign), put(style.lineSpacing), put(style.bold);
  putText(utf8), put(box), putTransform(nodeToWorld), put(opacity);
}

}  // namespace engine
