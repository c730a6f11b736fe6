// RelativeLayoutParameter: placement of a child in a RELATIVE Layout, against the layout itself
// (PARENT_*, CENTER_IN_PARENT) or against a sibling found by its relative name (LOCATION_*).
//
// Margins keep space between the child and what it is aligned to, on the sides that touch:
// PARENT_TOP_LEFT uses the left and top margins; LOCATION_RIGHT_OF_TOPALIGN puts the child's
// left edge `left` units right of the sibling's right edge and its top edge `top` units below
// the sibling's top edge. Along an axis on which the child is centred, margins are ignored.
// Only the child's own margins count, not the sibling's.
//
// A child whose sibling name matches no sibling, or whose chain of siblings loops, is left
// where it is (one log line per layout pass).
#pragma once

#include <string>

#include "engine/ui/LayoutParameter.h"

namespace engine {
namespace ui {

class RelativeLayoutParameter : public LayoutParameter {
 public:
  enum class RelativeAlign {
    NONE,
    PARENT_TOP_LEFT,
    PARENT_TOP_CENTER_HORIZONTAL,
    PARENT_TOP_RIGHT,
    PARENT_LEFT_CENTER_VERTICAL,
    CENTER_IN_PARENT,
    PARENT_RIGHT_CENTER_VERTICAL,
    PARENT_LEFT_BOTTOM,
    PARENT_BOTTOM_CENTER_HORIZONTAL,
    PARENT_RIGHT_BOTTOM,

    LOCATION_ABOVE_LEFTALIGN,
    LOCATION_ABOVE_CENTER,
    LOCATION_ABOVE_RIGHTALIGN,
    LOCATION_LEFT_OF_TOPALIGN,
    LOCATION_LEFT_OF_CENTER,
    LOCATION_LEFT_OF_BOTTOMALIGN,
    LOCATION_RIGHT_OF_TOPALIGN,
    LOCATION_RIGHT_OF_CENTER,
    LOCATION_RIGHT_OF_BOTTOMALIGN,
    LOCATION_BELOW_LEFTALIGN,
    LOCATION_BELOW_CENTER,
    LOCATION_BELOW_RIGHTALIGN,
  };

  // An autoreleased parameter: alignment NONE (the child stays where it is), no names.
  static RelativeLayoutParameter* create();

  Type getLayoutType() const override { return Type::RELATIVE; }
  LayoutParameter* clone() const override;

  void setAlign(RelativeAlign align) { align_ = align; }
  RelativeAlign getAlign() const { return align_; }
  // The name siblings use to refer to this child.
  void setRelativeName(const std::string& name) { relativeName_ = name; }
  const std::string& getRelativeName() const { return relativeName_; }
  // The sibling a LOCATION_* alignment refers to.
  void setRelativeToWidgetName(const std::string& name) { relativeToName_ = name; }
  const std::string& getRelativeToWidgetName() const { return relativeToName_; }

  static bool isLocationAlign(RelativeAlign align) {
    return align >= RelativeAlign::LOCATION_ABOVE_LEFTALIGN;
  }

 private:
  RelativeAlign align_ = RelativeAlign::NONE;
  std::string relativeName_;
  std::string relativeToName_;
};

}  // namespace ui
}  // namespace engine
