// Numbers on the wire and in stored files keep the '.' whatever the process's C locale: a JVM
// started under de_DE.UTF-8 runs the library with a comma for a decimal point, so "%f" and
// strtod would write "10,000000" and read "2.5" as 2.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>

#include "core/backend/api/SpreadManureApi.h"
#include "core/records/LandDataInfo.h"
#include "core/services/UserInfo.h"
#include "core/util/JsonFields.h"
#include "core/util/StringHelper.h"
#include "engine/base/Value.h"
#include "engine/gfx/TMXMapInfo.h"

namespace {

// Runs each test under a locale with a decimal comma. setlocale changes the whole process, so
// teardown puts back "C", the locale a C program starts in, for the tests that follow.
class CommaLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "de_DE.UTF-8 comes with Debian's locales-all (scripts/install-deps)";
    // Proves that the comma is really in force; without it the tests below would pass and show
    // nothing.
    char probe[8];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the locale writes a comma";
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(CommaLocaleTest, RequestBodiesStoredProfilesAndRecordsKeepTheDecimalPoint) {
  std::unique_ptr<SpreadManureApi> manure(SpreadManureApi::create(10, nullptr, nullptr, nullptr));
  ASSERT_NE(manure, nullptr);
  // The amount is written with six decimals even when it is whole.
  EXPECT_EQ(manure->getRequestData(), "{\"amount\":10.000000}");
  std::unique_ptr<SpreadManureApi> fraction(SpreadManureApi::create(2.5, nullptr, nullptr, nullptr));
  EXPECT_EQ(fraction->getRequestData(), "{\"amount\":2.500000}");
  // With a comma the body would read 2,500000 after the colon, which does not parse as JSON.
  EXPECT_NE(json::parse(fraction->getRequestData()), nullptr) << "the body is JSON";

  UserInfo profile;
  // Both values are exact in binary, so the profile read back can be compared for plain equality.
  profile.villagePoint = 12.5;
  profile.yuanBao = 0.25;
  const std::string stored = userInfoToJson(profile);
  EXPECT_NE(stored.find("12.5"), std::string::npos) << stored;
  std::unique_ptr<UserInfo> back = parseUserInfo(stored);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(*back, profile);

  LandDataInfo land;
  ASSERT_EQ(land.parseJson(std::string(R"({"grade":1,"needVillagePointsNutrient":2.5,"produceVillagePoints":0.75})")),
            0);
  // A parser that stopped at the point would give 2 here and 0 below.
  EXPECT_DOUBLE_EQ(land.needVillagePointsNutrient, 2.5);
  EXPECT_DOUBLE_EQ(land.produceVillagePoints, 0.75);

  EXPECT_EQ(StringHelper::to_string_with_precision(12.5, 2), "12.50");
}

TEST_F(CommaLocaleTest, MapsAndValuesReadAndWriteTheDecimalPoint) {
  EXPECT_DOUBLE_EQ(engine::Value("2.5").asDouble(), 2.5);
  EXPECT_FLOAT_EQ(engine::Value(" -3.25").asFloat(), -3.25f);
  // Written in short form, not padded to six decimals as in the request body.
  EXPECT_EQ(engine::Value(1.5).asString(), "1.5");

  engine::TMXMapInfo map;
  ASSERT_TRUE(map.parseXml(R"(<map version="1.0" orientation="orthogonal" width="2" height="2" tilewidth="10")"
                           R"( tileheight="10"><objectgroup name="g" offsetx="0.5" opacity="0.5">)"
                           R"(<object id="1" x="12.25" y="3.5" width="4.5" height="2.5"/></objectgroup></map>)",
                           ""))
      << map.error();
  ASSERT_EQ(map.objectGroups.size(), 1u);
  EXPECT_FLOAT_EQ(map.objectGroups[0].opacity, 0.5f);
  ASSERT_EQ(map.objectGroups[0].objects.size(), 1u);
  const engine::ValueMap& object = map.objectGroups[0].objects[0].asValueMap();
  // The group's offsetx is added to the object's own x: 12.25 + 0.5 = 12.75.
  EXPECT_FLOAT_EQ(object.at("x").asFloat(), 12.75f);
  EXPECT_FLOAT_EQ(object.at("width").asFloat(), 4.5f);
  // The file measures y downwards from the top and the result upwards from the bottom. The map is
  // 2 tiles of 10, so 20 high, and the object's lower edge lies at 20 - 3.5 - 2.5 = 14.
  EXPECT_FLOAT_EQ(object.at("y").asFloat(), 20 - 3.5f - 2.5f);
}

}  // namespace
