// HostOverlay: what the desktop host shows of its own above the game and its HUD — toasts, the
// manure and point-exchange dialogs, and the web-link line (the last page the game opened, since
// the desktop has no web view). It plays the part of the phone app's native screens, drawn with
// the engine so screenshots show it. The HUD itself is the game's (or HostHud with --hud host).
//
// The node holds plain state that DesktopHost changes; it draws itself in draw() (no children,
// no actions, no schedules, no listeners of its own), so it can move from one running scene to
// the next without losing anything when a scene is cleaned up. Time (toasts, the web line)
// advances only through advance(dt), called once per frame by the host's loop.
// Layout is in design units inside the visible area; hit() answers which control a point
// (design units, scene space) falls on, with the same rectangles that draw() uses.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Node.h"

namespace vkplay {

class HostOverlay : public engine::Node {
 public:
  enum class Dialog { NONE, FERTILIZATION, EXCHANGE };
  enum class Control {
    NONE,
    DIALOG_MINUS,
    DIALOG_PLUS,
    DIALOG_CONFIRM,
    DIALOG_CANCEL,
  };

  struct Toast {
    std::string text;
    float remaining = 0.f;  // seconds of game time
  };
  struct DialogState {
    Dialog kind = Dialog::NONE;
    double fertilizer = 0;  // the player's manure stock (manure dialog)
    int grade = 0;          // the crop's land kind (exchange dialog)
    std::string orderNo;
    double points = 0;      // the player's points (exchange dialog)
    double exchangeable = 0;
    double amount = 0;      // what confirming spreads or exchanges
  };

  static constexpr float kWebLineSeconds = 4.f;

  static HostOverlay* create();
  const char* typeName() const override { return "HostOverlay"; }
  void draw(engine::Renderer& renderer, const engine::AffineTransform& nodeToWorld,
            uint8_t opacity) override;

  // Fits the node to the View's visible area (after the design resolution is set).
  void fitToView();
  void advance(float dt);

  void addToast(const std::string& text, float seconds);
  const std::vector<Toast>& toasts() const { return toasts_; }
  // The web-link line: `url` (already redacted) shows for kWebLineSeconds of game time.
  void showWebLink(const std::string& url);
  const std::string& webLink() const { return webLink_; }

  DialogState& dialog() { return dialog_; }
  const DialogState& dialog() const { return dialog_; }

  // A dialog is up: touches go to the host, not the game.
  bool isModal() const { return dialog_.kind != Dialog::NONE; }
  // The dialog control under `scenePoint`.
  Control hit(const engine::Vec2& scenePoint) const;
  // Centre of a control in scene space, for scripts and tests.
  engine::Vec2 centreOf(Control control) const;

 private:
  HostOverlay() = default;
  engine::Rect rectOf(Control control) const;
  engine::Rect panelRect(float height) const;

  std::vector<Toast> toasts_;
  std::string webLink_;
  float webLinkRemaining_ = 0.f;
  DialogState dialog_;
};

}  // namespace vkplay
