// FruitingRecoveryInfo: one entry of the fruiting-recovery list (a copyable value).
// Note the two boolean rules of the records: `isCanRecovery` is true for any non-zero integer
// value, where ParcelDataInfo::isCanFruiting needs exactly 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records/BaseModel.h"

struct cJSON;

class FruitingRecoveryInfo final : public BaseModel {
 public:
  std::string createTime;
  std::string name;
  bool isCanRecovery = false;
  uint8_t id = 0;  // the low 8 bits of the 32-bit integer value: 300 is stored as 44

  FruitingRecoveryInfo() = default;
  FruitingRecoveryInfo(const FruitingRecoveryInfo&) = default;
  FruitingRecoveryInfo& operator=(const FruitingRecoveryInfo&) = default;

  int parseJson(const std::string& json) override;
  int parseJson(const char* json);
  void readFrom(const cJSON* object);

  // The records of a JSON array, in array order; empty when the text is null, not JSON or not
  // an array.
  static std::vector<FruitingRecoveryInfo> parseVectorForJson(const char* json);
};
