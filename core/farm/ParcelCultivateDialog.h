// ParcelCultivateDialog: the modal panel that offers to cultivate an empty parcel. It shows
// what cultivating a parcel of the land costs (seeds, nutrient, tool) and yields, the points the
// player has, and a cultivate button. It sends nothing itself: the cultivate button runs
// `confirmCallback`, which the parcel node that opened it installs.
//
// Every figure is read once, when the dialog is built. Without a loaded profile the points bar
// reads 0.00. Like the reclamation dialog it is a full-window colour layer that swallows every
// touch, added by its opener to the running scene at z-order 900 after the host interface was
// hidden; closing it removes it and shows the host interface again.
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

class ParcelCultivateDialog : public engine::LayerColor, public engine::VisibleAreaLayout {
 public:
  // An autoreleased, initialised dialog for a parcel `sort` of `landData` (borrowed; read only
  // during creation), or null when initialisation fails or there is no land record.
  static ParcelCultivateDialog* create(LandDataInfo* landData, int sort);
  ~ParcelCultivateDialog() override;
  const char* typeName() const override { return "ParcelCultivateDialog"; }

  bool init() override;

  int getSort() const { return sort; }

  // Cultivate button: runs confirmCallback when one is set.
  void onButClick(engine::Ref* sender);
  // Close button: close().
  void onCloseView(engine::Ref* sender);
  // Removes the dialog from its parent, then asks the host to show its interface again. Does
  // nothing when the dialog is not on a parent (it was closed already).
  void close();

  bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
  // Veil over the window; background, close button and panel placed against `visible`.
  void layoutInVisibleArea(const engine::Rect& visible) override;

  // What the cultivate button does; empty at creation. Destroyed with the dialog.
  std::function<void()> confirmCallback;

 protected:
  ParcelCultivateDialog(LandDataInfo* landData, int sort) : landData(landData), sort(sort) {}

 private:
  LandDataInfo* landData;  // borrowed; read by init only
  int sort;
  farm_dialog::DialogFrame frame;  // the parts placed against the visible area
};
