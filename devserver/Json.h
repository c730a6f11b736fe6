// Small helpers over cJSON for the development backend: an owning handle and strict readers
// for request bodies (every reader refuses a wrong type instead of guessing).
#pragma once

#include <cjson/cJSON.h>

#include <cstdint>
#include <memory>
#include <string>

namespace vkdev {

struct JsonDeleter {
  void operator()(cJSON* item) const { cJSON_Delete(item); }
};
// Owns a cJSON tree; release() hands it to a parent (cJSON_AddItemToObject takes ownership).
using Json = std::unique_ptr<cJSON, JsonDeleter>;

// Members with a name that is a string literal (not copied, as cJSON_AddItemToObjectCS);
// a reply of many records saves half its allocations this way.
inline void addNumber(cJSON* object, const char* literalName, double value) {
  cJSON_AddItemToObjectCS(object, literalName, cJSON_CreateNumber(value));
}
inline void addText(cJSON* object, const char* literalName, const char* value) {
  cJSON_AddItemToObjectCS(object, literalName, cJSON_CreateString(value));
}

// Compact text of a value (no whitespace); empty text when printing fails.
std::string printCompact(const cJSON* item);

// Parses text that must be one JSON object; null when it is not JSON or not an object.
Json parseObject(const std::string& text);

// Readers for one member of a request object (exact member name). Each returns false when the
// member is missing or holds another type; the out value is then untouched.
bool readText(const cJSON* object, const char* name, std::string* out);
// A finite number.
bool readNumber(const cJSON* object, const char* name, double* out);
// An integral number within [min, max] (2.5 or 1e300 are refused, not truncated).
bool readInteger(const cJSON* object, const char* name, int64_t min, int64_t max, int64_t* out);
// A positive amount of at most maxCents hundredths that is a whole number of hundredths (0.1
// is 10; 0.005, 0.125 or 1e-300 are refused, never rounded). Null on success; else the
// message for the client, which says what is wrong with the amount.
const char* readCents(const cJSON* object, const char* name, int64_t maxCents, int64_t* out);

}  // namespace vkdev
