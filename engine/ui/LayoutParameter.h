// LayoutParameter: how a Layout places one child widget. The base carries the margins; the
// linear and relative kinds add their own placement rules. Parameters are small Ref objects so
// that they are made with create() like everything else; a widget keeps its own copy of the one
// given to it, so one parameter can be set on several widgets and changed afterwards without
// touching them.
#pragma once

#include "engine/base/Ref.h"

namespace engine {
namespace ui {

// Space kept free around a widget, in design units, in the order left, top, right, bottom.
struct Margin {
  float left = 0.f;
  float top = 0.f;
  float right = 0.f;
  float bottom = 0.f;

  constexpr Margin() = default;
  constexpr Margin(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
  constexpr bool operator==(const Margin& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

class LayoutParameter : public Ref {
 public:
  enum class Type { LINEAR, RELATIVE };

  virtual Type getLayoutType() const = 0;
  // A new copy with one reference owned by the caller (not autoreleased).
  virtual LayoutParameter* clone() const = 0;

  void setMargin(const Margin& margin) { margin_ = margin; }
  const Margin& getMargin() const { return margin_; }

 protected:
  LayoutParameter() = default;

 private:
  Margin margin_;
};

}  // namespace ui
}  // namespace engine
