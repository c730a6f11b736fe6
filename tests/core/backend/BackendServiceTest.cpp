// The request frame end to end: requests go through the real engine HTTP client to a scripted
// loopback backend, which records what it received.
#include "core/backend/BackendService.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "core/backend/BaseApi.h"
#include "core/backend/api/FruitingOperateApi.h"
#include "core/backend/api/FruitingRecoveryApi.h"
#include "core/backend/api/GetAppVersionApi.h"
#include "core/backend/api/GetFruitingRecoveryListApi.h"
#include "core/backend/api/GetNoticeApi.h"
#include "core/backend/api/GetUserInfoApi.h"
#include "core/backend/api/GetVillageMemberAcreApi.h"
#include "core/backend/api/LandParcelCultivateApi.h"
#include "core/backend/api/LandParcelHarvestApi.h"
#include "core/backend/api/LandReclamationApi.h"
#include "core/backend/api/LoginApi.h"
#include "core/backend/api/SpreadManureApi.h"
#include "core/services/GameControllerService.h"
#include "core/services/UserService.h"
#include "engine/base/Ref.h"
#include "engine/io/HttpClient.h"
#include "tests/core/support/BackendFixture.h"
#include "tests/support/RawHttpServer.h"

namespace {

using testing_support::BackendFixture;
using testing_support::ScriptedReply;
using testing_support::ScriptedServer;

// What one request's callbacks received.
struct Outcome {
  // Both flags start false, so a request that was dropped without an answer differs from one that
  // succeeded or failed.
  bool succeeded = false;
  bool failed = false;
  std::optional<std::string> data;  // nullopt: the success callback got a null text
  int code = 0;
  std::string message;

  // The returned callback writes through `this`, so the Outcome must stay where it is and outlive
  // the request. The tests keep it as a local and step frames until the queue has moved on before
  // it leaves scope.
  BaseApi::SuccessCallback onSuccess() {
    return [this](const char* text) {
      succeeded = true;
      data = text ? std::optional<std::string>(text) : std::nullopt;
    };
  }
  // A null message is stored as "<null>", so an expectation on the message text can tell it from
  // an empty string, and no std::string is built from a null pointer.
  BaseApi::ErrorCallback onError() {
    return [this](int c, const char* m) {
      failed = true;
      code = c;
      message = m ? m : "<null>";
    };
  }
  // True once either callback has run. It serves as a stepUntil() condition where a test waits for
  // one particular request instead of an idle backend.
  bool done() const { return succeeded || failed; }
};

// Creating the service sets the shared HTTP client's connect and read bounds to 20 s, whatever
// they were. The service is made once per process: CTest runs each case in a process of its
// own, and this case comes first in the file for a run of the whole program.
TEST(BackendServiceCreation, SetsTwentySecondConnectAndReadTimeouts) {
  engine::HttpClient* client = engine::HttpClient::getInstance();
  // 3 and 4 differ from 20 and from each other, so a bound that the service left untouched shows
  // up as its own number in the failure.
  client->setTimeoutForConnect(3);
  client->setTimeoutForRead(4);
  // Called only for the side effect of its first use, which creates the service; the returned
  // pointer is not needed.
  BackendService::getInstance();
  EXPECT_EQ(client->getTimeoutForConnect(), 20);
  EXPECT_EQ(client->getTimeoutForRead(), 20);
}

// A request with the base class's defaults (method 4, path "undefined").
class BareApi : public BaseApi {};

class BackendServiceTest : public BackendFixture {
 protected:
  // Sends `request` and steps frames until the backend is idle again.
  void sendAndDrain(BaseApi* request) {
    // Send comes first because drain() waits for work already queued. When this returns the
    // callbacks have run, so the caller can check its locals at once.
    BackendService::getInstance()->send(request);
    drain();
  }

  // Opens a session through the real login path. Two replies are queued because a login makes two
  // requests: the first reply carries the token, the second the profile. Both must be queued
  // before login() is called, or the server would answer with its default body.
  void logIn(const std::string& token) {
    // The token is spliced into the JSON unescaped, so it must hold no quote or backslash.
    // "tok-123" gives {"code":0,"data":{"token":"tok-123"}}.
    server.enqueueJson(R"({"code":0,"data":{"token":")" + token + R"("}})");
    server.enqueueJson(R"({"code":0,"data":{"phone":"1","nickName":"n"}})");
    UserService::login("13800000000", "secret", nullptr);
    drain();
    // A failed ASSERT leaves only this helper, not the calling test, which then runs on without
    // the expected session.
    ASSERT_EQ(UserService::getToken(), token);
  }
};

TEST_F(BackendServiceTest, PostWithoutSessionCarriesExactlyFourHeaderLines) {
  sendAndDrain(SpreadManureApi::create(10, nullptr, nullptr, nullptr));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/dz/bteu/village/manure/spreadManure");
  // The whole list is compared, so an extra, missing or reordered line fails the test. Without a
  // session there is no f-token line at all, while f-device-id is sent even with nothing after its
  // colon.
  EXPECT_EQ(requests[0].clientHeaders(),
            (std::vector<std::string>{"Content-Type:application/json;charset=UTF-8", "f-tel-os:ANDROID", "appFlag:2",
                                      "f-device-id:"}));
}

TEST_F(BackendServiceTest, GetWithSessionCarriesTheTokenFirst) {
  logIn("tok-123");
  // The login's own requests are already in the server's record, so the count is taken after
  // logIn() and the test looks for exactly one more.
  size_t before = server.requestCount();
  sendAndDrain(GetVillageMemberAcreApi::create(nullptr, nullptr, nullptr));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), before + 1);
  EXPECT_EQ(requests.back().method, "GET");
  EXPECT_EQ(requests.back().body, "");
  // The f-token line stands where the POST has its Content-Type: a GET has no body and names no
  // type, and the other three lines stay the same.
  EXPECT_EQ(requests.back().clientHeaders(),
            (std::vector<std::string>{"f-token:tok-123", "f-tel-os:ANDROID", "appFlag:2", "f-device-id:"}));
}

TEST_F(BackendServiceTest, EveryEndpointSendsItsPathMethodAndBody) {
  // A writable array and not a literal, because it is overwritten once the exchange request has
  // been created from it.
  char orderNo[] = "ORDER-7";
  // One row per request. The factories run while the table is being filled, so every request
  // exists before the first one is sent, and the send order is the row order.
  struct Case {
    BaseApi* request;
    const char* method;
    const char* path;
    const char* body;
  } cases[] = {
      {LoginApi::create("13800000000", "p\"w", nullptr, nullptr, nullptr), "POST",
       "/dz/bteu/member/account/pwdPhoneLogin",
       "{\n\t\"phone\":\t\"13800000000\",\n\t\"pwd\":\t\"p\\\"w\",\n\t\"deviceInfo\":\t\"\"\n}"},
      {GetUserInfoApi::create(nullptr, nullptr, nullptr), "GET", "/dz/bteu/member/member/getPersonalInfo", ""},
      {GetVillageMemberAcreApi::create(nullptr, nullptr, nullptr), "GET",
       "/dz/bteu/village/acre/getVillageMemberAcre", ""},
      {LandReclamationApi::create(LandDataInfo::AQUACULTURE_LAND, nullptr, nullptr, nullptr), "GET",
       "/dz/bteu/village/acre/villageReclamation?villageAcreGradeEnum=AQUACULTURE_LAND", ""},
      {LandParcelCultivateApi::create(LandDataInfo::ECONOMY_LAND, 3, nullptr, nullptr, nullptr), "POST",
       "/dz/bteu/village/acre/exchangeVillageAcre", "{\n\t\"grade\":\t2,\n\t\"sort\":\t3\n}"},
      {LandParcelHarvestApi::create("H-1", nullptr, nullptr, nullptr), "POST",
       "/dz/bteu/village/acre/harvestOperation", "{\n\t\"orderNo\":\t\"H-1\"\n}"},
      {SpreadManureApi::create(10, nullptr, nullptr, nullptr), "POST", "/dz/bteu/village/manure/spreadManure",
       "{\"amount\":10.000000}"},
      {SpreadManureApi::create(2.5, nullptr, nullptr, nullptr), "POST", "/dz/bteu/village/manure/spreadManure",
       "{\"amount\":2.500000}"},
      {FruitingRecoveryApi::create(nullptr, 42, nullptr, nullptr), "POST", "/dz/bteu/village/acre/fruitingRecovery",
       "{\"id\":42}"},
      {FruitingRecoveryApi::create(nullptr, 5000000000ull, nullptr, nullptr), "POST",
       "/dz/bteu/village/acre/fruitingRecovery", "{\"id\":5000000000}"},
      {GetFruitingRecoveryListApi::create(nullptr, nullptr, nullptr), "GET",
       "/dz/bteu/village/acre/getFruitingRecoveryList", ""},
      {FruitingOperateApi::create(nullptr, 12.5, orderNo, nullptr, nullptr), "POST",
       "/dz/bteu/village/acre/fruitingOperate", "{\n\t\"amount\":\t12.5,\n\t\"orderNo\":\t\"ORDER-7\"\n}"},
      {GetNoticeApi::create(nullptr, nullptr, nullptr), "GET", "/dz/bteu/fit/fit/getPopupNewsList?type=1", ""},
      {GetAppVersionApi::create(nullptr, nullptr, nullptr), "GET", "/dz/bteu/fit/fit/getVersion?type=android", ""},
  };
  // The exchange request keeps its own copy of the order number while it waits in the queue.
  std::memset(orderNo, 'x', sizeof orderNo - 1);

  for (const Case& c : cases) {
    // The factories hand over autoreleased objects, which is why the test releases none of them.
    // It is checked before send(), while the request surely still exists.
    EXPECT_TRUE(c.request->isAutorelease()) << c.path;
    BackendService::getInstance()->send(c.request);
  }
  drain();
  auto requests = server.requests();
  // An ASSERT and not an EXPECT, because the loop below uses one index for both lists and a longer
  // record would read past the end of `cases`.
  ASSERT_EQ(requests.size(), std::size(cases));
  // Row i can be matched with request i only because the service sends in queue order.
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].method, cases[i].method) << i;
    EXPECT_EQ(requests[i].target, cases[i].path) << i;
    EXPECT_EQ(requests[i].body, cases[i].body) << i;
  }
}

TEST_F(BackendServiceTest, OnlyOneRequestIsInFlightAndOrderIsKept) {
  BackendService* backend = BackendService::getInstance();
  std::vector<std::string> answered;
  // Builds a success callback that records its own label. The label is captured by value because
  // the parameter is gone when the reply arrives; the list is captured by reference and has to
  // outlive all three requests.
  auto note = [&answered](const char* name) {
    return [&answered, name](const char*) { answered.push_back(name); };
  };
  // send() returns true when the request leaves at once and false when it has to wait behind
  // another. Here the notice goes out and the other two are queued.
  EXPECT_TRUE(backend->send(GetNoticeApi::create(nullptr, note("notice"), nullptr)));
  EXPECT_FALSE(backend->send(GetAppVersionApi::create(nullptr, note("version"), nullptr)));
  EXPECT_FALSE(backend->send(GetUserInfoApi::create(nullptr, note("profile"), nullptr)));
  // The two flags are independent: one tells of a request in flight, the other of requests still
  // in the queue.
  EXPECT_TRUE(backend->isWaitingForResponse());
  EXPECT_TRUE(backend->isWaitingForQueue());

  // Whenever the server has seen k requests, exactly k-1 have been answered, or k.
  stepUntil([&] {
    // This check runs each time the condition is polled, not just at the end. With seen at 2, one
    // or two answers are allowed; two requests in flight together would give 2 seen and 0
    // answered. The 1 is added to the answers, not taken from `seen`, because 0 - 1 would wrap in
    // size_t.
    size_t seen = server.requestCount();
    EXPECT_TRUE(answered.size() == seen || answered.size() + 1 == seen) << seen;
    return answered.size() == 3;
  });
  EXPECT_EQ(answered, (std::vector<std::string>{"notice", "version", "profile"}));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/dz/bteu/fit/fit/getPopupNewsList?type=1");
  EXPECT_EQ(requests[1].target, "/dz/bteu/fit/fit/getVersion?type=android");
  EXPECT_EQ(requests[2].target, "/dz/bteu/member/member/getPersonalInfo");
}

TEST_F(BackendServiceTest, ARequestSentFromACallbackLeavesAfterTheCurrentOneIsRemoved) {
  BackendService* backend = BackendService::getInstance();
  // Starts true so that the EXPECT_FALSE at the end proves two things: the callback ran, and the
  // nested send() returned false.
  bool dispatchedInsideCallback = true;
  bool secondAnswered = false;
  backend->send(GetNoticeApi::create(
      nullptr,
      [&](const char*) {
        // While its callback runs, the notice request still holds its place in the queue, so the
        // nested send() can only queue the version request. It leaves once the notice has been
        // removed.
        dispatchedInsideCallback =
            backend->send(GetAppVersionApi::create(nullptr, [&](const char*) { secondAnswered = true; }, nullptr));
        EXPECT_TRUE(backend->isWaitingForQueue());
      },
      nullptr));
  drain();
  EXPECT_FALSE(dispatchedInsideCallback);
  EXPECT_TRUE(secondAnswered);
  EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(BackendServiceTest, EnvelopeOutcomes) {
  // `data` is compared only in rows that succeed, `code` and `message` only in rows that fail. The
  // 0, "" or nullopt in the other columns is a filler that nothing checks.
  struct Case {
    const char* name;
    // Status, body and, where the row gives one, a content type. The status does not decide the
    // outcome: the row with status 500 and code 0 succeeds, the one with 200 and code 500 fails.
    ScriptedReply reply;
    bool succeeded;
    // nullopt means that the success callback got a null pointer. That differs from a text that is
    // merely short, such as "[]".
    std::optional<std::string> data;
    int code;
    const char* message;
  } cases[] = {
      {"data printed formatted", {200, R"({"code":0,"message":"ok","data":{"a":1}})"}, true, "{\n\t\"a\":\t1\n}", 0, ""},
      {"string data keeps its quotes", {200, R"({"code":0,"data":"v1.2"})"}, true, "\"v1.2\"", 0, ""},
      {"no data gives a null text", {200, R"({"code":0,"message":"ok"})"}, true, std::nullopt, 0, ""},
      {"success whatever the status", {500, R"({"code":0,"data":[]})"}, true, "[]", 0, ""},
      {"backend error", {200, R"({"code":500,"message":"x"})"}, false, std::nullopt, 500, "x"},
      {"letter case ignored", {200, R"({"CODE":7,"Message":"m"})"}, false, std::nullopt, 7, "m"},
      {"error without message", {200, R"({"code":9})"}, false, std::nullopt, 9, BaseApi::kFailedWithoutMessage},
      {"message null", {200, R"({"code":9,"message":null})"}, false, std::nullopt, 9, BaseApi::kFailedWithoutMessage},
      {"message empty", {200, R"({"code":9,"message":""})"}, false, std::nullopt, 9, BaseApi::kFailedWithoutMessage},
      {"message not a text", {200, R"({"code":9,"message":12})"}, false, std::nullopt, 9,
       BaseApi::kFailedWithoutMessage},
      {"html 502", {502, "<html><body>Bad Gateway</body></html>", "text/html"}, false, std::nullopt, 0,
       BaseApi::kUnreadableMessage},
      {"empty body", {200, ""}, false, std::nullopt, 0, BaseApi::kUnreadableMessage},
      {"json without code", {200, R"({"message":"?","data":{}})"}, false, std::nullopt, 0,
       BaseApi::kUnreadableMessage},
      {"code not a number", {200, R"({"code":"0","data":{}})"}, false, std::nullopt, 0, BaseApi::kUnreadableMessage},
      {"not an object", {200, "[0]"}, false, std::nullopt, 0, BaseApi::kUnreadableMessage},
      // cJSON prints an infinity as null: a number out of range anywhere in the data is caught
      // before the print, so no record ever reads it as a null (which reads as 0).
      {"infinite number in data", {200, R"({"code":0,"data":{"villagePoint":1e999}})"}, false, std::nullopt, 0,
       BaseApi::kUnreadableMessage},
      {"deep negative infinity", {200, R"({"code":0,"data":[{"landList":[{"fruitingAmount":-1e999}]}]})"}, false,
       std::nullopt, 0, BaseApi::kUnreadableMessage},
      {"infinity as the data", {200, R"({"code":0,"data":1e999})"}, false, std::nullopt, 0,
       BaseApi::kUnreadableMessage},
      {"null member printed as null", {200, R"({"code":0,"data":{"a":null,"b":1e308}})"}, true,
       "{\n\t\"a\":\tnull,\n\t\"b\":\t1e+308\n}", 0, ""},
  };
  for (const Case& c : cases) {
    // The reply is queued before its request is sent, so each row is answered by its own envelope.
    server.enqueue(c.reply);
    // A fresh Outcome for each row keeps results from leaking into the next. sendAndDrain()
    // returns only when the request has been answered, so the callbacks never outlive it.
    Outcome outcome;
    sendAndDrain(GetNoticeApi::create(nullptr, outcome.onSuccess(), outcome.onError()));
    EXPECT_EQ(outcome.succeeded, c.succeeded) << c.name;
    // Checked as the opposite of `succeeded`: exactly one of the two callbacks must have run, not
    // both and not neither.
    EXPECT_EQ(outcome.failed, !c.succeeded) << c.name;
    if (c.succeeded) {
      EXPECT_EQ(outcome.data, c.data) << c.name;
    } else {
      EXPECT_EQ(outcome.code, c.code) << c.name;
      EXPECT_EQ(outcome.message, c.message) << c.name;
    }
  }
}

TEST_F(BackendServiceTest, ExpiredLoginEndsTheSessionBeforeTheErrorIsReported) {
  // The recorders are installed before the login, whose own entries are then cleared from the
  // trace, so that just what the expired reply causes is compared.
  recordHostHooks();
  recordSessionEvents();
  logIn("tok-1002");
  // The profile must be there beforehand; otherwise finding it null inside the error callback
  // would prove nothing.
  ASSERT_NE(UserService::getUserInfo(), nullptr);
  trace.clear();

  // 1002 is the envelope code treated as an expired login. The caller sees neither that number nor
  // the backend's text: its error callback gets code 0 and kExpiredMessage.
  server.enqueueJson(R"({"code":1002,"message":"token expired"})");
  Outcome outcome;
  BackendService::getInstance()->send(GetNoticeApi::create(nullptr, outcome.onSuccess(), [&](int code, const char* m) {
    trace.push_back("error:" + std::to_string(code) + ":" + m);
    // Checked inside the callback because the order matters: a caller that reacts to the error,
    // for example by opening the login screen, must already find no session.
    EXPECT_FALSE(UserService::isLogin());
    EXPECT_EQ(UserService::getUserInfo(), nullptr);
  }));
  drain();
  // One shared trace shows the order across three sources: the logout event, then the host's user
  // data update with an empty text, then the request's error.
  EXPECT_EQ(trace, (std::vector<std::string>{"event:logout", "host:update:", std::string("error:0:") +
                                                                                BaseApi::kExpiredMessage}));
  // The stored settings are checked apart from the state in memory, since a token left in storage
  // would not show in isLogin().
  EXPECT_EQ(storedSetting(UserService::kTokenKey), "<none>");
  EXPECT_EQ(storedSetting(UserService::kUserInfoKey), "<none>");
}

TEST_F(BackendServiceTest, RefusedConnectionReportsTheNegativeCodeAndTheQueueMovesOn) {
  // The base URL is changed before anything is sent, so all three requests below meet the refused
  // connection.
  BackendService::getInstance()->setBaseUrl(ScriptedServer::refusingUrl());
  Outcome first;
  Outcome second;
  BackendService::getInstance()->send(GetNoticeApi::create(nullptr, first.onSuccess(), first.onError()));
  // A request without callbacks sits between two that report. That `second` is answered proves the
  // queue got past it.
  BackendService::getInstance()->send(GetAppVersionApi::create(nullptr, nullptr, nullptr));
  BackendService::getInstance()->send(GetUserInfoApi::create(nullptr, second.onSuccess(), second.onError()));
  drain();
  EXPECT_TRUE(first.failed);
  // Just the sign is fixed: a negative code marks a transport failure, as opposed to the 0 or the
  // backend's own code seen with envelopes. The exact number is left open.
  EXPECT_LT(first.code, 0);
  EXPECT_EQ(first.message, BaseApi::kConnectionFailedMessage);
  EXPECT_TRUE(second.failed);
  EXPECT_LT(second.code, 0);
  // The one with empty callbacks in between was answered into nothing and removed too.
  EXPECT_FALSE(BackendService::getInstance()->isWaitingForResponse());
  EXPECT_FALSE(BackendService::getInstance()->isWaitingForQueue());
}

// The backend reads the manure request on a kept-alive connection and the connection dies
// before it answers: the spreading may have been applied, so it is not sent again.
TEST_F(BackendServiceTest, AConnectionLostAfterTheRequestWasReadIsNotRetried) {
  using Reply = vktest::RawHttpServer::Reply;
  using After = vktest::RawHttpServer::After;
  // The replies are written out as raw HTTP. Content-Length is computed from the body because on a
  // connection that stays open it is what tells the client where the reply ends.
  const std::string body = R"({"code":0,"data":"n"})";
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  vktest::RawHttpServer raw;
  // The first reply keeps the connection open, so the manure request can reuse it. The second
  // sends nothing and closes. The third is there for a resend: if the client tried again it would
  // get a success, and the test would see manure.succeeded and two copies.
  raw.setReplies({Reply{ok, After::KeepAlive, {}}, Reply{"", After::Close, {}}, Reply{ok, After::Close, {}}});
  ASSERT_TRUE(raw.start());
  BackendService::getInstance()->setBaseUrl(raw.baseUrl());
  Outcome notice;
  Outcome manure;
  BackendService::getInstance()->send(GetNoticeApi::create(nullptr, notice.onSuccess(), notice.onError()));
  BackendService::getInstance()->send(SpreadManureApi::create(10, nullptr, manure.onSuccess(), manure.onError()));
  drain();
  EXPECT_TRUE(notice.succeeded);
  EXPECT_TRUE(manure.failed);
  EXPECT_LT(manure.code, 0);
  EXPECT_EQ(manure.message, BaseApi::kConnectionFailedMessage);
  size_t copies = 0;
  // rfind with position 0 tests for a prefix, as the request line goes on after the path. The
  // comparison yields 0 or 1, so the sum counts the manure requests that the server read.
  for (const auto& r : raw.requests()) copies += r.requestLine.rfind("POST /dz/bteu/village/manure/spreadManure", 0) == 0;
  EXPECT_EQ(copies, 1u);
}

TEST_F(BackendServiceTest, MethodFourIsAnsweredWithANegativeCodeAndDoesNotStallTheQueue) {
  Outcome bare;
  Outcome after;
  // Made with new, so the test itself has to set the callbacks and call autorelease(), the state
  // in which the create() factories hand over the other requests.
  auto* request = new BareApi();
  request->setCallback(nullptr, bare.onSuccess(), bare.onError());
  request->autorelease();
  BackendService::getInstance()->send(request);
  BackendService::getInstance()->send(GetNoticeApi::create(nullptr, after.onSuccess(), after.onError()));
  drain();
  EXPECT_TRUE(bare.failed);
  EXPECT_LT(bare.code, 0);
  EXPECT_EQ(bare.message, BaseApi::kConnectionFailedMessage);
  EXPECT_TRUE(after.succeeded);
  // One request for two sends: the bare one was answered without ever reaching the server, so the
  // record holds only the notice.
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/dz/bteu/fit/fit/getPopupNewsList?type=1");
}

// A stand-in for a node that sends a request and may be destroyed before the reply.
class FakeNode : public engine::Ref {
 public:
  // Raised by the success callback through the node's own pointer, so calling it for a destroyed
  // node would touch freed memory.
  int answers = 0;
};

TEST_F(BackendServiceTest, ARequestWhoseTargetDiedIsAnsweredIntoNothing) {
  // Each node is made with new and its one reference belongs to the test: `doomed` gives it up
  // early, `alive` at the end.
  auto* alive = new FakeNode();
  auto* doomed = new FakeNode();
  server.enqueueJson(R"({"code":0,"data":1})");
  server.enqueueJson(R"({"code":0,"data":2})");
  // The node is passed as the target as well as captured by the callback. The capture does not
  // keep it alive; the target is what lets the service know that the callback must no longer be
  // called.
  BackendService::getInstance()->send(
      GetNoticeApi::create(doomed, [doomed](const char*) { ++doomed->answers; }, nullptr));
  BackendService::getInstance()->send(
      GetNoticeApi::create(alive, [alive](const char*) { ++alive->answers; }, nullptr));
  doomed->release();  // destroyed while its request is in flight; ASan would catch a touch
  drain();
  EXPECT_EQ(alive->answers, 1);
  // Both requests reached the server: the death of a target silences the answer but does not
  // withdraw the request or hold up the next one.
  EXPECT_EQ(server.requestCount(), 2u);
  alive->release();
}

TEST_F(BackendServiceTest, EmptyCallbacksStillRemoveTheRequestAndMoveOn) {
  // An error reply is chosen so that the empty error callback is the one concerned. Nothing is
  // queued for the version request, which gets the server's default reply and succeeds.
  server.enqueueJson(R"({"code":3,"message":"nope"})");
  BackendService::getInstance()->send(GetNoticeApi::create(nullptr, nullptr, nullptr));
  Outcome after;
  BackendService::getInstance()->send(GetAppVersionApi::create(nullptr, after.onSuccess(), after.onError()));
  drain();
  EXPECT_TRUE(after.succeeded);
}

TEST_F(BackendServiceTest, CancellingFromInsideACallbackIsSafe) {
  BackendService* backend = BackendService::getInstance();
  bool laterAnswered = false;
  // The queue is emptied while the service is still busy with the very request whose callback is
  // running, so it must cope with that request being gone when the callback returns.
  backend->send(GetNoticeApi::create(nullptr, [backend](const char*) { backend->clearAllRequests(); }, nullptr));
  backend->send(GetAppVersionApi::create(nullptr, [&](const char*) { laterAnswered = true; }, nullptr));
  drain();
  EXPECT_FALSE(laterAnswered);
  // One request in the record shows that the version request was removed before it was sent, not
  // just left unanswered.
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(BackendServiceTest, AReplyForACancelledRequestIsDroppedAndTheQueueMovesOn) {
  BackendService* backend = BackendService::getInstance();
  Outcome cancelled;
  Outcome queued;
  backend->send(GetNoticeApi::create(nullptr, cancelled.onSuccess(), cancelled.onError()));
  backend->send(GetAppVersionApi::create(nullptr, queued.onSuccess(), queued.onError()));
  // Unlike clearAllRequests(), which also drops what is waiting, this gives up only the request in
  // flight. The flags below show it: nothing awaits a reply, yet the queue is not empty.
  backend->cancelAllRequests();  // the notice request is in flight; the version request stays queued
  EXPECT_FALSE(backend->isWaitingForResponse());
  EXPECT_TRUE(backend->isWaitingForQueue());
  stepUntil([&] { return queued.done(); });
  // Neither callback ran: a cancelled request is not reported as a failure either.
  EXPECT_FALSE(cancelled.done());
  EXPECT_TRUE(queued.succeeded);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].target, "/dz/bteu/fit/fit/getVersion?type=android");
}

TEST_F(BackendServiceTest, RetryResendsOnceThenProbes) {
  BackendService* backend = BackendService::getInstance();
  // Every reply now has an empty body. The probe goes to the same server, and the test expects it
  // to end with the failure toast and isInternetAvailable() false.
  server.setDefaultBody("");
  backend->setProbeUrl(server.baseUrl() + "/probe");
  std::vector<std::string> toasts;
  // Takes the place of the host's toast hook, so the messages land in a local list instead of
  // going to the Java side.
  GameControllerService::getInstance()->setToastController(
      [&toasts](const char* text, float) { toasts.push_back(text); });

  int answers = 0;
  backend->send(GetNoticeApi::create(nullptr, nullptr, [&answers](int, const char*) { ++answers; }));
  // The calls follow at once, with no frame stepped between them, so no reply is handled before
  // all three have returned.
  EXPECT_TRUE(backend->retryRequestOrCheckInternet());  // one send left: sent again at once
  EXPECT_TRUE(backend->isWaitingForResponse());
  EXPECT_TRUE(backend->retryRequestOrCheckInternet());  // no sends left: probe instead
  // With the resend used up and the probe already started, there is nothing further to begin, and
  // the call returns false.
  EXPECT_FALSE(backend->retryRequestOrCheckInternet());
  drain();
  // The toast marks the end of the probe, so the test waits for it and does not rely on the
  // request queue being idle.
  stepUntil([&] { return toasts.size() == 1; });
  EXPECT_EQ(toasts, (std::vector<std::string>{"Connection failed!"}));
  // The notice request gave way to the probe, so its error callback is never called; the player
  // hears of the failure through the single toast.
  EXPECT_EQ(answers, 0);
  EXPECT_FALSE(backend->isInternetAvailable());
}

}  // namespace
