// HostCallback: a host callback object (one with `success` and `fail(int, String)`) made
// callable from native code, for the entry points that report a result later.
//
// It holds a JNI global reference to the object and the two method ids. Copies share that
// reference; the first report (on whatever thread the service completes, through that
// thread's own env) calls exactly one Java method and releases the reference, and later
// reports through any copy do nothing. If every copy is destroyed unreported (a request
// dropped without an answer), the reference is released then, so the core never keeps a host
// object alive.
#pragma once

#include <jni.h>

#include <memory>
#include <optional>

class HostCallback {
 public:
  // Which `success` the object must have: "()V" (Status) or "(Ljava/lang/Object;)V" (Data).
  enum class Kind { Status, Data };

  // Nothing (and one log line naming `entry`) when `object` is null or lacks either method;
  // no global reference is made then and no Java exception is left pending.
  static std::optional<HostCallback> create(JNIEnv* env, jobject object, Kind kind, const char* entry);

  // Status: success() when ok, otherwise fail(500, message).
  void reportStatus(bool ok, const char* message) const;
  // Data: success(a Java string of `dataText`; the empty string when the reply had no data, so a
  // host that reads the text never meets null).
  void reportData(const char* dataText) const;
  // Data: fail(code, message).
  void reportFailure(int code, const char* message) const;

  static constexpr int kStatusFailureCode = 500;

 private:
  struct State;
  explicit HostCallback(std::shared_ptr<State> state) : state_(std::move(state)) {}
  // Calls fail(code, message) or, when `success`, the success method with `argument`.
  void report(bool success, jobject argument, int code, const char* message) const;

  std::shared_ptr<State> state_;
};
