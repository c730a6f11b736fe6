#include "core/records/LandDataInfo.h"

#include "core/util/JsonFields.h"
#include "engine/base/Log.h"

namespace {

constexpr const char* kLandTypeNames[] = {"UNKNOWN", "FOODSTUFF_LAND", "ECONOMY_LAND", "AQUACULTURE_LAND",
                                          "BREED_LAND"};

}  // namespace

std::string LandDataInfo::getLandTypeName(LandType type) {
  int index = static_cast<int>(type);
  if (index < 0 || index > BREED_LAND) index = UNKNOWN;
  return kLandTypeNames[index];
}

int LandDataInfo::parseJson(const std::string& json) {
  json::Document document = json::parse(json);
  if (!document) return -1;
  const cJSON* object = document.get();
  if (!cJSON_IsObject(object)) {
    engine::log("main", "RECORDS: a land record that is not an object is refused");
    return kUnusable;
  }
  for (const char* amount : {"needVillagePoints", "needVillagePointsNutrient", "produceVillagePoints"}) {
    if (json::isInfinite(object, amount)) {
      engine::log("main", "RECORDS: a land record whose %s is out of range is refused", amount);
      return kUnusable;
    }
  }
  readFrom(object);
  return 0;
}

int LandDataInfo::parseJson(const char* json) { return json ? parseJson(std::string(json)) : -1; }

void LandDataInfo::readFrom(const cJSON* object) {
  grade = json::readInt(object, "grade");
  name = json::readText(object, "name");
  status = json::readInt(object, "status");
  toolStr = json::readText(object, "toolStr");
  toolNumber = json::readInt(object, "toolNumber");
  needVillagePoints = json::readInt(object, "needVillagePoints");
  needVillagePointsNutrient = json::readDouble(object, "needVillagePointsNutrient");
  produceVillagePoints = json::readDouble(object, "produceVillagePoints");

  const cJSON* parcels = json::member(object, "landList");
  if (!parcels || !cJSON_IsArray(parcels)) return;
  // Each element goes back through text, as a parcel reply of its own would: a number that
  // overflowed to infinity prints as null and so reads as 0, where reading the element in place
  // would keep the infinity (or the saturated integer).
  const cJSON* element = nullptr;
  cJSON_ArrayForEach(element, parcels) {
    auto parcel = std::make_unique<ParcelDataInfo>();
    if (parcel->parseJson(json::printUnformatted(element)) == 0) landList.push_back(std::move(parcel));
  }
}
