/*
 * Checks how a Value converts to int, float, bool and string, how the key helpers fall back to a
 * default, and how nested containers copy and compare. The conversions are table-driven: a row
 * holds a source value and the four results expected from it. No stage is involved, so plain tests
 * without a fixture are enough.
 */
#include <gtest/gtest.h>

#include <climits>

#include "engine/base/Value.h"

using namespace engine;

namespace {
// One row of the conversion table. asString also labels the row in failure output.
struct Conversion {
  Value value;
  int asInt;
  float asFloat;
  bool asBool;
  const char* asString;
};
}  // namespace

TEST(ValueTest, ConvertsEveryTypeTheWayLoadersNeed) {
  // Text yields its leading number, so " 7 apples" gives 7 and "apples" gives 0. Conversion to int
  // cuts toward zero (-3.75 gives -3) and clamps at the limits (1e20 gives INT_MAX), while 1e300
  // is too big for a float and becomes infinity. Truth does not follow the int: 0.1f is 0 as an
  // int but true, and "apples" is true while "FALSE" is false. Null and containers give 0 and
  // false.
  const Conversion cases[] = {
      {Value("12"), 12, 12.f, true, "12"},
      {Value("1.9"), 1, 1.9f, true, "1.9"},
      {Value("-1.9"), -1, -1.9f, true, "-1.9"},
      {Value("2.5"), 2, 2.5f, true, "2.5"},
      {Value(" 7 apples"), 7, 7.f, true, " 7 apples"},
      {Value("apples"), 0, 0.f, true, "apples"},
      {Value(""), 0, 0.f, false, ""},
      {Value("0"), 0, 0.f, false, "0"},
      {Value("FALSE"), 0, 0.f, false, "FALSE"},
      {Value("1e20"), INT_MAX, 1e20f, true, "1e20"},
      {Value("-1e20"), INT_MIN, -1e20f, true, "-1e20"},
      {Value("nan"), 0, 0.f, true, "nan"},
      {Value(3), 3, 3.f, true, "3"},
      {Value(0), 0, 0.f, false, "0"},
      {Value(2.5f), 2, 2.5f, true, "2.5"},
      {Value(0.1f), 0, 0.1f, true, "0.1"},
      {Value(-3.75), -3, -3.75f, true, "-3.75"},
      {Value(1e300), INT_MAX, std::numeric_limits<float>::infinity(), true, "1e+300"},
      {Value(true), 1, 1.f, true, "true"},
      {Value(false), 0, 0.f, false, "false"},
      {Value(), 0, 0.f, false, ""},
      {Value(ValueVector{Value(1)}), 0, 0.f, false, ""},
      {Value(ValueMap{{"a", Value(1)}}), 0, 0.f, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asString);
    EXPECT_EQ(c.value.asInt(), c.asInt);
    EXPECT_FLOAT_EQ(c.value.asFloat(), c.asFloat);
    EXPECT_EQ(c.value.asBool(), c.asBool);
    EXPECT_EQ(c.value.asString(), c.asString);
  }
}

TEST(ValueTest, KeyHelpersGiveTheCallersDefaultForAMissingKey) {
  // The stored values are text, so the helpers must convert as well as look up: "12" comes back as
  // the int 12.
  ValueMap props{{"width", Value("12")}, {"speed", Value("2.5")}, {"name", Value("farm")}, {"on", Value("true")}};
  EXPECT_EQ(intForKey(props, "width", -1), 12);
  EXPECT_EQ(intForKey(props, "height", -1), -1);
  EXPECT_FLOAT_EQ(floatForKey(props, "speed", 9.f), 2.5f);
  EXPECT_FLOAT_EQ(floatForKey(props, "missing", 9.f), 9.f);
  EXPECT_DOUBLE_EQ(doubleForKey(props, "missing", 0.5), 0.5);
  EXPECT_TRUE(boolForKey(props, "on", false));
  EXPECT_TRUE(boolForKey(props, "missing", true));
  EXPECT_EQ(stringForKey(props, "name", "x"), "farm");
  EXPECT_EQ(stringForKey(props, "missing", "x"), "x");
  // Without a default from the caller, a missing key gives a null Value.
  EXPECT_TRUE(valueForKey(props, "missing").isNull());
  EXPECT_EQ(valueForKey(props, "missing", Value(4)).asInt(), 4);
}

TEST(ValueTest, NestedContainersCopyDeeplyAndCompareByContent) {
  Value root(ValueMap{{"list", Value(ValueVector{Value(1), Value("two")})}});
  Value copy = root;
  // Writes through the nested map and vector of the copy. If the two trees shared storage, root's
  // list would grow to 3 as well and the values would still be equal.
  copy.asValueMap()["list"].asValueVector().push_back(Value(3.0));
  EXPECT_EQ(root.asValueMap().at("list").asValueVector().size(), 2u);
  EXPECT_EQ(copy.asValueMap().at("list").asValueVector().size(), 3u);
  EXPECT_NE(root, copy);
  Value moved = std::move(copy);
  EXPECT_EQ(moved.asValueMap().at("list").asValueVector()[1].asString(), "two");
  // Asking a number for its map gives an empty map instead of failing.
  EXPECT_TRUE(Value(5).asValueMap().empty());
  EXPECT_EQ(Value(ValueVector{Value(1)}), Value(ValueVector{Value(1)}));
}
