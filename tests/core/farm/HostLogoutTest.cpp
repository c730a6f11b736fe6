// A host may log out on the main thread from inside any hook the game calls. For every hook
// and every farm action: the host logs out the first time the hook runs during the action,
// and afterwards the village is empty, no dialog is left, the indicator and the host's
// interface are back where they started, and nothing is sent for the ended session.
// Run under the sanitizer build, this is also the check that no cleared node is touched.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/farm/BaseLandNode.h"
#include "core/farm/CropNode.h"
#include "core/farm/LandParcelNode.h"
#include "core/farm/OpenLandDilaog.h"
#include "core/farm/ParcelCultivateDialog.h"
#include "core/records/LandDataInfo.h"
#include "core/services/GameControllerService.h"
#include "core/services/UserService.h"
#include "core/widgets/BaseButtonNode.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "tests/core/farm/FarmFixture.h"

namespace farm_test {
namespace {

using engine::Vec2;

enum class Hook { HideUI, ShowUI, ShowLoading, HideLoading, Toast, UpdateUser, Exchange };

const struct {
  Hook hook;
  const char* name;
} kHooks[] = {
    {Hook::HideUI, "hideUI"},           {Hook::ShowUI, "showUI"}, {Hook::ShowLoading, "showLoading"},
    {Hook::HideLoading, "hideLoading"}, {Hook::Toast, "toast"},   {Hook::UpdateUser, "updateUserData"},
    {Hook::Exchange, "toResumptionIntegral"},
};

const std::string kOpenLand = "{\"code\":0,\"data\":" + landJson(1, 1, {{1, 1, 3, "NO-1"}}) + "}";

class HostLogoutTest : public OneLandFixture {
 protected:
  void SetUp() override {
    OneLandFixture::SetUp();
    clearLandsAtLogout();
    installHooks();
  }

  // Every hook appends to `trace`; the armed one also logs out, once.
  void installHooks() {
    GameControllerService* host = GameControllerService::getInstance();
    host->setUIController([this] { called(Hook::ShowUI, "showUI"); }, [this] { called(Hook::HideUI, "hideUI"); });
    host->setLoadingController([this](const char*) { called(Hook::ShowLoading, "loading"); },
                               [this] { called(Hook::HideLoading, "loaded"); });
    host->setToastController([this](const char*, float) { called(Hook::Toast, "toast"); });
    host->setUpdateUserController([this](const char*) { called(Hook::UpdateUser, "update"); });
    host->setResumptionIntegralDialogController(
        [this](int, const char*, double, double) { called(Hook::Exchange, "exchange"); });
  }

  void called(Hook hook, const char* entry) {
    trace.emplace_back(entry);
    if (!armed || hook != armedHook) return;
    armed = false;
    loggedOutHere = true;
    UserService::loginOut();
    sentAtLogout = server.requestCount();
  }

  LandParcelNode* parcel() { return static_cast<LandParcelNode*>(mapNode->getChildByName("FOODSTUFF_LAND1")); }
  Vec2 groundOf(LandParcelNode* node) {
    const Vec2 centre = centreOf(node->getParcelButton());
    return Vec2(centre.x, centre.y - node->getParcelButton()->getContentSize().height / 2 + 2);
  }
  void openLandWithParcel(int status) { land->setData(record(landJson(1, 1, {{1, 1, status, "NO-1", 4}}))); }
  void openReclamationDialog() {
    land->setData(record(landJson(1, 0)));
    tap(centreOf(land->getLandButton()));
    ASSERT_NE(land->getOpenDialog(), nullptr);
  }
  void openCultivationDialog() {
    openLandWithParcel(3);
    tap(groundOf(parcel()));
    ASSERT_NE(parcel()->getOpenDialog(), nullptr);
  }
  void tapCrop() { tap(centreOf(parcel()->getCropNode()->getCropButton())); }

  // The answer to the action's request. Given as the server's default rather than queued: a
  // logout before the request leaves means it is never asked for.
  void reply(const std::string& body) { server.setDefaultBody(body); }

  Hook armedHook = Hook::HideUI;
  bool armed = false;
  bool loggedOutHere = false;
  size_t sentAtLogout = 0;
};

struct Action {
  const char* name;
  std::function<void()> prepare;  // logged in, before the hook is armed
  std::function<void()> act;
};

TEST_F(HostLogoutTest, LogoutFromInsideAnyHookDuringAnyActionLeavesAnEmptyVillage) {
  const Action actions[] = {
      {"tap on a closed land", [this] { land->setData(record(landJson(1, 0))); },
       [this] { tap(centreOf(land->getLandButton())); }},
      {"reclamation that opens the land", [this] { openReclamationDialog(); },
       [this] {
         reply(kOpenLand);
         land->getOpenDialog()->onButClick(nullptr);
       }},
      {"reclamation refused", [this] { openReclamationDialog(); },
       [this] {
         reply(R"({"code":7,"message":"不行"})");
         land->getOpenDialog()->onButClick(nullptr);
       }},
      {"reclamation dialog closed", [this] { openReclamationDialog(); },
       [this] { land->getOpenDialog()->onClose(nullptr); }},
      {"tap on an empty parcel", [this] { openLandWithParcel(3); },
       [this] { tap(groundOf(parcel())); }},
      {"cultivation confirmed", [this] { openCultivationDialog(); },
       [this] {
         reply(R"({"code":0,"data":null})");
         parcel()->getOpenDialog()->onButClick(nullptr);
       }},
      {"cultivation refused", [this] { openCultivationDialog(); },
       [this] {
         reply(R"({"code":7,"message":"不行"})");
         parcel()->getOpenDialog()->onButClick(nullptr);
       }},
      {"cultivation dialog closed", [this] { openCultivationDialog(); },
       [this] { parcel()->getOpenDialog()->onCloseView(nullptr); }},
      {"harvest", [this] { openLandWithParcel(6); },
       [this] {
         reply(R"({"code":0,"data":null})");
         tapCrop();
       }},
      {"harvest refused", [this] { openLandWithParcel(6); },
       [this] {
         reply(R"({"code":7,"message":"不行"})");
         tapCrop();
       }},
      {"tap on a growing crop", [this] { openLandWithParcel(4); },
       [this] { tapCrop(); }},
      {"new land record with the cultivation dialog open", [this] { openCultivationDialog(); },
       [this] { land->setData(record(landJson(1, 1, {{2, 1, 3, "NO-2"}}))); }},
      {"land cleared with the cultivation dialog open", [this] { openCultivationDialog(); },
       [this] { land->clear(); }},
  };
  const size_t mapChildren = mapNode->getChildrenCount();  // the land and the map's own layers
  int logouts = 0;
  for (const auto& hook : kHooks) {
    for (const Action& action : actions) {
      SCOPED_TRACE(std::string(hook.name) + " during " + action.name);
      logIn();
      action.prepare();
      ASSERT_FALSE(HasFatalFailure());
      // One frame, as between two taps in a running game: what was made is owned by the scene
      // alone (no longer by the frame's autorelease pool), so what a logout removes is gone.
      engine::Stage::getInstance()->step(1.f / 60);
      armedHook = hook.hook;
      armed = true;
      loggedOutHere = false;
      action.act();
      drain();
      armed = false;
      reply(R"({"code":0,"message":"ok","data":null})");
      if (loggedOutHere) {
        ++logouts;
        EXPECT_EQ(server.requestCount(), sentAtLogout) << "nothing is sent for an ended session";
      } else {
        UserService::loginOut();  // the action never called this hook
      }
      drain();
      EXPECT_FALSE(UserService::isLogin());
      EXPECT_EQ(land->getLandData(), nullptr);
      EXPECT_FALSE(land->isOpen());
      EXPECT_TRUE(land->getParcelNodes().empty());
      EXPECT_EQ(land->getOpenDialog(), nullptr);
      EXPECT_EQ(scene->getChildrenCount(), 1u) << "no dialog is left on the scene";
      EXPECT_EQ(mapNode->getChildrenCount(), mapChildren) << "no parcel, crop or hint is left";
      EXPECT_EQ(count("loading"), count("loaded")) << "the indicator is hidden again";
      EXPECT_EQ(count("hideUI"), count("showUI")) << "the host's interface is shown again";
    }
  }
  EXPECT_GE(logouts, 27) << "every pair whose action calls the hook logs out in it";
}

}  // namespace
}  // namespace farm_test
