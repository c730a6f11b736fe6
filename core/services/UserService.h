// UserService: the login session — the backend's session token and the player's profile, kept
// in memory and in the settings store ("game_user_token", "game_user_info") so a session
// survives a restart — and the operations that start and end it.
//
//   init()        restores a stored session at start: the login event, the stored profile to
//                 the host, then a profile refresh from the backend.
//   login(...)    logs in through the backend; on success stores the token, queues the profile
//                 request, reports (true, ""), then dispatches the login event.
//   loginOut()    forgets the token (the logout event runs while the profile is still loaded),
//                 then the profile (the host receives "").
//
// Replies arrive on the engine's main thread; every operation here must be called there too,
// except getToken and isLogin, which any thread may call (the token is read under a lock).
// Static operations over module state; no locks. Texts handed to callbacks are borrowed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/services/CompletionCallback.h"
#include "core/services/UserInfo.h"

class UserService {
 public:
  using UserInfoCallback = std::function<void(UserInfo* profile, const char* message)>;

  UserService() = delete;

  static constexpr const char* kTokenKey = "game_user_token";
  static constexpr const char* kUserInfoKey = "game_user_info";

  static void init();
  static void login(std::string phone, std::string pwd, const CompletionCallback& callback);
  // Fetches the profile and makes it current. A failed request (no connection, a backend
  // error) and a reply that cannot be taken as a profile (no data, wrong kinds of values,
  // non-finite numbers) keep the last good profile, current, stored and as the host has it,
  // and report it with the failure's message (the unreadable-reply one for a bad reply); a reply that arrives after the session it was asked for has
  // ended changes nothing and reports null with the expired-login message. `callback` may be
  // empty.
  static void loadUserInfo(UserInfoCallback callback);

  static std::string getToken();
  static bool isLogin();
  // Owned here; valid until the profile is removed or replaced. Callers may change its fields
  // and then call saveUserInfo with it.
  static UserInfo* getUserInfo();
  // Stores the stored form under "game_user_info" and hands the same text to the host. Does
  // not change the current profile. Null is ignored.
  static void saveUserInfo(UserInfo* profile);
  static void removeUserInfo();
  static void removeToken();
  static bool loginOut();

  // A token as the backend may issue it: not empty, and no control characters (it becomes a
  // header line of every request, so CR or LF would inject header lines).
  static bool isUsableToken(const std::string& token);

 private:
  static void finishUserInfo(std::unique_ptr<UserInfo> profile, const char* message,
                             const UserInfoCallback& callback);
};
