// The HTTP side: envelope on every reply, unknown paths and methods, body limits, public
// endpoints, persistence across a restart and concurrent state changes.
#include "tests/devserver/DevServerFixture.h"
#include "tests/devserver/RawClient.h"

#include <thread>

namespace vkdev::test {
namespace {

using ProtocolTest = DevServerTest;

TEST_F(ProtocolTest, UnknownPathsAndWrongMethodsStillAnswerTheEnvelope) {
  // Covers an unknown endpoint, the bare prefix, paths outside the prefix, and a known endpoint
  // with one more segment, which must not match by its beginning. The DELETE case shows that an
  // unknown path is reported as not found whatever the method.
  const std::pair<const char*, const char*> cases[] = {
      {"GET", "/dz/bteu/nothing/here"}, {"POST", "/dz/bteu/"}, {"GET", "/"},
      {"GET", "/dz/bteu/member/account/pwdPhoneLogin/extra"}, {"DELETE", "/elsewhere"},
  };
  for (const auto& [method, path] : cases) {
    Reply reply = call(method, path);
    EXPECT_EQ(reply.status, 404) << path;
    EXPECT_EQ(reply.code, kNotFound) << path;
    EXPECT_EQ(reply.message, "接口不存在");
    EXPECT_TRUE(reply.hasEnvelopeKeys);
  }
  // These paths exist, so the reply has to name the method as the problem and not fall back to
  // kNotFound.
  const std::pair<const char*, const char*> wrongMethod[] = {
      {"GET", "member/account/pwdPhoneLogin"}, {"POST", "village/acre/getVillageMemberAcre"},
      {"PUT", "village/acre/harvestOperation"}, {"DELETE", "fit/fit/getVersion"},
  };
  for (const auto& [method, path] : wrongMethod) {
    Reply reply = call(method, path, "{}");
    EXPECT_EQ(reply.code, kMethodNotAllowed) << method << " " << path;
    EXPECT_TRUE(reply.hasEnvelopeKeys);
  }
}

TEST_F(ProtocolTest, NoticesAndVersionNeedNoToken) {
  Reply notices = get("fit/fit/getPopupNewsList?type=1", "");
  ASSERT_EQ(notices.code, 0);
  ASSERT_TRUE(cJSON_IsArray(notices.data.get()));
  // Stops the test on an empty list, since the next line reads the first entry.
  ASSERT_GT(cJSON_GetArraySize(notices.data.get()), 0);
  EXPECT_FALSE(text(cJSON_GetArrayItem(notices.data.get(), 0), "title").empty());

  Reply version = get("fit/fit/getVersion?type=android", "");
  ASSERT_EQ(version.code, 0);
  EXPECT_EQ(text(version.data.get(), "version"), "1.0.23");
}

TEST_F(ProtocolTest, OversizedBodiesAreRefusedAndTheServerCarriesOn) {
  std::string token = login();
  std::string huge = "{\"orderNo\":\"" + std::string(2 * 1024 * 1024, 'x') + "\"}";
  Reply reply = post("village/acre/harvestOperation", huge, token);
  // A status of -1 stands for no reply at all. The refusal is therefore checked only when one
  // arrived, and the requests further down show that the server still answers.
  if (reply.status != -1) {  // the server may also close the socket before the upload ends
    EXPECT_EQ(reply.status, 413);
    EXPECT_EQ(reply.code, kTooLarge);
  }
  // 60000 opening brackets are a small body but far beyond the default of 1000 levels at which
  // cJSON gives up, so the parse must end in an ordinary error reply.
  std::string deep(60000, '[');  // under the size limit, over cJSON's nesting limit
  EXPECT_EQ(post("village/acre/harvestOperation", deep, token).code, kBadRequest);
  // The NUL is added as a single char, because inside the literal it would end the C string and
  // the rest would never be sent.
  std::string nul = std::string("{\"orderNo\":\"a") + '\0' + "b\"}";
  EXPECT_EQ(post("village/acre/harvestOperation", nul, token).code, kBadRequest);
  // The bytes ff and fe occur in no valid UTF-8 text. They are not treated as a malformed body:
  // the order number is read and simply matches no crop.
  EXPECT_EQ(post("village/acre/harvestOperation", "{\"orderNo\":\"\xff\xfe\"}", token).code, kNoSuchCrop);
  // The same token still works after every refusal above.
  EXPECT_EQ(get("member/member/getPersonalInfo", token).code, 0);
}

TEST_F(ProtocolTest, StateAndTokensSurviveARestartOnTheSameFile) {
  std::string token = login();
  ASSERT_EQ(get("village/acre/villageReclamation?villageAcreGradeEnum=ECONOMY_LAND", token).code, 0);
  Reply planted = post("village/acre/exchangeVillageAcre", "{\"grade\":2,\"sort\":4}", token);
  ASSERT_EQ(planted.code, 0);
  int oldPort = server_->port();

  stopServer();
  // The clock moves while no server exists, so the crop can only be grown afterwards if growth is
  // worked out from the stored planting time. A timer inside the server would have missed the
  // whole interval.
  advanceSeconds(kGrowSeconds);
  startServer();
  EXPECT_NE(server_->port(), 0);
  (void)oldPort;

  // The token from before the restart is used again without a new login, so it must have been kept
  // in the file like the crop.
  Json crop = parcel(token, 2, 4);
  EXPECT_EQ(number(crop.get(), "status"), 6) << "growth follows the clock while the server is down";
  EXPECT_EQ(text(crop.get(), "orderNo"), text(planted.data.get(), "orderNo"));
  EXPECT_EQ(number(profile(token).get(), "villagePoint"), 75);
  EXPECT_EQ(post("village/acre/harvestOperation", "{\"orderNo\":\"" + text(crop.get(), "orderNo") + "\"}", token).code,
            0);
  // 75 points were left after planting and the harvest adds 40, which gives 115. The balance kept
  // across the restart is the one the harvest builds on.
  EXPECT_EQ(number(profile(token).get(), "villagePoint"), 115);
}

TEST_F(ProtocolTest, ThirtyTwoClientsCultivatingOneParcelPlantItOnce) {
  std::string token = login();
  ASSERT_EQ(get("village/acre/villageReclamation?villageAcreGradeEnum=FOODSTUFF_LAND", token).code, 0);
  constexpr int kClients = 32;
  // Each thread writes only its own element, and the elements are read after all joins, so no lock
  // is needed. A client without a usable reply leaves -1, which is neither success nor kParcelBusy
  // and so fails the check below.
  std::vector<int> codes(kClients, -1);
  std::vector<std::thread> clients;
  std::atomic<int> ready{0};
  for (int i = 0; i < kClients; ++i) {
    // i is captured by value because the loop changes it while threads are starting. The captured
    // references stay valid, since every thread is joined before the function returns.
    clients.emplace_back([&, i] {
      httplib::Client client("127.0.0.1", server_->port());
      httplib::Headers headers{{"f-token", token}};
      ready++;
      while (ready.load() < kClients) std::this_thread::yield();
      auto result = client.Post("/dz/bteu/village/acre/exchangeVillageAcre", headers, "{\"grade\":1,\"sort\":2}",
                                "application/json");
      if (!result) ADD_FAILURE() << "client " << i << ": " << httplib::to_string(result.error());
      if (result) {
        Json envelope = parseObject(result->body);
        if (envelope) codes[i] = static_cast<int>(number(envelope.get(), "code"));
        if (!envelope) ADD_FAILURE() << result->status << " " << result->body;
      }
    });
  }
  for (std::thread& client : clients) client.join();
  int successes = 0;
  for (int code : codes) {
    if (code == 0) {
      ++successes;
    } else {
      EXPECT_EQ(code, kParcelBusy);
    }
  }
  EXPECT_EQ(successes, 1);
  // The balance matters as well as the codes: a losing request that was charged before being
  // turned away would leave less than 87.5.
  EXPECT_EQ(number(profile(token).get(), "villagePoint"), 87.5);
}

TEST_F(ProtocolTest, KeepAliveConnectionServesManyRequests) {
  std::string token = login();
  httplib::Client client("127.0.0.1", server_->port());
  client.set_keep_alive(true);
  httplib::Headers headers{{"f-token", token}};
  // The one client object carries all 50 requests. ASSERT stops at the first failure, so the
  // message names the request at which the connection went wrong.
  for (int i = 0; i < 50; ++i) {
    auto result = client.Get("/dz/bteu/village/acre/getVillageMemberAcre", headers);
    ASSERT_TRUE(result) << "request " << i;
    ASSERT_EQ(result->status, 200);
  }
}

// Which connection the server counts as longest idle depends on when it finished writing each
// reply, not on when the client read it; so the test asks only that one idle connection goes
// per newcomer and that the rest stay served.
TEST_F(ProtocolTest, WhenEverySlotIsTakenAnIdleConnectionMakesRoom) {
  stopServer();
  // Set between stop and start, so that the limit of 4 applies to the server started next.
  configure_ = [](ServerOptions& options) { options.http.maxConnections = 4; };
  startServer();
  const std::string version = RawClient::get("/dz/bteu/fit/fit/getVersion?type=android");
  std::vector<RawClient> idle(4);
  for (RawClient& client : idle) {
    ASSERT_TRUE(client.connect(server_->port()));
    ASSERT_TRUE(client.send(version));
    // Reading the complete reply leaves the connection between two requests, which makes it idle.
    // It also leaves no reply bytes behind for waitClosed to throw away later.
    ASSERT_EQ(client.read(10000).status, 200);
  }
  // Remembers closures across rounds and newcomers. A connection once seen closed is not waited
  // for again and is left out of the final check.
  std::vector<bool> closed(idle.size(), false);
  std::vector<RawClient> newcomers(2);  // kept open, so every slot stays taken
  for (size_t newcomer = 0; newcomer < newcomers.size(); ++newcomer) {
    RawClient& client = newcomers[newcomer];
    ASSERT_TRUE(client.connect(server_->port()));
    ASSERT_TRUE(client.send(version));
    EXPECT_EQ(client.read(10000).status, 200) << "newcomer " << newcomer;
    size_t gone = 0;
    // Closures may be noticed late, so the idle connections are polled in rounds until newcomer +
    // 1 of them are gone: one for the first newcomer, two for the second. The count starts afresh
    // each round because closed already holds the earlier ones.
    for (int round = 0; round < 200 && gone <= newcomer; ++round) {  // at most about 10 s
      gone = 0;
      for (size_t i = 0; i < idle.size(); ++i) {
        if (!closed[i]) closed[i] = idle[i].waitClosed(50);
        gone += closed[i] ? 1 : 0;
      }
    }
    EXPECT_EQ(gone, newcomer + 1) << "one idle connection went for newcomer " << newcomer;
  }
  // Two of the four idle connections should be left, and each has to answer a second request on
  // its old socket.
  for (size_t i = 0; i < idle.size(); ++i) {
    if (closed[i]) continue;
    ASSERT_TRUE(idle[i].send(version));
    EXPECT_EQ(idle[i].read(10000).status, 200) << "the others stay served";
  }
}

}  // namespace
}  // namespace vkdev::test
