// A session may end at any moment of any farm action: the host logs out from inside any hook the
// game calls (the first time the hook runs during the action), or between two of the player's
// taps with the action's dialog open, or while its request is in flight, or the backend ends it
// in its reply (1002). Afterwards the village is empty, no dialog is left, the indicator and
// the host's interface are back where they started, and nothing is sent for the ended session.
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
#include "core/hud/LoadDialog.h"
#include "core/map/MainScene.h"
#include "core/records/LandDataInfo.h"
#include "core/services/GameControllerService.h"
#include "core/services/UserService.h"
#include "core/widgets/BaseButtonNode.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "tests/core/farm/LaunchedFarmFixture.h"

namespace farm_test {
namespace {

using engine::Vec2;

enum class Hook { HideUI, ShowUI, ShowLoading, HideLoading, Toast, UpdateUser, Exchange };
// When the session ends: inside a hook, or at one of three moments that are no hook.
enum class Moment { InHook, BeforeTheAction, InFlight, ByTheBackend };

const struct {
  Moment moment;
  Hook hook;
  const char* name;
} kMoments[] = {
    {Moment::InHook, Hook::HideUI, "inside hideUI"},
    {Moment::InHook, Hook::ShowUI, "inside showUI"},
    {Moment::InHook, Hook::ShowLoading, "inside showLoading"},
    {Moment::InHook, Hook::HideLoading, "inside hideLoading"},
    {Moment::InHook, Hook::Toast, "inside toast"},
    {Moment::InHook, Hook::UpdateUser, "inside updateUserData"},
    {Moment::InHook, Hook::Exchange, "inside toResumptionIntegral"},
    {Moment::BeforeTheAction, Hook::HideUI, "before the action (its dialog open)"},
    {Moment::InFlight, Hook::HideUI, "while the request is in flight"},
    {Moment::ByTheBackend, Hook::HideUI, "by the backend's reply"},
};

const std::string kOpenLand = "{\"code\":0,\"data\":" + landJson(1, 1, {{1, 1, 3, "NO-1"}}) + "}";

// The launched village at both phone sizes; its main scene clears every land at the logout.
class HostLogoutTest : public LaunchedFarmFixture {
 protected:
  void SetUp() override {
    LaunchedFarmFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    installHooks();
  }

  // Every hook appends to `trace`; the armed one also logs out, once.
  void installHooks() {
    GameControllerService* host = GameControllerService::getInstance();
    host->setUIController([this] { called(Hook::ShowUI, "showUI"); }, [this] { called(Hook::HideUI, "hideUI"); });
    host->setLoadingController(
        [this](const char* text) {
          LoadDialog::show(village, text ? text : "");
          called(Hook::ShowLoading, "loading");
        },
        [this] {
          LoadDialog::hide(village);
          called(Hook::HideLoading, "loaded");
        });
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
  // logout before the request leaves means it is never asked for. When the backend is to end
  // the session, every answer is its 1002.
  void reply(const std::string& body) {
    if (!backendEnds) server.setDefaultBody(body);
  }

  Hook armedHook = Hook::HideUI;
  bool armed = false;
  bool backendEnds = false;
  bool loggedOutHere = false;
  size_t sentAtLogout = 0;
};

struct Action {
  const char* name;
  std::function<void()> prepare;  // logged in, before the hook is armed
  std::function<void()> act;
};

TEST_P(HostLogoutTest, LogoutFromInsideAnyHookDuringAnyActionLeavesAnEmptyVillage) {
  const Action actions[] = {
      {"tap on a closed land", [this] { land->setData(record(landJson(1, 0))); },
       [this] { tap(centreOf(land->getLandButton())); }},
      {"reclamation that opens the land", [this] { openReclamationDialog(); },
       [this] {
         reply(kOpenLand);
         tapConfirm(land->getOpenDialog());
       }},
      {"reclamation refused", [this] { openReclamationDialog(); },
       [this] {
         reply(R"({"code":7,"message":"不行"})");
         tapConfirm(land->getOpenDialog());
       }},
      {"reclamation dialog closed", [this] { openReclamationDialog(); },
       [this] { tapClose(land->getOpenDialog()); }},
      {"tap on an empty parcel", [this] { openLandWithParcel(3); },
       [this] { tap(groundOf(parcel())); }},
      {"cultivation confirmed", [this] { openCultivationDialog(); },
       [this] {
         reply(R"({"code":0,"data":null})");
         tapConfirm(parcel()->getOpenDialog());
       }},
      {"cultivation refused", [this] { openCultivationDialog(); },
       [this] {
         reply(R"({"code":7,"message":"不行"})");
         tapConfirm(parcel()->getOpenDialog());
       }},
      {"cultivation dialog closed", [this] { openCultivationDialog(); },
       [this] { tapClose(parcel()->getOpenDialog()); }},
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
  for (const auto& moment : kMoments) {
    for (const Action& action : actions) {
      SCOPED_TRACE(std::string(moment.name) + " during " + action.name);
      logIn();
      action.prepare();
      ASSERT_FALSE(HasFatalFailure());
      // One frame, as between two taps in a running game: what was made is owned by the scene
      // alone (no longer by the frame's autorelease pool), so what a logout removes is gone.
      engine::Stage::getInstance()->step(1.f / 60);
      const size_t sentBefore = server.requestCount();
      loggedOutHere = false;
      switch (moment.moment) {
        case Moment::InHook:
          armedHook = moment.hook;
          armed = true;
          action.act();
          break;
        case Moment::BeforeTheAction:
          UserService::loginOut();
          loggedOutHere = true;
          sentAtLogout = server.requestCount();
          break;
        case Moment::InFlight:
          action.act();
          UserService::loginOut();
          loggedOutHere = true;
          break;
        case Moment::ByTheBackend:
          server.setDefaultBody(R"({"code":1002,"message":"登录已失效"})");
          backendEnds = true;
          action.act();
          break;
      }
      drain();
      armed = false;
      backendEnds = false;
      reply(R"({"code":0,"message":"ok","data":null})");
      if (moment.moment == Moment::InFlight || moment.moment == Moment::ByTheBackend) {
        // The action's own request may have left (whether it has arrived yet is the network's
        // business): nothing else is sent.
        EXPECT_LE(server.requestCount(), sentBefore + 1) << "nothing is sent for an ended session";
        if (moment.moment == Moment::ByTheBackend) {
          loggedOutHere = !UserService::isLogin();
          EXPECT_LE(count("toast"), 1) << "the end of the session is told once";
        }
      } else if (loggedOutHere) {
        EXPECT_EQ(server.requestCount(), sentAtLogout) << "nothing is sent for an ended session";
      }
      if (loggedOutHere) {
        ++logouts;
      } else {
        UserService::loginOut();  // the action never called this hook, or sent nothing
      }
      drain();
      EXPECT_FALSE(UserService::isLogin());
      EXPECT_EQ(land->getLandData(), nullptr);
      EXPECT_FALSE(land->isOpen());
      EXPECT_TRUE(land->getParcelNodes().empty());
      EXPECT_EQ(land->getOpenDialog(), nullptr);
      EXPECT_EQ(dialogsOnScene(), 0u) << "no dialog is left on the scene";
      EXPECT_EQ(mapNode->getChildrenCount(), mapChildren) << "no parcel, crop or hint is left";
      EXPECT_EQ(count("loading"), count("loaded")) << "the indicator is hidden again";
      EXPECT_EQ(count("hideUI"), count("showUI")) << "the host's interface is shown again";
    }
  }
  // Every pair whose action calls the hook logs out in it; each of the 13 actions can be cut off
  // before it and in flight; the backend ends the session in the six that send a request.
  EXPECT_GE(logouts, 27 + 13 + 13 + 6);
}

INSTANTIATE_TEST_SUITE_P(Phones, HostLogoutTest, ::testing::ValuesIn(testing_support::kPhoneFrames),
                         testing_support::frameName);

}  // namespace
}  // namespace farm_test
