#include "core/farm/DialogParts.h"

#include <algorithm>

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

}  // namespace farm_dialog
