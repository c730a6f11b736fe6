#include "core/services/UserService.h"

#include <cstdint>
#include <mutex>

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
  // The token is the one piece of the session that the host may read from any thread
  // (nativeIsLogin, nativeGetUserToken): it is written on the main thread under this lock and
  // read under it, so a reader sees a whole token, before or after a change.
  mutable std::mutex tokenLock;
  std::string token;
  // Raised whenever a session starts or ends; a reply asked for in an earlier session sees a
  // different number and changes nothing.
  uint64_t generation = 0;
  std::unique_ptr<UserInfo> userInfo;
  // The session the current profile was loaded in. A failed refresh keeps the last good profile
  // only when it is this session's own: after a login as another account it is not the player's.
  uint64_t profileGeneration = 0;
};

SessionState& session() {
  static SessionState state;
  return state;
}

// After a refresh of the current session failed: the profile to stand in for the reply, or null
// when the current one belongs to an earlier session (it is then dropped, as a failed load
// leaves no profile; the stored copy and the host's stay as they were).
UserInfo* lastGoodProfileOf(uint64_t askedIn) {
  SessionState& state = session();
  if (state.userInfo && state.profileGeneration != askedIn) {
    engine::log("main", "SESSION: the profile of an earlier session is not kept for this one");
    state.userInfo.reset();
  }
  return state.userInfo.get();
}

engine::Settings* settings() { return engine::Settings::getInstance(); }

void setToken(const std::string& token) {
  {
    std::lock_guard<std::mutex> lock(session().tokenLock);
    session().token = token;
  }
  ++session().generation;
}

}  // namespace

bool UserService::isUsableToken(const std::string& token) {
  if (token.empty()) return false;
  for (unsigned char c : token) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

void UserService::init() {
  if (isLogin()) return;
  std::string stored = settings()->getStringForKey(kTokenKey, "");
  if (stored.empty()) return;
  if (!isUsableToken(stored)) {
    engine::log("main", "SESSION: the stored session token is unusable; starting logged out");
    return;
  }
  setToken(stored);
  EventManage::dispatchLoginEvent();

  std::string storedProfile = settings()->getStringForKey(kUserInfoKey, "");
  if (!storedProfile.empty()) {
    // A stored profile that is not JSON counts as none: nothing is shown until the reply.
    if (std::unique_ptr<UserInfo> profile = parseUserInfo(storedProfile)) {
      session().userInfo = std::move(profile);
      session().profileGeneration = session().generation;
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
    setToken(token);
    settings()->setStringForKey(kTokenKey, token);
    const uint64_t started = session().generation;
    loadUserInfo(nullptr);
    if (callback) callback(true, "");
    // The host may have ended the session (or started another) inside its callback: this one's
    // login is then no news, and its listeners would ask the backend without a token.
    if (session().generation != started) {
      engine::log("main", "SESSION: the session ended inside the login callback; no login event");
      return;
    }
    EventManage::dispatchLoginEvent();
  };
  auto onError = [callback](int /*code*/, const char* message) {
    if (callback) callback(false, message);
  };
  BackendService::getInstance()->send(
      LoginApi::create(std::move(phone), std::move(pwd), nullptr, std::move(onSuccess), std::move(onError)));
}

void UserService::loadUserInfo(UserInfoCallback callback) {
  const uint64_t askedIn = session().generation;
  // A reply for a session that has ended since (logout, another login) is dropped, as the main
  // scene drops a late land list: it must neither reach the host nor be stored.
  auto ended = [askedIn, callback] {
    if (askedIn == session().generation) return false;
    engine::log("main", "SESSION: a profile reply for an ended session is dropped");
    if (callback) callback(nullptr, BaseApi::kExpiredMessage);
    return true;
  };
  auto onSuccess = [askedIn, callback, ended](const char* dataText) {
    if (ended()) return;
    std::string refused = "no data";
    std::unique_ptr<UserInfo> profile = dataText ? parseUserInfo(std::string(dataText), &refused) : nullptr;
    if (!profile) {
      // Unusable: the last good profile of this session stays current, stored and shown.
      engine::log("main", "SESSION: the profile reply was refused (%s); the last good profile stays",
                  refused.c_str());
      UserInfo* kept = lastGoodProfileOf(askedIn);
      if (callback) callback(kept, BaseApi::kUnreadableMessage);
      return;
    }
    finishUserInfo(std::move(profile), "", callback);
  };
  auto onError = [askedIn, callback, ended](int /*code*/, const char* message) {
    if (ended()) return;
    // A failed request says nothing about the profile: the last good one stays current, as the
    // store and the host keep it, so a dialog never offers balances of 0 beside the bar's.
    engine::log("main", "SESSION: the profile request failed; the last good profile stays");
    UserInfo* kept = lastGoodProfileOf(askedIn);
    if (callback) callback(kept, message);
  };
  BackendService::getInstance()->send(GetUserInfoApi::create(nullptr, std::move(onSuccess), std::move(onError)));
}

void UserService::finishUserInfo(std::unique_ptr<UserInfo> profile, const char* message,
                                 const UserInfoCallback& callback) {
  session().userInfo = std::move(profile);
  session().profileGeneration = session().generation;
  saveUserInfo(session().userInfo.get());
  if (callback) callback(session().userInfo.get(), message);
}

std::string UserService::getToken() {
  std::lock_guard<std::mutex> lock(session().tokenLock);
  return session().token;
}

bool UserService::isLogin() {
  std::lock_guard<std::mutex> lock(session().tokenLock);
  return !session().token.empty();
}

UserInfo* UserService::getUserInfo() { return session().userInfo.get(); }

void UserService::saveUserInfo(UserInfo* profile) {
  if (!profile) return;
  std::string text = userInfoToJson(*profile);
  settings()->setStringForKey(kUserInfoKey, text);
  // The game's own HUD shows every saved profile; it hears first, since the host's hook may
  // end the session from inside.
  EventManage::dispatchUserInfoChange(profile);
  GameControllerService::getInstance()->updateUserData(text.c_str());
}

void UserService::removeUserInfo() {
  if (!session().userInfo) return;
  settings()->deleteValueForKey(kUserInfoKey);
  session().userInfo.reset();
  EventManage::dispatchUserInfoChange(nullptr);
  GameControllerService::getInstance()->updateUserData("");
}

void UserService::removeToken() {
  if (!isLogin()) return;
  settings()->deleteValueForKey(kTokenKey);
  setToken(std::string());
  EventManage::dispatchLoginOutEvent();
}

bool UserService::loginOut() {
  if (isLogin()) {
    settings()->deleteValueForKey(kTokenKey);
    setToken(std::string());
    EventManage::dispatchLoginOutEvent();
  }
  removeUserInfo();
  return true;
}
