// FrameRecorder: the walk of the node tree that every renderer shares. Nodes draw themselves
// through it (it is the Renderer they see); it draws nothing and writes each call into a
// FrameRecord, which a backend then replays.
//
// Walk order per node: invisible nodes are skipped with their subtree; children with z < 0,
// then the node's own draw(), then the other children. Opacity multiplies down the tree, except
// below a node whose cascade opacity is off (its opacity then fades only itself; clipping nodes
// always cascade). LayerColor nodes are filled with their colour here (no draw of their own).
// A ClippingNode records its stencil's calls and then its content's, bracketed (see
// FrameRecord). A running TransitionCrossFade records its outgoing scene and then its incoming
// one, each bracketed with that scene's opacity, then the transition's own children.
// Calls that cannot draw anything (no pixels, zero opacity, a degenerate region or transform)
// are left out. Main thread only.
#pragma once

#include "engine/render/FrameRecord.h"
#include "engine/render/Renderer.h"
#include "engine/render/Viewport.h"

namespace engine {

class Node;
class TransitionCrossFade;

class FrameRecorder : public Renderer {
 public:
  // The frame of `root` seen through `viewport`; the key starts with the viewport and the
  // background. A null root or an empty viewport gives a record with no commands.
  void recordFrame(Node* root, const Viewport& viewport, Color4B background, FrameRecord& out);
  // The subtree of `node` as it is, the node placed by `nodeToPixel` (its own position ignored).
  void recordSubtree(Node* node, const AffineTransform& nodeToPixel, FrameRecord& out);
  // Nodes the last record walked.
  int nodesVisited() const { return nodesVisited_; }

  void drawTexture(const Texture2D& texture, const Rect& textureRect, bool rotated, const Rect& localDest,
                   const AffineTransform& nodeToWorld, uint8_t opacity,
                   Color3B tint = Color3B(255, 255, 255)) override;
  void drawTileGrid(const Texture2D& picture, const TileGrid& grid, const Rect& localDest,
                    const AffineTransform& nodeToWorld, uint8_t opacity) override;
  void fillPolygon(const Vec2* points, int count, Color4F fill, float borderWidth, Color4F border,
                   const AffineTransform& nodeToWorld, uint8_t opacity) override;
  void fillCircle(const Vec2& center, float radius, Color4F fill, const AffineTransform& nodeToWorld,
                  uint8_t opacity) override;
  void fillRect(const Rect& rect, Color4B color, const AffineTransform& nodeToWorld, uint8_t opacity) override;
  void drawText(const TextStyle& style, const std::string& utf8, const Size& box,
                const AffineTransform& nodeToWorld, uint8_t opacity) override;

 private:
  void visit(Node* node, const AffineTransform& parentToWorld, uint8_t parentOpacity);
  // The node's children and its own draw, with its transform and opacity already worked out
  // (`parentOpacity` is what children get when the node does not cascade its opacity).
  void visitContent(Node* node, const AffineTransform& nodeToWorld, uint8_t opacity, uint8_t parentOpacity);
  void visitCrossFade(TransitionCrossFade* fade);
  void visitClipping(Node* node, const AffineTransform& nodeToWorld, uint8_t opacity);
  void drawSelf(Node* node, const AffineTransform& nodeToWorld, uint8_t opacity);
  // World-space bounds of what a stencil subtree covers: content rectangles, and the shapes of
  // draw nodes (whose content size is usually zero).
  void stencilBounds(Node* node, const AffineTransform& parentToWorld, Rect& bounds, bool& any) const;

  // Starts a command touching `bounds` (frame pixels), grown by `margin`, or touching anything.
  DrawCommand& command(DrawCommand::Kind kind, const Rect& bounds, float margin);
  DrawCommand& unboundedCommand(DrawCommand::Kind kind);
  template <class T>
  void put(const T& value);
  void putText(const std::string& text);
  void putTransform(const AffineTransform& t);
  void putColor(const Color4F& c);

  FrameRecord* out_ = nullptr;
  AffineTransform worldToPixel_;
  int nodesVisited_ = 0;
};

}  // namespace engine
