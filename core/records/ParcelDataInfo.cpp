/*
 * Turns one JSON object into a parcel's fields, with parseJson checking the text before readFrom
 * assigns anything, so a refused record keeps its earlier values.
 */
#include "core/records/ParcelDataInfo.h"

#include "core/util/JsonFields.h"
#include "engine/base/Log.h"

int ParcelDataInfo::parseJson(const std::string& json) {
  json::Document document = json::parse(json);
  if (!document) return -1;
  const cJSON* object = document.get();
  if (!cJSON_IsObject(object)) return kUnusable;
  for (const char* amount : {"fruitingAmount", "villagePoints"}) {
    if (json::isInfinite(object, amount)) {
      engine::log("main", "RECORDS: a parcel record whose %s is out of range is refused", amount);
      return kUnusable;
    }
  }
  readFrom(object);
  return 0;
}

// Null is answered here because constructing a std::string from a null pointer is undefined
// behaviour.
int ParcelDataInfo::parseJson(const char* json) { return json ? parseJson(std::string(json)) : -1; }

// Does no range check itself: a direct caller bypasses the refusal of infinite amounts in
// parseJson.
void ParcelDataInfo::readFrom(const cJSON* object) {
  fruitingAmount = json::readDouble(object, "fruitingAmount");
  grade = json::readInt(object, "grade");
  // A value of 2 gives false.
  isCanFruiting = json::readInt(object, "isCanFruiting") == 1;
  name = json::readText(object, "name");
  orderNo = json::readText(object, "orderNo");
  sort = json::readInt(object, "sort");
  status = json::readInt(object, "status");
  villagePoints = json::readDouble(object, "villagePoints");
}
