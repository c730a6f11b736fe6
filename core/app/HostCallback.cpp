/*
 * Carries one result from native code to a Java callback object. create checks the object's
 * methods and stores their ids with a global reference in a State that the copies share. The
 * report methods all end in report, which takes the reference out of the State, calls success or
 * fail and deletes the reference. A State destroyed with the reference still inside deletes it
 * itself.
 */
#include "core/app/HostCallback.h"

#include <atomic>

#include "engine/base/Log.h"
#include "engine/jni/JavaBridge.h"

using engine::JavaBridge;

struct HostCallback::State {
  std::atomic<jobject> object{nullptr};  // global reference until the report takes it
  jmethodID success = nullptr;
  jmethodID fail = nullptr;
  Kind kind = Kind::Status;

  // Runs when the last copy goes. After a report the exchange yields null, so the reference is not
  // deleted twice.
  ~State() {
    jobject left = object.exchange(nullptr);
    if (!left) return;
    if (JNIEnv* env = JavaBridge::getEnv()) JavaBridge::deleteGlobalRef(env, left);
  }
};

std::optional<HostCallback> HostCallback::create(JNIEnv* env, jobject object, Kind kind, const char* entry) {
  if (!env) return std::nullopt;
  if (!object) {
    engine::log("main", "%s: no callback object; the result will not be reported", entry);
    return std::nullopt;
  }
  // A Java method is looked up by name and signature together, so an object whose success fits the
  // other kind counts as lacking it.
  const char* successSignature = kind == Kind::Status ? "()V" : "(Ljava/lang/Object;)V";
  jclass cls = env->GetObjectClass(object);
  jmethodID success = cls ? env->GetMethodID(cls, "success", successSignature) : nullptr;
  // A failed GetMethodID leaves a Java exception pending, and the next lookup must not run with
  // one.
  if (env->ExceptionCheck()) env->ExceptionClear();
  jmethodID fail = cls ? env->GetMethodID(cls, "fail", "(ILjava/lang/String;)V") : nullptr;
  if (env->ExceptionCheck()) env->ExceptionClear();
  if (cls) env->DeleteLocalRef(cls);
  if (!success || !fail) {
    engine::log("main", "%s: callback object lacks %s; call dropped", entry,
                !success ? (kind == Kind::Status ? "success()V" : "success(Ljava/lang/Object;)V")
                         : "fail(ILjava/lang/String;)V");
    return std::nullopt;
  }
  // The jobject passed in is a local reference, valid only during this native call and on this
  // thread; the later report needs a global one.
  jobject global = JavaBridge::newGlobalRef(env, object);
  if (!global) {
    engine::log("main", "%s: no global reference for the callback object; call dropped", entry);
    return std::nullopt;
  }
  auto state = std::make_shared<State>();
  state->object.store(global);
  state->success = success;
  state->fail = fail;
  state->kind = kind;
  return HostCallback(std::move(state));
}

void HostCallback::report(bool success, jobject argument, int code, const char* message) const {
  JNIEnv* env = JavaBridge::getEnv();
  // The atomic exchange makes reporting one-shot: if two threads report at once, one gets the
  // object and the other gets null and returns.
  jobject object = state_ ? state_->object.exchange(nullptr) : nullptr;
  if (!env || !object) return;
  if (success) {
    if (state_->kind == Kind::Status)
      env->CallVoidMethod(object, state_->success);
    else
      env->CallVoidMethod(object, state_->success, argument);
    // An exception thrown by the host's method ends here, so the thread does not carry it into its
    // next JNI call.
    JavaBridge::clearException(env, "callback.success");
  } else {
    jstring text = JavaBridge::newString(env, message ? message : "");
    env->CallVoidMethod(object, state_->fail, static_cast<jint>(code), text);
    JavaBridge::clearException(env, "callback.fail");
    if (text) env->DeleteLocalRef(text);
  }
  JavaBridge::deleteGlobalRef(env, object);
}

void HostCallback::reportStatus(bool ok, const char* message) const {
  report(ok, nullptr, kStatusFailureCode, message);
}

void HostCallback::reportData(const char* dataText) const {
  JNIEnv* env = JavaBridge::getEnv();
  if (!env) return;
  jstring data = JavaBridge::newString(env, dataText ? dataText : "");
  report(true, data, 0, nullptr);
  // This function made the string, so it also frees it. On a thread that does not return to Java,
  // local references would otherwise pile up until it detaches.
  if (data) env->DeleteLocalRef(data);
}

void HostCallback::reportFailure(int code, const char* message) const { report(false, nullptr, code, message); }
