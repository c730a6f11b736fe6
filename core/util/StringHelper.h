// StringHelper: the game's small text library — search/replace, trimming, splitting, random
// identifiers, zlib compression of strings, case changes, digit-grouped numbers, shortened texts
// and fixed-precision number texts. Static operations only; no state.
// Every length, position and limit counts bytes, not characters (texts are UTF-8 in practice,
// so a cut may fall inside a multi-byte character).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/NumberText.h"

class StringHelper {
 public:
  StringHelper() = delete;

  // Replaces the first occurrence of `search`; false (and `s` unchanged) when there is none.
  // An empty `search` is found at position 0, so `replacement` is inserted at the front.
  static bool replaceString(std::string& s, const std::string& search, const std::string& replacement);
  // Replaces every occurrence, continuing after each inserted replacement (a replacement that
  // contains `search` is not searched again). An empty `search` does nothing.
  static void replace_all(std::string& s, const std::string& search, const std::string& replacement);

  // Whitespace as the C library's isspace in the current C locale.
  static std::string& ltrim(std::string& s);
  static std::string& rtrim(std::string& s);
  static std::string& trim(std::string& s);

  // Pieces as a line reader with `delimiter` takes them: "a,,b," gives a, "", b; "" gives none.
  static std::vector<std::string>& split(const std::string& text, char delimiter, std::vector<std::string>& out);
  static std::vector<std::string> split(const std::string& text, char delimiter);

  // Fills `buffer[0 .. length-2]` from the 62-character alphanumeric alphabet with the C
  // library's rand() (not seeded here) and writes the terminator at `buffer[length-1]`.
  // A length below 1 writes nothing.
  static void genRandomString(char* buffer, int length);

  // A bare zlib stream (2-byte header, Adler-32 trailer). Throws std::runtime_error when zlib
  // refuses the level or fails.
  static std::string compress_string(const std::string& text, int level);
  // Inverse of compress_string. Throws std::runtime_error for empty, truncated or corrupt input.
  static std::string decompress_string(const std::string& compressed);

  static std::string toUpper(std::string s);
  // First byte upper-cased, the rest lower-cased (global locale). Empty stays empty.
  static std::string capitalize(std::string s);

  // Decimal digits grouped by three from the right with one space: 1234567 → "1 234 567",
  // -1234 → "-1 234".
  static std::string createWithNumberFormat(uint32_t value);
  static std::string createWithNumberFormat(int32_t value);
  static std::string createWithNumberFormat(int64_t value);
  // The text is first read as a signed 64-bit number the way an input stream reads one
  // ("12345abc" → 12345); text without a leading number reads as 0. A null text reads as 0.
  static std::string createWithNumberFormat(const char* text);
  // The grouped number followed directly by `suffix` (a null suffix adds nothing).
  static std::string createWithNumberFormatWithSuffix(int64_t value, const char* suffix);

  // Longer than `limit` bytes: the first `limit` bytes followed by "..". Otherwise unchanged.
  // A negative limit counts as 0.
  static std::string createWithLimitText(std::string text, int limit);

  // printf("%.<digits>lf") into a 20-byte buffer: at most 19 characters come back. The decimal
  // point is '.' whatever the process's locale.
  template <class T>
  static std::string to_string_with_precision(T value, int digits) {
    char buffer[20];
    engine::snprintfC(buffer, sizeof buffer, "%.*lf", digits, static_cast<double>(value));
    return buffer;
  }
};
