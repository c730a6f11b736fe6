// MenuView: the HUD's narrow vertical bar of eight image buttons, each opening one page of the
// web front end in the host's web view — or the host's login when there is no session. Taps on
// the bar between the buttons are taken and dropped, so they never reach the map beneath.
// Pictures are frames of "ui/main_ui.plist", which the caller loads.
// Ownership: create returns an autoreleased view, or null. Main thread only.
#pragma once

#include "engine/ui/Layout.h"

namespace engine {
class Ref;
namespace ui {
class Button;
}  // namespace ui
}  // namespace engine

class MenuView : public engine::ui::Layout {
 public:
  static MenuView* create();
  bool init() override;
  ~MenuView() override;
  const char* typeName() const override { return "MenuView"; }

  void onActivityButtonClick(engine::Ref* sender);
  void onJFButtonClick(engine::Ref* sender);
  void onMarketButtonClick(engine::Ref* sender);
  void onHelpButtonClick(engine::Ref* sender);
  void onShareButtonClick(engine::Ref* sender);
  void onFriendsButtonClick(engine::Ref* sender);
  void onBoosterButtonClick(engine::Ref* sender);
  void onToolboxButtonClick(engine::Ref* sender);

  static constexpr float kWidth = 47.5f;
  static constexpr float kHeight = 465.f;

 protected:
  MenuView() = default;

 private:
  engine::ui::Button* activityButton = nullptr;
  engine::ui::Button* jfButton = nullptr;
  engine::ui::Button* marketButton = nullptr;
  engine::ui::Button* helpButton = nullptr;
  engine::ui::Button* shareButton = nullptr;
  engine::ui::Button* friendsButton = nullptr;
  engine::ui::Button* boosterButton = nullptr;
  engine::ui::Button* toolboxButton = nullptr;
};
