#include "core/services/UserService.h"

#include "core/backend/BackendService.h"
#include "core/backend/BaseApi.h"
#include "core/backend/api/GetUserInfoApi.h"
#include "core/backend/api/LoginApi.h"
#include "core/services/EventManage.h"
#include "core/services/GameControllerService.h"
#include "core/util/JsonFields.h"
#include "engine/base/Log.h"
#include "engine/io/Settings.h"

namespace {

struct SessionState {
  std::string token;
  std::unique_ptr<UserInfo> userInfo;
};

SessionState& session() {
  static SessionState state;
  return state;
}

engine::Settings* settings() { return engine::Settings::getInstance(); }

}  // namespace

bool UserService::isUsableToken(const std::string& token) {
  if (token.empty()) return false;
  for (unsigned char c : token) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

void UserService::init() {
  if (!session().token.empty()) return;
  std::string stored = settings()->getStringForKey(kTokenKey, "");
  if (stored.empty()) return;
  if (!isUsableToken(stored)) {
    engine::log("main", "SESSION: the stored session token is unusable; starting logged out");
    return;
  }
  session().token = stored;
  EventManage::dispatchLoginEvent();

  std::string storedProfile = settings()->getStringForKey(kUserInfoKey, "");
  if (!storedProfile.empty()) {
    // A stored profile that is not JSON counts as none: nothing is shown until the reply.
    if (std::unique_ptr<UserInfo> profile = parseUserInfo(storedProfile)) {
      session().userInfo = std::move(profile);
      GameControllerService::getInstance()->updateUserData(storedProfile.c_str());
    } else {
      engine::log("main", "SESSION: the stored profile is unreadable; waiting for the backend's");
    }
  }
  loadUserInfo(nullptr);
}

void UserService::login(std::string phone, std::string pwd, const CompletionCallback& callback) {
  auto onSuccess = [callback](const char* dataText) {
    std::string token;
    if (dataText) {
      json::Document data = json::parse(dataText);
      token = json::readText(data.get(), "token");
    }
    if (!isUsableToken(token)) {
      engine::log("main", "SESSION: the login reply carries no usable token");
      if (callback) callback(false, BaseApi::kUnreadableMessage);
      return;
    }
    session().token = token;
    settings()->setStringForKey(kTokenKey, token);
    loadUserInfo(nullptr);
    if (callback) callback(true, "");
    EventManage::dispatchLoginEvent();
  };
  auto onError = [callback](int /*code*/, const char* message) {
    if (callback) callback(false, message);
  };
  BackendService::getInstance()->send(
      LoginApi::create(std::move(phone), std::move(pwd), nullptr, std::move(onSuccess), std::move(onError)));
}

void UserService::loadUserInfo(UserInfoCallback callback) {
  auto onSuccess = [callback](const char* dataText) {
    std::unique_ptr<UserInfo> profile = parseUserInfo(dataText);
    const char* message = profile ? "" : BaseApi::kUnreadableMessage;
    finishUserInfo(std::move(profile), message, callback);
  };
  auto onError = [callback](int /*code*/, const char* message) { finishUserInfo(nullptr, message, callback); };
  BackendService::getInstance()->send(GetUserInfoApi::create(nullptr, std::move(onSuccess), std::move(onError)));
}

void UserService::finishUserInfo(std::unique_ptr<UserInfo> profile, const char* message,
                                 const UserInfoCallback& callback) {
  session().userInfo = std::move(profile);
  saveUserInfo(session().userInfo.get());
  if (callback) callback(session().userInfo.get(), message);
}

std::string UserService::getToken() { return session().token; }

bool UserService::isLogin() { return !session().token.empty(); }

UserInfo* UserService::getUserInfo() { return session().userInfo.get(); }

void UserService::saveUserInfo(UserInfo* profile) {
  if (!profile) return;
  std::string text = userInfoToJson(*profile);
  settings()->setStringForKey(kUserInfoKey, text);
  GameControllerService::getInstance()->updateUserData(text.c_str());
}

void UserService::removeUserInfo() {
  if (!session().userInfo) return;
  settings()->deleteValueForKey(kUserInfoKey);
  session().userInfo.reset();
  GameControllerService::getInstance()->updateUserData("");
}

void UserService::removeToken() {
  if (session().token.empty()) return;
  settings()->deleteValueForKey(kTokenKey);
  session().token.clear();
  EventManage::dispatchLoginOutEvent();
}

bool UserService::loginOut() {
  if (!session().token.empty()) {
    settings()->deleteValueForKey(kTokenKey);
    session().token.clear();
    EventManage::dispatchLoginOutEvent();
  }
  removeUserInfo();
  return true;
}
