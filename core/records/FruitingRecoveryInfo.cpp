/*
 * Turns fruiting-recovery JSON into records: the list parser prints each array element back to
 * text and sends it through the single-record parser, which hands the parsed value to readFrom.
 */
#include "core/records/FruitingRecoveryInfo.h"

#include "core/util/JsonFields.h"

int FruitingRecoveryInfo::parseJson(const std::string& json) {
  json::Document document = json::parse(json);
  if (!document) return -1;
  readFrom(document.get());
  return 0;
}

// Null is turned away before a std::string is built from it, and the explicit std::string selects
// the other overload instead of calling this one again.
int FruitingRecoveryInfo::parseJson(const char* json) { return json ? parseJson(std::string(json)) : -1; }

void FruitingRecoveryInfo::readFrom(const cJSON* object) {
  createTime = json::readText(object, "createTime");
  name = json::readText(object, "name");
  isCanRecovery = json::readInt(object, "isCanRecovery") != 0;
  // Through uint32_t a negative value wraps before the mask: -1 becomes 0xFFFFFFFF and is stored
  // as 255.
  id = static_cast<uint8_t>(static_cast<uint32_t>(json::readInt(object, "id")) & 0xFFu);
}

std::vector<FruitingRecoveryInfo> FruitingRecoveryInfo::parseVectorForJson(const char* json) {
  std::vector<FruitingRecoveryInfo> records;
  if (!json) return records;
  json::Document document = json::parse(json);
  if (!document || !cJSON_IsArray(document.get())) return records;
  const cJSON* element = nullptr;
  // Each element goes back through text (see LandDataInfo's parcels): an overflowed number
  // reads as 0, not as infinity or a saturated integer.
  cJSON_ArrayForEach(element, document.get()) {
    FruitingRecoveryInfo record;
    if (record.parseJson(json::printUnformatted(element)) == 0) records.push_back(record);
  }
  return records;
}
