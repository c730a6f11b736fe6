// The in-game loading dialog: veil, touch barrier and centred message.
#include "core/hud/LoadDialog.h"

#include <new>

#include "core/hud/RelativePlacement.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"

void LoadDialog::show(engine::Scene* scene, const std::string& message) {
  if (!scene || scene->getChildByName(kName)) return;
  auto* dialog = new (std::nothrow) LoadDialog();
  if (!dialog) return;
  if (!dialog->initWithMessage(message)) {
    delete dialog;
    return;
  }
  dialog->autorelease();
  dialog->setName(kName);
  // Not the default z-order: the modal farm dialogs (900) would lie over it and keep their
  // buttons live, and a HUD added later at the same z-order would too.
  scene->addChild(dialog, kZOrder);
}

void LoadDialog::hide(engine::Scene* scene) {
  if (scene) scene->removeChildByName(kName, true);
}

bool LoadDialog::initWithMessage(const std::string& message) {
  const engine::Size window = engine::Stage::getInstance()->getWinSize();
  if (!initWithColor(engine::Color4B(0, 0, 0, 128), window.width, window.height)) return false;
  // The veil's alpha must not fade the message.
  setCascadeOpacityEnabled(false);
  setSwallowsTouches(true);
  setTouchEnabled(true);

  messageText = engine::ui::Text::create(message, "", 12);
  if (!messageText) return false;
  messageText->setTextColor(engine::Color4B(255, 255, 255, 255));
  setContentSize(window);

  messageLayout = engine::ui::Layout::create();
  if (!messageLayout) return false;
  messageLayout->setLayoutType(engine::ui::Layout::Type::RELATIVE);
  messageLayout->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
  addChild(messageLayout);
  messageText->setLayoutParameter(hud::relativePlacement(engine::ui::RelativeLayoutParameter::RelativeAlign::CENTER_IN_PARENT));
  messageLayout->addChild(messageText);
  layoutInVisibleArea(engine::Stage::getInstance()->getVisibleRect());
  return true;
}

void LoadDialog::layoutInVisibleArea(const engine::Rect& visible) {
  setPosition(engine::Vec2());
  setContentSize(engine::Stage::getInstance()->getWinSize());
  if (!messageLayout) return;
  messageLayout->setContentSize(visible.size);
  messageLayout->setPosition(visible.getMidX(), visible.getMidY());
}

bool LoadDialog::onTouchBegan(engine::Touch*, engine::Event*) { return true; }
