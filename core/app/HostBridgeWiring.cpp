/*
 * Fills the hook slots of GameControllerService and the query table of DeviceInfo with functions
 * that forward to static Java methods by name. Control runs from game code through the stored
 * function to JavaBridge, and for device queries a value comes back the same way. The functions
 * capture nothing and hold no state, so they stay valid for the life of the process. Null texts
 * become "" before they reach the bridge.
 */
#include "core/app/HostBridgeWiring.h"

#include <string>

#include "core/app/DeviceInfo.h"
#include "core/services/GameControllerService.h"
#include "engine/base/Log.h"
#include "engine/jni/JavaBridge.h"

using engine::JavaBridge;

namespace {

constexpr const char* kActivity = "com.qz.game.vk.activity.GameActivity";
constexpr const char* kDeviceInfo = "dwx/stagekit/grovetap/utils/DeviceInfo";

}  // namespace

void onLoginController() { JavaBridge::callStaticVoidMethod(kActivity, "login"); }

// The cast drops the fraction, so 12.9 is logged as 12.
void onFertilizationController(double amount) {
  engine::log("main", "onFertilizationController:%d", static_cast<int>(amount));
}

void installHostHooks() {
  GameControllerService* service = GameControllerService::getInstance();
  service->setLoginController(onLoginController);
  service->setFertilizationController(onFertilizationController);
  service->setLoadingController(
      [](const char* text) { JavaBridge::callStaticVoidMethod(kActivity, "showLoading", text ? text : ""); },
      [] { JavaBridge::callStaticVoidMethod(kActivity, "hideLoading"); });
  service->setToastController([](const char* text, float seconds) {
    // Whole seconds, truncated toward zero, as a Java long: 3.5 → 3, 2.0 → 2.
    JavaBridge::callStaticVoidMethod(kActivity, "toast", text ? text : "", static_cast<long long>(seconds));
  });
  service->setWebViewController(
      [](const char* url) { JavaBridge::callStaticVoidMethod(kActivity, "openWebView", url ? url : ""); });
  // Has to stay below the earlier setFertilizationController call: both fill the same slot and the
  // later one wins. Swapped, the hook would only write a log line and no dialog would open.
  service->setFertilizationController([](double villageFertilizer) {
    JavaBridge::callStaticVoidMethod(kActivity, "showFertilizationDialog", villageFertilizer);
  });
  service->setResumptionIntegralDialogController(
      [](int grade, const char* orderNo, double villagePoint, double fruitingAmount) {
        // The bridge finds the method by this exact text at run time, so the spelling must equal
        // the Java method's name. A mismatch still compiles and shows up only as a logged lookup
        // failure.
        JavaBridge::callStaticVoidMethod(kActivity, "shoResumptionIntegralDialog", grade, orderNo ? orderNo : "",
                                         villagePoint, fruitingAmount);
      });
  service->setUIController([] { JavaBridge::callStaticVoidMethod(kActivity, "showUI"); },
                           [] { JavaBridge::callStaticVoidMethod(kActivity, "hideUI"); });
  service->setUpdateUserController([](const char* profileJson) {
    JavaBridge::callStaticVoidMethod(kActivity, "updateUserData", profileJson ? profileJson : "");
  });
}

// Lambdas without captures convert to the plain function pointers HostCalls needs; adding a
// capture would not compile. The local table may go out of scope because installHostCalls copies
// it.
void installDeviceInfoHostCalls() {
  DeviceInfo::HostCalls calls;
  calls.getName = [] { return JavaBridge::callStaticStringMethod(kDeviceInfo, "getName"); };
  calls.getModel = [] { return JavaBridge::callStaticStringMethod(kDeviceInfo, "getModel"); };
  calls.getSystemName = [] { return JavaBridge::callStaticStringMethod(kDeviceInfo, "getSystemName"); };
  calls.getSystemVersion = [] { return JavaBridge::callStaticStringMethod(kDeviceInfo, "getSystemVersion"); };
  calls.getLanguage = [] { return JavaBridge::callStaticStringMethod(kDeviceInfo, "getLanguage"); };
  // The Java method's name differs from the field's here, unlike in the other entries.
  calls.isTablet = [] { return JavaBridge::callStaticBooleanMethod(kDeviceInfo, "isTabletDevice"); };
  calls.getDPI = [] { return JavaBridge::callStaticIntMethod(kDeviceInfo, "getDPI"); };
  DeviceInfo::installHostCalls(calls);
}
