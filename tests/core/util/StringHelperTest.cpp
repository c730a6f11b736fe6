// The text library: search/replace, trim, split, random identifiers, number grouping, limits,
// fixed precision and the zlib round trip.
#include "core/util/StringHelper.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "core/util/TimeHelper.h"

namespace {

// The string is edited in place and the result tells whether the pattern was found; when it was
// not, the text stays as it is.
TEST(StringHelper, ReplaceStringReplacesOnlyTheFirstOccurrence) {
  std::string s = "a-b-c";
  EXPECT_TRUE(StringHelper::replaceString(s, "-", "+"));
  EXPECT_EQ(s, "a+b-c");
  EXPECT_FALSE(StringHelper::replaceString(s, "x", "y"));
  EXPECT_EQ(s, "a+b-c");
  // An empty pattern matches at position 0, so the replacement is put in front and the call counts
  // as a success.
  EXPECT_TRUE(StringHelper::replaceString(s, "", ">"));
  EXPECT_EQ(s, ">a+b-c");
}

// The search goes on behind the inserted text. Looking at it again would find the new dashes in
// "--" and never finish.
TEST(StringHelper, ReplaceAllSkipsWhatItInserted) {
  std::string s = "a-b-c";
  StringHelper::replace_all(s, "-", "--");
  EXPECT_EQ(s, "a--b--c");
  // Here an empty pattern changes nothing, unlike in replaceString, since it would match at every
  // position.
  StringHelper::replace_all(s, "", "x");
  EXPECT_EQ(s, "a--b--c");
}

// Tabs and newlines count as whitespace too, and a string of nothing else becomes empty. The
// one-sided variants leave the far side untouched.
TEST(StringHelper, TrimRemovesWhitespaceOnBothSides) {
  std::string s = "  x  ";
  EXPECT_EQ(StringHelper::trim(s), "x");
  std::string blank = " \t\n ";
  EXPECT_EQ(StringHelper::trim(blank), "");
  std::string left = "  x ";
  EXPECT_EQ(StringHelper::ltrim(left), "x ");
  std::string right = " x  ";
  EXPECT_EQ(StringHelper::rtrim(right), " x");
}

// The rule is that of std::getline: a delimiter ends a piece, so a trailing one adds no empty
// piece, while leading and doubled ones do. "a,,b," gives three pieces, not four, and empty text
// gives none.
TEST(StringHelper, SplitTakesPiecesLikeALineReader) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a,,b,", {"a", "", "b"}},
      {",a", {"", "a"}},
      {"", {}},
      {"abc", {"abc"}},
  };
  for (const Case& c : cases) EXPECT_EQ(StringHelper::split(c.text, ','), c.pieces) << c.text;

  // The overload with an output vector appends; it does not clear what the caller already has
  // there.
  std::vector<std::string> out = {"kept"};
  StringHelper::split("x,y", ',', out);
  EXPECT_EQ(out, (std::vector<std::string>{"kept", "x", "y"}));
}

// The length counts the terminator: 9 gives 8 characters and a zero at index 8, and 1 gives just
// the zero.
TEST(StringHelper, GenRandomStringWritesLengthMinusOneAlphanumerics) {
  char one[1] = {'z'};
  StringHelper::genRandomString(one, 1);
  EXPECT_EQ(one[0], '\0');

  char nine[10];
  // The buffer is one byte longer than the length passed on. The '#' at index 9 must survive,
  // which shows that nothing is written past the terminator.
  std::memset(nine, '#', sizeof nine);
  StringHelper::genRandomString(nine, 9);
  EXPECT_EQ(std::strlen(nine), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(nine[i]))) << i;
  EXPECT_EQ(nine[9], '#');
}

// Groups are counted from the right and the minus sign is not part of one, so -1234 becomes "-1
// 234".
TEST(StringHelper, NumberFormatGroupsDigitsByThree) {
  EXPECT_EQ(StringHelper::createWithNumberFormat(int32_t(0)), "0");
  EXPECT_EQ(StringHelper::createWithNumberFormat(int32_t(999)), "999");
  EXPECT_EQ(StringHelper::createWithNumberFormat(int32_t(1000)), "1 000");
  EXPECT_EQ(StringHelper::createWithNumberFormat(int32_t(1234567)), "1 234 567");
  EXPECT_EQ(StringHelper::createWithNumberFormat(int32_t(-1234)), "-1 234");
  EXPECT_EQ(StringHelper::createWithNumberFormat(uint32_t(4294967295u)), "4 294 967 295");
  // The smallest value of a signed type has no positive counterpart in that type, so negating it
  // before grouping would overflow.
  EXPECT_EQ(StringHelper::createWithNumberFormat(int32_t(INT_MIN)), "-2 147 483 648");
  EXPECT_EQ(StringHelper::createWithNumberFormat(int64_t(INT64_MIN)), "-9 223 372 036 854 775 808");
  // For text, leading blanks are skipped and reading stops at the first character that is no
  // digit. Text without a leading number, and null, count as 0.
  EXPECT_EQ(StringHelper::createWithNumberFormat("12345abc"), "12 345");
  EXPECT_EQ(StringHelper::createWithNumberFormat("  -42"), "-42");
  EXPECT_EQ(StringHelper::createWithNumberFormat("abc"), "0");
  EXPECT_EQ(StringHelper::createWithNumberFormat(static_cast<const char*>(nullptr)), "0");
  // The suffix follows directly; a space in between would have to be part of the suffix.
  EXPECT_EQ(StringHelper::createWithNumberFormatWithSuffix(int64_t(12000), "pts"), "12 000pts");
}

// The dots come on top of the limit: 10 characters limited to 4 become 6. A text exactly as long
// as the limit is left whole.
TEST(StringHelper, LimitTextCutsBytesAndAppendsTwoDots) {
  EXPECT_EQ(StringHelper::createWithLimitText("0123456789", 4), "0123..");
  EXPECT_EQ(StringHelper::createWithLimitText("0123456789", 10), "0123456789");
  EXPECT_EQ(StringHelper::createWithLimitText("0123456789", 11), "0123456789");
  // A negative limit keeps nothing of the text but still appends the dots.
  EXPECT_EQ(StringHelper::createWithLimitText("abc", -1), "..");
}

TEST(StringHelper, PrecisionPrintsFixedAndCutsAtNineteenCharacters) {
  EXPECT_EQ(StringHelper::to_string_with_precision(3.14159, 2), "3.14");
  EXPECT_EQ(StringHelper::to_string_with_precision(2.5, 0), "2");  // printf rounds half to even
  EXPECT_EQ(StringHelper::to_string_with_precision(12.5, 1), "12.5");
  // In full this would be 21 digits and ".00", 24 characters. The cut falls inside the digits, so
  // the result reads as 1e18: large values lose magnitude without any error.
  EXPECT_EQ(StringHelper::to_string_with_precision(1e20, 2), "1000000000000000000");
}

TEST(StringHelper, CaseChanges) {
  EXPECT_EQ(StringHelper::toUpper("abC1"), "ABC1");
  // capitalize also lowers the rest of the word, and it accepts an empty string.
  EXPECT_EQ(StringHelper::capitalize("hELLO"), "Hello");
  EXPECT_EQ(StringHelper::capitalize(""), "");
}

TEST(StringHelper, CompressionRoundTripsAndRejectsBadInput) {
  std::string text;
  // Lines of 10 or 11 bytes make more than 500,000 bytes that repeat every 97 lines, so the text
  // is sure to shrink and the round trip is tested on a long output.
  for (int i = 0; i < 50000; ++i) text += "village " + std::to_string(i % 97) + "\n";
  std::string packed = StringHelper::compress_string(text, 9);
  EXPECT_LT(packed.size(), text.size());
  EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78);  // a zlib header, not gzip
  EXPECT_EQ(StringHelper::decompress_string(packed), text);
  // Empty text still packs into a real zlib stream, which is why this round trip works while
  // unpacking an empty string throws.
  EXPECT_EQ(StringHelper::decompress_string(StringHelper::compress_string("", 1)), "");

  EXPECT_THROW(StringHelper::decompress_string(""), std::runtime_error);
  // A stream that stops halfway must throw rather than hand back the part already unpacked.
  EXPECT_THROW(StringHelper::decompress_string(packed.substr(0, packed.size() / 2)), std::runtime_error);
  EXPECT_THROW(StringHelper::decompress_string("not zlib at all"), std::runtime_error);
  try {
    // zlib takes levels from -1 to 9, so 42 fails at deflateInit, before any data is touched.
    StringHelper::compress_string("x", 42);
    FAIL() << "an invalid level must throw";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "deflateInit failed while compressing.");
  }
  try {
    StringHelper::decompress_string("");
    FAIL();
  } catch (const std::runtime_error& error) {
    // rfind limited to position 0 is a prefix test; the rest of the message is left open and
    // printed on failure.
    EXPECT_EQ(std::string(error.what()).rfind("Exception during zlib decompression: (", 0), 0u) << error.what();
  }
}

TEST(TimeHelper, CurrentTimeIsSecondsSinceTheEpoch) {
  // Whole seconds of the C library's clock, no time zone: between two readings of time().
  const time_t before = std::time(nullptr);
  const time_t now = TimeHelper::getCurrentLocalTime();
  const time_t after = std::time(nullptr);
  // The bounds are inclusive because all three readings usually fall within the same second.
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

}  // namespace
