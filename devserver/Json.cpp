#include "devserver/Json.h"

#include <cmath>

namespace vkdev {

std::string printCompact(const cJSON* item) {
  char* text = cJSON_PrintUnformatted(item);
  if (text == nullptr) return std::string();
  std::string result(text);
  cJSON_free(text);
  return result;
}

Json parseObject(const std::string& text) {
  // cJSON would read a raw NUL inside a string as its end and silently drop the rest.
  if (text.find('\0') != std::string::npos) return nullptr;
  Json parsed(cJSON_ParseWithLength(text.data(), text.size()));
  if (!parsed || !cJSON_IsObject(parsed.get())) return nullptr;
  return parsed;
}

bool readText(const cJSON* object, const char* name, std::string* out) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
  if (!cJSON_IsString(item) || item->valuestring == nullptr) return false;
  *out = item->valuestring;
  return true;
}

bool readNumber(const cJSON* object, const char* name, double* out) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
  if (!cJSON_IsNumber(item) || !std::isfinite(item->valuedouble)) return false;
  *out = item->valuedouble;
  return true;
}

bool readInteger(const cJSON* object, const char* name, int64_t min, int64_t max, int64_t* out) {
  double value = 0;
  if (!readNumber(object, name, &value)) return false;
  // Bounds are checked on the double first so the cast below never overflows.
  if (value < static_cast<double>(min) || value > static_cast<double>(max)) return false;
  if (std::floor(value) != value) return false;
  *out = static_cast<int64_t>(value);
  return true;
}

}  // namespace vkdev

namespace vkdev {

const char* readCents(const cJSON* object, const char* name, int64_t maxCents, int64_t* out) {
  double value = 0;
  if (!readNumber(object, name, &value)) return "参数错误";
  if (!(value > 0)) return "数量必须大于0";
  if (value < 0.01 * (1 - 1e-12)) return "数量不能小于0.01";
  if (value > static_cast<double>(maxCents) / 100) return "数量过大";
  // The number the client printed, times 100, is within a few units in the last place of a
  // whole number exactly when it had at most two decimals; 1e-12 is far above that rounding
  // error and far below the smallest step a third decimal would make.
  double scaled = value * 100;
  double whole = std::round(scaled);
  if (std::fabs(scaled - whole) > 1e-12 * std::fmax(1.0, whole)) return "数量最多保留两位小数";
  *out = static_cast<int64_t>(whole);
  return nullptr;
}

}  // namespace vkdev
