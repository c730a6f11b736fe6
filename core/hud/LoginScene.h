// LoginScene: an in-game login screen background — the full-window login picture with the logo,
// and the content panel on which a login form would sit (none is defined: createLoginView
// builds nothing). The game itself uses the host's login screen.
// Pictures are frames of "ui/login_page.plist", loaded by init.
// Ownership: open pushes a new scene onto the Stage's scene stack. Main thread only.
#pragma once

#include "engine/base/Scene.h"
#include "engine/base/VisibleAreaLayout.h"

namespace engine {
namespace ui {
class ImageView;
class Layout;
}  // namespace ui
}  // namespace engine

class LoginScene : public engine::Scene, public engine::VisibleAreaLayout {
 public:
  // An autoreleased scene, or null.
  static LoginScene* create();
  // Pushes a new login scene inside a one-second cross-fade; nothing happens when it cannot be
  // made.
  static void open();
  bool init() override;
  const char* typeName() const override { return "LoginScene"; }

  void createLoginView();
  engine::ui::Layout* getContentPanel() const { return contentPanel; }
  // The picture covers the window; the panel and the logo above it keep their distances from
  // the visible area's left, right and bottom edges.
  void layoutInVisibleArea(const engine::Rect& visible) override;

  static constexpr const char* kSheet = "ui/login_page.plist";
  static constexpr float kFadeSeconds = 1.f;
  static constexpr float kPanelHeight = 535.f;

 protected:
  LoginScene() = default;

 private:
  engine::ui::Layout* contentPanel = nullptr;  // a child
  engine::ui::Layout* background = nullptr;    // a child
  engine::ui::ImageView* icon = nullptr;       // a child of background
};
