// The desktop host's own status line, loading spinner and login panel (`--hud host`).
#include "hosts/desktop/HostHud.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/base/Stage.h"
#include "engine/render/Renderer.h"
#include "hosts/desktop/HostPalette.h"

namespace vkplay {

using engine::AffineTransform;
using engine::Color4B;
using engine::Color4F;
using engine::Rect;
using engine::Renderer;
using engine::Size;
using engine::TextStyle;
using engine::Vec2;

namespace {

// Draws a status line, a login panel and a loading spinner as one node that covers the visible
// area. Callers set the loading and status state, and draw() reads it each frame together with the
// login form, which is shared and read-only here. Drawing and hit testing both take the panel's
// place from formArea(), so they agree.
constexpr float kStatusHeight = 26.f;
constexpr float kMargin = 30.f;

using palette::kWhite;
using palette::style;
using palette::text;

}  // namespace

// Refuses a null form because hit() and draw() use form_ unchecked. The node is returned
// autoreleased, so the caller must retain it to keep it.
HostHud* HostHud::create(std::shared_ptr<const LoginFormState> form) {
  if (!form) return nullptr;
  auto* node = new (std::nothrow) HostHud();
  if (!node || !node->init()) {
    delete node;
    return nullptr;
  }
  node->form_ = std::move(form);
  node->autorelease();
  return node;
}

void HostHud::fitToView() {
  engine::Stage* stage = engine::Stage::getInstance();
  setPosition(stage->getVisibleOrigin());
  setContentSize(stage->getVisibleSize());
}

void HostHud::advance(float dt) {
  // A zero or negative step leaves the spinner where it is.
  if (dt > 0.f) clock_ += dt;
}

void HostHud::showLoading(const std::string& text) {
  loading_ = true;
  loadingText_ = text;
}

void HostHud::hideLoading() {
  loading_ = false;
  loadingText_.clear();
}

// Centres the panel with a margin on both sides but at least 200 wide: a width of 480 gives 420,
// and 220 gives 200.
Rect HostHud::formArea() const {
  const Size& size = getContentSize();
  float width = std::max(200.f, size.width - 2 * kMargin);
  return Rect((size.width - width) / 2, (size.height - LoginFormNode::kHeight) / 2, width, LoginFormNode::kHeight);
}

LoginFormNode::Control HostHud::hit(const Vec2& scenePoint) const {
  // The loading veil is drawn over the form, so the controls under it do not respond.
  if (loading_ || !form_->open) return LoginFormNode::Control::NONE;
  // Subtracting the node's position turns scene coordinates into the local ones of formArea();
  // centreOf() adds it back.
  return LoginFormNode::hitForm(formArea(), scenePoint - getPosition());
}

Vec2 HostHud::centreOf(LoginFormNode::Control control) const {
  Rect r = LoginFormNode::controlRect(formArea(), control);
  return getPosition() + Vec2(r.getMidX(), r.getMidY());
}

// Order matters: the form covers the status line, and the loading box covers both.
void HostHud::draw(Renderer& r, const AffineTransform& m, uint8_t opacity) {
  const Size& size = getContentSize();
  if (statusVisible_ && !status_.empty()) {
    Rect bar(0, size.height - kStatusHeight, size.width, kStatusHeight);
    r.fillRect(bar, Color4B(0, 0, 0, 150), m, opacity);
    text(r, m, opacity, Rect(8, bar.origin.y, size.width - 16, kStatusHeight), style(12.f, kWhite, TextStyle::LEFT), status_);
  }
  if (form_->open) {
    r.fillRect(Rect(0, 0, size.width, size.height), Color4B(0, 0, 0, 110), m, opacity);
    LoginFormNode::drawForm(r, m, opacity, formArea(), *form_, true);
  }
  if (loading_) {
    r.fillRect(Rect(0, 0, size.width, size.height), Color4B(0, 0, 0, 90), m, opacity);
    Rect box((size.width - 150) / 2, (size.height - 120) / 2, 150, 120);
    r.fillRect(box, Color4B(30, 30, 30, 220), m, opacity);
    Vec2 centre(box.origin.x + 75, box.origin.y + 75);
    // Eight dots; the bright one goes round once a second.
    int lead = static_cast<int>(clock_ * 8.f) % 8;
    for (int i = 0; i < 8; ++i) {
      float angle = static_cast<float>(M_PI) / 2 - i * static_cast<float>(M_PI) / 4;
      // Steps since dot i was the bright one; adding 8 keeps the remainder from going negative.
      // With lead 2, dot 2 has age 0 and alpha 1, dot 1 has age 1 and alpha 8/9, and dot 3 has age
      // 7 and alpha 2/9.
      int age = (lead - i + 8) % 8;
      float alpha = 1.f - age / 9.f;
      r.fillCircle(centre + Vec2(std::cos(angle) * 22, std::sin(angle) * 22), 4.5f, Color4F(1.f, 1.f, 1.f, alpha), m,
                   opacity);
    }
    text(r, m, opacity, Rect(box.origin.x + 5, box.origin.y + 8, 140, 30), style(14.f, kWhite, TextStyle::CENTER),
         loadingText_);
  }
}

}  // namespace vkplay
