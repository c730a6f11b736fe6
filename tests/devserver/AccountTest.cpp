// Login, tokens, password storage and add-user over a real loopback server.
#include "tests/devserver/DevServerFixture.h"
#include "tests/devserver/RawClient.h"

#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <future>
#include <iterator>

namespace vkdev::test {
namespace {

using AccountTest = DevServerTest;

// Going through cJSON escapes quotes and backslashes, so even a phone such as "; DROP TABLE users;
// -- arrives as valid JSON and is judged as a phone, not rejected as a broken body.
std::string loginBody(const std::string& phone, const std::string& pwd) {
  Json body(cJSON_CreateObject());
  cJSON_AddStringToObject(body.get(), "phone", phone.c_str());
  cJSON_AddStringToObject(body.get(), "pwd", pwd.c_str());
  cJSON_AddStringToObject(body.get(), "deviceInfo", "");
  return printCompact(body.get());
}

// The token is 64 lowercase hex digits, which is 32 bytes written out. The profile values are
// those of a new account.
TEST_F(AccountTest, LoginIssuesHexTokenThatOpensTheProfile) {
  std::string token = login();
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);

  Json me = profile(token);
  EXPECT_EQ(text(me.get(), "phone"), kPhone);
  EXPECT_EQ(number(me.get(), "villageLevel"), 1);
  EXPECT_EQ(number(me.get(), "villagePoint"), 100);
  EXPECT_EQ(number(me.get(), "villageFertilizer"), 50);
  EXPECT_EQ(number(me.get(), "yuanBao"), 10);
  EXPECT_EQ(number(me.get(), "gender"), 0);
  EXPECT_EQ(text(me.get(), "nickName"), "村民0000");
  EXPECT_EQ(text(me.get(), "portrait"), "");
  EXPECT_NE(login(), token) << "each login gets a fresh token";
}

// An unknown phone and a wrong password must give the same code and text; a difference would tell
// the caller which phones have accounts.
TEST_F(AccountTest, WrongCredentialsAreOneAndTheSameError) {
  login();
  const std::pair<std::string, std::string> cases[] = {
      {kPhone, "wrong"},
      {kPhone, ""},
      {"13900000000", kPassword},
      {"' OR '1'='1", kPassword},
      {"13800000000' --", "x"},
      {"\"; DROP TABLE users; --", "x"},
  };
  for (const auto& [phone, pwd] : cases) {
    Reply reply = post("member/account/pwdPhoneLogin", loginBody(phone, pwd), "");
    EXPECT_EQ(reply.code, kWrongPassword) << phone;
    EXPECT_EQ(reply.message, "手机号或密码错误");
  }
  // A further login works only if the quoted SQL in the phones was treated as plain data and the
  // users table is still there.
  EXPECT_FALSE(login().empty()) << "the account survives hostile phones";
}

TEST_F(AccountTest, MalformedLoginBodiesAreBadRequests) {
  // Covers an empty body, text that is not JSON, JSON that is not an object, fields that are
  // missing or of the wrong type, an empty phone and a cut-off object. An empty password is not
  // among them: as a string it is well formed and counts as a wrong password.
  const char* bodies[] = {
      "", "not json", "[1,2]", "\"text\"", "{\"phone\":13800000000,\"pwd\":\"x\"}",
      "{\"phone\":\"13800000000\"}", "{\"phone\":\"13800000000\",\"pwd\":null}", "{\"phone\":\"\",\"pwd\":\"x\"}",
      "{\"phone\":\"1380", "{\"phone\":\"13800000000\",\"pwd\":[\"x\"]}",
  };
  for (const char* body : bodies) {
    Reply reply = post("member/account/pwdPhoneLogin", body, "");
    EXPECT_EQ(reply.code, kBadRequest) << body;
    EXPECT_TRUE(reply.hasEnvelopeKeys) << body;
    EXPECT_FALSE(reply.message.empty());
  }
}

TEST_F(AccountTest, EveryTokenEndpointRefusesMissingUnknownAndExpiredTokens) {
  std::string token = login();
  // Has the length and alphabet of a real token, so nothing but the lookup can reject it.
  std::string unknown(64, 'a');
  const std::pair<const char*, const char*> endpoints[] = {
      {"GET", "member/member/getPersonalInfo"},
      {"GET", "village/acre/getVillageMemberAcre"},
      {"GET", "village/acre/villageReclamation?villageAcreGradeEnum=FOODSTUFF_LAND"},
      {"POST", "village/acre/exchangeVillageAcre"},
      {"POST", "village/acre/harvestOperation"},
      {"POST", "village/manure/spreadManure"},
      {"POST", "village/acre/fruitingRecovery"},
      {"GET", "village/acre/getFruitingRecoveryList"},
      {"POST", "village/acre/fruitingOperate"},
  };
  for (const auto& [method, path] : endpoints) {
    // The last two are the real token one character short and one too long, so a comparison by
    // prefix would be caught.
    for (const std::string& bad : {std::string(), unknown, token.substr(0, 63), token + "0"}) {
      Reply reply = call(method, path, "{}", bad);
      EXPECT_EQ(reply.code, kTokenInvalid) << method << " " << path << " token '" << bad << "'";
    }
    // An empty object is not a useful request for many of these endpoints, so they may answer with
    // another error; what matters is that the token was accepted.
    EXPECT_NE(call(method, path, "{}", token).code, kTokenInvalid) << path;
  }
  // Moves the fixture's clock by the token's whole lifetime of one hour, without waiting.
  advanceSeconds(3600);
  for (const auto& [method, path] : endpoints) {
    EXPECT_EQ(call(method, path, "{}", token).code, kTokenInvalid) << "expired: " << path;
  }
  // These two answer without a token.
  EXPECT_EQ(get("fit/fit/getPopupNewsList?type=1", "").code, 0);
  EXPECT_EQ(get("fit/fit/getVersion?type=android", "").code, 0);
}

TEST_F(AccountTest, TokenStaysValidUntilItsLastMillisecond) {
  std::string token = login();
  // The lifetime is 3,600,000 ms. At 3,599,999 ms the token still works, and at exactly 3,600,000
  // ms it is refused, so the end is exclusive.
  clockMs_ += 3600 * 1000 - 1;
  EXPECT_EQ(get("member/member/getPersonalInfo", token).code, 0);
  clockMs_ += 1;
  EXPECT_EQ(get("member/member/getPersonalInfo", token).code, kTokenInvalid);
}

// Reads a whole file unchanged. A file that can't be opened gives an empty string, so a missing
// "-wal" file does no harm to the caller.
std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(AccountTest, SecretsNeverReachTheDatabaseFilesOrTheLog) {
  std::string token = login();
  ASSERT_EQ(get("member/member/getPersonalInfo", token).code, 0);
  // In SQLite's write-ahead mode, fresh rows can sit in the "-wal" file before they reach the main
  // one, so both are searched.
  std::string stored = fileBytes(dbPath_) + fileBytes(dbPath_ + "-wal");
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored.find(kPassword), std::string::npos);
  EXPECT_EQ(stored.find(token), std::string::npos);
  // Finding the hash prefix also shows that the account's row is among the bytes read; without it,
  // the two searches above could pass on the wrong data.
  EXPECT_NE(stored.find("$argon2id$"), std::string::npos) << "password kept as a crypto_pwhash string";

  // The library writes a request's log line after sending its reply; stopping joins the
  // worker threads, so every line is in by then.
  stopServer();
  std::vector<std::string> lines = logLines();
  // One line for the password hashing and one for each of the two requests, in that order.
  ASSERT_EQ(lines.size(), 3u);
  // rfind with position 0 can match only at the start, so a result of 0 means that the line begins
  // with this text.
  EXPECT_EQ(lines[0].rfind("password check ", 0), 0u) << "the login's hashing says what it took: " << lines[0];
  EXPECT_EQ(lines[1].rfind("POST /dz/bteu/member/account/pwdPhoneLogin 200 code=0 ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("GET /dz/bteu/member/member/getPersonalInfo 200 code=0 ", 0), 0u) << lines[2];
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(token), std::string::npos);
    EXPECT_EQ(line.find(kPassword), std::string::npos);
    EXPECT_EQ(line.back(), 's') << "ends in milliseconds: " << line;
  }
}

TEST_F(AccountTest, AddUserKeepsAnExistingAccountAndRefusesBadInput) {
  std::string problem;
  EXPECT_EQ(server_->accounts().addUser(kPhone, kPassword, "阿花"), AddUserResult::kCreated);
  // The second call brings another password and name for the same phone. Neither may replace the
  // stored ones, which the login and the nickname below confirm.
  EXPECT_EQ(server_->accounts().addUser(kPhone, "other", "x"), AddUserResult::kExists);
  std::string token = login(kPhone, kPassword);
  EXPECT_EQ(text(profile(token).get(), "nickName"), "阿花") << "the first account is untouched";

  // Phones that are empty, too short at 4 digits, too long at 21, contain other characters or are
  // a bare plus sign; then an empty password and one of 129 characters.
  const std::pair<std::string, std::string> invalid[] = {
      {"", kPassword}, {"1234", kPassword}, {"123456789012345678901", kPassword},
      {"1380000000' OR 1=1", kPassword}, {"+", kPassword}, {"13811111111", ""},
      {"13811111111", std::string(129, 'p')},
  };
  for (const auto& [phone, pwd] : invalid) {
    EXPECT_EQ(server_->accounts().addUser(phone, pwd, "", &problem), AddUserResult::kInvalid) << phone;
    EXPECT_FALSE(problem.empty());
  }
  // A leading plus is allowed when digits follow, and one character is enough for a password.
  EXPECT_EQ(server_->accounts().addUser("+8613811111111", "p", ""), AddUserResult::kCreated);
}

}  // namespace
}  // namespace vkdev::test

namespace vkdev::test {
namespace {

class LoginLimitTest : public DevServerTest {
 protected:
  // Returns the whole reply, refused or not, so that a test can check the message as well as the
  // code.
  Reply attempt(const std::string& phone, const std::string& pwd) {
    return post("member/account/pwdPhoneLogin", loginBody(phone, pwd), "");
  }
  // Counts rows through its own read-only connection, so expired tokens still in the table are
  // included, which no endpoint would show. Gives -1 if the query yields no row. The statement is
  // finalized first because sqlite3_close refuses to close a connection with open statements.
  int64_t tokenRows() {
    sqlite3* db = nullptr;
    sqlite3_open_v2(dbPath_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM tokens", -1, &count, nullptr);
    int64_t rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
    sqlite3_finalize(count);
    sqlite3_close(db);
    return rows;
  }
};

TEST_F(LoginLimitTest, RepeatedFailuresLockThePhoneWithAMessageUntilTheWindowEnds) {
  login();
  // Four failures stay one below the limit. Had the success after them not reset the count, the
  // first of the next five would be the fifth failure and the rest would be locked.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(attempt(kPhone, "wrong").code, kWrongPassword);
  EXPECT_EQ(attempt(kPhone, kPassword).code, 0) << "a success clears the count";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(attempt(kPhone, "wrong").code, kWrongPassword);
  Reply locked = attempt(kPhone, kPassword);
  EXPECT_EQ(locked.code, kLoginLocked) << "even the right password waits";
  EXPECT_EQ(locked.message, "登录失败次数过多,请15分钟后再试");
  EXPECT_EQ(attempt("13900000000", "wrong").code, kWrongPassword) << "other phones are not locked";
  // With 14 of the 15 minutes gone, the message gives the time left, not the full window.
  advanceSeconds(14 * 60);
  EXPECT_EQ(attempt(kPhone, kPassword).message, "登录失败次数过多,请1分钟后再试");
  advanceSeconds(60);
  // Exactly 15 minutes after the failures the phone is free again; the two attempts made while it
  // was locked did not extend the wait.
  EXPECT_EQ(attempt(kPhone, kPassword).code, 0);
}

// The loopback network is many addresses: each client below sends from one of its own.
TEST_F(LoginLimitTest, FailuresFromAnotherAddressNeverLockTheOwnerOut) {
  login();
  RawClient attacker;
  ASSERT_TRUE(attacker.connect(server_->port(), "127.0.0.2"));
  std::vector<int> codes;
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(attacker.send(RawClient::post("/dz/bteu/member/account/pwdPhoneLogin", loginBody(kPhone, "guess"))));
    // A reply that can't be parsed is recorded as -1, which matches no expected code, so it shows
    // up in the comparison instead of ending the loop.
    Json envelope = parseObject(attacker.read(20000).body);
    codes.push_back(envelope ? static_cast<int>(number(envelope.get(), "code")) : -1);
  }
  // Twelve codes: the first five are wrong passwords, the other seven are lockouts.
  std::vector<int> expected(12, kLoginLocked);
  std::fill(expected.begin(), expected.begin() + 5, kWrongPassword);
  EXPECT_EQ(codes, expected) << "five guesses, then that address is locked out of that phone";
  EXPECT_EQ(attempt(kPhone, kPassword).code, 0) << "the owner, from its own address, gets in";

  // The owner gets a full five failures of its own, although the other address has already used up
  // its five on the same phone.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(attempt(kPhone, "typo").code, kWrongPassword);
  EXPECT_EQ(attempt(kPhone, kPassword).code, kLoginLocked) << "the owner's own failures lock its address";
  RawClient elsewhere;
  ASSERT_TRUE(elsewhere.connect(server_->port(), "127.0.0.3"));
  ASSERT_TRUE(elsewhere.send(RawClient::post("/dz/bteu/member/account/pwdPhoneLogin", loginBody(kPhone, kPassword))));
  EXPECT_NE(elsewhere.read(20000).body.find("\"code\":0,"), std::string::npos) << "but no other";
  // Takes the phone without an address, so the caller need not know where the failures came from.
  server_->accounts().loginThrottle().clear(kPhone);
  EXPECT_EQ(attempt(kPhone, kPassword).code, 0) << "an operator lifted the lock";
}

// Past its attempts an address is slowed down, each attempt more, never refused; every
// attempt counts, a locked one too. The delays are held here, so nothing waits for real time,
// and a held login blocks no one else.
TEST_F(LoginLimitTest, AnAddressPastItsAttemptsWaitsLongerEachTimeButARightPasswordGetsIn) {
  std::mutex mutex;
  std::vector<int64_t> delays;
  std::vector<std::function<void()>> held;
  stopServer();
  // Two failures lock a phone for an address, and an address gets three attempts before it is
  // slowed. The small limits let both rules show within a few logins.
  configure_ = [&](ServerOptions& options) {
    options.logins.throttle.pairFailures = 2;
    options.logins.throttle.addressAttempts = 3;
    // Stands in for the timer: it notes the wait and keeps the check, so a slowed login stays
    // unanswered until runHeld() is called. The mutex guards both lists, which other threads may
    // reach.
    options.logins.delay = [&](int64_t ms, std::function<void()> check) {
      std::lock_guard<std::mutex> lock(mutex);
      delays.push_back(ms);
      held.push_back(std::move(check));
      return true;
    };
  };
  startServer();
  Accounts& accounts = server_->accounts();
  accounts.addUser(kPhone, kPassword, "");
  const std::string address = "127.0.0.5";
  auto send = [&](const std::string& phone, const std::string& pwd) {
    // The promise is shared because std::function needs a callback that can be copied, which a
    // promise can't be, and because the answer may come after send() has returned.
    auto result = std::make_shared<std::promise<int>>();
    accounts.login(phone, pwd, address, clockMs_.load(),
                   [result](Outcome outcome) { result->set_value(outcome.code); });
    return result->get_future();
  };
  // Takes the held checks out under the lock but runs them after releasing it, so a check that led
  // back into the delay hook would not deadlock.
  auto runHeld = [&] {
    std::vector<std::function<void()>> due;
    {
      std::lock_guard<std::mutex> lock(mutex);
      due.swap(held);
    }
    for (auto& check : due) check();
  };
  uint64_t checks = accounts.passwordChecks();
  EXPECT_EQ(send("13900000001", "guess").get(), kWrongPassword);
  EXPECT_EQ(send("13900000001", "guess").get(), kWrongPassword);
  EXPECT_EQ(send("13900000001", "guess").get(), kLoginLocked) << "the third attempt, refused, is counted";
  // Two checks for three attempts: the locked one was refused without hashing the password.
  EXPECT_EQ(accounts.passwordChecks(), checks + 2);
  // This is the address's fourth attempt, the first beyond its three, and waits 250 ms; the
  // owner's below is the fifth and waits 500 ms.
  std::future<int> slowed = send("13900000002", "guess");
  std::future<int> owner = send(kPhone, kPassword);
  // This overload returns the outcome directly and takes the time before the address, the other
  // way round from the one with a callback.
  EXPECT_EQ(accounts.login(kPhone, kPassword, clockMs_.load(), "127.0.0.6").code, 0)
      << "another address is answered while those two wait";
  runHeld();
  EXPECT_EQ(slowed.get(), kWrongPassword);
  EXPECT_EQ(owner.get(), 0) << "slowed, not refused: the right password gets in";
  for (int i = 0; i < 5; ++i) {
    // A new phone each time keeps the limit of two failures per phone out of play, so the
    // address's count alone decides. The waits run 500, 1000, 2000, 4000 and 4000 ms: doubling,
    // then capped.
    std::future<int> code = send("1390000001" + std::to_string(i), "guess");
    runHeld();
    EXPECT_EQ(code.get(), kWrongPassword);
  }
  // The success took its own attempt back, so the attempt after it waits as long as it did.
  EXPECT_EQ(delays, (std::vector<int64_t>{250, 500, 500, 1000, 2000, 4000, 4000}));
  advanceSeconds(15 * 60);
  // get() would block for good if this login were held, since runHeld() is not called; the
  // unchanged size of the list below confirms that it was not.
  EXPECT_EQ(send("13900000003", "guess").get(), kWrongPassword) << "a quiet window later the count has lapsed";
  EXPECT_EQ(delays.size(), 7u);
}

TEST_F(LoginLimitTest, ALimitOfZeroIsSwitchedOff) {
  stopServer();
  configure_ = [](ServerOptions& options) {
    options.logins.throttle.pairFailures = 0;
    options.logins.throttle.addressAttempts = 0;
    // Fails the test if it is called at all, since zero must turn off the slowing as well as the
    // lock.
    options.logins.delay = [](int64_t, std::function<void()>) {
      ADD_FAILURE() << "no login is slowed";
      return false;
    };
  };
  startServer();
  server_->accounts().addUser(kPhone, kPassword, "");
  // Forty failures go far beyond the five that lock a phone in the tests above.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(attempt(kPhone, "wrong").code, kWrongPassword) << i;
  EXPECT_EQ(attempt(kPhone, kPassword).code, 0);
}

TEST_F(LoginLimitTest, LoginsBeyondTheHashingPoolAndItsQueueAreToldTheServerIsBusy) {
  stopServer();
  configure_ = [](ServerOptions& options) {
    // Room for two logins in all: one being hashed and one waiting. A third has to be turned away.
    options.logins.hashThreads = 1;
    options.logins.maxWaiting = 1;
  };
  startServer();
  server_->accounts().addUser(kPhone, kPassword, "");
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<int> firstCode, secondCode;
  // The first answer holds the only hashing thread until released; the second waits in line.
  server_->accounts().login(kPhone, kPassword, "", kStartMs, [&](Outcome outcome) {
    // The code is set before the wait, so the test learns that the hashing thread is occupied
    // while the callback still blocks it.
    firstCode.set_value(outcome.code);
    released.wait();
  });
  std::future<int> first = firstCode.get_future();
  first.wait();  // the first holds the thread; the line is empty
  server_->accounts().login(kPhone, kPassword, "", kStartMs,
                            [&](Outcome outcome) { secondCode.set_value(outcome.code); });
  Outcome third;
  bool answered = false;
  // The refusal is delivered on the calling thread before login() returns, so a plain bool is
  // enough and is already set at the check below.
  server_->accounts().login(kPhone, kPassword, "", kStartMs, [&](Outcome outcome) {
    third = std::move(outcome);
    answered = true;
  });
  EXPECT_TRUE(answered) << "a refusal is immediate";
  EXPECT_EQ(third.code, kBusy);
  EXPECT_EQ(third.message, "登录人数过多,请稍后再试");
  // Must come before the second code is read: that login can't be hashed until the first callback
  // lets go of the thread.
  release.set_value();
  EXPECT_EQ(first.get(), 0);
  EXPECT_EQ(secondCode.get_future().get(), 0);
}

// Two servers on one database: a login on the other revokes a token this one remembers. It
// is refused here once a second has passed, not only when it would have expired.
TEST_F(LoginLimitTest, ATokenRevokedByAnotherServerIsRefusedHereWithinASecond) {
  std::string first = login();
  std::string second = login();
  ASSERT_EQ(get("member/member/getPersonalInfo", first).code, 0);  // now remembered here
  Server other(serverOptions());
  std::string error;
  ASSERT_TRUE(other.bind(&error)) << error;
  // This server has issued two tokens. The other adds one fewer than the limit, so the total is
  // one too many and just the oldest, the first, is dropped while the second survives.
  for (int i = 0; i < kMaxTokensPerUser - 1; ++i) {
    ASSERT_EQ(other.accounts().login(kPhone, kPassword, clockMs_.load()).code, 0);
  }
  // Brings the clock to the full second after which a remembered token has to be looked up in the
  // shared database again.
  clockMs_ += 1000;
  EXPECT_EQ(get("member/member/getPersonalInfo", first).code, kTokenInvalid) << "revoked over there";
  EXPECT_EQ(get("member/member/getPersonalInfo", second).code, 0) << "the next one still lives";
  EXPECT_EQ(get("member/member/getPersonalInfo", first).code, kTokenInvalid);
}

TEST_F(LoginLimitTest, EachUserKeepsAtMostFiveLiveTokensAndExpiredRowsArePurged) {
  std::vector<std::string> tokens;
  for (int i = 0; i < kMaxTokensPerUser; ++i) tokens.push_back(login());
  // Using each token makes the server remember it, so the refusal below shows that revoking
  // reaches the memory as well as the table.
  for (const std::string& token : tokens) ASSERT_EQ(get("member/member/getPersonalInfo", token).code, 0);
  std::string newest = login();  // the first token was remembered in memory; it goes anyway
  EXPECT_EQ(get("member/member/getPersonalInfo", tokens[0]).code, kTokenInvalid) << "the oldest is revoked";
  for (size_t i = 1; i < tokens.size(); ++i) EXPECT_EQ(get("member/member/getPersonalInfo", tokens[i]).code, 0);
  EXPECT_EQ(get("member/member/getPersonalInfo", newest).code, 0);
  std::string other = login("13900000000", "other-password");
  // The limit is per user: the first phone has its full set and the other phone's single token
  // comes on top, without pushing any out.
  EXPECT_EQ(tokenRows(), kMaxTokensPerUser + 1);

  advanceSeconds(3600);  // every token above has expired
  // This one login clears the expired rows of both users, so the single row left is the token it
  // has just issued.
  login();
  EXPECT_EQ(tokenRows(), 1) << "expired rows are deleted, not kept";
  EXPECT_EQ(get("member/member/getPersonalInfo", other).code, kTokenInvalid);
}

}  // namespace
}  // namespace vkdev::test
