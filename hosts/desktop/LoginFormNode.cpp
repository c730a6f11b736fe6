// The desktop host's login form.
#include "hosts/desktop/LoginFormNode.h"

#include <new>

#include "engine/render/Renderer.h"
#include "hosts/desktop/HostPalette.h"

namespace vkplay {

using engine::AffineTransform;
using engine::Color4B;
using engine::Rect;
using engine::Renderer;
using engine::TextStyle;
using engine::Vec2;

namespace {

// Both heights reach the screen and the hit test through controlRect(), so a change here moves
// what is drawn and what can be touched together.
constexpr float kFieldHeight = 36.f;
constexpr float kButtonHeight = 40.f;

using palette::kAccent;
using palette::kInk;
using palette::kMuted;
using palette::kPanel;
using palette::kSecondary;
using palette::kWhite;
using palette::style;
using palette::text;

// The form's own block: full width of the area less a margin, kHeight high, centred.
Rect block(const Rect& area) {
  // An area shorter than kHeight gives a negative offset, so the block sticks out equally above
  // and below: a height of 200 puts it 35 units under the area's bottom edge.
  return Rect(area.origin.x, area.origin.y + (area.size.height - LoginFormNode::kHeight) / 2, area.size.width,
              LoginFormNode::kHeight);
}

}  // namespace

// The state is attached before the node is handed out, so the other methods can dereference state_
// without a null check. The pointer is to const: the node reads the form but cannot change it.
LoginFormNode* LoginFormNode::create(std::shared_ptr<const LoginFormState> state) {
  if (!state) return nullptr;
  auto* node = new (std::nothrow) LoginFormNode();
  if (!node || !node->init()) {
    delete node;
    return nullptr;
  }
  node->state_ = std::move(state);
  node->autorelease();
  return node;
}

// Fields are measured down from the block's top and buttons up from its bottom. For an area 300 by
// 400 at the origin the block spans y 65 to 335, so the phone field covers y 239 to 275, the
// password field 189 to 225 and both buttons 115 to 155. Submit then runs from x 20 to 144 and
// cancel from 156 to 280.
Rect LoginFormNode::controlRect(const Rect& area, Control control) {
  Rect b = block(area);
  float x = b.origin.x + 20, w = b.size.width - 40, top = b.getMaxY();
  switch (control) {
    case Control::PHONE: return Rect(x, top - 60 - kFieldHeight, w, kFieldHeight);
    case Control::PASSWORD: return Rect(x, top - 110 - kFieldHeight, w, kFieldHeight);
    case Control::SUBMIT: return Rect(x, b.origin.y + 50, w / 2 - 6, kButtonHeight);
    case Control::CANCEL: return Rect(x + w / 2 + 6, b.origin.y + 50, w / 2 - 6, kButtonHeight);
    case Control::NONE: break;
  }
  return Rect();
}

LoginFormNode::Control LoginFormNode::hitForm(const Rect& area, const Vec2& point) {
  // The four rectangles do not overlap at normal widths, so the order of the tests does not decide
  // the answer. A new control must be added to this list as well as to controlRect(), or touches
  // will miss it.
  for (Control c : {Control::PHONE, Control::PASSWORD, Control::SUBMIT, Control::CANCEL}) {
    if (controlRect(area, c).containsPoint(point)) return c;
  }
  return Control::NONE;
}

LoginFormNode::Control LoginFormNode::hit(const Vec2& worldPoint) const {
  // A closed form draws nothing, so it must not catch touches either. A node outside a running
  // scene is also ruled out before its transform is used.
  if (!state_->open || !isRunning()) return Control::NONE;
  Vec2 local = convertToNodeSpace(worldPoint);
  return hitForm(Rect(0, 0, getContentSize().width, getContentSize().height), local);
}

// Works from geometry alone and does not look at whether the form is open, so a caller that wants
// to tap the point must check that first.
Vec2 LoginFormNode::centreOf(Control control) const {
  Rect r = controlRect(Rect(0, 0, getContentSize().width, getContentSize().height), control);
  return convertToWorldSpace(Vec2(r.getMidX(), r.getMidY()));
}

void LoginFormNode::draw(Renderer& r, const AffineTransform& m, uint8_t opacity) {
  if (!state_->open) return;
  // The area starts at (0, 0) because `m` already maps this node's own space. No panel is filled
  // here, which leaves whatever lies behind the form visible.
  drawForm(r, m, opacity, Rect(0, 0, getContentSize().width, getContentSize().height), *state_, false);
}

void LoginFormNode::drawForm(Renderer& r, const AffineTransform& m, uint8_t opacity, const Rect& area,
                             const LoginFormState& form, bool panel) {
  if (panel) r.fillRect(area, kPanel, m, opacity);
  Rect b = block(area);
  float x = b.origin.x + 20, w = b.size.width - 40, top = b.getMaxY();
  text(r, m, opacity, Rect(x, top - 44, w, 32), style(20.f, kInk, TextStyle::CENTER, true), "登录");
  // The frame is a filled rectangle with a white one inset by 2 units on top, so focus shows as a
  // change of frame colour. The caret is appended to typed text only; an empty field shows its
  // hint, focused or not.
  auto field = [&](Control c, LoginFormState::Field f, const std::string& hint, const std::string& value) {
    Rect rect = controlRect(area, c);
    bool focused = form.focus == f;
    r.fillRect(rect, focused ? kAccent : kMuted, m, opacity);
    r.fillRect(Rect(rect.origin.x + 2, rect.origin.y + 2, rect.size.width - 4, rect.size.height - 4), kWhite, m,
               opacity);
    Rect inner(rect.origin.x + 10, rect.origin.y, rect.size.width - 20, rect.size.height);
    if (value.empty()) {
      text(r, m, opacity, inner, style(15.f, kMuted, TextStyle::LEFT), hint);
    } else {
      text(r, m, opacity, inner, style(15.f, kInk, TextStyle::LEFT), value + (focused ? "|" : ""));
    }
  };
  field(Control::PHONE, LoginFormState::Field::PHONE, "手机号", form.phone);
  // Only asterisks, one for each byte of the stored string, are passed on for drawing, so the
  // password itself does not appear in the window or in a screenshot.
  field(Control::PASSWORD, LoginFormState::Field::PASSWORD, "密码", std::string(form.password.size(), '*'));
  auto button = [&](Control c, const char* label, bool primary) {
    Rect rect = controlRect(area, c);
    r.fillRect(rect, primary ? kAccent : kSecondary, m, opacity);
    text(r, m, opacity, rect, style(16.f, primary ? kWhite : kInk, TextStyle::CENTER, primary), label);
  };
  button(Control::SUBMIT, "登录", true);
  button(Control::CANCEL, "取消", false);
  if (!form.message.empty()) {
    // The message occupies 12 to 42 units above the block's bottom, just under the buttons, which
    // begin at 50. A taller message box would run into them.
    text(r, m, opacity, Rect(x, b.origin.y + 12, w, 30), style(13.f, Color4B(200, 40, 40, 255)), form.message);
  }
}

}  // namespace vkplay
