// The two kinds of layout parameter: factories and copies.
#include "engine/ui/LinearLayoutParameter.h"
#include "engine/ui/RelativeLayoutParameter.h"

namespace engine {
namespace ui {

// The new parameter keeps its defaults and belongs to the autorelease pool, so a caller who wants
// to hold on to it must retain it.
LinearLayoutParameter* LinearLayoutParameter::create() {
  auto* p = new LinearLayoutParameter();
  p->autorelease();
  return p;
}

// Widgets keep only the clone, so a field added to this class must be copied here too or it
// silently falls back to its default.
LayoutParameter* LinearLayoutParameter::clone() const {
  auto* p = new LinearLayoutParameter();
  p->setMargin(getMargin());
  p->gravity_ = gravity_;
  return p;
}

RelativeLayoutParameter* RelativeLayoutParameter::create() {
  auto* p = new RelativeLayoutParameter();
  p->autorelease();
  return p;
}

// Both names are copied, so setting one parameter on two widgets gives both the same relative
// name.
LayoutParameter* RelativeLayoutParameter::clone() const {
  auto* p = new RelativeLayoutParameter();
  p->setMargin(getMargin());
  p->align_ = align_;
  p->relativeName_ = relativeName_;
  p->relativeToName_ = relativeToName_;
  return p;
}

}  // namespace ui
}  // namespace engine
