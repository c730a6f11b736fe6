// OpenLandDilaog: the modal panel that offers to reclaim (open) a closed land. It names the
// kind of land, shows its picture and two remarks on what reclaiming gives, and has a confirm
// and a close button. It sends nothing itself: the confirm button runs `confirmCallback`,
// which the land node that opened it installs (the land node then sends the request and
// closes the dialog on success).
//
// The dialog is a full-window colour layer that swallows every touch, so nothing beneath it
// can be tapped while it is open. Its opener hides the host interface and adds it to the
// running scene at z-order 900; closing it removes it and shows the host interface again.
#pragma once

#include <functional>
#include <string>

#include "core/farm/DialogParts.h"
#include "engine/base/LayerColor.h"
#include "engine/base/VisibleAreaLayout.h"

class LandDataInfo;

namespace engine {
class Ref;
}

class OpenLandDilaog : public engine::LayerColor, public engine::VisibleAreaLayout {
 public:
  // An autoreleased, initialised dialog for `landData` (borrowed; only its grade is read,
  // during creation), or null when initialisation fails.
  static OpenLandDilaog* create(LandDataInfo* landData);
  ~OpenLandDilaog() override;
  const char* typeName() const override { return "OpenLandDilaog"; }

  bool init() override;

  // The land's name and the two remarks for the land's grade (1 to 4); "" for any other.
  std::string getText1() const;
  std::string getText2() const;
  std::string getText3() const;

  // Confirm button: runs confirmCallback when one is set.
  void onButClick(engine::Ref* sender);
  // Close button: close().
  void onClose(engine::Ref* sender);
  // Removes the dialog from its parent, then asks the host to show its interface again. Does
  // nothing when the dialog is not on a parent (it was closed already).
  void close();

  bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
  // Veil over the window; background, close button and panel placed against `visible`.
  void layoutInVisibleArea(const engine::Rect& visible) override;

  // What the confirm button does; empty at creation. Destroyed with the dialog.
  std::function<void()> confirmCallback;

 protected:
  explicit OpenLandDilaog(int grade) : grade_(grade) {}

 private:
  int grade_;
  farm_dialog::DialogFrame frame;  // the parts placed against the visible area
};
