// The in-game login screen: background, logo and content panel.
#include "core/hud/LoginScene.h"

#include <new>

#include "engine/actions/TransitionCrossFade.h"
#include "engine/base/Stage.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"

using Res = engine::ui::Widget::TextureResType;

LoginScene* LoginScene::create() {
  auto* scene = new (std::nothrow) LoginScene();
  if (!scene) return nullptr;
  // The scene joins the autorelease pool only after init succeeds, so on failure it is still owned
  // here and must be deleted directly.
  if (!scene->init()) {
    delete scene;
    return nullptr;
  }
  scene->autorelease();
  return scene;
}

void LoginScene::open() {
  LoginScene* scene = create();
  if (!scene) return;
  engine::Stage::getInstance()->pushScene(engine::TransitionCrossFade::create(kFadeSeconds, scene));
}

bool LoginScene::init() {
  if (!Scene::init()) return false;
  engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kSheet);
  background = engine::ui::Layout::create();
  if (!background) return false;
  background->setSizeType(engine::ui::Widget::SizeType::ABSOLUTE);
  background->setBackGroundImageScale9Enabled(true);
  background->setBackGroundImage("login_bg.png", Res::PLIST);
  // Behind the panel: the picture fills the window and carries the logo.
  addChild(background, -1);

  contentPanel = engine::ui::Layout::create();
  if (!contentPanel) return false;
  contentPanel->setLayoutType(engine::ui::Layout::Type::RELATIVE);
  contentPanel->setSizeType(engine::ui::Widget::SizeType::ABSOLUTE);
  // Nine-sliced to the panel: on a frame that cuts the sides the panel is narrower than the
  // picture, which would otherwise stick out of it, past the screen's edges.
  contentPanel->setBackGroundImageScale9Enabled(true);
  contentPanel->setBackGroundImage("login_content_bg.png", Res::PLIST);
  addChild(contentPanel);

  icon = engine::ui::ImageView::create("login_icon.png", Res::PLIST);
  if (!icon) return false;
  icon->setSizeType(engine::ui::Widget::SizeType::ABSOLUTE);
  background->addChild(icon, 3);
  layoutInVisibleArea(engine::Stage::getInstance()->getVisibleRect());
  createLoginView();
  return true;
}

void LoginScene::layoutInVisibleArea(const engine::Rect& visible) {
  const engine::Size window = engine::Stage::getInstance()->getWinSize();
  if (background) background->setContentSize(window);
  if (contentPanel) {
    contentPanel->setContentSize(engine::Size(visible.size.width - 60, kPanelHeight));
    contentPanel->setPosition(visible.getMinX() + 30, visible.getMinY() + 50);
    // Just above the panel.
    if (icon) {
      icon->setPosition(visible.getMidX(), contentPanel->getContentSize().height + contentPanel->getPositionY() + 30);
    }
  }
}

void LoginScene::createLoginView() {}
