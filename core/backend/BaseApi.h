// BaseApi: one backend request — its path, method, body and the two callbacks of the code that
// asked for it — and the reply envelope that picks which callback runs.
//
// Requests are made only by an endpoint class's static create(...) (core/backend/api/), which
// returns a new request with autoreleaseFlag set; hand it to BackendService::send, which owns
// it from then on and deletes it once its reply has been handled.
//
// Envelope (onResponded): the body must be a JSON object with a numeric "code".
//   code 0     successCallback(the "data" member in cJSON's formatted print; null when the
//              reply has no "data" — every success callback must accept a null text)
//   code 1002  the session ends (UserService::loginOut), then errorCallback(0, kExpiredMessage)
//   other      errorCallback(code, the "message" text, or kFailedWithoutMessage when there is
//              no usable one)
//   unreadable errorCallback(0, kUnreadableMessage): not JSON, not an object, or no numeric code
// Texts handed to callbacks are valid only during the call.
//
// Targets and stale callbacks. `target` names what the request acts on. When it is an
// engine::Ref (a node), the request also keeps a weak handle to it: if the node has been
// destroyed by the time the reply arrives, no callback runs (the reply is answered into
// nothing; the session still ends on code 1002). So a node that sends a request whose callbacks
// capture `this` passes `this` as the target:
//   BackendService::getInstance()->send(LandReclamationApi::create(type, this, onOk, onError));
// Any other pointer (or null) is stored and never read, and the callbacks always run.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Ref;
}

class BackendService;

class BaseApi {
 public:
  using SuccessCallback = std::function<void(const char* dataText)>;
  using ErrorCallback = std::function<void(int code, const char* message)>;

  // What a request acts on; converts implicitly from null, from any pointer, and from an
  // engine::Ref pointer (then guarded by a weak handle, see above).
  class Target {
   public:
    Target(std::nullptr_t = nullptr) {}
    Target(void* object) : object_(object) {}
    Target(engine::Ref* object);

    void* get() const { return object_; }
    // False only for a guarded target that has been destroyed.
    bool isAlive() const { return !alive_ || *alive_; }

   private:
    void* object_ = nullptr;
    std::shared_ptr<const bool> alive_;
  };

  // Method codes, as the engine HTTP client's request types. 4 (the base's) is not sent: the
  // client answers it with a negative code.
  enum Method { GET = 0, POST = 1, PUT = 2, DELETE_ = 3, NONE = 4 };

  static constexpr const char* kConnectionFailedMessage = "服务器连接失败,请检查网络后重式";
  static constexpr const char* kUnreadableMessage = "服务器结果解析失败";
  static constexpr const char* kExpiredMessage = "登录已失效";
  // Shown for a failure reply whose "message" is missing, null, not a text or empty, so that no
  // caller ever toasts an empty box.
  static constexpr const char* kFailedWithoutMessage = "请求失败,请稍后重试";
  static constexpr int kExpiredCode = 1002;

  BaseApi() = default;
  BaseApi(const BaseApi&) = delete;
  BaseApi& operator=(const BaseApi&) = delete;
  virtual ~BaseApi() = default;

  // Back to the constructed state: no target, no callbacks, retryCount 2, flag off.
  virtual bool init();
  // The path with its query string, appended to the base URL; also the request's tag.
  virtual std::string name() const;
  virtual std::string getRequestData() const;
  // Header lines "Name:value", built when the request leaves (so a request queued before a
  // login carries the token): the JSON content type for POST, "f-token:<token>" when a session
  // exists, "f-tel-os:ANDROID", "appFlag:2", "f-device-id:<DeviceInfo::getUid()>".
  virtual std::vector<std::string> getHeaders() const;
  virtual int getRequestType() const;
  // Whether the request changes something on the backend, so that it must reach it at most
  // once (never resent by the transport): every request but a GET, and GETs that say so.
  virtual bool changesBackend() const;
  virtual void onResponded(std::string body);

  void setCallback(Target target, SuccessCallback success, ErrorCallback error);
  void unsetCallback();
  BaseApi* autorelease();

  void* getTarget() const { return target.get(); }
  bool isTargetAlive() const { return target.isAlive(); }
  bool isAutorelease() const { return autoreleaseFlag; }
  int getRetryCount() const { return retryCount; }

 protected:
  // Call the callbacks unless they are empty or the target has died.
  void reportSuccess(const char* dataText);
  void reportError(int code, const char* message);

 private:
  friend class BackendService;

  Target target;
  SuccessCallback successCallback;
  ErrorCallback errorCallback;
  bool autoreleaseFlag = false;
  int retryCount = 2;
};
