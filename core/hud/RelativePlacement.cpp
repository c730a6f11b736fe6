/*
 * Fills one relative layout parameter from four settings. Siblings are linked by text alone, so
 * `relativeTo` has to match the `name` given to another child of the same layout exactly.
 */
#include "core/hud/RelativePlacement.h"

namespace hud {

engine::ui::RelativeLayoutParameter* relativePlacement(engine::ui::RelativeLayoutParameter::RelativeAlign align,
                                                       const engine::ui::Margin& margin, const std::string& name,
                                                       const std::string& relativeTo) {
  auto* parameter = engine::ui::RelativeLayoutParameter::create();
  parameter->setAlign(align);
  parameter->setMargin(margin);
  parameter->setRelativeName(name);
  parameter->setRelativeToWidgetName(relativeTo);
  return parameter;
}

}  // namespace hud
