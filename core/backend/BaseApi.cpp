/*
 * Supplies the defaults a backend request starts from and turns a reply body into a single
 * callback. A body enters at onResponded, which reads the "code" field of its JSON envelope and
 * ends in either reportSuccess or reportError. Both of these check that the target is still alive,
 * so a reply arriving after its target has gone is dropped silently.
 */
#include "core/backend/BaseApi.h"

#include "core/app/DeviceInfo.h"
#include "core/services/UserService.h"
#include "core/util/JsonFields.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"

BaseApi::Target::Target(engine::Ref* object) : object_(object) {
  if (object) alive_ = object->livenessToken();
}

bool BaseApi::init() {
  unsetCallback();
  retryCount = 2;
  autoreleaseFlag = false;
  return true;
}

std::string BaseApi::name() const { return "undefined"; }

std::string BaseApi::getRequestData() const { return std::string(); }

std::vector<std::string> BaseApi::getHeaders() const {
  std::vector<std::string> headers;
  if (getRequestType() == POST) headers.emplace_back("Content-Type:application/json;charset=UTF-8");
  std::string token = UserService::getToken();
  // Without a session token the header is left out entirely, not sent empty.
  if (!token.empty()) headers.push_back("f-token:" + token);
  headers.emplace_back("f-tel-os:ANDROID");
  headers.emplace_back("appFlag:2");
  headers.push_back("f-device-id:" + DeviceInfo::getUid());
  return headers;
}

int BaseApi::getRequestType() const { return NONE; }

// Anything but GET counts as a change, including the default NONE.
bool BaseApi::changesBackend() const { return getRequestType() != GET; }

void BaseApi::onResponded(std::string body) {
  json::Document document = json::parse(body);
  const cJSON* code = json::member(document.get(), "code");
  // The code must be a JSON number: {"code":"0"} is reported as unreadable, not as success.
  if (!code || !cJSON_IsNumber(code)) {
    reportError(0, kUnreadableMessage);
    return;
  }
  if (code->valueint == 0) {
    const cJSON* data = json::member(document.get(), "data");
    if (!data) {
      reportSuccess(nullptr);
      return;
    }
    // Printed, an infinity would become null, which a record reads as 0: a cost of nothing.
    if (json::holdsInfinity(data)) {
      engine::log("main", "BACKEND: a reply for %s holds a number out of range; refused", name().c_str());
      reportError(0, kUnreadableMessage);
      return;
    }
    // The printed text is freed as soon as the callback returns, so a callback that needs it later
    // must copy it.
    char* printed = cJSON_Print(data);
    reportSuccess(printed);
    cJSON_free(printed);
    return;
  }
  if (code->valueint == kExpiredCode) {
    // The logout comes first, so the error callback already runs after it; the reply's own message
    // is ignored.
    UserService::loginOut();
    reportError(0, kExpiredMessage);
    return;
  }
  const cJSON* message = json::member(document.get(), "message");
  // A missing, non-string or empty message falls back to the fixed text, while the reply's code is
  // still passed on unchanged.
  const bool usable = message && cJSON_IsString(message) && message->valuestring && message->valuestring[0];
  const char* text = usable ? message->valuestring : kFailedWithoutMessage;
  reportError(code->valueint, text);
}

void BaseApi::setCallback(Target newTarget, SuccessCallback success, ErrorCallback error) {
  target = std::move(newTarget);
  successCallback = std::move(success);
  errorCallback = std::move(error);
}

void BaseApi::unsetCallback() {
  target = Target();
  successCallback = nullptr;
  errorCallback = nullptr;
}

BaseApi* BaseApi::autorelease() {
  autoreleaseFlag = true;
  return this;
}

void BaseApi::reportSuccess(const char* dataText) {
  if (successCallback && target.isAlive()) successCallback(dataText);
}

void BaseApi::reportError(int code, const char* message) {
  if (errorCallback && target.isAlive()) errorCallback(code, message);
}
