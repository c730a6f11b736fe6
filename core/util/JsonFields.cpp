/*
 * Parses JSON text into a cJSON tree the caller owns, prints trees back to text and reads typed
 * values out of objects. The keyed readers go through member, which turns away null and non-object
 * input, and check the item's type before using its value.
 */
#include "core/util/JsonFields.h"

#include <cmath>

namespace json {

Document parse(const std::string& text) { return Document(cJSON_Parse(text.c_str())); }

std::string printFormatted(const cJSON* item) {
  if (!item) return std::string();
  char* printed = cJSON_Print(item);
  if (!printed) return std::string();
  std::string text(printed);
  cJSON_free(printed);
  return text;
}

std::string printUnformatted(const cJSON* item) {
  if (!item) return std::string();
  char* printed = cJSON_PrintUnformatted(item);
  if (!printed) return std::string();
  std::string text(printed);
  cJSON_free(printed);
  return text;
}

// The result points into the caller's tree, so it must not be used once that tree is deleted.
const cJSON* member(const cJSON* object, const char* key) {
  if (!object || !cJSON_IsObject(object)) return nullptr;
  return cJSON_GetObjectItem(object, key);
}

int32_t readInt(const cJSON* object, const char* key) {
  const cJSON* item = member(object, key);
  if (!item) return 0;
  // cJSON gives true its own type, separate from numbers, so without this test it would read as 0.
  if (cJSON_IsTrue(item)) return 1;
  // cJSON already stores the number's integer value with the fraction dropped and saturated.
  return cJSON_IsNumber(item) ? item->valueint : 0;
}

// A number such as 1e999 comes back as infinity, not 0; isInfinite tells the two apart.
double readDouble(const cJSON* object, const char* key) {
  const cJSON* item = member(object, key);
  return item && cJSON_IsNumber(item) ? item->valuedouble : 0.0;
}

bool isInfinite(const cJSON* object, const char* key) {
  const cJSON* item = member(object, key);
  return item && cJSON_IsNumber(item) && !std::isfinite(item->valuedouble);
}

bool holdsInfinity(const cJSON* item) {
  if (!item) return false;
  if (cJSON_IsNumber(item)) return !std::isfinite(item->valuedouble);
  // Iterative over siblings, recursive over depth: cJSON itself refuses to parse nesting
  // deeper than its limit (1000), so the depth here is bounded.
  for (const cJSON* child = item->child; child; child = child->next) {
    // In {"a":[1,{"b":1e999}]} the calls descend through a and its second element to b, and true
    // passes straight back up.
    if (holdsInfinity(child)) return true;
  }
  return false;
}

std::string readText(const cJSON* object, const char* key) {
  const cJSON* item = member(object, key);
  if (!item || !cJSON_IsString(item) || !item->valuestring) return std::string();
  return item->valuestring;
}

}  // namespace json
