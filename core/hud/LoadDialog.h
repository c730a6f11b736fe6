// LoadDialog: an in-game modal loading dialog — a half-transparent black veil over the whole
// window that takes every touch while it is up, with a white message in the middle. At most one
// per scene: it is found on the scene by its node name kName. It goes on the scene at kZOrder,
// above the game's modal dialogs (900) and any HUD below them: a dialog whose request is in
// flight must not take a second tap on its confirm button.
// (The game itself uses the host's loading indicator; this one serves hosts without one.)
// Main thread only.
#pragma once

#include <string>

#include "engine/base/LayerColor.h"
#include "engine/base/VisibleAreaLayout.h"

namespace engine {
class Event;
class Scene;
class Touch;
namespace ui {
class Layout;
class Text;
}  // namespace ui
}  // namespace engine

class LoadDialog : public engine::LayerColor, public engine::VisibleAreaLayout {
 public:
  static constexpr const char* kName = "LOAD_DIALOG_NAME";
  static constexpr int kZOrder = 1000;

  // Adds a dialog showing `message` to `scene` unless the scene already has one. A null scene
  // is ignored.
  static void show(engine::Scene* scene, const std::string& message);
  // Removes the scene's dialog, with cleanup; nothing happens when there is none.
  static void hide(engine::Scene* scene);

  bool initWithMessage(const std::string& message);
  bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
  const char* typeName() const override { return "LoadDialog"; }
  engine::ui::Text* getMessageText() const { return messageText; }
  // The veil covers the window; the message sits in the middle of `visible`.
  void layoutInVisibleArea(const engine::Rect& visible) override;

 protected:
  LoadDialog() = default;

 private:
  engine::ui::Text* messageText = nullptr;  // a child
  engine::ui::Layout* messageLayout = nullptr;  // a child, holding messageText in its centre
};
