// UTF-8 <-> UTF-16 conversion of the Java bridge: exact round trips and U+FFFD for bad input.
#include "engine/jni/Utf16Conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint16_t> units(std::u16string s) { return std::vector<uint16_t>(s.begin(), s.end()); }

TEST(Utf16Conversion, ValidTextRoundTripsExactly) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"", u""},
      {"ascii", u"ascii"},
      {std::string("nul\0in", 6), std::u16string(u"nul\0in", 6)},
      {"登录已失效", u"登录已失效"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},             // a surrogate pair
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},             // the last code point
      {"\xEF\xBF\xBF\xC2\x80", u"\uFFFF\u0080"},       // edges of 3- and 2-byte forms
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> expected = units(c.utf16);
    EXPECT_EQ(expected, engine::utf8ToUtf16(c.utf8.data(), c.utf8.size())) << c.utf8;
    EXPECT_EQ(c.utf8, engine::utf16ToUtf8(expected.data(), expected.size())) << c.utf8;
  }
}

TEST(Utf16Conversion, MalformedUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::u16string expected;
  };
  const Case cases[] = {
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},           // overlong NUL: a bad lead, a stray continuation
      {"\xE6\x96" "z", u"\uFFFDz"},            // truncated, resumes at the breaking byte
      {"\xED\xA0\x80", u"\uFFFD"},             // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},         // beyond U+10FFFF
      {"\x80", u"\uFFFD"},                     // stray continuation
      {"\xE6", u"\uFFFD"},                     // cut off at the end
  };
  for (const Case& c : cases)
    EXPECT_EQ(units(c.expected), engine::utf8ToUtf16(c.bytes.data(), c.bytes.size())) << c.bytes;
}

TEST(Utf16Conversion, UnpairedSurrogatesBecomeReplacementCharacters) {
  const std::vector<uint16_t> high = {'a', 0xD800, 'b'};
  const std::vector<uint16_t> low = {0xDC00};
  const std::vector<uint16_t> reversed = {0xDC00, 0xD800};
  EXPECT_EQ("a\xEF\xBF\xBD" "b", engine::utf16ToUtf8(high.data(), high.size()));
  EXPECT_EQ("\xEF\xBF\xBD", engine::utf16ToUtf8(low.data(), low.size()));
  EXPECT_EQ("\xEF\xBF\xBD\xEF\xBF\xBD", engine::utf16ToUtf8(reversed.data(), reversed.size()));
}

}  // namespace
