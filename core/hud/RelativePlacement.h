// relativePlacement: the relative layout parameter of one HUD child in a single call — its own
// name, the sibling it is placed against, the alignment and the margins.
#pragma once

#include <string>

#include "engine/ui/RelativeLayoutParameter.h"

namespace hud {

// Autoreleased, like every parameter; the widget it is set on keeps a copy.
engine::ui::RelativeLayoutParameter* relativePlacement(engine::ui::RelativeLayoutParameter::RelativeAlign align,
                                                       const engine::ui::Margin& margin = {},
                                                       const std::string& name = "",
                                                       const std::string& relativeTo = "");

}  // namespace hud
