// The host's native methods of com.qz.game.vk.core.GameController, exported under their
// standard JNI names (no registration table). Each converts its Java arguments, calls a
// service, and turns the service's completion into one call of the callback object's
// `success` or `fail`.
//
// The host calls these on the engine's main thread (the services take no locks). Nothing
// thrown in native code crosses back into Java: every entry catches and logs.
#include <jni.h>

#include <cmath>
#include <exception>
#include <string>

#include "core/app/HostCallback.h"
#include "core/backend/BackendService.h"
#include "core/backend/api/GetAppVersionApi.h"
#include "core/backend/api/GetNoticeApi.h"
#include "core/services/GameControllerService.h"
#include "core/services/UserInfo.h"
#include "core/services/UserService.h"
#include "engine/base/Log.h"
#include "engine/jni/JavaBridge.h"

using engine::JavaBridge;

namespace {

template <typename Body>
void guarded(const char* entry, Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    engine::log("main", "%s failed: %s", entry, e.what());
  } catch (...) {
    engine::log("main", "%s failed", entry);
  }
}

// The completion for login, point exchange and fertilization. A missing callback object gives
// an empty completion: the operation still runs and nobody is told.
CompletionCallback statusCompletion(const std::optional<HostCallback>& callback) {
  if (!callback) return CompletionCallback();
  HostCallback adapter = *callback;
  return [adapter](bool ok, const char* message) { adapter.reportStatus(ok, message); };
}

// Whether the entry may go on: a callback object that is there but lacks a method drops the
// call (its result could never be reported); a null one does not.
bool usable(jobject object, const std::optional<HostCallback>& callback) { return !object || callback; }

template <typename Api>
void sendDataQuery(JNIEnv* env, jobject callbackObject, const char* entry) {
  std::optional<HostCallback> callback = HostCallback::create(env, callbackObject, HostCallback::Kind::Data, entry);
  if (!usable(callbackObject, callback)) return;
  BaseApi::SuccessCallback onSuccess;
  BaseApi::ErrorCallback onError;
  if (callback) {
    HostCallback adapter = *callback;
    onSuccess = [adapter](const char* dataText) { adapter.reportData(dataText); };
    onError = [adapter](int code, const char* message) { adapter.reportFailure(code, message); };
  }
  BackendService::getInstance()->send(Api::create(nullptr, std::move(onSuccess), std::move(onError)));
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_qz_game_vk_core_GameController_nativeLogin(JNIEnv* env, jobject, jstring phone,
                                                                          jstring password, jobject callbackObject) {
  guarded("nativeLogin", [&] {
    auto callback = HostCallback::create(env, callbackObject, HostCallback::Kind::Status, "nativeLogin");
    if (!usable(callbackObject, callback)) return;
    UserService::login(JavaBridge::toStdString(env, phone), JavaBridge::toStdString(env, password),
                       statusCompletion(callback));
  });
}

JNIEXPORT jboolean JNICALL Java_com_qz_game_vk_core_GameController_nativeLoginOut(JNIEnv*, jobject) {
  bool result = true;
  guarded("nativeLoginOut", [&] { result = UserService::loginOut(); });
  return result ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_qz_game_vk_core_GameController_nativeDoResumptionIntegral(JNIEnv* env, jobject,
                                                                                         jstring orderNo,
                                                                                         jdouble amount,
                                                                                         jobject callbackObject) {
  guarded("nativeDoResumptionIntegral", [&] {
    auto callback =
        HostCallback::create(env, callbackObject, HostCallback::Kind::Status, "nativeDoResumptionIntegral");
    if (!usable(callbackObject, callback)) return;
    GameControllerService::getInstance()->doResumptionIntegral(JavaBridge::toStdString(env, orderNo), amount,
                                                               statusCompletion(callback));
  });
}

JNIEXPORT void JNICALL Java_com_qz_game_vk_core_GameController_nativeDoFertilization(JNIEnv* env, jobject,
                                                                                    jdouble amount,
                                                                                    jobject callbackObject) {
  guarded("nativeDoFertilization", [&] {
    auto callback = HostCallback::create(env, callbackObject, HostCallback::Kind::Status, "nativeDoFertilization");
    if (!usable(callbackObject, callback)) return;
    GameControllerService::getInstance()->doFertilization(amount, statusCompletion(callback));
  });
}

JNIEXPORT void JNICALL Java_com_qz_game_vk_core_GameController_nativeGetNotice(JNIEnv* env, jobject,
                                                                              jobject callbackObject) {
  guarded("nativeGetNotice", [&] { sendDataQuery<GetNoticeApi>(env, callbackObject, "nativeGetNotice"); });
}

JNIEXPORT void JNICALL Java_com_qz_game_vk_core_GameController_nativeGetAppVersion(JNIEnv* env, jobject,
                                                                                  jobject callbackObject) {
  guarded("nativeGetAppVersion",
          [&] { sendDataQuery<GetAppVersionApi>(env, callbackObject, "nativeGetAppVersion"); });
}

JNIEXPORT jboolean JNICALL Java_com_qz_game_vk_core_GameController_nativeIsLogin(JNIEnv*, jobject) {
  bool result = false;
  guarded("nativeIsLogin", [&] { result = UserService::isLogin(); });
  return result ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jstring JNICALL Java_com_qz_game_vk_core_GameController_nativeGetUserToken(JNIEnv* env, jobject) {
  jstring result = nullptr;
  guarded("nativeGetUserToken", [&] { result = JavaBridge::newString(env, UserService::getToken()); });
  return result ? result : JavaBridge::newString(env, "");
}

JNIEXPORT void JNICALL Java_com_qz_game_vk_core_GameController_nativeUpdateAccount(JNIEnv*, jobject, jint type,
                                                                                  jdouble delta) {
  guarded("nativeUpdateAccount", [&] {
    UserInfo* profile = UserService::getUserInfo();
    if (!profile) return;
    // A NaN or infinite delta would poison the balance for good (and be saved): refuse it.
    if (!std::isfinite(delta)) {
      engine::log("main", "nativeUpdateAccount: delta is not a finite number; nothing changed");
      return;
    }
    switch (type) {
      case 1:
        profile->yuanBao += delta;
        break;
      case 2:
        profile->villagePoint += delta;
        break;
      case 3:
        profile->villageFertilizer += delta;
        break;
      default:
        break;
    }
    UserService::saveUserInfo(profile);
  });
}

}  // extern "C"
