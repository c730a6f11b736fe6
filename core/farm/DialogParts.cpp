/*
 * Builds and places the parts of a modal farm dialog through free functions that keep no state of
 * their own. A dialog first turns itself into the veil, then adds its button and panel, records
 * them in a DialogFrame and hands that to layOut, which can run again when the visible area
 * changes. Content inside the panel is tied together by the names given to placeRelative. The
 * creating helpers return null on failure, so callers test the result.
 */
#include "core/farm/DialogParts.h"

#include <algorithm>
#include <utility>

#include "core/services/GameControllerService.h"
#include "core/widgets/BaseButtonNode.h"
#include "engine/base/LayerColor.h"
#include "engine/base/Stage.h"
#include "engine/gfx/SpriteFrame.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/ui/LinearLayoutParameter.h"

namespace farm_dialog {

using engine::ui::RelativeLayoutParameter;

engine::ui::Text* makeText(const std::string& text, float fontSize, const engine::Color4B& color) {
  engine::ui::Text* label = engine::ui::Text::create(text, "", fontSize);
  if (label) label->setTextColor(color);
  return label;
}

// The name is stored in the layout parameter, not on the widget, so a sibling's relativeTo has to
// match the name passed here.
void placeRelative(engine::ui::Widget* widget, RelativeLayoutParameter::RelativeAlign align,
                   const std::string& name, const std::string& relativeTo,
                   const engine::ui::Margin& margin) {
  if (!widget) return;
  RelativeLayoutParameter* parameter = RelativeLayoutParameter::create();
  if (!parameter) return;
  parameter->setAlign(align);
  parameter->setRelativeName(name);
  parameter->setRelativeToWidgetName(relativeTo);
  parameter->setMargin(margin);
  widget->setLayoutParameter(parameter);
}

engine::ui::Layout* makeRow() {
  engine::ui::Layout* row = engine::ui::Layout::create();
  if (row) row->setLayoutType(engine::ui::Layout::Type::HORIZONTAL);
  return row;
}

// Measures the children as they are now, so it has to run after the last one is added. Without
// margins, a 20 x 18 number and a 100 x 32 remark give a row of 120 x 32; an empty row becomes 0 x
// 0.
void fitRowToChildren(engine::ui::Layout* row) {
  if (!row) return;
  float width = 0.f;
  float height = 0.f;
  for (engine::Node* child : row->getChildren()) {
    auto* widget = dynamic_cast<engine::ui::Widget*>(child);
    if (!widget) continue;
    engine::ui::Margin margin;
    if (const auto* linear = widget->getLinearLayoutParameter()) margin = linear->getMargin();
    const engine::Rect box = widget->getBoundingBox();
    width += margin.left + box.size.width + margin.right;
    height = std::max(height, margin.top + box.size.height + margin.bottom);
  }
  row->setContentSize(engine::Size(width, height));
}

engine::Size frameSize(const std::string& frameName) {
  engine::SpriteFrame* frame = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
  return frame ? frame->getOriginalSizeInPoints() : engine::Size();
}

bool initModalBackdrop(engine::LayerColor* dialog) {
  const engine::Size window = engine::Stage::getInstance()->getWinSize();
  if (!dialog->initWithColor(kBackdrop, window.width, window.height)) return false;
  // The veil is translucent; the panel on it is not.
  dialog->setCascadeOpacityEnabled(false);

  dialog->setSwallowsTouches(true);
  dialog->setTouchEnabled(true);
  return true;
}

BaseButtonNode* addCloseButton(engine::Node* dialog, std::function<void(engine::Ref*)> onClick) {
  BaseButtonNode* closeButton = BaseButtonNode::create("icon_close_dilaog.png", "icon_close_dilaog.png", "",
                                                       engine::ui::Widget::TextureResType::PLIST);
  if (!closeButton) return nullptr;
  // Turned off first, so that the button keeps the 34 x 34 set next instead of following its
  // picture's size.
  closeButton->ignoreContentAdaptWithSize(false);
  closeButton->setContentSize(engine::Size(34, 34));
  closeButton->setOnClickCallback(std::move(onClick));
  dialog->addChild(closeButton);
  return closeButton;
}

engine::ui::Layout* addPanel(engine::Node* dialog, float height) {
  engine::ui::Layout* panel = engine::ui::Layout::create();
  if (!panel) return nullptr;
  panel->setLayoutType(engine::ui::Layout::Type::RELATIVE);
  // The width stays 0 until layOut derives it from the visible area, so content sized from the
  // panel has to wait for that.
  panel->setContentSize(engine::Size(0, height));
  panel->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
  dialog->addChild(panel);
  return panel;
}

void layOut(engine::LayerColor* dialog, const DialogFrame& frame, const engine::Rect& visible) {
  const engine::Size window = engine::Stage::getInstance()->getWinSize();
  dialog->setPosition(engine::Vec2());
  dialog->setContentSize(window);
  if (frame.background) {
    // At its own width otherwise: a nine-slice narrower than its art would squeeze the title
    // baked into the picture's middle, so on a frame that cuts the sides the picture's rounded
    // ends are cut instead (it holds nothing to tap).
    const float width =
        frame.backgroundSpansVisibleWidth ? visible.size.width : frame.background->getNaturalSize().width;
    // The current height is read back and kept; only the width and the position follow the visible
    // area.
    const float height = frame.background->getContentSize().height;
    frame.background->setContentSize(engine::Size(width, height));
    // Raising the centre by half the height puts the picture's lower edge on the visible bottom,
    // which relies on a centred anchor.
    frame.background->setPosition(visible.getMidX(), visible.getMinY() + height * 0.5f);
  }
  if (frame.closeButton) frame.closeButton->setPosition(visible.getMaxX() - 45 - 34, visible.getMinY() + frame.closeY);
  if (frame.panel) {
    // With a visible area 375 wide starting at x = 0 and an inset of 37, the panel is 338 wide and
    // centred at 187.5.
    const float width = visible.size.width - frame.panelInset;
    frame.panel->setContentSize(engine::Size(width, frame.panel->getContentSize().height));
    frame.panel->setPosition(visible.getMidX(), visible.getMinY() + frame.panelCentreY);
    for (engine::ui::Widget* child : frame.panelWide) {
      if (child) child->setContentSize(engine::Size(width, child->getContentSize().height));
    }
  }
}

void runConfirm(const std::function<void()>& callback) {
  std::function<void()> copy = callback;
  if (copy) copy();
}

void closeDialog(engine::Node* dialog) {
  if (!dialog->getParent()) return;
  dialog->removeFromParent();
  // The parent may have held the last reference, so the dialog is not used after its removal.
  GameControllerService::getInstance()->showUI();
}

}  // namespace farm_dialog
