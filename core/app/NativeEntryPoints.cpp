// The host's native methods of com.qz.game.vk.core.GameController, exported under their
// standard JNI names (no registration table). Each converts its Java arguments, calls a
// service, and turns the service's completion into one call of the callback object's
// `success` or `fail`.
//
// Threads: the services take no locks, so their work always runs on the engine's main thread
// (the thread that steps the Stage). An entry called there runs at once; an entry called on
// any other thread converts its arguments there (JNI references are only valid on their own
// thread), then hands the work to the main thread, which runs it at the start of its next
// frame step, in the order the calls were made. Callbacks therefore always arrive on the main
// thread. The two getters (nativeIsLogin, nativeGetUserToken) answer at once on any thread from
// the session token, which is read under a lock: a whole token, before or after a change.
//
// Results never arrive inside the host's own call: a result known before the entry returns (a
// refused argument) waits for the next frame step, as a backend reply does. A host that holds a
// lock around the call, or calls again from its callback, never meets re-entry.
//
// Texts: Java strings may hold U+0000, which would cut the text short wherever it becomes a C
// string (a JSON body); such a phone, password or order number is refused through the
// callback's `fail` (at the next step) and nothing is sent.
//
// Nothing thrown in native code crosses back into Java: every entry catches and logs.
#include <jni.h>

#include <cmath>
#include <exception>
#include <initializer_list>
#include <string>

#include "core/app/HostCallback.h"
#include "core/app/MainThreadEntry.h"
#include "core/backend/BackendService.h"
#include "core/backend/api/GetAppVersionApi.h"
#include "core/backend/api/GetNoticeApi.h"
#include "core/services/GameControllerService.h"
#include "core/services/UserInfo.h"
#include "core/services/UserService.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Stage.h"
#include "engine/jni/JavaBridge.h"

using engine::JavaBridge;

namespace {

// Shown to the host for a text argument that holds a NUL character.
constexpr const char* kUnusableTextMessage = "输入内容含有无效字符";

bool holdsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// The completion for login, point exchange and fertilization. A missing callback object gives
// an empty completion: the operation still runs and nobody is told. Called inside the host's
// call, it reports at the start of the next frame step instead.
CompletionCallback statusCompletion(const std::optional<HostCallback>& callback) {
  if (!callback) return CompletionCallback();
  HostCallback adapter = *callback;
  return [adapter](bool ok, const char* message) {
    if (!MainThreadEntry::insideHostCall()) {
      adapter.reportStatus(ok, message);
      return;
    }
    std::string text = message ? message : "";
    engine::Stage::getInstance()->getScheduler()->performFunctionInMainThread([adapter, ok, text] {
      MainThreadEntry::guarded("a deferred result", [&] { adapter.reportStatus(ok, text.c_str()); });
    });
  };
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
  MainThreadEntry::run(entry, [onSuccess = std::move(onSuccess), onError = std::move(onError)]() mutable {
    BackendService::getInstance()->send(Api::create(nullptr, std::move(onSuccess), std::move(onError)));
  });
}

// Refuses a call whose texts hold a NUL: one log line (never the texts), then fail on the main
// thread at its next step. True when refused.
bool refuseNul(const char* entry, const CompletionCallback& done, std::initializer_list<const std::string*> texts) {
  for (const std::string* text : texts) {
    if (!holdsNul(*text)) continue;
    engine::log("main", "%s: a text argument holds a NUL character; refused, nothing sent", entry);
    MainThreadEntry::run(entry, [done] {
      if (done) done(false, kUnusableTextMessage);
    });
    return true;
  }
  return false;
}

void updateAccount(int type, double delta) {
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
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_qz_game_vk_core_GameController_nativeLogin(JNIEnv* env, jobject, jstring phone,
                                                                          jstring password, jobject callbackObject) {
  MainThreadEntry::guarded("nativeLogin", [&] {
    auto callback = HostCallback::create(env, callbackObject, HostCallback::Kind::Status, "nativeLogin");
    if (!usable(callbackObject, callback)) return;
    std::string phoneText = JavaBridge::toStdString(env, phone);
    std::string passwordText = JavaBridge::toStdString(env, password);
    CompletionCallback done = statusCompletion(callback);
    if (refuseNul("nativeLogin", done, {&phoneText, &passwordText})) return;
    MainThreadEntry::run("nativeLogin", [phoneText = std::move(phoneText), passwordText = std::move(passwordText), done] {
      UserService::login(phoneText, passwordText, done);
    });
  });
}

JNIEXPORT jboolean JNICALL Java_com_qz_game_vk_core_GameController_nativeLoginOut(JNIEnv*, jobject) {
  // Always true, as loginOut is; from another thread the logout runs at the next frame step.
  MainThreadEntry::guarded("nativeLoginOut", [] { MainThreadEntry::run("nativeLoginOut", [] { UserService::loginOut(); }); });
  return JNI_TRUE;
}

JNIEXPORT void JNICALL Java_com_qz_game_vk_core_GameController_nativeDoResumptionIntegral(JNIEnv* env, jobject,
                                                                                         jstring orderNo,
                                                                                         jdouble amount,
                                                                                         jobject callbackObject) {
  MainThreadEntry::guarded("nativeDoResumptionIntegral", [&] {
    auto callback =
        HostCallback::create(env, callbackObject, HostCallback::Kind::Status, "nativeDoResumptionIntegral");
    if (!usable(callbackObject, callback)) return;
    std::string order = JavaBridge::toStdString(env, orderNo);
    CompletionCallback done = statusCompletion(callback);
    if (refuseNul("nativeDoResumptionIntegral", done, {&order})) return;
    MainThreadEntry::run("nativeDoResumptionIntegral", [order = std::move(order), amount, done] {
      GameControllerService::getInstance()->doResumptionIntegral(order, amount, done);
    });
  });
}

JNIEXPORT void JNICALL Java_com_qz_game_vk_core_GameController_nativeDoFertilization(JNIEnv* env, jobject,
                                                                                    jdouble amount,
                                                                                    jobject callbackObject) {
  MainThreadEntry::guarded("nativeDoFertilization", [&] {
    auto callback = HostCallback::create(env, callbackObject, HostCallback::Kind::Status, "nativeDoFertilization");
    if (!usable(callbackObject, callback)) return;
    MainThreadEntry::run("nativeDoFertilization", [amount, done = statusCompletion(callback)] {
      GameControllerService::getInstance()->doFertilization(amount, done);
    });
  });
}

JNIEXPORT void JNICALL Java_com_qz_game_vk_core_GameController_nativeGetNotice(JNIEnv* env, jobject,
                                                                              jobject callbackObject) {
  MainThreadEntry::guarded("nativeGetNotice", [&] { sendDataQuery<GetNoticeApi>(env, callbackObject, "nativeGetNotice"); });
}

JNIEXPORT void JNICALL Java_com_qz_game_vk_core_GameController_nativeGetAppVersion(JNIEnv* env, jobject,
                                                                                  jobject callbackObject) {
  MainThreadEntry::guarded("nativeGetAppVersion",
          [&] { sendDataQuery<GetAppVersionApi>(env, callbackObject, "nativeGetAppVersion"); });
}

JNIEXPORT jboolean JNICALL Java_com_qz_game_vk_core_GameController_nativeIsLogin(JNIEnv*, jobject) {
  bool result = false;
  MainThreadEntry::guarded("nativeIsLogin", [&] { result = UserService::isLogin(); });
  return result ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jstring JNICALL Java_com_qz_game_vk_core_GameController_nativeGetUserToken(JNIEnv* env, jobject) {
  jstring result = nullptr;
  MainThreadEntry::guarded("nativeGetUserToken", [&] { result = JavaBridge::newString(env, UserService::getToken()); });
  return result ? result : JavaBridge::newString(env, "");
}

JNIEXPORT void JNICALL Java_com_qz_game_vk_core_GameController_nativeUpdateAccount(JNIEnv*, jobject, jint type,
                                                                                  jdouble delta) {
  MainThreadEntry::guarded("nativeUpdateAccount",
          [type, delta] { MainThreadEntry::run("nativeUpdateAccount", [type, delta] { updateAccount(type, delta); }); });
}

}  // extern "C"
