// UserDataView: the HUD's top bar — the player's avatar, nickname, level badge and message
// icon, and below them three balance boxes (yuanBao, points, fertilizer). It shows the profile
// carried by USER_INFO_CHANGE_EVENT ("未登录" and 0.00 balances without one). Tapping the avatar
// opens the personal settings page (the login without a session); releasing a touch taken by a
// balance box opens that balance's wealth list.
// Pictures are frames of "ui/main_ui.plist", which the caller loads. The balance texts name
// "fonts/HYYakuHei-75W.ttf"; without that file the renderer uses the system CJK font.
// Removed with clean-up and added again, the bar answers touches as before: the boxes and the
// avatar register their listeners again when they enter the stage.
// Ownership: create returns an autoreleased view, or null. Main thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/base/VisibleAreaLayout.h"
#include "engine/ui/Layout.h"

namespace engine {
class Event;
class EventCustom;
class EventListenerCustom;
class EventListenerTouchOneByOne;
class Touch;
namespace ui {
class ImageView;
class Text;
}  // namespace ui
}  // namespace engine

class TouchableNode;
struct UserInfo;

class UserDataView : public engine::ui::Layout, public engine::VisibleAreaLayout {
 public:
  static UserDataView* create();
  bool init() override;
  // As wide as `visible` (the window's width unless the frame cuts its sides off).
  void layoutInVisibleArea(const engine::Rect& visible) override;
  // Registers the balance boxes' touch listeners again when a clean-up dropped them.
  void onEnter() override;
  ~UserDataView() override;
  const char* typeName() const override { return "UserDataView"; }

  void onReceiveUserInfoChangeEvent(engine::EventCustom* event);
  // Build the children on the first call, then show `profile` (null: the logged-out look).
  void initBasicView(UserInfo* profile);
  void initAssetView(UserInfo* profile);
  // One balance box: the icon frame, the value text and the box's tag (the wealth list type).
  engine::ui::Layout* createAssetWarp(const std::string& icon, engine::ui::Text* text, int tag);
  bool onAccountTouchBegan(engine::Touch* touch, engine::Event* event);
  // (Re)registers the box's one-by-one listener at its scene-graph priority.
  void listenToBox(engine::ui::Layout* box);
  void onAccountTouchEnded(engine::Touch* touch, engine::Event* event);

  static constexpr float kHeight = 171.5f;
  static constexpr const char* kSettingPath = "/personal/setting/index";
  static constexpr const char* kWealthListPath = "/personal/wealth/list/index?type=";
  static constexpr const char* kBalanceFont = "fonts/HYYakuHei-75W.ttf";
  // Text sizes of the nickname and of the balances (design units).
  static constexpr float kNameSize = 12.f;
  static constexpr float kBalanceSize = 10.f;
  static constexpr const char* kLoggedOutName = "未登录";
  // Balance box tags: the wealth list type of each balance.
  static constexpr int kIntegralTag = 1;
  static constexpr int kYuanbaoTag = 2;
  static constexpr int kManureTag = 3;

 protected:
  UserDataView() = default;

 private:
  // Held so that removing it stays safe after the dispatcher dropped its listeners.
  engine::RefPtr<engine::EventListenerCustom> userInfoListener;
  engine::ui::Text* yuanbaoText = nullptr;
  engine::ui::Text* integralText = nullptr;
  engine::ui::Text* manureText = nullptr;
  engine::ui::Text* nickNameText = nullptr;
  TouchableNode* avatarNode = nullptr;
  engine::ui::Layout* avatarFrame = nullptr;
  engine::ui::ImageView* levelImage = nullptr;
  engine::ui::ImageView* messageImage = nullptr;
  engine::ui::Layout* integralBox = nullptr;
  engine::ui::Layout* yuanbaoBox = nullptr;
  engine::ui::Layout* manureBox = nullptr;
  // One per box, in the order the boxes were made.
  std::vector<std::pair<engine::ui::Layout*, engine::RefPtr<engine::EventListenerTouchOneByOne>>> boxListeners;
};
