// LandDataInfo: one land of the village with its parcels, as the backend describes it (the
// land-list reply holds an array of these; the reclamation reply one).
// Meanings relied on elsewhere: `grade` is the land's LandType and picks the land node that
// receives the record; `status` 1 means the land is open (reclaimed); `needVillagePoints` and
// `needVillagePointsNutrient` are taken from the profile when a parcel is cultivated;
// `produceVillagePoints` is added when a crop is harvested.
// Ownership: the record owns its parcel records; it is move-only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/records/BaseModel.h"
#include "core/records/ParcelDataInfo.h"

class LandDataInfo final : public BaseModel {
 public:
  // The numbers are the land's `grade` on the wire; the names are the type's text in the
  // reclamation request and in node names.
  enum LandType : int32_t {
    UNKNOWN = 0,
    FOODSTUFF_LAND = 1,
    ECONOMY_LAND = 2,
    AQUACULTURE_LAND = 3,
    BREED_LAND = 4,
  };

  std::string toolStr;
  int64_t toolNumber = 0;  // the 32-bit integer value, sign-extended
  int32_t status = 0;
  int32_t grade = 0;
  std::string name;
  int64_t needVillagePoints = 0;  // the 32-bit integer value, sign-extended
  double needVillagePointsNutrient = 0;
  double produceVillagePoints = 0;
  // The parcels in the order of the reply's "landList".
  std::vector<std::unique_ptr<ParcelDataInfo>> landList;

  LandDataInfo() = default;
  LandDataInfo(LandDataInfo&&) = default;
  LandDataInfo& operator=(LandDataInfo&&) = default;

  // "UNKNOWN", "FOODSTUFF_LAND", "ECONOMY_LAND", "AQUACULTURE_LAND", "BREED_LAND"; a value
  // outside 0-4 gives "UNKNOWN".
  static std::string getLandTypeName(LandType type);

  // Parcels are appended to `landList` (it is not emptied first); an element of "landList"
  // that is not a usable parcel is skipped. A missing or non-array "landList" adds none.
  int parseJson(const std::string& json) override;
  // A null text (a success reply without "data") is not JSON: -1.
  int parseJson(const char* json);
  void readFrom(const cJSON* object);
};
