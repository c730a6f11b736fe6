// The HUD's menu bar: eight web-page buttons stacked top to bottom.
#include "core/hud/MenuView.h"

#include <new>

#include "core/services/GameControllerService.h"
#include "core/services/UserService.h"
#include "engine/ui/Button.h"
#include "engine/ui/LinearLayoutParameter.h"

namespace {

// Opens `path` with the session's token, or sends the player to the login without a session.
void openPage(const char* path) {
  // The session is checked at each tap, not when the bar is built, so a login or logout takes
  // effect without rebuilding the buttons.
  if (UserService::isLogin()) {
    GameControllerService::getInstance()->openWebView(path);
  } else {
    GameControllerService::getInstance()->toLogin();
  }
}

}  // namespace

MenuView* MenuView::create() {
  auto* view = new (std::nothrow) MenuView();
  if (!view) return nullptr;
  // On a failed init the view is not yet in the autorelease pool, so it is deleted directly.
  if (!view->init()) {
    delete view;
    return nullptr;
  }
  view->autorelease();
  return view;
}

MenuView::~MenuView() = default;

bool MenuView::init() {
  if (!Layout::init()) return false;
  setLayoutType(Type::VERTICAL);
  setBackGroundImageScale9Enabled(true);
  setBackGroundImage("menu_bg.png", TextureResType::PLIST);
  setContentSize(engine::Size(kWidth, kHeight));

  // One row per button. `field` points at the member that receives the button, and `handler` is a
  // member function pointer, so one loop can build the whole bar.
  struct Entry {
    engine::ui::Button** field;
    const char* normal;
    const char* pressed;
    void (MenuView::*handler)(engine::Ref*);
  };
  // The row order is the order on screen, because the vertical layout stacks the children as they
  // are added.
  const Entry entries[] = {
      {&activityButton, "icon_activity_btn.png", "icon_activity_select_btn.png", &MenuView::onActivityButtonClick},
      {&jfButton, "icon_jf_btn.png", "icon_jf_select_btn.png", &MenuView::onJFButtonClick},
      {&marketButton, "icon_market_btn.png", "icon_market_select_btn.png", &MenuView::onMarketButtonClick},
      {&helpButton, "icon_help_btn.png", "icon_help_select_btn.png", &MenuView::onHelpButtonClick},
      {&shareButton, "icon_share_btn.png", "icon_share_select_btn.png", &MenuView::onShareButtonClick},
      {&friendsButton, "icon_friends_btn.png", "icon_friends_select_btn.png", &MenuView::onFriendsButtonClick},
      {&boosterButton, "icon_booster_btn.png", "icon_booster_select_btn.png", &MenuView::onBoosterButtonClick},
      {&toolboxButton, "icon_toolbox_btn.png", "icon_toolbox_select_btn.png", &MenuView::onToolboxButtonClick},
  };
  bool first = true;
  for (const Entry& entry : entries) {
    engine::ui::Button* button =
        engine::ui::Button::create(entry.normal, entry.pressed, "", TextureResType::PLIST);
    // One missing button fails the whole bar: create then deletes the view together with the
    // buttons added so far.
    if (!button) return false;
    auto* parameter = engine::ui::LinearLayoutParameter::create();
    // The first button keeps 15 units from the top and the other seven 8 from the one above: 15 +
    // 7 * 8 = 71 of the bar's 465 units are gaps.
    parameter->setMargin(engine::ui::Margin(0, first ? 15.f : 8.f, 0, 0));
    parameter->setGravity(engine::ui::LinearLayoutParameter::LinearGravity::CENTER_HORIZONTAL);
    button->setLayoutParameter(parameter);
    // The handler is copied out of the row because the table is local to init, while the click
    // listener lives on with the button. A reference to `entry` captured in the lambda would
    // dangle.
    auto handler = entry.handler;
    button->addClickEventListener([this, handler](engine::Ref* sender) { (this->*handler)(sender); });
    addChild(button);
    *entry.field = button;
    first = false;
  }

  setTouchEnabled(true);
  setSwallowTouches(true);
  addClickEventListener([](engine::Ref*) {});
  return true;
}

void MenuView::onActivityButtonClick(engine::Ref*) { openPage("/village/activity/index"); }
void MenuView::onJFButtonClick(engine::Ref*) { openPage("/dialog/task"); }
void MenuView::onMarketButtonClick(engine::Ref*) { openPage("/shopMall/index"); }
// The same path as UserDataView::kSettingPath, written out separately here, so a change of that
// page's address has to be made in both places.
void MenuView::onHelpButtonClick(engine::Ref*) { openPage("/personal/setting/index"); }
void MenuView::onShareButtonClick(engine::Ref*) { openPage("/personal/share/index"); }
void MenuView::onFriendsButtonClick(engine::Ref*) { openPage("/dialog/team"); }
void MenuView::onBoosterButtonClick(engine::Ref*) { openPage("/village/accelerator/index"); }
void MenuView::onToolboxButtonClick(engine::Ref*) { openPage("/village/userTools/index"); }
