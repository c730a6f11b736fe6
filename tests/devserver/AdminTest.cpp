// The admin interface on a real in-process server: its safety (token, same origin, off by
// default), each call of the JSON API as the game then sees it, the request log and its live
// stream, and every kind of fault as a client meets it.
#include "tests/devserver/DevServerFixture.h"
#include "tests/devserver/RawClient.h"

#include <chrono>
#include <cmath>

namespace vkdev::test {
namespace {

// Drives one server from two sides: admin() sends admin calls, while the fixture's get() and
// post() play the game client, so a change made through one is checked through the other. SetUp
// switches the admin interface on before the base fixture starts up, and the first suite below
// leaves it off. State lives in the server and carries on from step to step within a test, so the
// balances, parcel states and log positions expected late in a test depend on the calls before
// them. Faults are armed first, then met by a later game request, then looked up in the log.
constexpr const char* kToken = "admin-token-for-tests-0123456789";
constexpr const char* kHarvest = "village/acre/harvestOperation";

// One admin answer. The status stays -1 when no HTTP response arrived, so a status check fails
// instead of a null result being dereferenced. The reply owns the parsed tree: pointers from
// data() are good only while the reply lives, and data() is null when there is no body to look in.
struct AdminReply {
  int status = -1;
  std::string text;
  Json body;
  const cJSON* data() const { return cJSON_GetObjectItemCaseSensitive(body.get(), "data"); }
};

class AdminTest : public DevServerTest {
 protected:
  void SetUp() override {
    // The hook has to be set before the base SetUp runs, because the server is up once that
    // returns and the options would come too late.
    configure_ = [](ServerOptions& options) {
      options.admin = true;
      options.adminToken = kToken;
      options.http.idleTimeoutMs = 300;  // a silent fault's connection ends soon after the client's last byte
    };
    DevServerTest::SetUp();
  }

  // A name that starts with a slash is used as the whole path, anything else goes under the API
  // prefix. Any method but GET is sent as a POST, and the body is ignored for GET. An empty token
  // sends no token header at all, which is not the same request as one with a wrong token.
  AdminReply admin(const std::string& method, const std::string& name, const std::string& body = "{}",
                   httplib::Headers headers = {}, const std::string& token = kToken) {
    httplib::Client client("127.0.0.1", server_->port());
    if (!token.empty()) headers.emplace("X-Admin-Token", token);
    std::string path = name.rfind("/", 0) == 0 ? name : "/admin/api/" + name;
    httplib::Result result =
        method == "GET" ? client.Get(path, headers) : client.Post(path, headers, body, "application/json");
    AdminReply reply;
    // A transport failure returns the untouched reply, status -1 and no data.
    if (!result) return reply;
    reply.status = result->status;
    reply.text = result->body;
    reply.body = parseObject(result->body);
    return reply;
  }
  AdminReply adminPost(const std::string& name, const std::string& body) { return admin("POST", name, body); }

  // A logged-in player with the food land open and rice planted on parcel 1.
  std::string plantedPlayer(const std::string& phone = kPhone) {
    std::string token = login(phone);
    // EXPECT rather than ASSERT, since gtest's fatal checks return without a value and do not
    // compile in a function that returns a string.
    EXPECT_EQ(get("village/acre/villageReclamation?villageAcreGradeEnum=FOODSTUFF_LAND", token).code, 0);
    EXPECT_EQ(post("village/acre/exchangeVillageAcre", R"({"grade":1,"sort":1})", token).code, 0);
    return token;
  }

  // Finds the server's id for a phone by walking the account list. An account that is not listed
  // records a failure and gives 0, so the test goes on but cannot pass.
  int64_t userId(const std::string& phone = kPhone) {
    AdminReply list = admin("GET", "accounts");
    const cJSON* account = nullptr;
    cJSON_ArrayForEach(account, list.data()) {
      if (text(account, "phone") == phone) return static_cast<int64_t>(number(account, "id"));
    }
    ADD_FAILURE() << "no account " << phone;
    return 0;
  }

  // Reads the order number of the crop now on land grade 1, parcel 1. It has to be called while
  // that crop stands, because the number belongs to the crop and not to the parcel.
  std::string harvestBody(const std::string& token) {
    return R"({"orderNo":")" + text(parcel(token, 1, 1).get(), "orderNo") + R"("})";
  }
};

// The fixture's own server: --admin is off by default.
using AdminOffTest = DevServerTest;

TEST_F(AdminOffTest, NothingUnderAdminAnswersAndTheGameIsUntouched) {
  // Covers page, script and API paths, known by GET and by POST. A token header goes along each
  // time, so the 404 cannot be put down to a missing one.
  for (const char* path : {"/admin/", "/admin", "/admin/console.js", "/admin/api/accounts", "/admin/api/faults/arm"}) {
    httplib::Client client("127.0.0.1", server_->port());
    httplib::Headers headers{{"X-Admin-Token", kToken}};
    for (bool isGet : {true, false}) {
      auto reply = isGet ? client.Get(path, headers) : client.Post(path, headers, "{}", "application/json");
      ASSERT_TRUE(reply) << path;
      EXPECT_EQ(reply->status, 404) << path;
      EXPECT_EQ(reply->body, R"({"code":404,"message":"接口不存在","data":null})") << path;
    }
  }
  EXPECT_TRUE(server_->adminToken().empty());
  std::string token = login();
  EXPECT_EQ(number(profile(token).get(), "villagePoint"), 100);
}

TEST_F(AdminTest, EveryCallNeedsTheTokenAndThePageHoldsNoData) {
  // The last entry names a call that does not exist and still has to answer 401: the token is
  // checked before the name, so a caller without it cannot learn which calls there are.
  const char* calls[][2] = {
      {"GET", "accounts"},          {"POST", "accounts/create"}, {"POST", "accounts/reset"},
      {"POST", "accounts/balances"}, {"POST", "accounts/revoke-tokens"}, {"POST", "accounts/clear-throttle"},
      {"GET", "lands?userId=1"},    {"POST", "parcels/ripen"},   {"POST", "parcels/status"},
      {"POST", "lands/status"},     {"POST", "time/advance"},    {"GET", "log"},
      {"GET", "log/stream"},        {"GET", "faults"},           {"POST", "faults/arm"},
      {"POST", "faults/clear"},     {"GET", "no-such-call"},
  };
  for (const auto& call : calls) {
    // No header, an unrelated word, the token one character short and the token one character
    // long. The last two fail a comparison that stops at the shorter length. With 17 calls this
    // makes 68 requests.
    for (const char* token : {"", "wrong", "admin-token-for-tests-012345678", "admin-token-for-tests-01234567890"}) {
      AdminReply reply = admin(call[0], call[1], "{}", {}, token);
      EXPECT_EQ(reply.status, 401) << call[1] << " with token '" << token << "'";
    }
  }
  httplib::Client client("127.0.0.1", server_->port());
  // The pages load without a token, since a browser has none to send before the page is there. The
  // client does not follow redirects by default, so the path without its final slash must answer
  // 200 itself.
  for (const char* path : {"/admin/", "/admin", "/admin/console.js", "/admin/console.css"}) {
    auto page = client.Get(path);
    ASSERT_TRUE(page) << path;
    EXPECT_EQ(page->status, 200) << path;
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
    EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");
  }
  EXPECT_EQ(client.Get("/admin/secret")->status, 404);
  // The overlong token tried above contains the real one, so a log line that quoted a refused
  // token would fail here too.
  for (const std::string& line : logLines()) EXPECT_EQ(line.find(kToken), std::string::npos) << line;
}

TEST_F(AdminTest, StateChangesAreSameOriginJsonPosts) {
  struct Case {
    httplib::Headers headers;
    int status;
  };
  // The port is part of an origin, so the host to match must carry it.
  const std::string host = "127.0.0.1:" + std::to_string(server_->port());
  // The right token goes with each case, so a 403 comes from the origin headers alone. The third
  // origin begins with the server's own host and port, which a prefix comparison would let
  // through. The sixth has a matching Origin but a same-site fetch header: one good header does
  // not outweigh a bad one.
  const std::vector<Case> cases = {
      {{{"Origin", "http://evil.example"}}, 403},
      {{{"Origin", "null"}}, 403},
      {{{"Origin", "http://" + host + ".evil.example"}}, 403},
      {{{"Sec-Fetch-Site", "cross-site"}}, 403},
      {{{"Sec-Fetch-Site", "same-site"}}, 403},
      {{{"Origin", "http://" + host}, {"Sec-Fetch-Site", "same-site"}}, 403},
      {{{"Origin", "http://" + host}, {"Sec-Fetch-Site", "same-origin"}}, 200},
      {{}, 200},  // not a browser: the token alone decides
  };
  const std::string arm = R"({"endpoint":"village/acre/harvestOperation","kind":"http500"})";
  for (const Case& c : cases) {
    AdminReply reply = admin("POST", "faults/arm", arm, c.headers);
    EXPECT_EQ(reply.status, c.status) << reply.text;
    // Counts the armed faults after each attempt: 1 if it was accepted, 0 if refused. The clear at
    // the end of the round keeps an accepted fault from being counted in the next one.
    size_t armed = static_cast<size_t>(cJSON_GetArraySize(cJSON_GetObjectItem(admin("GET", "faults").data(), "armed")));
    EXPECT_EQ(armed, c.status == 200 ? 1u : 0u) << "a refused request changed nothing";
    adminPost("faults/clear", "{}");
  }
  httplib::Client client("127.0.0.1", server_->port());
  httplib::Headers token{{"X-Admin-Token", kToken}};
  // With a valid token the remaining refusals differ: 415 for a body not declared as JSON, 400 for
  // JSON that is not an object, 405 for a GET on a call that changes state.
  EXPECT_EQ(client.Post("/admin/api/faults/arm", token, arm, "text/plain")->status, 415);
  EXPECT_EQ(client.Post("/admin/api/faults/arm", token, "[1]", "application/json")->status, 400);
  EXPECT_EQ(client.Get("/admin/api/faults/arm", token)->status, 405);
}

TEST_F(AdminTest, AccountsCreateResetBalancesRevokeAndThrottle) {
  AdminReply created = adminPost("accounts/create", R"({"phone":"13900000000","password":"pw-12345","nickname":"小红"})");
  ASSERT_EQ(created.status, 200) << created.text;
  EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(created.data(), "created")));
  EXPECT_EQ(adminPost("accounts/create", R"({"phone":"x","password":"pw"})").status, 400);
  // Creating an existing phone reports created as false and leaves the account as it was: the
  // login at the end of this test still succeeds with the first password.
  created = adminPost("accounts/create", R"({"phone":"13900000000","password":"other"})");
  EXPECT_TRUE(cJSON_IsFalse(cJSON_GetObjectItem(created.data(), "created"))) << created.text;

  std::string token = plantedPlayer();
  AdminReply list = admin("GET", "accounts");
  ASSERT_EQ(cJSON_GetArraySize(list.data()), 2);
  const cJSON* first = cJSON_GetArrayItem(list.data(), 1);
  EXPECT_EQ(text(first, "phone"), kPhone);
  // 100 points to start with, less 12.5 for the rice planted on parcel 1.
  EXPECT_EQ(number(first, "villagePoint"), 87.5);
  EXPECT_EQ(number(first, "liveTokens"), 1);
  EXPECT_EQ(text(cJSON_GetArrayItem(list.data(), 0), "nickName"), "小红");

  int64_t user = userId();
  ASSERT_EQ(adminPost("accounts/balances", R"({"userId":)" + std::to_string(user) +
                                               R"(,"villagePoint":12.34,"villageFertilizer":0,"yuanBao":7,"villageLevel":3})")
                .status,
            200);
  Json shown = profile(token);
  EXPECT_EQ(number(shown.get(), "villagePoint"), 12.34);
  EXPECT_EQ(number(shown.get(), "villageFertilizer"), 0);
  EXPECT_EQ(number(shown.get(), "yuanBao"), 7);
  EXPECT_EQ(number(shown.get(), "villageLevel"), 3);
  // Below zero, a third decimal place, a number sent as a string, a level under 1 and an amount
  // too large. These bodies name the player by phone where the accepted one used the id; the call
  // takes either.
  for (const char* bad : {R"("villagePoint":-1)", R"("villagePoint":0.001)", R"("villagePoint":"5")",
                          R"("villageLevel":0)", R"("yuanBao":1e10)"}) {
    EXPECT_EQ(adminPost("accounts/balances", R"({"phone":"13800000000",)" + std::string(bad) + "}").status, 400) << bad;
  }
  EXPECT_EQ(number(profile(token).get(), "villagePoint"), 12.34) << "a refused change took nothing";
  EXPECT_EQ(adminPost("accounts/balances", R"({"userId":999,"villagePoint":1})").status, 404);

  // The reset puts balances and lands back but keeps the login: the same token reads the profile
  // right after it.
  ASSERT_EQ(adminPost("accounts/reset", R"({"phone":"13800000000"})").status, 200);
  shown = profile(token);
  EXPECT_EQ(number(shown.get(), "villagePoint"), 100);
  EXPECT_EQ(number(shown.get(), "villageFertilizer"), 50);
  EXPECT_EQ(number(shown.get(), "villageLevel"), 1);
  EXPECT_EQ(number(parcel(token, 1, 1).get(), "status"), 0) << "every land closed again";
  EXPECT_EQ(get("village/acre/getFruitingRecoveryList", token).code, 0);

  AdminReply revoked = adminPost("accounts/revoke-tokens", R"({"userId":)" + std::to_string(user) + "}");
  // One token, from the single login in plantedPlayer(), which has outlived the reset.
  EXPECT_EQ(number(revoked.data(), "revoked"), 1);
  EXPECT_EQ(get("member/member/getPersonalInfo", token).code, kTokenInvalid) << "a remembered token is gone too";

  // Five wrong passwords lock the phone, so the sixth try is refused although its password is
  // right. Clearing the throttle lets that same login through at once.
  for (int i = 0; i < 5; ++i) post("member/account/pwdPhoneLogin", R"({"phone":"13900000000","pwd":"wrong"})", "");
  EXPECT_EQ(post("member/account/pwdPhoneLogin", R"({"phone":"13900000000","pwd":"pw-12345"})", "").code,
            kLoginLocked);
  ASSERT_EQ(adminPost("accounts/clear-throttle", R"({"phone":"13900000000"})").status, 200);
  EXPECT_EQ(post("member/account/pwdPhoneLogin", R"({"phone":"13900000000","pwd":"pw-12345"})", "").code, 0);
}

TEST_F(AdminTest, ParcelsRipenTakeAStatusAndTheClockMoves) {
  std::string token = plantedPlayer();
  std::string other = plantedPlayer("13900000001");
  int64_t user = userId();
  std::string me = std::to_string(user);

  AdminReply lands = admin("GET", "lands?userId=" + me);
  ASSERT_EQ(cJSON_GetArraySize(lands.data()), 4) << lands.text;
  EXPECT_EQ(admin("GET", "lands?userId=999").status, 404);
  EXPECT_EQ(post(kHarvest, harvestBody(token), token).code, kCropNotRipe);

  // Names one parcel, so the count is 1 and the second player's rice, planted the same way, must
  // stay at status 4.
  AdminReply ripened = adminPost("parcels/ripen", R"({"userId":)" + me + R"(,"grade":1,"sort":1})");
  EXPECT_EQ(number(ripened.data(), "ripened"), 1) << ripened.text;
  EXPECT_EQ(number(parcel(token, 1, 1).get(), "status"), 6) << "the kept land list was dropped";
  EXPECT_EQ(number(parcel(other, 1, 1).get(), "status"), 4) << "another player's crop keeps growing";
  EXPECT_EQ(post(kHarvest, harvestBody(token), token).code, 0);
  // 87.5 after planting plus 20 for the harvest.
  EXPECT_EQ(number(profile(token).get(), "villagePoint"), 107.5);

  struct StatusCase {
    int status;
    int shown;
  };
  // The order matters. Parcel 2 starts empty, so 5 has to put a crop there; 4 takes it back a
  // stage and 6 makes it ripe. Then 3 empties the parcel, and the last 6 shows that a crop can be
  // made again from nothing. The yield is 5 whenever a crop stands and 0 at status 3.
  for (StatusCase c : {StatusCase{5, 5}, {4, 4}, {6, 6}, {3, 3}, {6, 6}}) {
    AdminReply set = adminPost("parcels/status", R"({"userId":)" + me + R"(,"grade":1,"sort":2,"status":)" +
                                                     std::to_string(c.status) + "}");
    ASSERT_EQ(set.status, 200) << set.text;
    Json shown = parcel(token, 1, 2);
    EXPECT_EQ(number(shown.get(), "status"), c.shown) << "set " << c.status;
    EXPECT_EQ(number(shown.get(), "fruitingAmount"), c.status == 3 ? 0 : 5);
  }
  EXPECT_EQ(adminPost("parcels/status", R"({"userId":)" + me + R"(,"grade":2,"sort":1,"status":6})").status, 409)
      << "a closed land grows nothing";
  // A grade beyond the four lands, status 0, a status sent as a string and a missing sort. Closed
  // is a state of a whole land, set through lands/status below, so a single parcel cannot take it.
  for (const char* bad : {R"("grade":5,"sort":1,"status":6)", R"("grade":1,"sort":1,"status":0)",
                          R"("grade":1,"sort":1,"status":"6")", R"("grade":1,"status":6)"}) {
    EXPECT_EQ(adminPost("parcels/status", R"({"userId":)" + me + "," + bad + "}").status, 400) << bad;
  }
  ASSERT_EQ(adminPost("lands/status", R"({"userId":)" + me + R"(,"grade":2,"status":1})").status, 200);
  EXPECT_EQ(number(parcel(token, 2, 1).get(), "status"), 3);
  // Parcel 2 still holds the ripe crop from the loop above, so this closes a land with something
  // to lose.
  ASSERT_EQ(adminPost("lands/status", R"({"userId":)" + me + R"(,"grade":1,"status":0})").status, 200);
  EXPECT_EQ(number(parcel(token, 1, 2).get(), "status"), 0);
  EXPECT_EQ(text(parcel(token, 1, 2).get(), "orderNo"), "") << "closing a land takes its crops";

  // The growth clock: half the grow time for one player, then the rest for everyone.
  AdminReply moved = adminPost("time/advance", R"({"phone":"13900000001","seconds":50})");
  // Counts crops moved, not players. The fixture's rice takes 100 seconds, so 50 brings this one
  // from status 4 to 5.
  EXPECT_EQ(number(moved.data(), "moved"), 1) << moved.text;
  EXPECT_EQ(number(parcel(other, 1, 1).get(), "status"), 5);
  // Closing the land took its crops, so it is opened again and a new one planted on parcel 3
  // before the clock moves for both players.
  ASSERT_EQ(adminPost("lands/status", R"({"userId":)" + me + R"(,"grade":1,"status":1})").status, 200);
  EXPECT_EQ(post("village/acre/exchangeVillageAcre", R"({"grade":1,"sort":3})", token).code, 0);
  moved = adminPost("time/advance", R"({"seconds":50})");
  // The two crops are now at different ages: the other player's has had 50 + 50 seconds and is
  // ripe at 6, the new one has had 50 and shows 5.
  EXPECT_EQ(number(moved.data(), "moved"), 2);
  EXPECT_EQ(number(parcel(other, 1, 1).get(), "status"), 6);
  EXPECT_EQ(number(parcel(token, 1, 3).get(), "status"), 5);
  EXPECT_EQ(adminPost("time/advance", R"({"seconds":0})").status, 400);
  // The other player's crop is already ripe and is not counted, which leaves the one on parcel 3.
  EXPECT_EQ(number(adminPost("parcels/ripen", "{}").data(), "ripened"), 1) << "every growing crop of everyone";
  EXPECT_EQ(number(parcel(token, 1, 3).get(), "status"), 6);
}

TEST_F(AdminTest, TheLogKeepsBodiesButNoSecretAndStreamsLive) {
  // The stream's response does not end by itself, so it is read from a raw socket; a plain client
  // call would wait for the end of the body.
  RawClient stream;
  ASSERT_TRUE(stream.connect(server_->port()));
  ASSERT_TRUE(stream.send("GET /admin/api/log/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Admin-Token: " +
                          std::string(kToken) + "\r\n\r\n"));
  // Waiting for this line before any game request makes sure the server is already watching, so
  // the login and the manure call cannot slip by unseen.
  ASSERT_TRUE(stream.readUntil(": watching\n\n", 10'000)) << stream.received();
  EXPECT_NE(stream.received().find("Content-Type: text/event-stream"), std::string::npos);

  std::string token = login();
  ASSERT_EQ(post("village/manure/spreadManure", R"({"amount":3})", token).code, 0);
  // The login had finished before this request was sent, so the checks for its password and token
  // further down have its event to look at.
  ASSERT_TRUE(stream.readUntil("spreadManure", 10'000)) << stream.received();
  EXPECT_NE(stream.received().find("event: request\ndata: {"), std::string::npos);

  AdminReply log = admin("GET", "log?limit=10");
  // The two game requests, oldest first. The open stream and this log call are not among them.
  ASSERT_EQ(cJSON_GetArraySize(log.data()), 2) << log.text;
  const cJSON* loginEntry = cJSON_GetArrayItem(log.data(), 0);
  // The password is replaced by stars while its key stays, and the token is taken out of the
  // logged reply. A body without secrets, like the manure call's, is kept word for word.
  EXPECT_EQ(text(loginEntry, "requestBody").find(kPassword), std::string::npos);
  EXPECT_NE(text(loginEntry, "requestBody").find("\"pwd\":\"***\""), std::string::npos);
  EXPECT_EQ(text(loginEntry, "replyBody").find(token), std::string::npos);
  const cJSON* manure = cJSON_GetArrayItem(log.data(), 1);
  EXPECT_EQ(text(manure, "requestBody"), R"({"amount":3})");
  // 50 fertilizer to start with, less the 3 spread.
  EXPECT_NE(text(manure, "replyBody").find("\"villageFertilizer\":47"), std::string::npos);
  EXPECT_EQ(text(manure, "ending"), "reply");
  EXPECT_TRUE(cJSON_IsNull(cJSON_GetObjectItem(manure, "fault")));
  EXPECT_EQ(stream.received().find(token), std::string::npos);
  EXPECT_EQ(stream.received().find(kPassword), std::string::npos);

  int64_t lastId = static_cast<int64_t>(number(manure, "id"));
  // The since value is exclusive: the newest id returns nothing, and one less returns just the
  // newest entry.
  EXPECT_EQ(cJSON_GetArraySize(admin("GET", "log?since=" + std::to_string(lastId)).data()), 0);
  EXPECT_EQ(cJSON_GetArraySize(admin("GET", "log?since=" + std::to_string(lastId - 1)).data()), 1);
  EXPECT_EQ(cJSON_GetArraySize(admin("GET", "log?limit=1").data()), 1);
  EXPECT_EQ(cJSON_GetArraySize(admin("GET", "log").data()), 2) << "admin calls are not in the game's log";

  // A login body that is not JSON is not shown at all (it may hold the password).
  post("member/account/pwdPhoneLogin", "phone=1&pwd=hunter2", "");
  EXPECT_EQ(admin("GET", "log?limit=1").text.find("hunter2"), std::string::npos);
}

// A fault per kind on the profile (or the harvest): what the client receives.
TEST_F(AdminTest, EachFaultKindSpoilsTheReplyAsNamed) {
  // The fault is a piece of JSON, spliced into the arm request after the endpoint and the count.
  struct Case {
    const char* fault;
    int status;
    const char* expect;  // a piece of the reply body
    const char* absent;  // must not be in it
  };
  // Where apply is false the action does not run, so the envelope being spoiled is a failure with
  // code 500, still sent with HTTP 200; only http500 changes the HTTP status. Wrong-type turns
  // numbers into strings (100 into "100") and strings into 12345. Out-of-range touches numbers
  // alone, so a star leaves the phone as it is; its default, 1e999, is valid JSON but too large
  // for a double. Naming code or message reaches the envelope's own fields.
  const std::vector<Case> cases = {
      {R"("kind":"http500")", 500, R"({"code":500,"message":"服务器繁忙,请稍后再试","data":null})", "villagePoint"},
      {R"("kind":"null-data")", 200, R"({"code":0,"message":"成功","data":null})", "villagePoint"},
      {R"("kind":"null-data","apply":false)", 200, R"({"code":500,)", "villagePoint"},
      {R"("kind":"no-message")", 200, R"({"code":0,"data":{"phone")", "\"message\""},
      {R"("kind":"no-message","apply":false)", 200, R"({"code":500,"data":null})", "\"message\""},
      {R"("kind":"null-message")", 200, R"("message":null,"data":{)", "成功"},
      {R"("kind":"wrong-type","field":"villagePoint,nickName")", 200, R"("villagePoint":"100")", "\"nickName\":\""},
      {R"("kind":"wrong-type","field":"code,message","apply":false)", 200, R"({"code":"500","message":12345,)", "phone"},
      {R"("kind":"wrong-type","field":"*")", 200, R"("phone":12345,"gender":"0")", "\"villagePoint\":100"},
      {R"("kind":"out-of-range","field":"villagePoint")", 200, R"("villagePoint":1e999)", "\"villagePoint\":100"},
      {R"("kind":"out-of-range","field":"*","value":"-1")", 200, R"("gender":-1,"villageFertilizer":-1)", "\"phone\":-1"},
      {R"("kind":"out-of-range","field":"code","apply":false)", 200, R"({"code":1e999,)", "phone"},
      {R"("kind":"session-ended")", 200, R"({"code":1002,"message":"登录已失效,请重新登录","data":null})", "phone"},
      {R"("kind":"delay","delayMs":150)", 200, R"({"code":0,"message":"成功","data":{"phone")", "null"},
  };
  std::string token = login();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    AdminReply armed = adminPost("faults/arm", R"({"endpoint":"member/member/getPersonalInfo","count":1,)" +
                                                   std::string(c.fault) + "}");
    ASSERT_EQ(armed.status, 200) << armed.text;
    auto started = std::chrono::steady_clock::now();
    Reply reply = get("member/member/getPersonalInfo", token);
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(reply.status, c.status);
    EXPECT_NE(reply.body.find(c.expect), std::string::npos) << reply.body;
    EXPECT_EQ(reply.body.find(c.absent), std::string::npos) << reply.body;
    if (std::string(c.fault).find("delay") != std::string::npos) {
      EXPECT_GE(took, std::chrono::milliseconds(150));
    }
    // This second request proves the count of 1 was used up. It also adds a log entry, which the
    // lookup below has to allow for.
    EXPECT_EQ(get("member/member/getPersonalInfo", token).code, 0) << "a fault for one request is gone after it";
    // The limit keeps the newest entries but lists them oldest first, so of these two, index 0 is
    // the spoiled request and index 1 the good one after it.
    AdminReply log = admin("GET", "log?limit=2");
    const cJSON* entry = cJSON_GetArrayItem(log.data(), 0);
    EXPECT_NE(text(entry, "fault").find(std::string(armed.data() ? text(armed.data(), "description") : "?")),
              std::string::npos)
        << "the applied fault is logged as such";
  }
  // An unknown kind, a missing endpoint, a delay with no time and one that is too long, a
  // wrong-type without a field, a count of 0, a value that is not a number and would break the
  // reply's JSON, and an apply that is not a boolean.
  for (const char* bad : {R"({"endpoint":"x","kind":"melt"})", R"({"kind":"reset"})",
                          R"({"endpoint":"x","kind":"delay"})", R"({"endpoint":"x","kind":"delay","delayMs":999999})",
                          R"({"endpoint":"x","kind":"wrong-type"})", R"({"endpoint":"x","kind":"reset","count":0})",
                          R"({"endpoint":"x","kind":"out-of-range","field":"a","value":"1}"})",
                          R"({"endpoint":"x","kind":"reset","apply":"yes"})"}) {
    EXPECT_EQ(adminPost("faults/arm", bad).status, 400) << bad;
  }
}

TEST_F(AdminTest, ResetWithAndWithoutTheActionAndSilence) {
  std::string token = plantedPlayer();
  adminPost("parcels/ripen", "{}");
  // Taken once while the crop stands and used for each harvest below, so the later ones ask for an
  // order number that is already spent.
  const std::string body = harvestBody(token);
  // Arms a fault for one harvest, sends that harvest over a raw socket and returns whether the
  // connection was reset. A raw socket is needed to tell a reset from an ordinary close. The
  // endpoint is given here with its full path; other tests use the short form, and both match.
  auto harvestRaw = [&](const std::string& fault) {
    EXPECT_EQ(adminPost("faults/arm", R"({"endpoint":"/dz/bteu/village/acre/harvestOperation","count":1,)" + fault + "}")
                  .status,
              200);
    RawClient raw;
    EXPECT_TRUE(raw.connect(server_->port()));
    raw.send(RawClient::post("/dz/bteu/village/acre/harvestOperation", body, token));
    // Far longer than the 300 ms idle time set in SetUp, so a silent connection has ended well
    // before this gives up.
    EXPECT_TRUE(raw.waitClosed(10'000));
    EXPECT_EQ(raw.received(), "") << "not a byte of a reply";
    return raw.wasReset();
  };
  EXPECT_TRUE(harvestRaw(R"("kind":"reset")"));
  EXPECT_EQ(number(profile(token).get(), "villagePoint"), 87.5) << "not applied: the crop stands";
  EXPECT_TRUE(harvestRaw(R"("kind":"reset","apply":true)"));
  // 87.5 plus the harvest's 20: the action ran before the connection was cut.
  EXPECT_EQ(number(profile(token).get(), "villagePoint"), 107.5) << "applied, though the client never heard";
  EXPECT_EQ(post(kHarvest, body, token).code, kNoSuchCrop) << "a second harvest finds nothing";
  // No reply: the connection stays open, silent, until the idle time passes.
  EXPECT_FALSE(harvestRaw(R"("kind":"silence")"));

  AdminReply log = admin("GET", "log");
  std::vector<std::string> harvests;  // ending and fault of each harvest, in order
  const cJSON* entry = nullptr;
  cJSON_ArrayForEach(entry, log.data()) {
    if (text(entry, "path") != std::string("/dz/bteu/") + kHarvest) continue;
    const cJSON* fault = cJSON_GetObjectItem(entry, "fault");
    harvests.push_back(text(entry, "ending") + " " + (cJSON_IsString(fault) ? fault->valuestring : "-"));
  }
  // Four harvests reached the server: two resets, the plain request that was told there is no such
  // crop, and the silent one. Without an apply value, reset and silence both leave the action out.
  EXPECT_EQ(harvests, (std::vector<std::string>{"reset reset (action not applied)",
                                                 "reset reset (action applied)", "reply -",
                                                 "silence silence (action not applied)"}))
      << log.text;
  bool logged = false;
  for (const std::string& line : logLines()) logged = logged || line.find("fault=reset (action applied)") != std::string::npos;
  EXPECT_TRUE(logged) << "the server's own log names the fault";
}

TEST_F(AdminTest, FaultsLastTheirCountOrUntilCleared) {
  std::string token = login();
  // A count of 2 spoils the next two requests and lets the third through. The fault on the line
  // below has no count and lasts until it is cleared.
  adminPost("faults/arm", R"({"endpoint":"member/member/getPersonalInfo","kind":"session-ended","count":2})");
  adminPost("faults/arm", R"({"endpoint":"fit/fit/getVersion","kind":"http500"})");
  AdminReply listed = admin("GET", "faults");
  ASSERT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(listed.data(), "armed")), 2) << listed.text;
  EXPECT_EQ(get("member/member/getPersonalInfo", token).code, kTokenInvalid);
  EXPECT_EQ(get("member/member/getPersonalInfo", token).code, kTokenInvalid);
  EXPECT_EQ(get("member/member/getPersonalInfo", token).code, 0);
  // The fault was armed without a query string and still catches requests that have one, since the
  // path alone is matched.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(get("fit/fit/getVersion?type=android", "").status, 500);
  EXPECT_EQ(get("fit/fit/getPopupNewsList?type=1", "").code, 0) << "other endpoints answer as ever";
  // Clears one endpoint's fault and reports 1. The session fault had already gone when its count
  // ran out.
  EXPECT_EQ(number(adminPost("faults/clear", R"({"endpoint":"fit/fit/getVersion"})").data(), "cleared"), 1);
  EXPECT_EQ(get("fit/fit/getVersion?type=android", "").code, 0);
  adminPost("faults/arm", R"({"endpoint":"fit/fit/getVersion","kind":"http500"})");
  adminPost("faults/arm", R"({"endpoint":"fit/fit/getVersion","kind":"null-data"})");
  EXPECT_EQ(get("fit/fit/getVersion?type=android", "").status, 200) << "arming again replaces";
  // One cleared, not two: the second arming took the place of the first instead of queueing behind
  // it.
  EXPECT_EQ(number(adminPost("faults/clear", "{}").data(), "cleared"), 1);
  EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(admin("GET", "faults").data(), "armed")), 0);
}

}  // namespace
}  // namespace vkdev::test
