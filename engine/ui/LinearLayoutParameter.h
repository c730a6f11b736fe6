// LinearLayoutParameter: placement of a child in a VERTICAL or HORIZONTAL Layout. The layout
// stacks its children along its axis in child order, each one's margins added before and after
// it; the gravity places the child across the axis.
//
// Gravity across a vertical layout: LEFT (the default for NONE), RIGHT, CENTER_HORIZONTAL; across
// a horizontal layout: TOP (the default for NONE), BOTTOM, CENTER_VERTICAL. A gravity of the
// other axis counts as NONE. Centring ignores the margins across the axis.
#pragma once

#include "engine/ui/LayoutParameter.h"

namespace engine {
namespace ui {

class LinearLayoutParameter : public LayoutParameter {
 public:
  enum class LinearGravity { NONE, LEFT, TOP, RIGHT, BOTTOM, CENTER_VERTICAL, CENTER_HORIZONTAL };

  // An autoreleased parameter: no margins, gravity NONE.
  static LinearLayoutParameter* create();

  Type getLayoutType() const override { return Type::LINEAR; }
  LayoutParameter* clone() const override;

  void setGravity(LinearGravity gravity) { gravity_ = gravity; }
  LinearGravity getGravity() const { return gravity_; }

 private:
  LinearGravity gravity_ = LinearGravity::NONE;
};

}  // namespace ui
}  // namespace engine
