// JsonFields: null-safe reading of backend JSON with cJSON, shared by the records, the profile
// reader and the reply envelope.
// Member lookup ignores letter case and takes the first match (cJSON's object lookup). A missing
// member, or one of the wrong type, reads as 0 or as the empty text; nothing here dereferences
// a member that is not there.
// Texts are parsed only from a NUL-terminated std::string (cJSON's length-bounded parser can
// read past its buffer on some inputs), so reply bytes are copied into a string first.
#pragma once

#include <cjson/cJSON.h>

#include <cstdint>
#include <memory>
#include <string>

namespace json {

struct DocumentDeleter {
  void operator()(cJSON* item) const { cJSON_Delete(item); }
};
// An owned cJSON tree, deleted on every path.
using Document = std::unique_ptr<cJSON, DocumentDeleter>;

// Null when the text is not JSON. Like cJSON_Parse, reading stops at the end of the first value.
Document parse(const std::string& text);

// The formatted (multi-line, tab-indented) print of `item`; empty when `item` is null or
// printing fails.
std::string printFormatted(const cJSON* item);
// The compact (one-line) print of `item`; empty when `item` is null or printing fails.
std::string printUnformatted(const cJSON* item);

const cJSON* member(const cJSON* object, const char* key);

// The 32-bit integer value: fraction dropped, saturated at the 32-bit limits, true reads as 1;
// anything but a number or true reads as 0.
int32_t readInt(const cJSON* object, const char* key);
// The number as a double; anything but a number reads as 0.
double readDouble(const cJSON* object, const char* key);
// Whether `key` holds a number out of double's range ("1e999" parses as an infinity). Such a
// number is no amount at all; anything else that is not a number reads as 0.
bool isInfinite(const cJSON* object, const char* key);
// Whether a number out of range lies anywhere in `item` (members and elements at any depth).
// cJSON prints an infinity as null, so a tree is checked before it is printed for a reader.
bool holdsInfinity(const cJSON* item);

// A copy of the member's text; anything but a text reads as empty.
std::string readText(const cJSON* object, const char* key);

}  // namespace json
