// Land, parcel and fruiting-recovery records read from backend JSON.
#include <gtest/gtest.h>

#include <climits>
#include <cjson/cJSON.h>

#include <cmath>

#include "core/records/FruitingRecoveryInfo.h"
#include "core/records/LandDataInfo.h"
#include "core/records/ParcelDataInfo.h"

namespace {

// A complete land whose values differ from what an empty or refused parse would give. Tests that
// parse a second text over it can tell a record left alone (grade 2, nutrient points 1.5, three
// parcels) from one that was written again.
const char* kFullLand = R"({"toolStr":"hoe","toolNumber":5,"status":1,"grade":2,"name":"Economy",
  "needVillagePoints":30,"needVillagePointsNutrient":1.5,"produceVillagePoints":7.25,
  "landList":[{"sort":0,"orderNo":"A"},{"sort":1,"orderNo":"B"},{"sort":2,"orderNo":"C"}]})";

// Each member is given a distinct value, so two members read into each other's field would show up
// here.
TEST(LandDataInfo, ParsesEveryFieldAndTheParcelsInArrayOrder) {
  LandDataInfo land;
  ASSERT_EQ(land.parseJson(std::string(kFullLand)), 0);
  EXPECT_EQ(land.toolStr, "hoe");
  EXPECT_EQ(land.toolNumber, 5);
  EXPECT_EQ(land.status, 1);
  EXPECT_EQ(land.grade, 2);
  EXPECT_EQ(land.name, "Economy");
  EXPECT_EQ(land.needVillagePoints, 30);
  EXPECT_DOUBLE_EQ(land.needVillagePointsNutrient, 1.5);
  EXPECT_DOUBLE_EQ(land.produceVillagePoints, 7.25);
  ASSERT_EQ(land.landList.size(), 3u);
  EXPECT_EQ(land.landList[0]->orderNo, "A");
  EXPECT_EQ(land.landList[2]->orderNo, "C");
  // In the sample each parcel's sort equals its index, so the last one proves both its place in
  // the list and that its own members were read.
  EXPECT_EQ(land.landList[2]->sort, 2);
}

// A missing, null or non-array landList gives a land without parcels and still counts as a
// successful parse. The LANDLIST row shows that member names are matched without regard to case,
// and that an empty object still makes a parcel.
TEST(LandDataInfo, ParcelListVariants) {
  struct Case {
    const char* json;
    size_t parcels;
  } cases[] = {
      {R"({"grade":1,"landList":[]})", 0},
      {R"({"grade":1})", 0},
      {R"({"grade":1,"landList":null})", 0},
      {R"({"grade":1,"landList":{"sort":1}})", 0},
      {R"({"grade":1,"LANDLIST":[{}]})", 1},
  };
  for (const Case& c : cases) {
    // A new record for each case, so a parcel count cannot be left over from the case before.
    LandDataInfo land;
    EXPECT_EQ(land.parseJson(std::string(c.json)), 0) << c.json;
    EXPECT_EQ(land.landList.size(), c.parcels) << c.json;
  }
}

// Integers follow cJSON's integer value: fractions are cut (2.9 gives 2), numbers beyond the int
// range stop at its ends, true is 1 and text is 0. So 1e12 gives INT_MAX even though the expected
// column is 64 bits wide and could hold the number itself.
TEST(LandDataInfo, NumberConversions) {
  struct Case {
    const char* json;
    int64_t toolNumber;
    int32_t grade;
  } cases[] = {
      {R"({"toolNumber":-1,"grade":2.9})", -1, 2},
      {R"({"toolNumber":1e12,"GRADE":3})", INT_MAX, 3},
      {R"({"toolNumber":-1e12,"grade":true})", INT_MIN, 1},
      {R"({"toolNumber":"5","grade":"2"})", 0, 0},
  };
  for (const Case& c : cases) {
    LandDataInfo land;
    ASSERT_EQ(land.parseJson(std::string(c.json)), 0) << c.json;
    EXPECT_EQ(land.toolNumber, c.toolNumber) << c.json;
    EXPECT_EQ(land.grade, c.grade) << c.json;
  }
}

// Parcels and recovery entries are read from their element printed back to text: a number that
// overflowed to infinity prints as null there. Counts and codes read as 0 (or keep the saturated
// integer when read in place); for amounts see AmountsOfAnotherKindReadAsZeroAndInfinitiesRefuseTheRecord.
TEST(Records, ListElementsGoBackThroughText) {
  // The land's own numbers are read in place while its parcel takes the trip through text, so one
  // parse shows both outcomes for 1e999: INT_MAX for toolNumber, 0 for sort.
  LandDataInfo land;
  ASSERT_EQ(land.parseJson(std::string(R"({"needVillagePoints":1e12,"toolNumber":1e999,)"
                                       R"("landList":[{"sort":1e999,"isCanFruiting":1e999,"orderNo":"A"}]})")),
            0);
  EXPECT_EQ(land.needVillagePoints, INT_MAX);
  EXPECT_EQ(land.toolNumber, INT_MAX);
  ASSERT_EQ(land.landList.size(), 1u);
  EXPECT_EQ(land.landList[0]->sort, 0);
  EXPECT_FALSE(land.landList[0]->isCanFruiting);
  EXPECT_EQ(land.landList[0]->orderNo, "A");

  // The same sort value parsed directly, with no printing in between, keeps the saturated INT_MAX
  // instead of 0.
  ParcelDataInfo parcel;
  ASSERT_EQ(parcel.parseJson(R"({"sort":1e999})"), 0);
  EXPECT_EQ(parcel.sort, INT_MAX);

  // The array reader prints its elements back too: both 1e999 members arrive as null, giving id 0
  // and no recovery.
  auto records = FruitingRecoveryInfo::parseVectorForJson(R"([{"id":1e999,"isCanRecovery":1e999,"name":"a"}])");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, 0);
  EXPECT_FALSE(records[0].isCanRecovery);
  EXPECT_EQ(records[0].name, "a");
  FruitingRecoveryInfo single;
  ASSERT_EQ(single.parseJson(R"({"id":1e999,"isCanRecovery":1e999})"), 0);
  // Read in place the id saturates to INT_MAX, whose low eight bits are all set: 255. The flag is
  // true because the saturated integer is not 0.
  EXPECT_EQ(single.id, 255);
  EXPECT_TRUE(single.isCanRecovery);
}

// An amount that is null, text or a bool reads as 0 (true as 1 where the integer value is
// taken), as every numeric member does. Only an infinity (1e999 parsed in place) refuses the
// record, which is left as it was; in a reply the envelope refuses such numbers before any
// record sees them (BackendServiceTest), and in a land list an element goes back through the
// printer, where an infinity has become null and so reads as 0.
TEST(LandDataInfo, AmountsOfAnotherKindReadAsZeroAndInfinitiesRefuseTheRecord) {
  // The two amount columns count only where result is 0; refused rows are compared with kFullLand
  // instead. The row with true expects 1 for needVillagePoints but 0 for the nutrient, since cJSON
  // sets only the integer value of a true and leaves its double at 0.
  struct Case {
    const char* json;
    int result;
    int64_t needVillagePoints;
    double nutrient;
  } cases[] = {
      {R"({"grade":1,"needVillagePointsNutrient":1e999})", BaseModel::kUnusable, 0, 0},
      {R"({"grade":1,"produceVillagePoints":-1e999})", BaseModel::kUnusable, 0, 0},
      {R"({"grade":1,"needVillagePoints":1e999})", BaseModel::kUnusable, 0, 0},
      {R"({"grade":1,"needVillagePoints":null,"needVillagePointsNutrient":null})", 0, 0, 0},
      {R"({"grade":1,"needVillagePoints":"30","needVillagePointsNutrient":"2.5"})", 0, 0, 0},
      {R"({"grade":1,"needVillagePoints":true,"needVillagePointsNutrient":true})", 0, 1, 0},
      {R"({"grade":1,"needVillagePoints":false,"needVillagePointsNutrient":[1]})", 0, 0, 0},
      {"null", BaseModel::kUnusable, 0, 0},
      {"5", BaseModel::kUnusable, 0, 0},
      {"[1,2]", BaseModel::kUnusable, 0, 0},
      {"\"land\"", BaseModel::kUnusable, 0, 0},
      {R"({"grade":1,"needVillagePoints":1e12,"needVillagePointsNutrient":0.5})", 0, INT_MAX, 0.5},
      {R"({"grade":1})", 0, 0, 0},
  };
  for (const Case& c : cases) {
    LandDataInfo land;
    // Filling the record first makes both outcomes visible. A refusal must keep grade 2 and 1.5,
    // while a success must also clear what the new text omits: the last row has only a grade, and
    // its amounts go from 30 and 1.5 to 0.
    ASSERT_EQ(land.parseJson(std::string(kFullLand)), 0);
    EXPECT_EQ(land.parseJson(std::string(c.json)), c.result) << c.json;
    if (c.result != 0) {
      EXPECT_EQ(land.grade, 2) << c.json;
      EXPECT_DOUBLE_EQ(land.needVillagePointsNutrient, 1.5) << c.json;
    } else {
      EXPECT_EQ(land.grade, 1) << c.json;
      EXPECT_EQ(land.needVillagePoints, c.needVillagePoints) << c.json;
      EXPECT_DOUBLE_EQ(land.needVillagePointsNutrient, c.nutrient) << c.json;
    }
  }

  // Parcels: null and text amounts read as 0; an infinity in a land list's element has become
  // null on its way through the printer; one parsed in place refuses the parcel.
  LandDataInfo land;
  ASSERT_EQ(land.parseJson(std::string(
                R"({"grade":1,"landList":[{"sort":1,"fruitingAmount":1e999},{"sort":2,"villagePoints":null},)"
                R"({"sort":3,"fruitingAmount":"2.5"},{"sort":4,"fruitingAmount":2.5}]})")),
            0);
  ASSERT_EQ(land.landList.size(), 4u);
  // Both amounts are checked on each of the three parcels, so the one an element does not mention
  // must read as 0 as well.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(land.landList[i]->sort, i + 1);
    EXPECT_DOUBLE_EQ(land.landList[i]->fruitingAmount, 0);
    EXPECT_DOUBLE_EQ(land.landList[i]->villagePoints, 0);
  }
  // An ordinary fraction survives the printing and second parse unchanged.
  EXPECT_DOUBLE_EQ(land.landList[3]->fruitingAmount, 2.5);
  ParcelDataInfo parcel;
  // Sort 5 is the witness for the next parse: the refused text has no sort, so a reader that wrote
  // members before checking the amounts would leave 0 here.
  ASSERT_EQ(parcel.parseJson(R"({"sort":5,"fruitingAmount":4})"), 0);
  EXPECT_EQ(parcel.parseJson(R"({"villagePoints":1e999})"), BaseModel::kUnusable);
  EXPECT_EQ(parcel.sort, 5);
  EXPECT_EQ(parcel.parseJson("[]"), BaseModel::kUnusable);
  // A null amount is accepted and replaces the 4 read earlier; it does not mean "keep the old
  // value".
  ASSERT_EQ(parcel.parseJson(R"({"fruitingAmount":null,"villagePoints":false})"), 0);
  EXPECT_DOUBLE_EQ(parcel.fruitingAmount, 0);
}

// A member of the wrong kind does not refuse the record: a number where text is expected gives an
// empty string, and text where a number is expected gives 0.
TEST(LandDataInfo, MissingOrMistypedMembersReadAsZeroOrEmpty) {
  LandDataInfo land;
  ASSERT_EQ(land.parseJson(std::string(R"({"name":7,"toolStr":null,"status":"open"})")), 0);
  EXPECT_EQ(land.name, "");
  EXPECT_EQ(land.toolStr, "");
  EXPECT_EQ(land.status, 0);
  EXPECT_DOUBLE_EQ(land.produceVillagePoints, 0);

}

// Broken text must be detected before anything is cleared, or the grade and the three parcels of
// the earlier parse would be lost.
TEST(LandDataInfo, TextThatIsNotJsonLeavesTheRecordUnchanged) {
  LandDataInfo land;
  ASSERT_EQ(land.parseJson(std::string(kFullLand)), 0);
  for (const char* bad : {"", "{", "<html>502</html>", "{\"grade\":}"}) {
    EXPECT_EQ(land.parseJson(std::string(bad)), -1) << bad;
  }
  // The cast selects the pointer overload; a null pointer is answered like unreadable text.
  EXPECT_EQ(land.parseJson(static_cast<const char*>(nullptr)), -1);
  EXPECT_EQ(land.grade, 2);
  EXPECT_EQ(land.landList.size(), 3u);
}

TEST(LandDataInfo, LandTypeNames) {
  EXPECT_EQ(LandDataInfo::getLandTypeName(LandDataInfo::UNKNOWN), "UNKNOWN");
  EXPECT_EQ(LandDataInfo::getLandTypeName(LandDataInfo::FOODSTUFF_LAND), "FOODSTUFF_LAND");
  EXPECT_EQ(LandDataInfo::getLandTypeName(LandDataInfo::ECONOMY_LAND), "ECONOMY_LAND");
  EXPECT_EQ(LandDataInfo::getLandTypeName(LandDataInfo::AQUACULTURE_LAND), "AQUACULTURE_LAND");
  EXPECT_EQ(LandDataInfo::getLandTypeName(LandDataInfo::BREED_LAND), "BREED_LAND");
  // A value outside the enumerators gets the same name as UNKNOWN, so a land type taken from data
  // can be passed without a range check.
  EXPECT_EQ(LandDataInfo::getLandTypeName(static_cast<LandDataInfo::LandType>(9)), "UNKNOWN");
}

// The flag is given as the number 1 here; the other accepted and refused forms are in
// BooleanRulesDifferBetweenFruitingAndRecovery.
TEST(ParcelDataInfo, ParsesEveryField) {
  ParcelDataInfo parcel;
  ASSERT_EQ(parcel.parseJson(R"({"fruitingAmount":3.5,"grade":4,"isCanFruiting":1,"name":"Cow",
      "orderNo":"NO-9","sort":5,"status":6,"villagePoints":12.25})"),
            0);
  EXPECT_DOUBLE_EQ(parcel.fruitingAmount, 3.5);
  EXPECT_EQ(parcel.grade, 4);
  EXPECT_TRUE(parcel.isCanFruiting);
  EXPECT_EQ(parcel.name, "Cow");
  EXPECT_EQ(parcel.orderNo, "NO-9");
  EXPECT_EQ(parcel.sort, 5);
  EXPECT_EQ(parcel.status, 6);
  EXPECT_DOUBLE_EQ(parcel.villagePoints, 12.25);
}

// Fruiting needs an integer value of exactly 1, recovery any value but 0, so 2 separates them. A
// true passes both because its integer value is 1, and the text "1" fails both because its integer
// value is 0.
TEST(Records, BooleanRulesDifferBetweenFruitingAndRecovery) {
  struct Case {
    const char* value;
    bool canFruit;
    bool canRecover;
  } cases[] = {
      {"true", true, true}, {"1", true, true},    {"0", false, false},
      {"false", false, false}, {"2", false, true}, {"\"1\"", false, false},
  };
  for (const Case& c : cases) {
    ParcelDataInfo parcel;
    // The value is inserted as raw JSON, so the case with its own quotes becomes text and the
    // others stay numbers or bools.
    ASSERT_EQ(parcel.parseJson(std::string(R"({"isCanFruiting":)") + c.value + "}"), 0);
    EXPECT_EQ(parcel.isCanFruiting, c.canFruit) << c.value;
    FruitingRecoveryInfo recovery;
    ASSERT_EQ(recovery.parseJson(std::string(R"({"isCanRecovery":)") + c.value + "}"), 0);
    EXPECT_EQ(recovery.isCanRecovery, c.canRecover) << c.value;
  }
}

// The id wraps instead of saturating: 300 - 256 = 44, and -1 becomes 255. Ids that differ by a
// multiple of 256 therefore read as equal.
TEST(FruitingRecoveryInfo, IdKeepsTheLowEightBits) {
  struct Case {
    const char* json;
    unsigned id;
  } cases[] = {{R"({"id":7})", 7}, {R"({"id":300})", 44}, {R"({"id":-1})", 255}, {R"({"id":"7"})", 0}};
  for (const Case& c : cases) {
    FruitingRecoveryInfo record;
    ASSERT_EQ(record.parseJson(c.json), 0);
    EXPECT_EQ(record.id, c.id) << c.json;
  }
}

// The second element lacks createTime and isCanRecovery and is still kept. A refusal has no code
// of its own: the caller just gets an empty vector, for a lone object as for broken text.
TEST(FruitingRecoveryInfo, ParseVectorKeepsArrayOrderAndRefusesEverythingElse) {
  auto records = FruitingRecoveryInfo::parseVectorForJson(
      R"([{"createTime":"2024-01-02","name":"a","isCanRecovery":1,"id":1},{"name":"b","id":2}])");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].createTime, "2024-01-02");
  EXPECT_EQ(records[0].name, "a");
  EXPECT_TRUE(records[0].isCanRecovery);
  EXPECT_EQ(records[1].name, "b");
  EXPECT_EQ(records[1].id, 2);
  for (const char* bad : {"{}", "not json", "", "5"}) {
    EXPECT_TRUE(FruitingRecoveryInfo::parseVectorForJson(bad).empty()) << bad;
  }
  EXPECT_TRUE(FruitingRecoveryInfo::parseVectorForJson(nullptr).empty());
}

}  // namespace
