// LoginFormNode: the desktop host's login form — title, phone and password fields, the submit
// and cancel buttons and the last failure — drawn with the engine inside a rectangle. With the
// game's HUD the node sits on LoginScene's content panel; with the host's own HUD (HostHud) the
// same drawing fills a panel over the game.
//
// The form's state (LoginFormState) belongs to the host and is shared with the node, so the
// node may outlive the host or move between scenes without dangling. The node has no listener
// of its own: the host's touch listener asks hit() which control a point falls on.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/base/Node.h"

namespace vkplay {

struct LoginFormState {
  enum class Field { PHONE, PASSWORD };
  bool open = false;
  std::string phone;
  std::string password;
  Field focus = Field::PHONE;
  std::string message;  // the last failure, shown under the buttons
};

class LoginFormNode : public engine::Node {
 public:
  enum class Control { NONE, PHONE, PASSWORD, SUBMIT, CANCEL };

  // Autoreleased; draws `state` inside its content rectangle. Null when `state` is null.
  static LoginFormNode* create(std::shared_ptr<const LoginFormState> state);
  const char* typeName() const override { return "LoginFormNode"; }
  void draw(engine::Renderer& renderer, const engine::AffineTransform& nodeToWorld,
            uint8_t opacity) override;

  // The control under a point in world space (design units), or NONE.
  Control hit(const engine::Vec2& worldPoint) const;
  // The centre of a control in world space.
  engine::Vec2 centreOf(Control control) const;

  // The drawing and the geometry, shared with the host's own HUD. `area` is in the space of
  // `nodeToWorld`; the form keeps a fixed height (kHeight) centred in it. `panel` also fills
  // the area behind the form with the host's panel colour.
  static void drawForm(engine::Renderer& renderer, const engine::AffineTransform& nodeToWorld, uint8_t opacity,
                       const engine::Rect& area, const LoginFormState& state, bool panel);
  static engine::Rect controlRect(const engine::Rect& area, Control control);
  static Control hitForm(const engine::Rect& area, const engine::Vec2& point);

  static constexpr float kHeight = 270.f;  // design units

 private:
  LoginFormNode() = default;
  std::shared_ptr<const LoginFormState> state_;
};

}  // namespace vkplay
