// Manure spreading and the point exchange through the backend, as the host confirms them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/backend/BackendService.h"
#include "core/backend/BaseApi.h"
#include "core/services/GameControllerService.h"
#include "core/services/UserService.h"
#include "tests/core/support/BackendFixture.h"

namespace {

using testing_support::BackendFixture;

// The tests here call an operation on the host service, let drain() run the exchange with the
// scripted server, and then look at four places: the trace, the profile in memory, the stored
// setting and the requests received. Host hooks and completion callbacks append to the same trace,
// so the order of its entries shows which of them ran first.
class FarmOperationsTest : public BackendFixture {
 protected:
  // The data is pasted unquoted into the reply, so it must itself be valid JSON. Loading a profile
  // also updates the host, which is why tests call this before recordHostHooks().
  void loadProfile(const char* data) {
    server.enqueueJson(std::string(R"({"code":0,"data":)") + data + "}");
    UserService::loadUserInfo(nullptr);
    drain();
    ASSERT_NE(UserService::getUserInfo(), nullptr);
  }

  // A success carries an empty message and so leaves the bare entry "ok:".
  CompletionCallback record() {
    return [this](bool ok, const char* message) { trace.push_back(std::string(ok ? "ok:" : "fail:") + message); };
  }

  GameControllerService* host = GameControllerService::getInstance();
};

TEST_F(FarmOperationsTest, SpreadingLowersTheStoredFertilizerAndTellsTheHostBeforeReporting) {
  loadProfile(R"({"phone":"1","villageFertilizer":100,"villagePoint":5})");
  recordHostHooks();
  server.enqueueJson(R"({"code":0,"data":{"villageFertilizer":1}})");  // the reply's data is not read
  host->doFertilization(10, record());
  drain();
  ASSERT_EQ(trace.size(), 2u);
  // rfind with start position 0 can match only at the beginning, so this is a prefix test that
  // leaves the profile text after it open.
  EXPECT_EQ(trace[0].rfind("host:update:", 0), 0u);
  EXPECT_EQ(trace[1], "ok:");
  // 100 - 10 = 90 is worked out from the profile in memory; taking the reply's value would give 1.
  EXPECT_DOUBLE_EQ(UserService::getUserInfo()->villageFertilizer, 90);
  auto stored = parseUserInfo(storedSetting(UserService::kUserInfoKey));
  ASSERT_NE(stored, nullptr);
  EXPECT_DOUBLE_EQ(stored->villageFertilizer, 90);
  EXPECT_EQ(server.requests().back().body, "{\"amount\":10.000000}");
}

TEST_F(FarmOperationsTest, SpreadingWithoutProfileReportsSuccessAndSavesNothing) {
  recordHostHooks();
  // No reply is scripted, yet "ok:" is expected: the test server answers such a request with a
  // success.
  host->doFertilization(3, record());
  drain();
  EXPECT_EQ(trace, (std::vector<std::string>{"ok:"}));
  EXPECT_EQ(storedSetting(UserService::kUserInfoKey), "<none>");
}

TEST_F(FarmOperationsTest, ExchangeReportsSuccessAndLeavesTheProfileAlone) {
  loadProfile(R"({"phone":"1","villageFertilizer":100,"villagePoint":5,"yuanBao":2})");
  // A copy by value is needed, because comparing through the pointer later would compare the
  // profile with itself.
  UserInfo before = *UserService::getUserInfo();
  recordHostHooks();
  host->doResumptionIntegral("NO-5", 2.5, record());
  drain();
  EXPECT_EQ(trace, (std::vector<std::string>{"ok:"}));
  EXPECT_EQ(*UserService::getUserInfo(), before);
  EXPECT_EQ(server.requests().back().target, "/dz/bteu/village/acre/fruitingOperate");
  // The line breaks and tabs belong to the expected body, unlike the one-line body with six
  // decimals that spreading sends.
  EXPECT_EQ(server.requests().back().body, "{\n\t\"amount\":\t2.5,\n\t\"orderNo\":\t\"NO-5\"\n}");
}

TEST_F(FarmOperationsTest, FailuresPassOnlyTheMessage) {
  loadProfile(R"({"villageFertilizer":100})");
  server.enqueueJson(R"({"code":4001,"message":"肥料不足"})");
  server.enqueueJson(R"({"code":4002,"message":"积分不足"})");
  // Both operations are started before drain(), and replies are handed out in the order they were
  // queued, so spreading gets 4001 and the exchange gets 4002.
  host->doFertilization(10, record());
  host->doResumptionIntegral("NO-1", 1, record());
  drain();
  EXPECT_EQ(trace, (std::vector<std::string>{"fail:肥料不足", "fail:积分不足"}));
  EXPECT_DOUBLE_EQ(UserService::getUserInfo()->villageFertilizer, 100);
}

TEST_F(FarmOperationsTest, EmptyCallbacksStillSend) {
  host->doFertilization(1, nullptr);
  host->doResumptionIntegral("NO-1", 1, nullptr);
  drain();
  EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(FarmOperationsTest, NonFiniteAmountsAreRefusedWithoutARequest) {
  const double amounts[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
  for (double amount : amounts) {
    host->doFertilization(amount, record());
    host->doResumptionIntegral("NO-1", amount, record());
    host->doFertilization(amount, nullptr);
  }
  // Three amounts times two recorded calls give 6 entries; the calls with an empty callback add
  // none. There is no drain() before this check, so the refusal has to be reported inside the call
  // itself.
  EXPECT_EQ(trace.size(), 6u);
  for (const std::string& line : trace) EXPECT_EQ(line, std::string("fail:") + GameControllerService::kInvalidAmountMessage);
  EXPECT_FALSE(BackendService::getInstance()->isWaitingForResponse());
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(FarmOperationsTest, TheTwoEmptyOperationsNeverAnswer) {
  bool called = false;
  host->doCancelResumptionIntegral(1, [&called](bool, const char*) { called = true; });
  host->getFruitingRecoveryList([&called](const std::vector<FruitingRecoveryInfo>&, const char*) { called = true; });
  drain();
  EXPECT_FALSE(called);
  EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
