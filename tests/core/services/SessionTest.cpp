// The session store, login and restore, against the real settings store and a scripted
// loopback backend.
#include "core/services/UserService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/backend/BackendService.h"
#include "core/backend/BaseApi.h"
#include "core/backend/api/GetVillageMemberAcreApi.h"
#include "core/services/EventManage.h"
#include "core/services/GameControllerService.h"
#include "engine/base/Stage.h"
#include "engine/events/EventCustom.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "tests/core/support/BackendFixture.h"

namespace {

using testing_support::BackendFixture;

// Compared with the targets the server received, to show which requests left and in what order.
constexpr const char* kVillagePath = "/dz/bteu/village/acre/getVillageMemberAcre";
constexpr const char* kProfilePath = "/dz/bteu/member/member/getPersonalInfo";
constexpr const char* kLoginPath = "/dz/bteu/member/account/pwdPhoneLogin";

// The values must agree with kSampleStored below, so change both together. The 0 and the empty
// portrait are there to show that such members are written out and not left away.
UserInfo sampleProfile() {
  UserInfo profile;
  profile.gender = 1;
  profile.villageLevel = 3;
  profile.villagePoint = 12.5;
  profile.villageFertilizer = 100;
  profile.yuanBao = 0;
  profile.nickName = "N";
  profile.phone = "13800000000";
  profile.portrait = "";
  return profile;
}

// The exact stored text, including member order, line breaks and tabs. Whole numbers have no
// decimals: 100, not 100.0. Tests compare it as a string, so reordering the members in the writer
// breaks them even though the JSON would mean the same.
const char* kSampleStored =
    "{\n\t\"phone\":\t\"13800000000\",\n\t\"gender\":\t1,\n\t\"villageFertilizer\":\t100,\n\t\"villageLevel\":\t3,"
    "\n\t\"villagePoint\":\t12.5,\n\t\"yuanBao\":\t0,\n\t\"nickName\":\t\"N\",\n\t\"portrait\":\t\"\"\n}";

// A session here is a token and a profile, each held in memory and in the settings store, and
// changes to it are announced through login and logout events and a host update. The tests put
// values in the store, start a session with init() or login(), and check both copies along with
// the trace. Many check once before drain(), to see what happens at once, and again after it, to
// see what the reply changes. Replies are scripted before the session starts because its first
// request leaves immediately.
class SessionTest : public BackendFixture {
 protected:
  // What the main scene does on login: ask for the village.
  void sendVillageRequest() {
    // Only the place of this request among the others matters to the tests, so nothing listens for
    // its reply.
    BackendService::getInstance()->send(GetVillageMemberAcreApi::create(nullptr, nullptr, nullptr));
  }

  // Call this after drain(), since a request still waiting in the queue has not reached the server
  // and would be absent.
  std::vector<std::string> requestPaths() const {
    std::vector<std::string> paths;
    for (const auto& request : server.requests()) paths.push_back(request.target);
    return paths;
  }

  // A token and profile left by an earlier run, loaded into the session through init.
  void restoreSession(const std::string& token, const std::string& storedProfile) {
    // Both values must be in the store before init(), which reads them. init() does nothing while
    // a session is already loaded, so a test that restores twice has to call loginOut() in
    // between.
    storeSetting(UserService::kTokenKey, token);
    // An empty string stands for no stored profile: the setting is left untouched, not written as
    // empty.
    if (!storedProfile.empty()) storeSetting(UserService::kUserInfoKey, storedProfile);
    UserService::init();
  }
};

TEST_F(SessionTest, SavedProfileHasTheStoredMemberOrderAndReadsBackEqual) {
  recordHostHooks();
  UserInfo profile = sampleProfile();
  UserService::saveUserInfo(&profile);
  EXPECT_EQ(storedSetting(UserService::kUserInfoKey), kSampleStored);
  // One save gives one host update, carrying the same text that was stored.
  EXPECT_EQ(trace, (std::vector<std::string>{std::string("host:update:") + kSampleStored}));
  std::unique_ptr<UserInfo> back = parseUserInfo(storedSetting(UserService::kUserInfoKey));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(*back, profile);

  // Saving null is ignored: the trace keeps its single entry.
  UserService::saveUserInfo(nullptr);
  EXPECT_EQ(trace.size(), 1u);
}

TEST_F(SessionTest, ProfileReaderToleratesMissingMembersAndRefusesValuesOfTheWrongKind) {
  struct Case {
    const char* json;
    bool readable;
  } cases[] = {
      {R"({"PHONE":"1","nickname":"x","villageLevel":2.7})", true},
      {R"({"portrait":""})", true},
      {R"({"phone":null,"portrait":null})", false},
      {"{}", false},
      {R"({"token":"t"})", false},
      {R"({"nickName":5})", false},
      {R"({"portrait":{}})", false},
      {R"({"gender":"1"})", true},
      {R"({"villageLevel":true})", true},
      {R"({"villagePoint":1e999})", false},
      {R"({"yuanBao":-1e999})", false},
      {R"({"villageFertilizer":null})", false},
      {"not json", false},
      {"", false},
      {"[1]", false},
      {"\"text\"", false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<UserInfo> profile = parseUserInfo(c.json);
    EXPECT_EQ(profile != nullptr, c.readable) << c.json;
  }
  auto mixed = parseUserInfo(R"({"PHONE":"1","nickname":"x","villageLevel":2.7})");
  EXPECT_EQ(mixed->phone, "1");
  EXPECT_EQ(mixed->nickName, "x");
  EXPECT_EQ(mixed->villageLevel, 2);
  auto empty = parseUserInfo(R"({"portrait":"","phone":null})");
  EXPECT_EQ(*empty, UserInfo());
  // Numbers of another kind read as cJSON gives them: 0, and true as 1 where the integer is taken.
  auto others = parseUserInfo(
      R"({"phone":"1","gender":true,"villageLevel":"3","villagePoint":"lots","villageFertilizer":null,"yuanBao":false})");
  ASSERT_NE(others, nullptr);
  EXPECT_EQ(others->gender, 1);
  EXPECT_EQ(others->villageLevel, 0);
  EXPECT_EQ(others->villagePoint, 0);
  EXPECT_EQ(others->villageFertilizer, 0);
  EXPECT_EQ(others->yuanBao, 0);
  std::string refused;
  EXPECT_EQ(parseUserInfo(R"({"token":"t"})", &refused), nullptr);
  EXPECT_EQ(refused, "none of the profile's members");
  EXPECT_EQ(parseUserInfo(R"({"villagePoint":1e999})", &refused), nullptr);
  EXPECT_EQ(refused, "villagePoint has a value of the wrong kind");
  EXPECT_EQ(parseUserInfo(static_cast<const char*>(nullptr)), nullptr);
}

TEST_F(SessionTest, LoginOutEndsTheSessionThenForgetsTheProfile) {
  server.enqueueJson(R"({"code":0,"data":{"phone":"1"}})");
  restoreSession("tok", kSampleStored);
  // The restore and the profile reply both update the host. Draining before the hooks are
  // installed keeps those updates out of the trace.
  drain();
  recordHostHooks();
  recordSessionEvents();
  // This listener looks at the state halfway through logout. The token is already gone from memory
  // and store, while the profile is still present in both, so listeners can still read whose
  // session ended.
  engine::EventListenerCustom* check = EventManage::registerEvent(LOGIN_OUT_EVENT, nullptr, [](engine::EventCustom*) {
    EXPECT_FALSE(UserService::isLogin());
    EXPECT_NE(UserService::getUserInfo(), nullptr);
    EXPECT_EQ(storedSetting(UserService::kTokenKey), "<none>");
    EXPECT_NE(storedSetting(UserService::kUserInfoKey), "<none>");
  });

  EXPECT_TRUE(UserService::loginOut());
  // The event comes first; the removal of the profile then reaches the host as an update with
  // empty text.
  EXPECT_EQ(trace, (std::vector<std::string>{"event:logout", "host:update:"}));
  EXPECT_FALSE(UserService::isLogin());
  EXPECT_EQ(UserService::getUserInfo(), nullptr);
  EXPECT_EQ(storedSetting(UserService::kTokenKey), "<none>");
  EXPECT_EQ(storedSetting(UserService::kUserInfoKey), "<none>");
  // The dispatcher belongs to the Stage singleton, so the listener would otherwise stay registered
  // after this test.
  engine::Stage::getInstance()->getEventDispatcher()->removeEventListener(check);
}

TEST_F(SessionTest, LoginOutWithoutTokenStillRemovesALoadedProfile) {
  server.enqueueJson(R"({"code":0,"data":{"phone":"1"}})");
  restoreSession("tok", "");
  drain();  // the profile reply loads a profile
  ASSERT_NE(UserService::getUserInfo(), nullptr);
  // Removing just the token leaves a profile without a session. The logout that follows has no
  // session to announce, so no event is traced, but it still clears the profile and updates the
  // host.
  UserService::removeToken();
  recordHostHooks();
  recordSessionEvents();
  UserService::loginOut();
  EXPECT_EQ(trace, (std::vector<std::string>{"host:update:"}));
  EXPECT_EQ(UserService::getUserInfo(), nullptr);
}

// The removal depends on the profile in memory. init() was not called, so none is loaded, and the
// call returns without touching the store or the host.
TEST_F(SessionTest, RemoveUserInfoWithoutProfileKeepsTheStoredOne) {
  storeSetting(UserService::kUserInfoKey, kSampleStored);
  recordHostHooks();
  UserService::removeUserInfo();
  EXPECT_EQ(storedSetting(UserService::kUserInfoKey), kSampleStored);
  EXPECT_TRUE(trace.empty());
}

TEST_F(SessionTest, GetTokenIsTheInMemoryCopy) {
  restoreSession("tok-a", "");
  // Changing the setting behind the service's back has no effect on the running session, which
  // keeps answering "tok-a".
  storeSetting(UserService::kTokenKey, "tok-b");
  EXPECT_EQ(UserService::getToken(), "tok-a");
  UserService::init();  // a second init does nothing
  EXPECT_EQ(UserService::getToken(), "tok-a");
}

// The profile request is queued before the login event is sent out. A listener that sends its own
// request from the event therefore lands behind it, giving login, profile, village.
TEST_F(SessionTest, SuccessfulLoginStoresTokenReportsThenAnnouncesAndQueuesProfileFirst) {
  recordHostHooks();
  recordSessionEvents([this] {
    EXPECT_EQ(storedSetting(UserService::kTokenKey), "tok-9");
    sendVillageRequest();
  });
  // Replies go out in request order: the first answers the login, the second the profile and the
  // third the village request sent by the listener.
  server.enqueueJson(R"({"code":0,"data":{"token":"tok-9"}})");
  server.enqueueJson(R"({"code":0,"data":{"phone":"13800000000","nickName":"N","villageFertilizer":4}})");
  server.enqueueJson(R"({"code":0,"data":[]})");
  UserService::login("13800000000", "pw", [this](bool ok, const char* message) {
    trace.push_back(std::string("callback:") + (ok ? "ok:" : "fail:") + message);
    // The token must already be stored when the callback runs, so that the caller can rely on the
    // session.
    EXPECT_EQ(storedSetting(UserService::kTokenKey), "tok-9");
  });
  drain();
  // Stops the test here if entries are missing, since the next lines index into the trace.
  ASSERT_GE(trace.size(), 3u);
  EXPECT_EQ(trace[0], "callback:ok:");
  EXPECT_EQ(trace[1], "event:login");
  EXPECT_EQ(trace[2].rfind("host:update:", 0), 0u);
  EXPECT_EQ(requestPaths(), (std::vector<std::string>{kLoginPath, kProfilePath, kVillagePath}));
  auto requests = server.requests();
  // The login request is sent without a token, so its first header is the content type. From the
  // next request on, the new token comes first.
  EXPECT_EQ(requests[0].clientHeaders()[0], "Content-Type:application/json;charset=UTF-8");
  EXPECT_EQ(requests[1].clientHeaders()[0], "f-token:tok-9");
  ASSERT_NE(UserService::getUserInfo(), nullptr);
  EXPECT_DOUBLE_EQ(UserService::getUserInfo()->villageFertilizer, 4);
}

// A host that logs out from inside login's success callback has ended the session before the
// login is announced: the listeners hear only the logout, and no village request leaves.
TEST_F(SessionTest, LogoutInsideTheLoginCallbackDropsTheLoginEvent) {
  recordSessionEvents([this] { sendVillageRequest(); });
  server.enqueueJson(R"({"code":0,"data":{"token":"tok-gone"}})");
  server.enqueueJson(R"({"code":1002,"message":"expired"})");
  UserService::login("13800000000", "pw", [this](bool ok, const char*) {
    trace.push_back(ok ? "callback:ok" : "callback:fail");
    UserService::loginOut();
  });
  drain();
  EXPECT_EQ(trace, (std::vector<std::string>{"callback:ok", "event:logout"}));
  EXPECT_FALSE(UserService::isLogin());
  for (const std::string& path : requestPaths()) EXPECT_NE(path, kVillagePath);
}

// A login while a session exists is not refused: the new token replaces the old one, in memory
// and in the store, and the login is announced again.
TEST_F(SessionTest, LoginWhileASessionExistsReplacesTheTokenAndAnnouncesAgain) {
  recordSessionEvents();
  server.enqueueJson(R"({"code":0,"data":{"phone":"13800000000"}})");
  restoreSession("tok-old", "");
  drain();
  server.enqueueJson(R"({"code":0,"data":{"token":"tok-new"}})");
  server.enqueueJson(R"({"code":0,"data":{"phone":"13800000000"}})");
  UserService::login("13800000000", "pw", nullptr);
  drain();
  EXPECT_EQ(UserService::getToken(), "tok-new");
  EXPECT_EQ(storedSetting(UserService::kTokenKey), "tok-new");
  EXPECT_EQ(trace, (std::vector<std::string>{"event:login", "event:login"}));
  ASSERT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(server.requests()[1].clientHeaders()[1], "f-token:tok-old") << "the login goes out in the old session";
  EXPECT_EQ(server.requests()[2].clientHeaders()[0], "f-token:tok-new");
}

// A code of 0 is not enough for a login. The token must be a non-empty string without control
// characters; anything else is reported as an unreadable reply, and no session starts.
TEST_F(SessionTest, LoginReplyWithoutAUsableTokenIsAFailedLogin) {
  recordHostHooks();
  const char* replies[] = {
      R"({"code":0})",
      R"({"code":0,"data":null})",
      R"({"code":0,"data":"tok"})",
      R"({"code":0,"data":{}})",
      R"({"code":0,"data":{"token":""}})",
      R"({"code":0,"data":{"token":17}})",
      R"({"code":0,"data":{"token":"a\r\nX-Injected:1"}})",
      R"({"code":0,"data":{"token":"a\tb"}})",
  };
  recordSessionEvents();
  for (const char* reply : replies) {
    server.enqueueJson(reply);
    std::string outcome;
    UserService::login("1", "2", [&outcome](bool ok, const char* message) {
      outcome = std::string(ok ? "ok:" : "fail:") + message;
    });
    // Draining inside the loop keeps outcome alive until the callback that refers to it has run,
    // and gives each login its own reply.
    drain();
    EXPECT_EQ(outcome, std::string("fail:") + BaseApi::kUnreadableMessage) << reply;
    EXPECT_FALSE(UserService::isLogin()) << reply;
    EXPECT_EQ(storedSetting(UserService::kTokenKey), "<none>") << reply;
  }
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(server.requestCount(), std::size(replies));  // no profile request ever left
}

TEST_F(SessionTest, LoginFailurePassesTheBackendMessage) {
  server.enqueueJson(R"({"code":1,"message":"密码错误"})");
  std::string outcome;
  UserService::login("1", "2", [&outcome](bool ok, const char* message) {
    outcome = std::string(ok ? "ok:" : "fail:") + message;
  });
  drain();
  EXPECT_EQ(outcome, "fail:密码错误");
  UserService::login("1", "2", nullptr);  // an empty callback: still sent, nothing reported
  drain();
  EXPECT_EQ(server.requestCount(), 2u);
}

// A restore differs from a login in its order: the event goes out first, then the stored profile
// is shown, and the refresh is queued last. Here the village request therefore leaves before the
// profile request.
TEST_F(SessionTest, RestoreWithStoredProfileAnnouncesShowsItThenQueuesTheRefresh) {
  recordHostHooks();
  recordSessionEvents([this] { sendVillageRequest(); });
  // Scripted before the restore: the village request leaves during it and may reach the
  // server before the next line of the test runs.
  server.enqueueJson(R"({"code":0,"data":[]})");
  server.enqueueJson(R"({"code":0,"data":{"phone":"13800000000","nickName":"Fresh"}})");
  restoreSession("tok-r", kSampleStored);
  // Checked before drain(): the event and the stored profile must both be out by the time init()
  // returns, without waiting for the network.
  EXPECT_EQ(trace, (std::vector<std::string>{"event:login", std::string("host:update:") + kSampleStored}));
  ASSERT_NE(UserService::getUserInfo(), nullptr);
  EXPECT_EQ(*UserService::getUserInfo(), sampleProfile());
  EXPECT_TRUE(BackendService::getInstance()->isWaitingForQueue());  // the profile, behind the village
  drain();
  EXPECT_EQ(requestPaths(), (std::vector<std::string>{kVillagePath, kProfilePath}));
  ASSERT_NE(UserService::getUserInfo(), nullptr);
  // The reply has replaced the restored profile, whose nickname was "N".
  EXPECT_EQ(UserService::getUserInfo()->nickName, "Fresh");
  EXPECT_EQ(server.requests()[0].clientHeaders()[0], "f-token:tok-r");
}

TEST_F(SessionTest, RestoreWithoutStoredProfileTellsTheHostOnlyAfterTheReply) {
  recordHostHooks();
  recordSessionEvents();
  server.enqueueJson(R"({"code":0,"data":{"phone":"1"}})");
  restoreSession("tok-r", "");
  // With nothing stored there is nothing to show yet, so the event stands alone until the reply
  // brings a profile.
  EXPECT_EQ(trace, (std::vector<std::string>{"event:login"}));
  drain();
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[1].rfind("host:update:", 0), 0u);
}

// Text that cannot be parsed counts as no stored profile. The session still starts and its profile
// request is under way, so the reply can supply a good one.
TEST_F(SessionTest, RestoreIgnoresAStoredProfileThatIsNotJson) {
  recordHostHooks();
  restoreSession("tok-r", "{broken");
  EXPECT_EQ(UserService::getUserInfo(), nullptr);
  EXPECT_TRUE(trace.empty());
  EXPECT_TRUE(BackendService::getInstance()->isWaitingForResponse());
}

// The token is sent as the value of a header, and a line break would end that header. Such a token
// is treated as absent: no session, no event and no request, although the stored profile beside it
// is readable.
TEST_F(SessionTest, RestoreRefusesAStoredTokenWithControlCharacters) {
  recordSessionEvents();
  restoreSession("tok\r\nX-Evil: 1", kSampleStored);
  EXPECT_FALSE(UserService::isLogin());
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(server.requestCount(), 0u);
}

// Without a token init() returns early, so the login event is not sent and no request is started.
TEST_F(SessionTest, WithoutStoredTokenNothingHappens) {
  recordSessionEvents();
  UserService::init();
  EXPECT_FALSE(UserService::isLogin());
  EXPECT_TRUE(trace.empty());
  EXPECT_FALSE(BackendService::getInstance()->isWaitingForResponse());
}

TEST_F(SessionTest, FailedRefreshAfterRestoreKeepsTheStoredProfile) {
  server.enqueueJson(R"({"code":5,"message":"busy"})");
  restoreSession("tok-r", kSampleStored);
  // Installed after the restore, so that the trace shows only what the failed refresh does to the
  // host, which is nothing.
  recordHostHooks();
  // A marker that is neither null nor a real profile, so a callback that never ran can be told
  // from one that passed null. It is compared but never dereferenced.
  UserInfo* seen = reinterpret_cast<UserInfo*>(1);
  std::string message;
  drain();
  // Still the restored profile in memory too: a dialog must not offer balances of 0.
  UserInfo* restored = UserService::getUserInfo();
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(storedSetting(UserService::kUserInfoKey), kSampleStored);
  EXPECT_TRUE(trace.empty());
  EXPECT_TRUE(UserService::isLogin());

  server.enqueueJson(R"({"code":0})");  // success without data: no profile, unreadable
  UserService::loadUserInfo([&](UserInfo* profile, const char* m) {
    seen = profile;
    message = m;
  });
  drain();
  // The same pointer as before: the kept profile object was not replaced by an equal copy.
  EXPECT_EQ(seen, restored);
  EXPECT_EQ(message, BaseApi::kUnreadableMessage);
  EXPECT_EQ(storedSetting(UserService::kUserInfoKey), kSampleStored);

  // A failed request reports the kept profile with the failure's message.
  server.enqueueJson(R"({"code":5,"message":"busy"})");
  // The callback gets a usable profile even on failure, so a caller has to look at the message,
  // not at the pointer, to learn whether the refresh worked.
  UserService::loadUserInfo([&](UserInfo* profile, const char* m) {
    seen = profile;
    message = m;
  });
  drain();
  EXPECT_EQ(seen, restored);
  EXPECT_EQ(message, "busy");
  EXPECT_EQ(UserService::getUserInfo(), restored);
}

// A success whose data cannot be taken as a profile keeps the last good one: current, stored
// and as the host last saw it.
TEST_F(SessionTest, UnusableProfileReplyKeepsTheLastGoodProfile) {
  const char* replies[] = {
      R"({"code":0})",
      R"({"code":0,"data":null})",
      R"({"code":0,"data":5})",
      R"({"code":0,"data":"profile"})",
      R"({"code":0,"data":{"phone":"1","villagePoint":1e999}})",
      R"({"code":0,"data":{"phone":"1","nickName":7}})",
      R"({"code":0,"data":{"token":"tok-u"}})",
      R"({"code":0,"data":{}})",
  };
  for (const char* reply : replies) {
    SCOPED_TRACE(reply);
    UserService::loginOut();
    server.enqueueJson(reply);
    restoreSession("tok-u", kSampleStored);  // the host is shown the stored profile now
    trace.clear();
    drain();
    ASSERT_NE(UserService::getUserInfo(), nullptr);
    EXPECT_EQ(*UserService::getUserInfo(), sampleProfile());
    EXPECT_EQ(storedSetting(UserService::kUserInfoKey), kSampleStored);
    EXPECT_TRUE(trace.empty()) << "the host keeps what it was shown";

    server.enqueueJson(reply);
    UserInfo* seen = nullptr;
    std::string message;
    UserService::loadUserInfo([&](UserInfo* profile, const char* m) {
      seen = profile;
      message = m;
    });
    drain();
    EXPECT_EQ(seen, UserService::getUserInfo());
    EXPECT_EQ(message, BaseApi::kUnreadableMessage);
  }
}

// The last good profile stands in for a failed refresh only within its own session: a login as
// another account whose profile then fails to load must not leave the former player's profile
// current, to be saved and handed to the host by the next manure spreading while B plays.
TEST_F(SessionTest, FailedProfileOfANewLoginKeepsNoneOfTheFormerSessionsProfile) {
  GameControllerService* games = GameControllerService::getInstance();
  const char* failures[] = {R"({"code":500,"message":"档案暂不可用"})", R"({"code":0,"data":{"token":"x"}})"};
  for (const char* failure : failures) {
    SCOPED_TRACE(failure);
    UserService::loginOut();
    server.enqueueJson(R"({"code":0,"data":{"phone":"13800000000","villageFertilizer":100}})");
    restoreSession("tok-a", "");
    drain();
    ASSERT_NE(UserService::getUserInfo(), nullptr);
    const std::string storedA = storedSetting(UserService::kUserInfoKey);

    recordHostHooks();
    trace.clear();
    server.enqueueJson(R"({"code":0,"data":{"token":"tok-b"}})");
    server.enqueueJson(failure);
    UserService::login("13900000000", "pw", nullptr);
    drain();
    EXPECT_EQ(UserService::getToken(), "tok-b");
    EXPECT_EQ(UserService::getUserInfo(), nullptr) << "A's profile is not B's";
    EXPECT_TRUE(trace.empty()) << "the host keeps what it was shown";

    server.enqueueJson(R"({"code":0,"data":null})");
    bool reported = false;
    games->doFertilization(10, [&reported](bool ok, const char*) { reported = ok; });
    drain();
    EXPECT_TRUE(reported);
    EXPECT_TRUE(trace.empty()) << "nothing saved or handed over for B";
    EXPECT_EQ(storedSetting(UserService::kUserInfoKey), storedA);
  }
}

// A profile reply that arrives once its session has ended (logout, or a new login) is dropped,
// as the main scene drops a late land list: not shown, not stored, not made current.
TEST_F(SessionTest, ProfileReplyForAnEndedSessionChangesNothing) {
  const std::string good = R"({"code":0,"data":{"phone":"13900000000","villagePoint":77}})";
  recordHostHooks();
  server.enqueueJson(good);
  restoreSession("tok-late", "");  // the profile request leaves at once
  UserService::loginOut();         // and the session ends while it is on its way
  // Drops what the logout itself recorded, so that anything traced from here on would come from
  // the late reply.
  trace.clear();
  drain();
  EXPECT_EQ(UserService::getUserInfo(), nullptr);
  EXPECT_EQ(storedSetting(UserService::kUserInfoKey), "<none>");
  EXPECT_TRUE(trace.empty());

  // Asked for in one session, answered in the next: also dropped; the new session's own reply
  // is taken.
  server.enqueueJson(good);  // for the restore's own request
  server.enqueueJson(good);  // for the one asked for below
  restoreSession("tok-a", "");
  // Starts as a non-null marker, so the later check for nullptr proves that the callback ran and
  // was given no profile.
  UserInfo* seen = reinterpret_cast<UserInfo*>(1);
  std::string message;
  UserService::loadUserInfo([&](UserInfo* profile, const char* m) {
    seen = profile;
    message = m;
  });
  UserService::loginOut();
  // Third in line, after the two replies meant for the ended session, so it answers the request of
  // the new one.
  server.enqueueJson(R"({"code":0,"data":{"phone":"13700000000","villagePoint":5}})");
  restoreSession("tok-b", "");
  drain();
  // A dropped request still answers its caller, with no profile and the expired message, so nobody
  // is left waiting.
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(message, BaseApi::kExpiredMessage);
  ASSERT_NE(UserService::getUserInfo(), nullptr);
  // The phone number tells the replies apart: 137... belongs to the new session, 139... to the
  // ended one.
  EXPECT_EQ(UserService::getUserInfo()->phone, "13700000000");
}

// The host may ask for the token from any thread (nativeGetUserToken, nativeIsLogin) while the
// main thread starts and ends sessions: it reads a whole token, the old one or the new one.
TEST_F(SessionTest, TokenReadFromAnotherThreadIsAlwaysWhole) {
  // Both flags are shared between the two threads, so they are atomic; the checks themselves stay
  // on the main thread.
  std::atomic<bool> done{false};
  std::atomic<int> odd{0};
  std::thread reader([&] {
    while (!done.load()) {
      const std::string token = UserService::getToken();
      // Three answers are allowed: empty between sessions, or either token in full. The tokens
      // differ greatly in length, and the long one does not fit inside the string object, so a
      // read that overlapped a write would be likely to show.
      if (!token.empty() && token != "tok-thread-a-long-enough-to-live-on-the-heap" && token != "tok-b") ++odd;
      (void)UserService::isLogin();
    }
  });
  for (int round = 0; round < 100; ++round) {
    // Even rounds use the long token and odd rounds the short one. The logout after each makes the
    // next init() load a session again.
    restoreSession(round % 2 ? "tok-b" : "tok-thread-a-long-enough-to-live-on-the-heap", "");
    UserService::loginOut();
  }
  // Must be set before join(), because the reader loops until it sees the flag.
  done = true;
  reader.join();
  // Handles the profile requests left over from the 100 short sessions before the final check.
  drain();
  EXPECT_EQ(odd.load(), 0);
  EXPECT_FALSE(UserService::isLogin());
}

TEST_F(SessionTest, EventsUseTheirNamesAndPriorities) {
  // The names end in a lower-case "t". Listeners are matched by this exact string, as the plain
  // listener below shows, so correcting the spelling in one place would cut it off.
  EXPECT_STREQ(getEventName(LOGIN_EVENT), "LOGIN_EVENt");
  EXPECT_STREQ(getEventName(LOGIN_OUT_EVENT), "LOGIN_OUT_EVENt");
  EXPECT_STREQ(getEventName(USER_INFO_CHANGE_EVENT), "USER_INFO_CHANGE_EVENt");
  EXPECT_STREQ(getEventName(USER_WALLET_CHANGE_EVENT), "USER_WALLET_CHANGE_EVENt");

  std::vector<std::string> order;
  auto* dispatcher = engine::Stage::getInstance()->getEventDispatcher();
  // Added first, but at priority 2: it runs after the login listener (priority 1).
  auto* plain = engine::EventListenerCustom::create("LOGIN_EVENt", [&order](engine::EventCustom*) { order.push_back("plain"); });
  dispatcher->addEventListenerWithFixedPriority(plain, 2);
  auto* login = EventManage::registerEvent(LOGIN_EVENT, nullptr, [&order](engine::EventCustom*) { order.push_back("login"); });
  UserInfo profile;
  void* carried = nullptr;
  auto* change = EventManage::registerEvent(USER_INFO_CHANGE_EVENT, nullptr,
                                            [&carried](engine::EventCustom* event) { carried = event->getUserData(); });
  auto* wallet = EventManage::registerEvent(USER_WALLET_CHANGE_EVENT, nullptr, [](engine::EventCustom*) {});
  ASSERT_NE(wallet, nullptr);
  auto* logout = EventManage::registerEvent(LOGIN_OUT_EVENT, nullptr, [](engine::EventCustom*) {});
  // The priorities run from 1 to 4, one per event type, and a lower number is served first.
  EXPECT_EQ(login->getFixedPriority(), 1);
  EXPECT_EQ(logout->getFixedPriority(), 2);
  EXPECT_EQ(change->getFixedPriority(), 3);
  EXPECT_EQ(wallet->getFixedPriority(), 4);
  EventManage::dispatchLoginEvent();
  EventManage::dispatchUserInfoChange(&profile);
  EXPECT_EQ(order, (std::vector<std::string>{"login", "plain"}));
  // The event carries the pointer it was given, not a copy, so the profile has to live for the
  // whole dispatch.
  EXPECT_EQ(carried, &profile);
  // The casts give the list one common element type. Removal is needed because the listeners refer
  // to local variables, while the dispatcher lives on after the test.
  for (auto* listener : {static_cast<engine::EventListener*>(plain), static_cast<engine::EventListener*>(login),
                         static_cast<engine::EventListener*>(change), static_cast<engine::EventListener*>(wallet),
                         static_cast<engine::EventListener*>(logout)})
    dispatcher->removeEventListener(listener);
}

}  // namespace
