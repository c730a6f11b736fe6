// Game rules over HTTP: lands, reclamation, cultivation and growth, harvest, manure, point
// exchange and the recovery list.
#include "devserver/Rules.h"
#include "tests/devserver/DevServerFixture.h"

#include <set>

namespace vkdev::test {
namespace {

// Logs in one player and wraps the farm endpoints in short helpers. They all send token_, so
// assigning another token makes them act for another player.
class FarmTest : public DevServerTest {
 protected:
  void SetUp() override {
    DevServerTest::SetUp();
    token_ = login();
  }
  // The value goes into the query unencoded, so a test that needs special characters passes them
  // percent-encoded.
  Reply reclaim(const std::string& type) {
    return get("village/acre/villageReclamation?villageAcreGradeEnum=" + type, token_);
  }
  Reply cultivate(int grade, int sort) {
    return post("village/acre/exchangeVillageAcre",
                "{\"grade\":" + std::to_string(grade) + ",\"sort\":" + std::to_string(sort) + "}", token_);
  }
  Reply harvest(const std::string& orderNo) {
    return post("village/acre/harvestOperation", "{\"orderNo\":\"" + orderNo + "\"}", token_);
  }
  // std::to_string writes six decimals, so 5.5 is sent as 5.500000. Anything below 0.0000005 would
  // be sent as zero; such amounts need a hand-written body.
  Reply exchange(double amount, const std::string& orderNo) {
    return post("village/acre/fruitingOperate",
                "{\"amount\":" + std::to_string(amount) + ",\"orderNo\":\"" + orderNo + "\"}", token_);
  }
  // Takes the amount as raw JSON text, so tests can send null, a quoted number or a value too
  // large for a double.
  Reply spread(const std::string& amountText) {
    return post("village/manure/spreadManure", "{\"amount\":" + amountText + "}", token_);
  }
  double points() { return number(profile(token_).get(), "villagePoint"); }
  // Fetches the land list anew on each call, so the answer reflects the clock at that moment.
  int status(int grade, int sort) { return static_cast<int>(number(parcel(token_, grade, sort).get(), "status")); }
  // Reclaims the food land and plants parcel 1; returns its order number.
  std::string plantRice() {
    // Leaves the player with 87.5 of the 100 starting points and the parcel with 5 fruit; many
    // tests below count from these numbers. The crop's age starts at the current clock value.
    EXPECT_EQ(reclaim("FOODSTUFF_LAND").code, 0);
    Reply planted = cultivate(1, 1);
    EXPECT_EQ(planted.code, 0) << planted.body;
    return text(planted.data.get(), "orderNo");
  }

  std::string token_;
};

// Comparing whole sets makes an unexpected key fail as well as a missing one, whatever the order
// of the members.
std::set<std::string> keys(const cJSON* object) {
  std::set<std::string> names;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, object) names.insert(item->string);
  return names;
}

TEST_F(FarmTest, NewAccountHasFourClosedLandsOfFiveParcelsWithEveryKey) {
  Reply reply = get("village/acre/getVillageMemberAcre", token_);
  ASSERT_EQ(reply.code, 0);
  ASSERT_EQ(cJSON_GetArraySize(reply.data.get()), 4);
  const std::set<std::string> landKeys = {"toolStr", "toolNumber", "status", "grade", "name",
                                          "needVillagePoints", "needVillagePointsNutrient",
                                          "produceVillagePoints", "landList"};
  const std::set<std::string> parcelKeys = {"fruitingAmount", "grade", "isCanFruiting", "name",
                                            "orderNo", "sort", "status", "villagePoints"};
  // Counts along with the loop, so the lands must arrive in the order 1 to 4, and the parcels
  // inside each in the order 1 to 5.
  int grade = 1;
  const cJSON* land = nullptr;
  cJSON_ArrayForEach(land, reply.data.get()) {
    EXPECT_EQ(keys(land), landKeys);
    EXPECT_EQ(number(land, "grade"), grade);
    EXPECT_EQ(number(land, "status"), 0);
    const cJSON* parcels = cJSON_GetObjectItemCaseSensitive(land, "landList");
    ASSERT_EQ(cJSON_GetArraySize(parcels), 5);
    int sort = 1;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, parcels) {
      EXPECT_EQ(keys(item), parcelKeys);
      EXPECT_EQ(number(item, "sort"), sort++);
      EXPECT_EQ(number(item, "grade"), grade);
      EXPECT_EQ(number(item, "status"), 0);
      EXPECT_EQ(text(item, "orderNo"), "");
    }
    ++grade;
  }
}

TEST_F(FarmTest, ReclamationOpensTheLandOnceAndReadiesItsParcels) {
  Reply opened = reclaim("AQUACULTURE_LAND");
  ASSERT_EQ(opened.code, 0) << opened.body;
  EXPECT_EQ(number(opened.data.get(), "status"), 1);
  EXPECT_EQ(number(opened.data.get(), "grade"), 3);
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(opened.data.get(), "landList")) {
    // Status 3 is an open parcel with no crop, ready for planting; 0 is a parcel of a closed land.
    EXPECT_EQ(number(item, "status"), 3);
  }
  EXPECT_EQ(status(3, 5), 3) << "the land list agrees";
  EXPECT_EQ(status(1, 1), 0) << "other lands stay closed";
  EXPECT_EQ(reclaim("AQUACULTURE_LAND").code, kLandAlreadyOpen);

  // Names are matched exactly: lower case and a bare number are refused. The last value decodes to
  // a valid name followed by a quote and SQL text.
  for (const char* bad : {"UNKNOWN", "aquaculture_land", "5", "", "FOODSTUFF_LAND%27%20OR%201%3D1"}) {
    EXPECT_EQ(reclaim(bad).code, kBadRequest) << bad;
  }
  // Leaving the parameter out gives the same code as sending it empty.
  EXPECT_EQ(get("village/acre/villageReclamation", token_).code, kBadRequest);
}

// With a grow time of 100 seconds the checks fall on both sides of each change: 49 s gives status
// 4, 50 s gives 5, 99 s still 5, and 100 s gives 6.
TEST_F(FarmTest, CultivationChargesBothCostsAndGrowsThroughHalfwayToRipe) {
  EXPECT_EQ(cultivate(1, 1).code, kLandClosed);
  ASSERT_EQ(reclaim("FOODSTUFF_LAND").code, 0);
  Reply first = cultivate(1, 1);
  ASSERT_EQ(first.code, 0) << first.body;
  EXPECT_EQ(number(first.data.get(), "status"), 4);
  EXPECT_EQ(number(first.data.get(), "isCanFruiting"), 1);
  // All these values are exact in binary, so comparing doubles with EXPECT_EQ is sound.
  EXPECT_EQ(points(), 100 - 10 - 2.5);
  EXPECT_EQ(cultivate(1, 1).code, kParcelBusy);
  // Read again after the refusal, because a charge made before the busy check would show here.
  EXPECT_EQ(points(), 87.5) << "a refused cultivation takes nothing";

  Reply second = cultivate(1, 2);
  ASSERT_EQ(second.code, 0);
  EXPECT_NE(text(first.data.get(), "orderNo"), text(second.data.get(), "orderNo"));
  EXPECT_FALSE(text(first.data.get(), "orderNo").empty());

  advanceSeconds(kGrowSeconds / 2 - 1);
  EXPECT_EQ(status(1, 1), 4);
  advanceSeconds(1);
  EXPECT_EQ(status(1, 1), 5);
  advanceSeconds(kGrowSeconds / 2 - 1);
  EXPECT_EQ(status(1, 1), 5);
  advanceSeconds(1);
  EXPECT_EQ(status(1, 1), 6);
}

TEST_F(FarmTest, CultivationWithTooFewPointsIsRefusedAndTakesNothing) {
  ASSERT_EQ(reclaim("BREED_LAND").code, 0);
  ASSERT_EQ(cultivate(4, 1).code, 0);  // 100 - 50 = 50 left
  // A balance equal to the cost is enough; the refusal starts at the third parcel, with 0 points
  // against a cost of 50.
  ASSERT_EQ(cultivate(4, 2).code, 0);  // exactly 0 left
  EXPECT_EQ(points(), 0);
  Reply refused = cultivate(4, 3);
  EXPECT_EQ(refused.code, kNotEnoughPoints);
  EXPECT_EQ(refused.message, "积分不足,无法种植");
  EXPECT_EQ(status(4, 3), 3);
  EXPECT_EQ(points(), 0);
}

TEST_F(FarmTest, CultivationRefusesBadParameters) {
  ASSERT_EQ(reclaim("FOODSTUFF_LAND").code, 0);
  // Grade runs from 1 to 4 and sort from 1 to 5, so 0, 5 and 6 are the nearest values outside. The
  // rest are a fraction, a string, a missing member, a number no int can hold, a boolean, and
  // bodies that are not JSON objects.
  const char* bodies[] = {
      "{\"grade\":0,\"sort\":1}", "{\"grade\":5,\"sort\":1}", "{\"grade\":1,\"sort\":0}",
      "{\"grade\":1,\"sort\":6}", "{\"grade\":1.5,\"sort\":1}", "{\"grade\":\"1\",\"sort\":1}",
      "{\"grade\":1}", "{\"grade\":1,\"sort\":1e300}", "{\"grade\":true,\"sort\":1}", "[1,1]", "grade=1&sort=1",
  };
  for (const char* body : bodies) {
    EXPECT_EQ(post("village/acre/exchangeVillageAcre", body, token_).code, kBadRequest) << body;
  }
  // The land is open and the points suffice, so any of these bodies taken as valid would have
  // lowered the balance.
  EXPECT_EQ(points(), 100);
}

TEST_F(FarmTest, HarvestPaysOnlyARipeCropAndOnlyOnce) {
  std::string orderNo = plantRice();
  Reply early = harvest(orderNo);
  // No time has passed since planting, so the crop is at status 4.
  EXPECT_EQ(early.code, kCropNotRipe);
  EXPECT_EQ(early.message, "作物还未成熟,请耐心等待");

  advanceSeconds(kGrowSeconds);
  Reply done = harvest(orderNo);
  ASSERT_EQ(done.code, 0) << done.body;
  EXPECT_EQ(number(done.data.get(), "status"), 3);
  // The harvest pays 20 on top of the 87.5 left after planting.
  EXPECT_EQ(points(), 87.5 + 20);
  EXPECT_EQ(status(1, 1), 3);
  EXPECT_EQ(text(parcel(token_, 1, 1).get(), "orderNo"), "");

  EXPECT_EQ(harvest(orderNo).code, kNoSuchCrop) << "the client may send a second harvest";
  // Empty parcels carry an empty order number, so a plain comparison would match one of them. The
  // request has to be refused as an unknown crop.
  EXPECT_EQ(harvest("").code, kNoSuchCrop);
  EXPECT_EQ(harvest("VK' OR '1'='1").code, kNoSuchCrop);
  EXPECT_EQ(points(), 107.5);
  // A number in place of the string is a malformed request, unlike a well-formed order number that
  // matches nothing.
  EXPECT_EQ(post("village/acre/harvestOperation", "{\"orderNo\":5}", token_).code, kBadRequest);
}

TEST_F(FarmTest, PlayersCannotTouchEachOthersCrops) {
  std::string orderNo = plantRice();
  advanceSeconds(kGrowSeconds);
  std::string mine = token_;
  // From here the helpers act for the second player, while the order number still belongs to the
  // first. The crop is ripe, so ownership is the one reason left to refuse.
  token_ = login("13900000000", "other-password");
  EXPECT_EQ(harvest(orderNo).code, kNoSuchCrop);
  EXPECT_EQ(exchange(1, orderNo).code, kNoSuchCrop);
  EXPECT_EQ(status(1, 1), 0) << "the other player's own land is untouched";
  token_ = mine;
  // Succeeds just if the other player's attempts neither harvested the crop nor changed its order
  // number.
  EXPECT_EQ(harvest(orderNo).code, 0);
}

TEST_F(FarmTest, ManureIsChargedAndBringsGrowingCropsForward) {
  plantRice();
  // A new account holds 50 units. The check of 50 below shows that neither this refusal nor the
  // malformed amounts took any.
  EXPECT_EQ(spread("60").code, kNotEnoughFertilizer);
  for (const char* bad : {"0", "-5", "\"10\"", "null", "1e999"}) {
    EXPECT_EQ(spread(bad).code, kBadRequest) << bad;
  }
  EXPECT_EQ(number(profile(token_).get(), "villageFertilizer"), 50);

  Reply spread10 = spread("10.000000");
  ASSERT_EQ(spread10.code, 0) << spread10.body;
  EXPECT_EQ(number(spread10.data.get(), "villageFertilizer"), 40);
  // 10 units move the crop 10 of its 100 seconds forward, which is short of halfway. The next 40
  // bring it to exactly 50 and so to status 5, with the clock standing still.
  EXPECT_EQ(status(1, 1), 4);
  ASSERT_EQ(spread("40").code, 0) << "each unit takes 1% off the grow time";
  EXPECT_EQ(status(1, 1), 5);
  EXPECT_EQ(number(profile(token_).get(), "villageFertilizer"), 0);
  EXPECT_EQ(spread("0.5").code, kNotEnoughFertilizer);
  // The 50 seconds gained by manure and these 50 add up to the full grow time.
  advanceSeconds(kGrowSeconds / 2);
  EXPECT_EQ(status(1, 1), 6);
}

TEST_F(FarmTest, PointExchangeTakesUpToTheCropsFruit) {
  std::string orderNo = plantRice();  // 5 fruit
  // The crop is far from ripe here, yet its fruit can be exchanged. Asking for 5.5 of 5 is refused
  // whole, not cut down to what is there.
  EXPECT_EQ(exchange(5.5, orderNo).code, kNotEnoughFruit);
  EXPECT_EQ(exchange(0, orderNo).code, kBadRequest);
  EXPECT_EQ(exchange(1, "VK0000000000000000").code, kNoSuchCrop);
  ASSERT_EQ(exchange(3, orderNo).code, 0);
  // One fruit is worth one point, and 2 of the 5 fruit remain.
  EXPECT_EQ(points(), 87.5 + 3);
  Json crop = parcel(token_, 1, 1);
  EXPECT_EQ(number(crop.get(), "fruitingAmount"), 2);
  EXPECT_EQ(number(crop.get(), "isCanFruiting"), 1);
  // Taking exactly the rest is allowed and turns isCanFruiting to 0.
  Reply rest = exchange(2, orderNo);
  ASSERT_EQ(rest.code, 0);
  EXPECT_EQ(number(rest.data.get(), "fruitingAmount"), 0);
  EXPECT_EQ(number(rest.data.get(), "isCanFruiting"), 0);
  EXPECT_EQ(exchange(0.1, orderNo).code, kNotEnoughFruit);
  EXPECT_EQ(points(), 92.5);
  EXPECT_EQ(post("village/acre/fruitingOperate", "{\"amount\":1}", token_).code, kBadRequest);
}

TEST_F(FarmTest, ExchangesAppearInTheRecoveryListAndRecoverOnce) {
  Reply empty = get("village/acre/getFruitingRecoveryList", token_);
  ASSERT_EQ(empty.code, 0);
  EXPECT_EQ(cJSON_GetArraySize(empty.data.get()), 0);

  std::string orderNo = plantRice();
  ASSERT_EQ(exchange(2, orderNo).code, 0);
  Reply list = get("village/acre/getFruitingRecoveryList", token_);
  ASSERT_EQ(cJSON_GetArraySize(list.data.get()), 1);
  // Points into list.data, so list has to stay alive while entry is in use.
  const cJSON* entry = cJSON_GetArrayItem(list.data.get(), 0);
  EXPECT_EQ(keys(entry), (std::set<std::string>{"createTime", "name", "isCanRecovery", "id", "amount"}));
  // The UTC time of kStartMs, 1,700,000,000 seconds after the epoch. It is fixed because the clock
  // has not been moved.
  EXPECT_EQ(text(entry, "createTime"), "2023-11-14 22:13:20");
  EXPECT_EQ(number(entry, "isCanRecovery"), 1);
  // Converted to an integer first, since std::to_string on a double would append decimals to the
  // id.
  std::string id = std::to_string(static_cast<int64_t>(number(entry, "id")));

  Reply recovered = post("village/acre/fruitingRecovery", "{\"id\":" + id + "}", token_);
  ASSERT_EQ(recovered.code, 0) << recovered.body;
  EXPECT_EQ(number(recovered.data.get(), "isCanRecovery"), 0);
  EXPECT_EQ(post("village/acre/fruitingRecovery", "{\"id\":" + id + "}", token_).code, kAlreadyRecovered);
  // This is 2^32 + 1. Cut to 32 bits it would become 1 and could hit a real entry, so the id has
  // to be compared at full width.
  EXPECT_EQ(post("village/acre/fruitingRecovery", "{\"id\":4294967297}", token_).code, kNoSuchRecovery);
  EXPECT_EQ(post("village/acre/fruitingRecovery", "{\"id\":-1}", token_).code, kBadRequest);
}

// Plants at 0, 50 and 100 seconds and then reads the list, so the three crops have ages 100, 50
// and 0 and show statuses 6, 5 and 4 side by side.
TEST_F(FarmTest, LandListInMixedStatesIsExactlyWhatCJsonPrintsForIt) {
  std::string first = plantRice();
  ASSERT_EQ(exchange(2.5, first).code, 0);
  advanceSeconds(kGrowSeconds / 2);
  ASSERT_EQ(cultivate(1, 2).code, 0);
  advanceSeconds(kGrowSeconds / 2);
  ASSERT_EQ(reclaim("ECONOMY_LAND").code, 0);
  ASSERT_EQ(cultivate(2, 5).code, 0);

  Reply reply = get("village/acre/getVillageMemberAcre", token_);
  ASSERT_EQ(reply.code, 0);
  Json reparsed = parseObject(reply.body);
  ASSERT_TRUE(reparsed);
  // Comparing text catches differences in spacing, escaping and number format that a comparison of
  // parsed values would hide.
  EXPECT_EQ(reply.body, printCompact(reparsed.get()));

  // Indexed from 0, so expected[1][4] is grade 2, sort 5, the crop planted last.
  const int expected[kLandGrades][kParcelsPerLand] = {{6, 5, 3, 3, 3}, {3, 3, 3, 3, 4}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
  int grade = 0;
  const cJSON* land = nullptr;
  cJSON_ArrayForEach(land, reply.data.get()) {
    EXPECT_EQ(number(land, "status"), grade < 2 ? 1 : 0);
    int sort = 0;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(land, "landList")) {
      EXPECT_EQ(number(item, "status"), expected[grade][sort]) << grade + 1 << "/" << sort + 1;
      ++sort;
    }
    // The loops run over what the server sent; without these counts a short list would pass.
    EXPECT_EQ(sort, kParcelsPerLand);
    ++grade;
  }
  EXPECT_EQ(grade, kLandGrades);
  Json rice = parcel(token_, 1, 1);
  // The 2.5 fruit exchanged while the crop was young stay gone once it is ripe.
  EXPECT_EQ(number(rice.get(), "fruitingAmount"), 2.5);
  EXPECT_EQ(text(rice.get(), "orderNo"), first);
  EXPECT_EQ(text(rice.get(), "name"), "水稻");
}

// Calls the rule directly with made-up times, so it needs no server. Closed land gives 0 even with
// a crop on it. A clock that reads earlier than the planting time counts as just planted, and a
// grow time of 0 is ripe at once.
TEST(ParcelStatus, FollowsLandPlantingAndElapsedTime) {
  struct Case {
    bool open, planted;
    int64_t plantedMs, nowMs, growMs;
    int expected;
  } cases[] = {
      {false, true, 0, 1000, 100, 0}, {true, false, 0, 1000, 100, 3}, {true, true, 1000, 1000, 100, 4},
      {true, true, 1000, 1049, 100, 4}, {true, true, 1000, 1050, 100, 5}, {true, true, 1000, 1100, 100, 6},
      {true, true, 1000, 900, 100, 4}, {true, true, 1000, 1000, 0, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Farm::parcelStatus(c.open, c.planted, c.plantedMs, c.nowMs, c.growMs), c.expected)
        << c.plantedMs << " " << c.nowMs << " " << c.growMs;
  }
}

}  // namespace
}  // namespace vkdev::test

namespace vkdev::test {
namespace {

// Checks amounts as printed text, because parsing to a double would hide a result such as
// 92.49999999999999 behind rounding. Deriving from FarmTest borrows its helpers without running
// its tests again.
class MoneyTest : public FarmTest {
 protected:
  // The member's number exactly as the server printed it.
  static std::string printed(const std::string& body, const char* name) {
    // The key is searched with its quotes and colon, which relies on output without spaces. The
    // first match wins: in {"amount":0.1,"id":7} the value starts after the colon and ends at the
    // comma, giving 0.1.
    std::string key = std::string("\"") + name + "\":";
    size_t at = body.find(key);
    if (at == std::string::npos) return "<missing>";
    size_t start = at + key.size();
    return body.substr(start, body.find_first_of(",}", start) - start);
  }
};

TEST_F(MoneyTest, FiftyExchangesOfOneTenthAreExactlyFiveAndEmptyTheParcel) {
  std::string orderNo = plantRice();  // 5 fruit, 87.5 points left
  // 0.1 has no exact binary form, so repeated sums in doubles can drift. The test asks for exactly
  // 87.5 + 5 points and a parcel at exactly 0.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(exchange(0.1, orderNo).code, 0) << i;
  Reply me = get("member/member/getPersonalInfo", token_);
  EXPECT_EQ(printed(me.body, "villagePoint"), "92.5");
  Json rice = parcel(token_, 1, 1);
  EXPECT_EQ(number(rice.get(), "fruitingAmount"), 0);
  EXPECT_EQ(number(rice.get(), "isCanFruiting"), 0) << "an emptied parcel is not exchangeable";
  // Even the smallest accepted amount is refused, so no remainder is left in the parcel.
  EXPECT_EQ(exchange(0.01, orderNo).code, kNotEnoughFruit);
  Reply list = get("village/acre/getFruitingRecoveryList", token_);
  EXPECT_EQ(printed(list.body, "amount"), "0.1");
}

TEST_F(MoneyTest, AmountsFinerThanOneHundredthAreRefusedWithAClearMessage) {
  std::string orderNo = plantRice();
  // The minimum is checked before the decimals: 0.005 breaks both rules and gets the minimum's
  // message, while 0.125 gets the one about decimals.
  const struct {
    const char* amount;
    const char* message;
  } refused[] = {
      {"1e-300", "数量不能小于0.01"}, {"0.005", "数量不能小于0.01"}, {"0.125", "数量最多保留两位小数"},
      {"2.001", "数量最多保留两位小数"}, {"10.0000000001", "数量最多保留两位小数"}, {"-1", "数量必须大于0"},
      {"0", "数量必须大于0"}, {"1e300", "数量过大"},
  };
  for (const auto& c : refused) {
    Reply manure = spread(c.amount);
    EXPECT_EQ(manure.code, kBadRequest) << c.amount;
    EXPECT_EQ(manure.message, c.message) << c.amount;
    // Written by hand because exchange() would turn 1e-300 into 0.000000. The amount 10.0000000001
    // also exceeds the 5 fruit, so kBadRequest shows that its form is checked before the stock.
    Reply fruit = post("village/acre/fruitingOperate",
                       std::string("{\"amount\":") + c.amount + ",\"orderNo\":\"" + orderNo + "\"}", token_);
    EXPECT_EQ(fruit.code, kBadRequest) << c.amount;
    EXPECT_EQ(fruit.message, c.message) << c.amount;
  }
  EXPECT_EQ(printed(get("member/member/getPersonalInfo", token_).body, "villageFertilizer"), "50") << "nothing taken";
  ASSERT_EQ(spread("0.01").code, 0);
  ASSERT_EQ(spread("2.500000").code, 0) << "the client's six-decimal form";
  // 50 - 0.01 - 2.5 = 47.49, printed without a floating-point tail.
  EXPECT_EQ(printed(get("member/member/getPersonalInfo", token_).body, "villageFertilizer"), "47.49");
  ASSERT_EQ(exchange(0.07, orderNo).code, 0);
  // The first fruitingAmount in the list belongs to grade 1, sort 1, the planted parcel: 5 - 0.07
  // = 4.93.
  EXPECT_EQ(printed(get("village/acre/getVillageMemberAcre", token_).body, "fruitingAmount"), "4.93");
}

}  // namespace
}  // namespace vkdev::test
