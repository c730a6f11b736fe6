#include "core/records/LandDataInfo.h"

#include "core/util/JsonFields.h"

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
  readFrom(document.get());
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
  // Each element is already a parsed JSON value, so it always reads (printing it back and
  // parsing the text again would give the same value).
  const cJSON* element = nullptr;
  cJSON_ArrayForEach(element, parcels) {
    auto parcel = std::make_unique<ParcelDataInfo>();
    parcel->readFrom(element);
    landList.push_back(std::move(parcel));
  }
}
