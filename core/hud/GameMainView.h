// GameMainView: the HUD overlay — a relative layout over the visible part of the window (all of
// it when the frame has the design's shape) that holds the user data bar at the top centre and
// the menu bar at the right edge, over the map. Place it at the origin of a window-sized
// parent (a scene); it positions itself on the visible rectangle when made and again when the frame
// changes size (VisibleAreaLayout). Nothing of its own takes
// touches: taps on the empty overlay reach the map beneath.
// Ownership: create returns an autoreleased view, or null. Main thread only.
#pragma once

#include "engine/base/VisibleAreaLayout.h"
#include "engine/ui/Layout.h"

class UserDataView;

class GameMainView : public engine::ui::Layout, public engine::VisibleAreaLayout {
 public:
  static GameMainView* create();
  bool init() override;
  const char* typeName() const override { return "GameMainView"; }

  UserDataView* getUserDataView() const { return userDataView; }
  // Covers `visible`; the bars follow its top and right edges.
  void layoutInVisibleArea(const engine::Rect& visible) override;

 protected:
  GameMainView() = default;

 private:
  UserDataView* userDataView = nullptr;  // a child
};
