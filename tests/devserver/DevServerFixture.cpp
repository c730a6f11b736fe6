#include "tests/devserver/DevServerFixture.h"

#include <cmath>

namespace vkdev::test {

// NaN compares unequal to every number, so an EXPECT_EQ on a missing or non-numeric member fails
// whatever value it expects.
double number(const cJSON* object, const char* name) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
  return cJSON_IsNumber(item) ? item->valuedouble : std::nan("");
}

std::string text(const cJSON* object, const char* name) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
  return cJSON_IsString(item) ? item->valuestring : "<not a string>";
}

void DevServerTest::SetUp() {
  // A folder of its own: the same test may run at once in another build tree.
  dir_ = std::make_unique<vktest::TempDir>();
  dbPath_ = dir_->path() + "devserver.db";
  startServer();
}

void DevServerTest::TearDown() {
  // The server's callbacks use logMutex_ and log_, which are declared after server_ and would be
  // destroyed before it. Stopping it here keeps them alive for as long as it can call them.
  stopServer();
  dir_.reset();
}

ServerOptions DevServerTest::serverOptions() {
  ServerOptions options;
  options.dbPath = dbPath_;
  options.growSeconds = kGrowSeconds;
  options.tokenTtlSeconds = 3600;
  options.passwordCost = PasswordCost::minimum();
  options.clockMs = [this] { return clockMs_.load(); };
  options.log = [this](const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex_);
    log_.push_back(line);
  };
  if (configure_) configure_(options);
  return options;
}

void DevServerTest::startServer() {
  server_ = std::make_unique<Server>(serverOptions());
  std::string error;
  ASSERT_TRUE(server_->bind(&error)) << error;
  server_->start();
}

void DevServerTest::stopServer() { server_.reset(); }

std::vector<std::string> DevServerTest::logLines() {
  std::lock_guard<std::mutex> lock(logMutex_);
  return log_;
}

Reply DevServerTest::call(const std::string& method, const std::string& path, const std::string& body,
                          const std::string& token) {
  httplib::Client client("127.0.0.1", server_->port());
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("f-token", token);
  // "member/x" becomes "/dz/bteu/member/x", while a path with a leading slash is sent as it
  // stands.
  std::string url = path.rfind("/", 0) == 0 ? path : "/dz/bteu/" + path;
  const char* type = "application/json;charset=UTF-8";
  auto send = [&]() -> httplib::Result {
    if (method == "GET") return client.Get(url, headers);
    if (method == "POST") return client.Post(url, headers, body, type);
    if (method == "PUT") return client.Put(url, headers, body, type);
    // Any method other than the three above is sent as DELETE.
    return client.Delete(url, headers, body, type);
  };
  httplib::Result result = send();
  Reply reply;
  if (!result) return reply;
  reply.status = result->status;
  reply.body = result->body;
  Json envelope = parseObject(result->body);
  // A body that is not a JSON object still yields status and body; code stays -1 and data stays
  // null.
  if (!envelope) return reply;
  const cJSON* code = cJSON_GetObjectItemCaseSensitive(envelope.get(), "code");
  const cJSON* message = cJSON_GetObjectItemCaseSensitive(envelope.get(), "message");
  // A JSON null is an item of its own in cJSON, so "data":null counts as present and a missing key
  // does not.
  reply.hasEnvelopeKeys = cJSON_IsNumber(code) && cJSON_IsString(message) &&
                          cJSON_GetObjectItemCaseSensitive(envelope.get(), "data") != nullptr;
  if (cJSON_IsNumber(code)) reply.code = code->valueint;
  if (cJSON_IsString(message)) reply.message = message->valuestring;
  // Detaching hands ownership to the reply, so data outlives the envelope. It comes last because
  // the envelope has no "data" afterwards.
  reply.data.reset(cJSON_DetachItemFromObjectCaseSensitive(envelope.get(), "data"));
  return reply;
}

std::string DevServerTest::login(const std::string& phone, const std::string& password) {
  // The result is not checked; an account that cannot be used shows up as a failed login below.
  server_->accounts().addUser(phone, password, "");
  Json body(cJSON_CreateObject());
  cJSON_AddStringToObject(body.get(), "phone", phone.c_str());
  cJSON_AddStringToObject(body.get(), "pwd", password.c_str());
  cJSON_AddStringToObject(body.get(), "deviceInfo", "");
  Reply reply = post("member/account/pwdPhoneLogin", printCompact(body.get()), "");
  EXPECT_EQ(reply.code, 0) << reply.body;
  if (reply.code != 0) return std::string();
  return text(reply.data.get(), "token");
}

Json DevServerTest::profile(const std::string& token) {
  Reply reply = get("member/member/getPersonalInfo", token);
  EXPECT_EQ(reply.code, 0) << reply.body;
  // A member of a local is not moved implicitly on return, and the move-only Json cannot be
  // copied.
  return std::move(reply.data);
}

Json DevServerTest::parcel(const std::string& token, int grade, int sort) {
  Reply reply = get("village/acre/getVillageMemberAcre", token);
  EXPECT_EQ(reply.code, 0) << reply.body;
  const cJSON* land = nullptr;
  cJSON_ArrayForEach(land, reply.data.get()) {
    if (number(land, "grade") != grade) continue;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(land, "landList")) {
      // The item belongs to reply, which is freed on return, so the caller gets a deep copy.
      if (number(item, "sort") == sort) return Json(cJSON_Duplicate(item, true));
    }
  }
  ADD_FAILURE() << "no parcel " << grade << "/" << sort;
  return nullptr;
}

}  // namespace vkdev::test
