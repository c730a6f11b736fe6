#include "engine/ui/WidgetImage.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/gfx/ArtScale.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/gfx/Texture2D.h"
#include "engine/gfx/TextureCache.h"
#include "engine/render/Renderer.h"

namespace engine {
namespace ui {

bool WidgetImage::load(const std::string& name, Widget::TextureResType source) {
  clear();
  if (name.empty()) return true;
  SpriteFrame* frame = nullptr;
  if (source == Widget::TextureResType::PLIST) {
    frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame) log("UI", "no sprite frame named \"%s\"", name.c_str());
  } else {
    Texture2D* texture = TextureCache::getInstance()->addImage(name);
    if (texture)
      frame = SpriteFrame::createWithTexture(texture);
    else
      log("UI", "cannot load image \"%s\"", name.c_str());
  }
  if (!frame) return false;
  frame_ = frame;
  name_ = name;
  return true;
}

void WidgetImage::loadFrame(SpriteFrame* frame) {
  clear();
  frame_ = frame;
  if (frame) name_ = frame->getName();
}

void WidgetImage::clear() {
  frame_.reset();
  name_.clear();
}

Size WidgetImage::getSize() const {
  if (!frame_) return Size();
  Size original = frame_->getOriginalSizeInPoints();
  if (original.width <= 0 || original.height <= 0) original = frame_->getRectInPoints().size;
  return original;
}

void WidgetImage::drawPart(Renderer& renderer, const Rect& part, const Rect& dest,
                           const AffineTransform& nodeToWorld, uint8_t opacity,
                           const Color3B& tint) const {
  const Rect& r = frame_->getRect();
  Rect inTexture;
  if (frame_->isRotated()) {
    // The packer stored the picture turned 90° clockwise: the upright point (u, v) sits at
    // (height - v, u) of the stored region, so an upright part starts at the stored region's
    // (height - bottom of the part, left of the part).
    inTexture = Rect(r.origin.x + r.size.height - part.getMaxY(), r.origin.y + part.origin.x,
                     part.size.width, part.size.height);
  } else {
    inTexture = Rect(r.origin.x + part.origin.x, r.origin.y + part.origin.y, part.size.width,
                     part.size.height);
  }
  renderer.drawTexture(*frame_->getTexture(), inTexture, frame_->isRotated(), dest, nodeToWorld,
                       opacity, tint);
}

void WidgetImage::draw(Renderer& renderer, const Rect& dest, const AffineTransform& nodeToWorld,
                       uint8_t opacity, const Color3B& tint) const {
  if (!frame_ || dest.size.width <= 0 || dest.size.height <= 0) return;
  const Size trimmed = frame_->getRect().size;
  Size original = frame_->getOriginalSize();
  if (original.width <= 0 || original.height <= 0) original = trimmed;
  // Where the trimmed picture lies inside the untrimmed one (pixels, y up), scaled onto dest.
  const Vec2& offset = frame_->getOffset();
  const float left = (original.width - trimmed.width) / 2 + offset.x;
  const float bottom = (original.height - trimmed.height) / 2 + offset.y;
  const float sx = dest.size.width / original.width;
  const float sy = dest.size.height / original.height;
  const Rect part(dest.origin.x + left * sx, dest.origin.y + bottom * sy, trimmed.width * sx,
                  trimmed.height * sy);
  drawPart(renderer, Rect(0, 0, trimmed.width, trimmed.height), part, nodeToWorld, opacity, tint);
}

namespace {

// Moves the coordinates out[1] and out[2] (node units along one axis) onto the nearest whole
// device pixel of that axis, where pixel = scale * coordinate + offset, keeping them in order
// between out[0] and out[3].
void snapInnerEdges(float out[4], float scale, float offset) {
  if (!(std::fabs(scale) > 1e-6f) || !std::isfinite(scale) || !std::isfinite(offset)) return;
  for (int i = 1; i <= 2; ++i) {
    const float snapped = (std::nearbyint(scale * out[i] + offset) - offset) / scale;
    if (std::isfinite(snapped)) out[i] = snapped;
  }
  out[1] = std::clamp(out[1], out[0], out[3]);
  out[2] = std::clamp(out[2], out[1], out[3]);
}

// Design units to the pixels of the frame the Stage's view is drawn into (y down), the same
// step the renderer takes for a frame.
AffineTransform viewToPixel() {
  const View* view = Stage::getInstance()->getView();
  if (!view) return AffineTransform::identity();
  const float sx = view->getScaleX(), sy = view->getScaleY();
  const Vec2 origin = view->getVisibleOrigin();
  return {sx, 0.f, 0.f, -sy, -origin.x * sx, std::round(view->getFrameSize().height) + origin.y * sy};
}

}  // namespace

std::vector<WidgetImage::Slice> WidgetImage::nineSlices(const Size& picture, const Rect& capInsets,
                                                        const Rect& dest, float pixelsPerUnit,
                                                        const AffineTransform& nodeToPixel) {
  std::vector<Slice> slices;
  if (picture.width <= 0 || picture.height <= 0 || dest.size.width <= 0 ||
      dest.size.height <= 0 || !(pixelsPerUnit > 0))
    return slices;

  // Centre rectangle in picture pixels, clamped into the picture. Its edges go to whole pixels:
  // the renderer samples whole pixels, so a fractional edge would drop a column or row at the
  // picture's far edge and repeat one at the cut.
  Rect centre(capInsets.origin * pixelsPerUnit, capInsets.size * pixelsPerUnit);
  if (capInsets.size.width <= 0 && capInsets.size.height <= 0 && capInsets.origin == Vec2())
    centre = Rect(picture.width / 3, picture.height / 3, picture.width / 3, picture.height / 3);
  const float cx0 = std::clamp(std::round(centre.getMinX()), 0.f, picture.width);
  const float cx1 = std::clamp(std::round(centre.getMaxX()), cx0, picture.width);
  const float cy0 = std::clamp(std::round(centre.getMinY()), 0.f, picture.height);
  const float cy1 = std::clamp(std::round(centre.getMaxY()), cy0, picture.height);

  // Source columns (x) and rows (y down) in pixels.
  const float srcX[4] = {0, cx0, cx1, picture.width};
  const float srcY[4] = {0, cy0, cy1, picture.height};

  // Destination columns: corners keep their size in design units unless they do not fit.
  auto edges = [&](float start, float firstCap, float lastCap, float length, float out[4]) {
    float a = firstCap / pixelsPerUnit;
    float b = lastCap / pixelsPerUnit;
    if (a + b > length && a + b > 0) {
      const float k = length / (a + b);
      a *= k;
      b *= k;
    }
    out[0] = start;
    out[1] = start + a;
    out[2] = start + length - b;
    out[3] = start + length;
  };
  float dstX[4];
  float dstRowsUp[4];  // from the bottom edge upward
  edges(dest.origin.x, cx0, picture.width - cx1, dest.size.width, dstX);
  edges(dest.origin.y, picture.height - cy1, cy0, dest.size.height, dstRowsUp);
  // Inner cuts on whole device pixels: slices that meet inside a pixel each cover it partly,
  // and the two partial coverages add up to less than the whole pixel, so the backdrop would
  // show through as a thin line. The outer edges stay where they are and blend as usual. Only
  // for an unrotated node, where a node axis is a pixel axis.
  if (std::fabs(nodeToPixel.b) < 1e-6f && std::fabs(nodeToPixel.c) < 1e-6f) {
    snapInnerEdges(dstX, nodeToPixel.a, nodeToPixel.tx);
    snapInnerEdges(dstRowsUp, nodeToPixel.d, nodeToPixel.ty);
  }

  for (int row = 0; row < 3; ++row) {      // picture rows, top first
    const int up = 2 - row;                // the same row counted from the bottom
    for (int col = 0; col < 3; ++col) {
      const Rect source(srcX[col], srcY[row], srcX[col + 1] - srcX[col], srcY[row + 1] - srcY[row]);
      const Rect target(dstX[col], dstRowsUp[up], dstX[col + 1] - dstX[col],
                        dstRowsUp[up + 1] - dstRowsUp[up]);
      if (source.size.width <= 0 || source.size.height <= 0 || target.size.width <= 0 ||
          target.size.height <= 0)
        continue;
      slices.push_back({source, target});
    }
  }
  return slices;
}

void WidgetImage::drawNineSlice(Renderer& renderer, const Rect& capInsets, const Rect& dest,
                                const AffineTransform& nodeToWorld, uint8_t opacity,
                                const Color3B& tint) const {
  if (!frame_) return;
  const AffineTransform nodeToPixel = nodeToWorld.concat(viewToPixel());
  for (const Slice& slice :
       nineSlices(frame_->getRect().size, capInsets, dest, ArtScale::factor(), nodeToPixel))
    drawPart(renderer, slice.source, slice.dest, nodeToWorld, opacity, tint);
}

}  // namespace ui
}  // namespace engine
