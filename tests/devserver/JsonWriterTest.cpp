// The direct JSON writer against cJSON: the same values must print to the same bytes, and the
// text must parse back to the values written.
#include "devserver/Json.h"
#include "devserver/JsonWriter.h"
#include "devserver/Rules.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace vkdev {
namespace {

// The two texts holding control bytes or a NUL pass an explicit length: built from the bare
// literal, "nul\0inside" would stop at its NUL and be 3 bytes long instead of 10.
const std::string kTrickyTexts[] = {
    "",
    "plain",
    "say \"hi\"",
    "back\\slash\\",
    "\\\"",
    "/slash/",
    std::string("\b\f\n\r\t"),
    std::string("\x01\x02\x1f\x7f", 4),
    std::string("nul\0inside", 10),
    "粮食用地",
    "村民 \"阿花\"\n",
    "emoji 😀🌾",
    "\xe2\x80\xa8 line separator",
    "VK' OR '1'='1",
};

// Each text is written both as a key and as a value, so the escaping of member names is checked
// along with that of strings.
TEST(JsonWriter, TextPrintsAsCJsonPrintsItAndParsesBack) {
  for (const std::string& value : kTrickyTexts) {
    JsonWriter out;
    out.beginObject().key(value).text(value).endObject();
    // cJSON stops at a NUL, so it can only stand in for texts without one.
    if (value.find('\0') == std::string::npos) {
      Json tree(cJSON_CreateObject());
      cJSON_AddItemToObject(tree.get(), value.c_str(), cJSON_CreateString(value.c_str()));
      EXPECT_EQ(out.str(), printCompact(tree.get())) << value;
    }
    // The parsed strings are read back as C strings, which end at the first NUL. The expected text
    // is cut the same way: "nul\0inside" is compared as "nul", while a text without a NUL makes
    // find return npos and substr then keeps all of it.
    Json parsed(cJSON_ParseWithLength(out.str().data(), out.str().size()));
    ASSERT_TRUE(cJSON_IsObject(parsed.get())) << out.str();
    const cJSON* member = parsed->child;
    // An ASSERT, because the next lines dereference member; an EXPECT would carry on into a null
    // pointer.
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(std::string(member->string), value.substr(0, value.find('\0')));
    ASSERT_TRUE(cJSON_IsString(member));
    EXPECT_EQ(std::string(member->valuestring), value.substr(0, value.find('\0')));
  }
  std::string nul;
  JsonWriter::appendText(nul, std::string("a\0b", 3));
  EXPECT_EQ(nul, "\"a\\u0000b\"") << "a NUL is escaped, never written raw";
}

TEST(JsonWriter, NumbersPrintAsCJsonPrintsThem) {
  // The list mixes signed zero, integers around the 32-bit limit, values whose binary form has no
  // short decimal, magnitudes where the notation may switch to an exponent, the smallest normal
  // and subnormal doubles, and the non-finite values.
  const double values[] = {
      0, -0.0, 1, -1, 2.5, 7.5, 87.5, 0.1, 0.1 + 0.2, 1.0 / 3, -2.0 / 3, 100, 123456789012345.0,
      999999999999999.0, 1e15, 1e16, 1e20, 3e9, -3e9, 2147483647, 2147483648.0, 1e-7, 5e-324,
      std::numeric_limits<double>::min(), 1700000000000.0,
      std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
  };
  for (double value : values) {
    std::string written;
    JsonWriter::appendNumber(written, value);
    Json number(cJSON_CreateNumber(value));
    EXPECT_EQ(written, printCompact(number.get())) << value;
    // JSON has no NaN or infinity and cJSON prints them as null, so those three are only compared
    // as text; the parse below would not give a number.
    if (std::isfinite(value)) {
      Json parsed(cJSON_Parse(written.c_str()));
      ASSERT_TRUE(cJSON_IsNumber(parsed.get())) << written;
      // The tolerance scales with the value, because a printed text may drop the last digits of a
      // double. For 0 it is 0, so zero has to come back exactly.
      EXPECT_NEAR(parsed->valuedouble, value, std::fabs(value) * 1e-15) << written;
    }
  }
  // cJSON keeps 15 digits here although they read back as infinity; the writer keeps the value.
  std::string largest;
  // Cut to 15 digits the largest double becomes 1.79769313486232e+308, which was rounded up past
  // the maximum and so overflows when read. All 17 digits are needed here.
  JsonWriter::appendNumber(largest, std::numeric_limits<double>::max());
  EXPECT_EQ(largest, "1.7976931348623157e+308");
}

TEST(JsonWriter, HundredthsPrintExactlyAndAsCJsonPrintsTheirDouble) {
  // Trailing zeros of the fraction are dropped, and the point with them when nothing is left: 250
  // gives "2.5" and 8000 gives "80", while 1 keeps its leading zero as "0.01".
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0"}, {1, "0.01"}, {10, "0.1"}, {250, "2.5"}, {8000, "80"}, {7999, "79.99"}, {-150, "-1.5"},
      {1234567890123, "12345678901.23"}, {100000000000, "1000000000"},
  };
  for (const auto& [hundredths, text] : cases) {
    std::string written;
    JsonWriter::appendCents(written, hundredths);
    EXPECT_EQ(written, text);
    Json number(cJSON_CreateNumber(static_cast<double>(hundredths) / 100));
    EXPECT_EQ(written, printCompact(number.get())) << "the profile prints its amounts through cJSON";
  }
}

// A host process may run in a locale whose decimal mark is a comma; replies and parsed amounts
// must not notice.
TEST(JsonWriter, NumbersIgnoreACommaLocale) {
  // Copied into a string because a later setlocale call may overwrite the buffer that the returned
  // pointer refers to.
  std::string before = std::setlocale(LC_ALL, nullptr);
  // A failed setlocale leaves the locale as it was, so skipping here has nothing to restore.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale here";
  std::string cents, number;
  JsonWriter::appendCents(cents, 250);
  JsonWriter::appendNumber(number, 87.5);
  Json body = parseObject("{\"amount\":0.25}");
  Cents amount = 0;
  // 0.25 has to arrive as 25 hundredths. A conversion that followed the comma locale would stop at
  // the point and see only 0.
  const char* problem = readCents(body.get(), "amount", 1000, &amount);
  Json printed(cJSON_CreateNumber(2.5));
  std::string viaCJson = printCompact(printed.get());
  // The locale belongs to the whole process. All results are collected first and the locale is put
  // back before they are checked, so neither failure messages nor later tests run under the comma.
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(cents, "2.5");
  EXPECT_EQ(number, "87.5");
  EXPECT_EQ(viaCJson, "2.5");
  EXPECT_EQ(problem, nullptr);
  EXPECT_EQ(amount, 25);
}

TEST(JsonWriter, NestedValuesMatchTheTree) {
  // The calls put a value after an empty array, an empty object, a null and a raw fragment, the
  // places where a separator is easily lost or doubled. The writer gets no hint about commas from
  // the caller.
  JsonWriter out;
  out.beginArray();
  out.beginObject().key("a").number(1).key("list").beginArray().endArray().key("o").beginObject().endObject();
  out.key("n").null().key("raw").raw("[1,{\"x\":\"y\"}]").endObject();
  out.beginObject().endObject().text("t").number(2.5).beginArray().number(1).text("二").endArray();
  out.endArray();

  Json tree(cJSON_CreateArray());
  // Adding an item hands it over to its parent, so only the root sits in an owning handle; first
  // and inner are freed with the tree.
  cJSON* first = cJSON_CreateObject();
  cJSON_AddNumberToObject(first, "a", 1);
  cJSON_AddItemToObject(first, "list", cJSON_CreateArray());
  cJSON_AddItemToObject(first, "o", cJSON_CreateObject());
  cJSON_AddNullToObject(first, "n");
  // The raw text is already compact, so parsing it and printing it again yields the same bytes
  // that the writer copied through.
  cJSON_AddItemToObject(first, "raw", cJSON_Parse("[1,{\"x\":\"y\"}]"));
  cJSON_AddItemToArray(tree.get(), first);
  cJSON_AddItemToArray(tree.get(), cJSON_CreateObject());
  cJSON_AddItemToArray(tree.get(), cJSON_CreateString("t"));
  cJSON_AddItemToArray(tree.get(), cJSON_CreateNumber(2.5));
  cJSON* inner = cJSON_CreateArray();
  cJSON_AddItemToArray(inner, cJSON_CreateNumber(1));
  cJSON_AddItemToArray(inner, cJSON_CreateString("二"));
  cJSON_AddItemToArray(tree.get(), inner);
  EXPECT_EQ(out.str(), printCompact(tree.get()));
}

}  // namespace
}  // namespace vkdev
