// UserInfo: the player's profile, and its two JSON forms.
// Server form: the "data" of the profile reply; members found by name in any order, letter case
// ignored, others ignored. Stored form: exactly "phone", "gender", "villageFertilizer",
// "villageLevel", "villagePoint", "yuanBao", "nickName", "portrait" in this order, printed
// with cJSON's formatted printer; it is what the settings store keeps and what the host gets,
// and it reads back with the same reader.
#pragma once

#include <memory>
#include <string>

struct UserInfo {
  int gender = 0;  // the backend's gender code
  int villageLevel = 0;
  double villagePoint = 0;
  double villageFertilizer = 0;  // stock of manure
  double yuanBao = 0;
  std::string nickName;
  std::string phone;     // the phone number the player logs in with
  std::string portrait;  // the avatar reference as the backend gives it

  bool operator==(const UserInfo& other) const;
  bool operator!=(const UserInfo& other) const { return !(*this == other); }
};

// A new profile from either JSON form; null when the text is null, not JSON, not an object, or
// when a member is there with a value that cannot be taken as it stands: a text member that is
// not a text (null counts as absent), a number member that is not a finite number ("1e999",
// null, a text, true). Such a profile is refused whole rather than shown with zeros and empty
// names. An object with none of the eight members (null counts as absent) is refused too.
// Other missing members read as 0 or the empty text. `refused`, when given, receives what was
// refused, for one log line.
std::unique_ptr<UserInfo> parseUserInfo(const char* json);
std::unique_ptr<UserInfo> parseUserInfo(const std::string& json, std::string* refused = nullptr);

// The stored form of `profile`.
std::string userInfoToJson(const UserInfo& profile);
