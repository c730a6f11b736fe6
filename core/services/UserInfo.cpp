#include "core/services/UserInfo.h"

#include "core/util/JsonFields.h"

bool UserInfo::operator==(const UserInfo& other) const {
  return gender == other.gender && villageLevel == other.villageLevel && villagePoint == other.villagePoint &&
         villageFertilizer == other.villageFertilizer && yuanBao == other.yuanBao && nickName == other.nickName &&
         phone == other.phone && portrait == other.portrait;
}

std::unique_ptr<UserInfo> parseUserInfo(const char* json) {
  // Building a std::string from a null pointer is undefined, so null has to stop here.
  if (!json) return nullptr;
  return parseUserInfo(std::string(json));
}

namespace {

// The first member that holds a value of the wrong kind (a text member holding no text, a number
// out of range), or null when every member is usable; other numbers of another kind read as 0.
const char* firstUnusableMember(const cJSON* object) {
  for (const char* text : {"phone", "nickName", "portrait"}) {
    const cJSON* item = json::member(object, text);
    if (item && !cJSON_IsNull(item) && !(cJSON_IsString(item) && item->valuestring)) return text;
  }
  for (const char* number : {"gender", "villageFertilizer", "villagePoint", "villageLevel", "yuanBao"}) {
    if (json::isInfinite(object, number)) return number;
  }
  return nullptr;
}

// Whether any of the eight members is there with a value (null counts as absent). An object
// with none of them (a login reply's {"token":...} given as a profile) is not a profile: read
// as one it would show and store a player of zeros.
bool hasAnyMember(const cJSON* object) {
  for (const char* name : {"phone", "gender", "villageFertilizer", "villagePoint", "villageLevel", "yuanBao",
                           "nickName", "portrait"}) {
    const cJSON* item = json::member(object, name);
    if (item && !cJSON_IsNull(item)) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<UserInfo> parseUserInfo(const std::string& json, std::string* refused) {
  json::Document document = json::parse(json);
  if (!document || !cJSON_IsObject(document.get())) {
    if (refused) *refused = document ? "not an object" : "not JSON";
    return nullptr;
  }
  const cJSON* object = document.get();
  if (const char* bad = firstUnusableMember(object)) {
    if (refused) *refused = std::string(bad) + " has a value of the wrong kind";
    return nullptr;
  }
  if (!hasAnyMember(object)) {
    if (refused) *refused = "none of the profile's members";
    return nullptr;
  }
  auto profile = std::make_unique<UserInfo>();
  profile->phone = json::readText(object, "phone");
  profile->gender = json::readInt(object, "gender");
  profile->villageFertilizer = json::readDouble(object, "villageFertilizer");
  profile->villagePoint = json::readDouble(object, "villagePoint");
  profile->villageLevel = json::readInt(object, "villageLevel");
  profile->yuanBao = json::readDouble(object, "yuanBao");
  profile->nickName = json::readText(object, "nickName");
  profile->portrait = json::readText(object, "portrait");
  return profile;
}

std::string userInfoToJson(const UserInfo& profile) {
  json::Document object(cJSON_CreateObject());
  if (!object) return std::string();
  cJSON* root = object.get();
  // The order of these calls is the member order of the printed text. Amounts should be finite:
  // cJSON prints NaN or infinity as null, which parseUserInfo then refuses together with the rest
  // of the profile.
  cJSON_AddStringToObject(root, "phone", profile.phone.c_str());
  cJSON_AddNumberToObject(root, "gender", profile.gender);
  cJSON_AddNumberToObject(root, "villageFertilizer", profile.villageFertilizer);
  cJSON_AddNumberToObject(root, "villageLevel", profile.villageLevel);
  cJSON_AddNumberToObject(root, "villagePoint", profile.villagePoint);
  cJSON_AddNumberToObject(root, "yuanBao", profile.yuanBao);
  cJSON_AddStringToObject(root, "nickName", profile.nickName.c_str());
  cJSON_AddStringToObject(root, "portrait", profile.portrait.c_str());
  return json::printFormatted(root);
}
