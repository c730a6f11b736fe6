// The HUD's top bar: layout of the avatar row and the balance boxes, profile display, taps.
#include "core/hud/UserDataView.h"

#include <new>

#include "core/hud/RelativePlacement.h"
#include "core/services/EventManage.h"
#include "core/services/GameControllerService.h"
#include "core/services/UserInfo.h"
#include "core/services/UserService.h"
#include "core/util/StringHelper.h"
#include "core/widgets/TouchableNode.h"
#include "engine/base/Stage.h"
#include "engine/events/EventCustom.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Text.h"

using engine::ui::Margin;
using Align = engine::ui::RelativeLayoutParameter::RelativeAlign;
using Res = engine::ui::Widget::TextureResType;

namespace {

// Side of the square avatar frame; it also enters the frame's left margin.
constexpr float kAvatarSize = 37.24f;

// The member pointer picks the balance, so the three boxes share one format of two decimals, and a
// missing profile reads "0.00".
std::string balanceText(const UserInfo* profile, double UserInfo::*field) {
  return profile ? StringHelper::to_string_with_precision(profile->*field, 2) : "0.00";
}

// A badge or icon at its picture's own size. Not nine-sliced: its art has no stretchable
// middle, so slices would only cut its round ends apart.
engine::ui::ImageView* fixedImage(const std::string& frame) {
  return engine::ui::ImageView::create(frame, Res::PLIST);
}

}  // namespace

// Until autorelease is called nobody else owns the view, so a failed init deletes it directly; the
// destructor then takes back a listener that init had already registered.
UserDataView* UserDataView::create() {
  auto* view = new (std::nothrow) UserDataView();
  if (!view) return nullptr;
  if (!view->init()) {
    delete view;
    return nullptr;
  }
  view->autorelease();
  return view;
}

// The relative layout type is set because all the children carry relative parameters. The two
// calls with null build the children in the logged-out look, so later calls, from an event or from
// MainSceneHud::attach, only change texts and pictures. The basic view goes first because the
// balance row is placed against its "avatar_view".
bool UserDataView::init() {
  if (!Layout::init()) return false;
  userInfoListener = EventManage::registerEvent(
      USER_INFO_CHANGE_EVENT, this, [this](engine::EventCustom* event) { onReceiveUserInfoChangeEvent(event); });
  setLayoutType(Type::RELATIVE);
  setBackGroundImage("top_bg.png", Res::PLIST);
  layoutInVisibleArea(engine::Stage::getInstance()->getVisibleRect());
  initBasicView(nullptr);
  initAssetView(nullptr);
  return true;
}

void UserDataView::layoutInVisibleArea(const engine::Rect& visible) {
  setContentSize(engine::Size(visible.size.width, kHeight));
}

// The listener's lambda captures this view, so it has to leave the dispatcher before the view is
// gone.
UserDataView::~UserDataView() {
  if (userInfoListener) engine::Stage::getInstance()->getEventDispatcher()->removeEventListener(userInfoListener.get());
}

// The user data is cast without a type check: whoever sends this event must pass a UserInfo
// pointer or null. Null, or no event at all, gives the logged-out look.
void UserDataView::onReceiveUserInfoChangeEvent(engine::EventCustom* event) {
  auto* profile = event ? static_cast<UserInfo*>(event->getUserData()) : nullptr;
  initBasicView(profile);
  initAssetView(profile);
}

// avatarFrame doubles as the "already built" mark: the children are made once, and every call then
// refreshes the nickname and the level badge.
void UserDataView::initBasicView(UserInfo* profile) {
  if (!avatarFrame) {
    avatarFrame = engine::ui::Layout::create();
    avatarFrame->setBackGroundImage("avatar_bg.png", Res::PLIST);
    avatarFrame->setContentSize(engine::Size(kAvatarSize, kAvatarSize));
    // The left margin is 37.24 + 10 = 47.24. The name "avatar_view" is what the nickname, the
    // level badge and the first balance box refer to, so renaming it here alone would break their
    // placement.
    avatarFrame->setLayoutParameter(
        hud::relativePlacement(Align::PARENT_LEFT_CENTER_VERTICAL, Margin(kAvatarSize + 10, 0, 0, 0), "avatar_view"));
    addChild(avatarFrame);

    avatarNode = TouchableNode::createWithSpriteFrameName("icon_default_avatar.png");
    if (avatarNode) {
      avatarNode->setTouchEnabled(true, true);
      // Horizontally the frame's middle, 18.62; vertically half of the avatar's own height, not of
      // the frame's.
      avatarNode->setPosition(avatarFrame->getContentSize().width * 0.5f, avatarNode->getContentSize().height * 0.5f);
      // The session is checked at the tap, not when the bar is built, so one listener serves both
      // before and after a login.
      avatarNode->addClickEventListener([](TouchableNode*) {
        if (UserService::isLogin()) {
          GameControllerService::getInstance()->openWebView(kSettingPath);
        } else {
          GameControllerService::getInstance()->toLogin();
        }
      });
      avatarFrame->addChild(avatarNode);
    }

    nickNameText = engine::ui::Text::create("", "", kNameSize);
    nickNameText->setLayoutParameter(
        hud::relativePlacement(Align::LOCATION_RIGHT_OF_TOPALIGN, Margin(6.5f, 4, 0, 0), "", "avatar_view"));
    addChild(nickNameText);

    levelImage = fixedImage("level_1.png");
    levelImage->setLayoutParameter(
        hud::relativePlacement(Align::LOCATION_RIGHT_OF_BOTTOMALIGN, Margin(6.5f, 0, 0, 4), "level_view", "avatar_view"));
    addChild(levelImage);

    messageImage = fixedImage("icon_message.png");
    // Placed against the badge, not the avatar, so the icon moves along when a level picture of
    // another width is loaded.
    messageImage->setLayoutParameter(
        hud::relativePlacement(Align::LOCATION_RIGHT_OF_CENTER, Margin(4.5f, 0, 0, 4), "message_view", "level_view"));
    addChild(messageImage);
  }

  nickNameText->setString(profile ? profile->nickName : kLoggedOutName);
  // The level goes straight into the frame name: level 3 asks for "level_3.png", so the sheet
  // needs a frame for each level a profile can carry.
  levelImage->loadTexture(profile ? "level_" + std::to_string(profile->villageLevel) + ".png" : "level_1.png",
                          Res::PLIST);
}

// yuanbaoBox is the "already built" mark here. The boxes form a chain by name: "yuanbao" below the
// avatar, "integral" to its right, "manure" to the right of that. Taking out or renaming a link
// affects the ones after it.
void UserDataView::initAssetView(UserInfo* profile) {
  if (!yuanbaoBox) {
    yuanbaoText = engine::ui::Text::create("", kBalanceFont, kBalanceSize);
    yuanbaoBox = createAssetWarp("icon_yuanbao.png", yuanbaoText, kYuanbaoTag);
    yuanbaoBox->setLayoutParameter(
        hud::relativePlacement(Align::LOCATION_BELOW_LEFTALIGN, Margin(0, 8, 0, 0), "yuanbao", "avatar_view"));
    addChild(yuanbaoBox);

    integralText = engine::ui::Text::create("", kBalanceFont, kBalanceSize);
    integralBox = createAssetWarp("icon_integral.png", integralText, kIntegralTag);
    integralBox->setLayoutParameter(
        hud::relativePlacement(Align::LOCATION_RIGHT_OF_CENTER, Margin(7, 0, 0, 0), "integral", "yuanbao"));
    addChild(integralBox);

    manureText = engine::ui::Text::create("", kBalanceFont, kBalanceSize);
    manureBox = createAssetWarp("icon_manure.png", manureText, kManureTag);
    manureBox->setLayoutParameter(
        hud::relativePlacement(Align::LOCATION_RIGHT_OF_CENTER, Margin(7, 0, 0, 0), "manure", "integral"));
    addChild(manureBox);
  }

  yuanbaoText->setString(balanceText(profile, &UserInfo::yuanBao));
  integralText->setString(balanceText(profile, &UserInfo::villagePoint));
  manureText->setString(balanceText(profile, &UserInfo::villageFertilizer));
}

engine::ui::Layout* UserDataView::createAssetWarp(const std::string& icon, engine::ui::Text* text, int tag) {
  engine::ui::Layout* box = engine::ui::Layout::create();
  // The tag has two readers: MainSceneHud::pointsBoxCentre finds the points box by it, and
  // onAccountTouchEnded appends it to the wealth list path.
  box->setTag(tag);
  box->setLayoutType(Type::RELATIVE);
  box->setBackGroundImageScale9Enabled(true);
  box->setBackGroundImage("back_ round_45.png", Res::PLIST);
  box->setContentSize(engine::Size(90, 26));

  // The round coin scaled whole to 21 units: nine slices would square its rim.
  engine::ui::ImageView* image = engine::ui::ImageView::create(icon, Res::PLIST);
  // Adapting to the content would give the widget its picture's own size, so it is switched off
  // before the fixed size is set.
  image->ignoreContentAdaptWithSize(false);
  image->setContentSize(engine::Size(21, 21));
  image->setLayoutParameter(hud::relativePlacement(Align::PARENT_LEFT_CENTER_VERTICAL, Margin(3.5f, 0, 0, 0), "icon"));
  box->addChild(image);

  // "icon" can repeat in all three boxes because each box lays out its own children.
  text->setLayoutParameter(hud::relativePlacement(Align::LOCATION_RIGHT_OF_CENTER, Margin(), "", "icon"));
  box->addChild(text);

  listenToBox(box);
  return box;
}

// Each box gets its own listener with the box as target, which is how the shared handlers learn
// from getCurrentTarget which box was touched. Swallowing takes effect only when
// onAccountTouchBegan returns true; other touches pass on.
void UserDataView::listenToBox(engine::ui::Layout* box) {
  engine::EventListenerTouchOneByOne* listener = engine::EventListenerTouchOneByOne::create();
  listener->setSwallowTouches(true);
  listener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onAccountTouchBegan(t, e); };
  listener->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onAccountTouchEnded(t, e); };
  engine::Stage::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, box);
  // The box also carries its listener as its user data (borrowed: boxListeners owns it).
  box->setUserData(listener);
  // A known box has its entry replaced, not a second one added. onEnter relies on this: it calls
  // here while iterating over boxListeners, and appending could invalidate its iterator.
  for (auto& entry : boxListeners) {
    if (entry.first != box) continue;
    entry.second = listener;
    return;
  }
  boxListeners.emplace_back(box, listener);
}

// On an ordinary first entry the listeners made in createAssetWarp are still registered and
// nothing happens; only boxes that lost theirs get a new one.
void UserDataView::onEnter() {
  Layout::onEnter();
  // A clean-up (removal with clean-up) dropped the boxes' listeners from the dispatcher.
  for (auto& entry : boxListeners) {
    if (!entry.second || !entry.second->isRegistered()) listenToBox(entry.first);
  }
}

bool UserDataView::onAccountTouchBegan(engine::Touch* touch, engine::Event* event) {
  // The widget hit test is the box's rectangle (0, 0) .. size, with pending layout done first so
  // a touch before the first frame sees the boxes where they will be drawn.
  auto* box = dynamic_cast<engine::ui::Widget*>(event ? event->getCurrentTarget() : nullptr);
  // False leaves the touch to other listeners, and onAccountTouchEnded is then not called for it.
  return box && box->hitTest(touch->getLocation());
}

// The release point is not tested again, so a finger that slid off the box still opens the page.
// The points box, tag 1, opens the path ending in "type=1".
void UserDataView::onAccountTouchEnded(engine::Touch*, engine::Event* event) {
  engine::Node* box = event ? event->getCurrentTarget() : nullptr;
  if (!box) return;
  GameControllerService::getInstance()->openWebView(kWealthListPath + std::to_string(box->getTag()));
}
