// UTF-8 <-> UTF-16 conversion for the Java bridge.
//
// Java strings are UTF-16. JNI's own "UTF" functions use Java's modified UTF-8 (NUL as two
// bytes, characters outside the Basic Multilingual Plane as two 3-byte surrogates), which is
// not the UTF-8 the rest of the engine speaks, so the bridge converts through UTF-16 itself.
//
// Valid input round-trips exactly, including supplementary characters (surrogate pairs).
// Malformed input never fails: an unpaired surrogate (UTF-16) or an invalid, overlong,
// truncated or out-of-range sequence (UTF-8) becomes U+FFFD, one per bad unit/sequence start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

std::string utf16ToUtf8(const uint16_t* units, size_t count);
std::vector<uint16_t> utf8ToUtf16(const char* bytes, size_t count);

}  // namespace engine
