// The HUD overlay: placement of the user data bar and the menu bar.
#include "core/hud/GameMainView.h"

#include <new>

#include "core/hud/MenuView.h"
#include "core/hud/RelativePlacement.h"
#include "core/hud/UserDataView.h"
#include "engine/base/Stage.h"

using Align = engine::ui::RelativeLayoutParameter::RelativeAlign;

GameMainView* GameMainView::create() {
  auto* view = new (std::nothrow) GameMainView();
  if (!view) return nullptr;
  if (!view->init()) {
    delete view;
    return nullptr;
  }
  view->autorelease();
  return view;
}

bool GameMainView::init() {
  if (!Layout::init()) return false;
  setLayoutType(Type::RELATIVE);
  // The bars are aligned to this layout's edges, so it covers what the screen shows of the
  // window: with the no-border policy a frame of another shape than the design cuts off the
  // window's top and bottom (or sides), and bars aligned to those edges would be cut with them.
  layoutInVisibleArea(engine::Stage::getInstance()->getVisibleRect());

  userDataView = UserDataView::create();
  if (userDataView) {
    userDataView->setLayoutParameter(
        hud::relativePlacement(Align::PARENT_TOP_CENTER_HORIZONTAL, engine::ui::Margin(0, -10, 0, 0)));
    addChild(userDataView);
  }
  MenuView* menu = MenuView::create();
  if (menu) {
    menu->setLayoutParameter(hud::relativePlacement(Align::PARENT_RIGHT_CENTER_VERTICAL,
                                                    engine::ui::Margin(0, 0, menu->getContentSize().width, 0)));
    addChild(menu);
  }
  return true;
}

void GameMainView::layoutInVisibleArea(const engine::Rect& visible) {
  setContentSize(visible.size);
  setPosition(visible.origin);
}
