// ParcelDataInfo: one parcel of a land, as the backend describes it in a land's "landList".
// Meanings relied on elsewhere: `sort` is the parcel's slot within its land; `grade` the kind of
// crop (1-4, numbered like LandDataInfo::LandType); `status` 3 ready to plant, 4-6 a crop
// grows, 6 ripe for harvest; `orderNo` names the parcel in harvest and exchange requests.
#pragma once

#include <cstdint>
#include <string>

#include "core/records/BaseModel.h"

struct cJSON;

class ParcelDataInfo final : public BaseModel {
 public:
  double fruitingAmount = 0;
  int32_t grade = 0;
  bool isCanFruiting = false;  // true only for an integer value of exactly 1 (or JSON true)
  std::string name;
  std::string orderNo;
  int32_t sort = 0;
  int32_t status = 0;
  double villagePoints = 0;

  int parseJson(const std::string& json) override;
  // A null text (a success reply without "data") is not JSON: -1.
  int parseJson(const char* json);
  // Reads the fields from an already parsed value (what parseJson does after parsing).
  void readFrom(const cJSON* object);
};
