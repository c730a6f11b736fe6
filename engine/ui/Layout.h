// Layout: a widget that places its widget children and can draw a background.
//
// Types:
// - ABSOLUTE (the default): children stay where they are put.
// - VERTICAL: children stacked top to bottom in child order (z-order, then arrival), each
//   child's top and bottom margins kept around it; LinearLayoutParameter gravity places it
//   across (see there). Children without a linear parameter stack at the left with no margins.
// - HORIZONTAL: the same left to right.
// - RELATIVE: children with a RelativeLayoutParameter are aligned to the layout or to a named
//   sibling (see there); children without one stay where they are.
// Only widget children take part; other nodes stay where they are. Children are measured by
// their bounding boxes (content size with scale) in the layout's space.
//
// When: a layout is laid out again when it is dirty (its type or size changed, a child was added
// or removed anywhere, a child's size, anchor or parameter changed, or requestDoLayout was
// called), at the latest when it is drawn, when it enters the stage and before a hit test of one
// of its descendants. forceDoLayout lays out at once. Moving a child by hand does not mark the
// layout dirty.
//
// Background: a colour (SOLID, with its own opacity) filling the content rectangle, and over it
// an image: nine-sliced onto the content rectangle when scale-9 is on, otherwise at the image's
// own size, centred.
#pragma once

#include <string>

#include "engine/ui/Widget.h"
#include "engine/ui/WidgetImage.h"

namespace engine {
namespace ui {

class Layout : public Widget {
 public:
  enum class Type { ABSOLUTE, VERTICAL, HORIZONTAL, RELATIVE };
  enum class BackGroundColorType { NONE, SOLID };

  // An autoreleased layout (ABSOLUTE, no background, size zero), or null when init() fails.
  static Layout* create();
  bool init() override;
  const char* typeName() const override { return "Layout"; }

  void setLayoutType(Type type);
  Type getLayoutType() const { return type_; }

  // Marks the layout dirty; it is laid out before it is next drawn or hit.
  void requestDoLayout() { dirty_ = true; }
  void doLayoutIfDirty();
  void forceDoLayout();
  // Lays out every dirty layout under `root` (itself included), outer ones first, as the next
  // draw would: what reads positions between frames (a scene dump) sees the next frame's.
  static void doLayoutOfTree(Node* root);

  // An empty name removes the image. A name that cannot be loaded leaves no image (log line).
  void setBackGroundImage(const std::string& name, TextureResType type = TextureResType::LOCAL);
  void removeBackGroundImage() { background_.clear(); }
  const std::string& getBackGroundImageName() const { return background_.getName(); }
  void setBackGroundImageScale9Enabled(bool enabled) { backgroundScale9_ = enabled; }
  bool isBackGroundImageScale9Enabled() const { return backgroundScale9_; }
  // See WidgetImage for what the insets mean.
  void setBackGroundImageCapInsets(const Rect& insets) { backgroundInsets_ = insets; }
  const Rect& getBackGroundImageCapInsets() const { return backgroundInsets_; }
  // Size of the background image in design units; zero without one.
  Size getBackGroundImageTextureSize() const { return background_.getSize(); }

  void setBackGroundColorType(BackGroundColorType type) { colorType_ = type; }
  BackGroundColorType getBackGroundColorType() const { return colorType_; }
  void setBackGroundColor(const Color3B& color) { backgroundColor_ = color; }
  const Color3B& getBackGroundColor() const { return backgroundColor_; }
  void setBackGroundColorOpacity(uint8_t opacity) { backgroundOpacity_ = opacity; }
  uint8_t getBackGroundColorOpacity() const { return backgroundOpacity_; }

  void draw(Renderer& renderer, const AffineTransform& nodeToWorld, uint8_t opacity) override;
  void onEnter() override;

 protected:
  Layout() = default;
  void onSizeChanged() override { dirty_ = true; }

 private:
  void applyPercentSizes();
  void doLinearLayout(bool vertical);
  void doRelativeLayout();

  Type type_ = Type::ABSOLUTE;
  bool dirty_ = true;
  uint64_t laidOutVersion_ = 0;

  WidgetImage background_;
  bool backgroundScale9_ = false;
  Rect backgroundInsets_;
  BackGroundColorType colorType_ = BackGroundColorType::NONE;
  Color3B backgroundColor_{255, 255, 255};
  uint8_t backgroundOpacity_ = 255;
};

}  // namespace ui
}  // namespace engine
