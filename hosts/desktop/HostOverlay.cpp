// The desktop host's own screens, drawn above the game.
#include "hosts/desktop/HostOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/base/Stage.h"
#include "engine/base/View.h"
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

// These heights are in design units. Inside the dialog the text rows hang from the panel's top
// edge and the controls stand on its bottom edge, so changing kDialogHeight alone opens or closes
// the gap between the two groups.
constexpr float kDialogHeight = 230.f;
constexpr float kFieldHeight = 36.f;
constexpr float kButtonHeight = 40.f;
constexpr float kMargin = 30.f;

using palette::kAccent;
using palette::kInk;
using palette::kPanel;
using palette::kSecondary;
using palette::kWhite;
using palette::style;
using palette::text;

// Prints whole numbers without decimals and others with two: 3 gives "3", 2.5 gives "2.50", and
// 2.9999999999 gives "3" because it lies within 1e-9 of a whole number. Infinity and NaN fail the
// isfinite test and take the two-decimal branch.
std::string formatAmount(double value) {
  char buffer[64];
  if (std::isfinite(value) && std::fabs(value - std::round(value)) < 1e-9) {
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
  }
  return buffer;
}

// A grade outside 1 to 4, including DialogState's initial 0, gets the general word for land
// instead of a kind.
const char* landName(int grade) {
  switch (grade) {
    case 1: return "粮食用地";
    case 2: return "经济用地";
    case 3: return "养殖用地";
    case 4: return "畜牧用地";
    default: return "土地";
  }
}

}  // namespace

// Returns null when allocation or init() fails. The node is autoreleased, so a caller that keeps
// it beyond the current pool must retain it or add it to a parent.
HostOverlay* HostOverlay::create() {
  auto* node = new (std::nothrow) HostOverlay();
  if (node && node->init()) {
    node->autorelease();
    return node;
  }
  delete node;
  return nullptr;
}

// Moves the node's origin to the corner of the visible area, so (0, 0) in draw() and rectOf() is
// that corner. Until this has run, the panel and the web line are laid out from whatever size the
// node had before.
void HostOverlay::fitToView() {
  engine::Stage* stage = engine::Stage::getInstance();
  setPosition(stage->getVisibleOrigin());
  setContentSize(stage->getVisibleSize());
}

void HostOverlay::advance(float dt) {
  // Written as a negated comparison so that NaN is turned away along with zero and negative steps.
  // A step of zero therefore leaves toasts and the web line as they are.
  if (!(dt > 0.f)) return;
  if (webLinkRemaining_ > 0.f) {
    webLinkRemaining_ -= dt;
    if (webLinkRemaining_ <= 0.f) webLink_.clear();
  }
  // All toasts age together, then the expired ones are erased. draw() relies on this: a toast it
  // sees still has time left, which keeps the fade factor above zero.
  for (Toast& toast : toasts_) toast.remaining -= dt;
  toasts_.erase(std::remove_if(toasts_.begin(), toasts_.end(),
                               [](const Toast& t) { return t.remaining <= 0.f; }),
                toasts_.end());
}

void HostOverlay::addToast(const std::string& text, float seconds) {
  // A duration of zero or less, or NaN, becomes 2 seconds, so a new toast does not expire on the
  // next advance().
  toasts_.push_back({text, seconds > 0.f ? seconds : 2.f});
  // A burst of toasts must not cover the screen: the oldest go first.
  if (toasts_.size() > 4) toasts_.erase(toasts_.begin());
}

void HostOverlay::showWebLink(const std::string& url) {
  webLink_ = url;
  webLinkRemaining_ = kWebLineSeconds;
}

// Centres a panel in the node. The width leaves kMargin on both sides but does not drop below 200:
// a node 414 by 736 with height 230 gives a panel at (30, 253), 354 wide.
Rect HostOverlay::panelRect(float height) const {
  const Size& size = getContentSize();
  float width = std::max(200.f, size.width - 2 * kMargin);
  return Rect((size.width - width) / 2, (size.height - height) / 2, width, height);
}

Rect HostOverlay::rectOf(Control control) const {
  if (dialog_.kind != Dialog::NONE) {
    Rect panel = panelRect(kDialogHeight);
    // The row is inset 20 from each side of the panel. With a 354-wide panel at x 30, x is 50 and
    // w is 314: minus covers 50 to 94, plus 320 to 364, confirm 50 to 201 and cancel 213 to 364,
    // which leaves 12 units between the two buttons.
    float x = panel.origin.x + 20, w = panel.size.width - 40;
    float amountY = panel.origin.y + 80;
    switch (control) {
      case Control::DIALOG_MINUS: return Rect(x, amountY, 44, kFieldHeight);
      case Control::DIALOG_PLUS: return Rect(x + w - 44, amountY, 44, kFieldHeight);
      case Control::DIALOG_CONFIRM: return Rect(x, panel.origin.y + 20, w / 2 - 6, kButtonHeight);
      case Control::DIALOG_CANCEL: return Rect(x + w / 2 + 6, panel.origin.y + 20, w / 2 - 6, kButtonHeight);
      default: break;
    }
  }
  return Rect();
}

HostOverlay::Control HostOverlay::hit(const Vec2& scenePoint) const {
  // Only the node's position is subtracted, so a scale, a rotation or a parent with its own offset
  // is not taken into account. centreOf() adds the same position back and has the same limit.
  Vec2 p = scenePoint - getPosition();
  static const Control dialogControls[] = {Control::DIALOG_MINUS, Control::DIALOG_PLUS,
                                           Control::DIALOG_CONFIRM, Control::DIALOG_CANCEL};
  if (dialog_.kind != Dialog::NONE) {
    for (Control c : dialogControls) {
      if (rectOf(c).containsPoint(p)) return c;
    }
  }
  return Control::NONE;
}

Vec2 HostOverlay::centreOf(Control control) const {
  Rect r = rectOf(control);
  return getPosition() + Vec2(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
}

// Later drawing covers earlier drawing, so the order is the stacking: shade, dialog, web line,
// toasts. A toast raised while a dialog is open stays readable on top of it.
void HostOverlay::draw(Renderer& r, const AffineTransform& m, uint8_t opacity) {
  const Size& size = getContentSize();

  auto button = [&](Control c, const std::string& label, bool primary) {
    Rect rect = rectOf(c);
    r.fillRect(rect, primary ? kAccent : kSecondary, m, opacity);
    text(r, m, opacity, rect, style(16.f, primary ? kWhite : kInk, TextStyle::CENTER, primary),
         label);
  };

  if (dialog_.kind != Dialog::NONE) {
    r.fillRect(Rect(0, 0, size.width, size.height), Color4B(0, 0, 0, 110), m, opacity);
  }

  if (dialog_.kind != Dialog::NONE) {
    Rect panel = panelRect(kDialogHeight);
    r.fillRect(panel, kPanel, m, opacity);
    float x = panel.origin.x + 20, w = panel.size.width - 40, top = panel.getMaxY();
    // Inside this branch every kind other than FERTILIZATION is drawn as the exchange dialog, so a
    // new Dialog value needs its own case here.
    bool manure = dialog_.kind == Dialog::FERTILIZATION;
    text(r, m, opacity, Rect(x, top - 40, w, 30), style(18.f, kInk, TextStyle::CENTER, true),
         manure ? "施肥" : "积分兑换");
    std::string line1, line2;
    if (manure) {
      line1 = "我的肥料: " + formatAmount(dialog_.fertilizer);
      line2 = "施撒数量:";
    } else {
      line1 = std::string(landName(dialog_.grade)) + "  订单号: " + dialog_.orderNo;
      line2 = "我的积分: " + formatAmount(dialog_.points) + "   可兑换: " + formatAmount(dialog_.exchangeable);
    }
    text(r, m, opacity, Rect(x, top - 72, w, 24), style(14.f, kInk, TextStyle::LEFT), line1);
    text(r, m, opacity, Rect(x, top - 98, w, 24), style(14.f, kInk, TextStyle::LEFT), line2);
    Rect minus = rectOf(Control::DIALOG_MINUS), plus = rectOf(Control::DIALOG_PLUS);
    r.fillRect(minus, kSecondary, m, opacity);
    r.fillRect(plus, kSecondary, m, opacity);
    text(r, m, opacity, minus, style(20.f, kInk), "-");
    text(r, m, opacity, plus, style(20.f, kInk), "+");
    // Fills the space between the two step buttons with an 8-unit gap on each side: with minus
    // ending at 94 and plus starting at 320, the box runs from 102 to 312.
    Rect amount(minus.getMaxX() + 8, minus.origin.y, plus.origin.x - minus.getMaxX() - 16, kFieldHeight);
    r.fillRect(amount, kWhite, m, opacity);
    text(r, m, opacity, amount, style(18.f, kInk, TextStyle::CENTER, true), formatAmount(dialog_.amount));
    button(Control::DIALOG_CONFIRM, manure ? "施肥" : "兑换", true);
    button(Control::DIALOG_CANCEL, "取消", false);
  }

  if (!webLink_.empty()) {
    // One line at the bottom edge: the page the phone app would open in its web view.
    TextStyle s = style(11.f, kWhite, TextStyle::LEFT);
    Rect line(0, 0, size.width, 22);
    r.fillRect(line, Color4B(20, 60, 120, 200), m, opacity);
    text(r, m, opacity, Rect(8, 0, size.width - 16, 22), s, "网页 " + webLink_);
  }

  if (!toasts_.empty()) {
    float y = 90.f;
    // Walks from the newest toast to the oldest while y grows, so the newest sits lowest and older
    // ones are pushed up.
    for (auto it = toasts_.rbegin(); it != toasts_.rend(); ++it) {
      TextStyle s = style(15.f, kWhite);
      Size measured = Renderer::measureText(s, it->text, size.width - 60);
      // Adds 14 units of padding on each side, but keeps the box 20 units clear of the node's
      // edges. In a 414-wide node the box is at most 374 wide, still wider than the 354 used for
      // measuring.
      float w = std::min(size.width - 40, measured.width + 28);
      float h = measured.height + 14;
      Rect box((size.width - w) / 2, y, w, h);
      // Fade out over the last quarter second.
      uint8_t fade = it->remaining < 0.25f ? static_cast<uint8_t>(opacity * (it->remaining / 0.25f)) : opacity;
      r.fillRect(box, Color4B(30, 30, 30, 210), m, fade);
      text(r, m, fade, box, s, it->text);
      y += h + 8;
    }
  }
}

}  // namespace vkplay
