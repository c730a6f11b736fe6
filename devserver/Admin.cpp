#include "devserver/Admin.h"

#include "devserver/ConsoleFiles.h"
#include "devserver/Rules.h"

#include <sodium.h>

#include <chrono>
#include <cmath>

namespace vkdev {

namespace {

constexpr const char* kApi = "/admin/api/";
constexpr const char* kGamePrefix = "/dz/bteu/";
constexpr int64_t kMaxAdvanceSeconds = int64_t{10} * 365 * 24 * 3600;
constexpr int64_t kMaxLevel = 1000;
constexpr size_t kDefaultLogLimit = 200;

// The page may load only its own script and style and talk only to its own server; it is
// never framed, and no URL it opens learns where it came from.
const std::vector<std::pair<std::string, std::string>>& pageHeaders() {
  static const std::vector<std::pair<std::string, std::string>> headers = {
      {"Content-Security-Policy",
       "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
       "base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "no-referrer"},
      {"Cache-Control", "no-store"},
  };
  return headers;
}

// A browser says where a request comes from: it must be the console's own page. Clients other
// than browsers send neither header and are judged by the token alone.
bool sameOrigin(const HttpRequest& q) {
  std::string site = q.header("Sec-Fetch-Site");
  if (!site.empty() && site != "same-origin") return false;
  std::string origin = q.header("Origin");
  return origin.empty() || origin == "http://" + q.header("Host");
}

// An optional amount in units with at most two decimals, 0 to 1e9; false when malformed.
bool readUnits(const cJSON* body, const char* name, std::optional<Cents>* out) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(body, name);
  if (!item || cJSON_IsNull(item)) return true;
  double value = 0;
  if (!readNumber(body, name, &value) || value < 0 || value > 1e9) return false;
  double hundredths = value * kCentsPerUnit;
  double rounded = std::round(hundredths);
  if (std::fabs(hundredths - rounded) > 1e-6 * std::max(1.0, hundredths)) return false;
  *out = static_cast<Cents>(rounded);
  return true;
}

int64_t wallClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

Admin::Admin(std::string token, Database& db, Accounts& accounts, Farm& farm, std::vector<std::string> endpoints,
             std::function<int64_t()> nowMs)
    : token_(std::move(token)),
      accounts_(accounts),
      farm_(farm),
      store_(db, farm),
      endpoints_(std::move(endpoints)),
      nowMs_(std::move(nowMs)) {
  addRoutes();
}

bool Admin::owns(const std::string& path) { return path == "/admin" || path.rfind("/admin/", 0) == 0; }

bool Admin::tokenMatches(const std::string& given) const {
  return given.size() == token_.size() && sodium_memcmp(given.data(), token_.data(), token_.size()) == 0;
}

Admin::Reply Admin::fail(int status, std::string error) {
  Reply reply;
  reply.status = status;
  reply.error = std::move(error);
  return reply;
}

Admin::Reply Admin::done(Json data) {
  Reply reply;
  reply.data = std::move(data);
  return reply;
}

HttpResponse Admin::json(const Reply& reply) {
  Json body(cJSON_CreateObject());
  cJSON_AddBoolToObject(body.get(), "ok", reply.error.empty());
  if (reply.error.empty()) {
    cJSON_AddItemToObject(body.get(), "data", reply.data ? cJSON_Duplicate(reply.data.get(), true) : cJSON_CreateNull());
  } else {
    cJSON_AddStringToObject(body.get(), "error", reply.error.c_str());
  }
  HttpResponse response;
  response.status = reply.status;
  response.body = printCompact(body.get());
  response.headers = {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}};
  return response;
}

int64_t Admin::userIn(const cJSON* body, Reply* reply, bool optional) {
  int64_t userId = 0;
  std::string phone;
  if (body && readInteger(body, "userId", 1, int64_t{1} << 53, &userId)) {
    if (store_.userExists(userId)) return userId;
    *reply = fail(404, "no account with that userId");
    return 0;
  }
  if (body && readText(body, "phone", &phone)) {
    if (std::optional<int64_t> found = store_.userByPhone(phone)) return *found;
    *reply = fail(404, "no account with that phone");
    return 0;
  }
  if (body && cJSON_GetObjectItemCaseSensitive(body, "userId")) {
    *reply = fail(400, "userId: a whole number");
    return 0;
  }
  if (!optional) *reply = fail(400, "userId (a number) or phone (text) names the account");
  return 0;
}

void Admin::handle(const HttpRequest& request, HttpRespond respond, std::string* logLine) {
  auto answer = [&](HttpResponse response) {
    *logLine = "admin " + request.method + " " + request.path + " " + std::to_string(response.status);
    respond(std::move(response));
  };
  if (request.path.rfind(kApi, 0) != 0) {
    std::string name = request.path == "/admin" ? "" : request.path.substr(sizeof "/admin/" - 1);
    const ConsoleFile* file = findConsoleFile(name);
    if (!file) return answer(json(fail(404, "no such page")));
    if (request.method != "GET") return answer(json(fail(405, "the console's files are read with GET")));
    HttpResponse page;
    page.body = std::string(file->text);
    page.contentType = file->contentType;
    page.headers = pageHeaders();
    return answer(std::move(page));
  }
  if (!tokenMatches(request.header("X-Admin-Token"))) {
    return answer(json(fail(401, "admin token missing or wrong")));
  }
  std::string name = request.path.substr(std::string(kApi).size());
  auto route = routes_.find(name);
  if (route == routes_.end()) return answer(json(fail(404, "no such admin call")));
  if (request.method != route->second.method) {
    return answer(json(fail(405, std::string("this call takes ") + route->second.method)));
  }
  Json body;
  if (request.method == "POST") {
    if (!sameOrigin(request)) return answer(json(fail(403, "refused: the request comes from another origin")));
    if (request.header("Content-Type").rfind("application/json", 0) != 0) {
      return answer(json(fail(415, "the body must be application/json")));
    }
    body = parseObject(request.body.empty() ? "{}" : request.body);
    if (!body) return answer(json(fail(400, "the body must be a JSON object")));
  }
  if (name == "log/stream") {
    HttpResponse stream;
    stream.ending = HttpResponse::Ending::kStream;
    stream.contentType = "text/event-stream;charset=utf-8";
    stream.headers = {{"X-Content-Type-Options", "nosniff"}};
    stream.body = "retry: 2000\n\n";
    stream.streamOpened = [this](HttpStreamWriter writer) { log_.subscribe(std::move(writer)); };
    return answer(std::move(stream));
  }
  try {
    answer(json(route->second.run(request, body.get())));
  } catch (const std::exception& e) {
    answer(json(fail(500, std::string("storage error: ") + e.what())));
  }
}

std::optional<Fault> Admin::takeFault(const std::string& path) {
  if (path.rfind(kGamePrefix, 0) != 0) return std::nullopt;
  return faults_.take(path.substr(std::string(kGamePrefix).size()));
}

void Admin::record(const HttpRequest& request, const HttpResponse& response, double ms,
                   const std::optional<Fault>& fault) {
  LoggedRequest entry;
  entry.timeMs = wallClockMs();
  entry.method = request.method;
  entry.path = request.path;
  entry.query = request.query;
  entry.sequence = request.sequence;
  entry.requestBody = request.body;
  entry.status = response.status;
  entry.ms = ms;
  switch (response.ending) {
    case HttpResponse::Ending::kReset: entry.ending = "reset"; break;
    case HttpResponse::Ending::kSilence: entry.ending = "silence"; break;
    default:
      entry.ending = "reply";
      entry.replyBody = response.body;
  }
  if (fault) entry.fault = fault->describe();
  log_.record(std::move(entry));
}

void Admin::addRoutes() {
  auto add = [this](const char* name, const char* method, Handler run) { routes_[name] = Route{method, std::move(run)}; };

  add("accounts", "GET", [this](const HttpRequest&, const cJSON*) { return done(store_.accounts(nowMs_())); });
  add("accounts/create", "POST", [this](const HttpRequest&, const cJSON* body) {
    std::string phone, password, nickname;
    if (!readText(body, "phone", &phone) || !readText(body, "password", &password)) {
      return fail(400, "phone and password (text) are needed");
    }
    if (cJSON_GetObjectItemCaseSensitive(body, "nickname") && !readText(body, "nickname", &nickname)) {
      return fail(400, "nickname: text");
    }
    std::string problem;
    AddUserResult result = accounts_.addUser(phone, password, nickname, &problem);
    if (result == AddUserResult::kInvalid) return fail(400, problem);
    Json data(cJSON_CreateObject());
    cJSON_AddNumberToObject(data.get(), "id", static_cast<double>(store_.userByPhone(phone).value_or(0)));
    cJSON_AddBoolToObject(data.get(), "created", result == AddUserResult::kCreated);
    return done(std::move(data));
  });
  add("accounts/reset", "POST", [this](const HttpRequest&, const cJSON* body) {
    Reply reply;
    int64_t user = userIn(body, &reply);
    if (!user) return reply;
    store_.resetFarm(user);
    return done();
  });
  add("accounts/balances", "POST", [this](const HttpRequest&, const cJSON* body) {
    Reply reply;
    int64_t user = userIn(body, &reply);
    if (!user) return reply;
    Balances balances;
    if (!readUnits(body, "villagePoint", &balances.points) || !readUnits(body, "villageFertilizer", &balances.fertilizer) ||
        !readUnits(body, "yuanBao", &balances.yuanBao)) {
      return fail(400, "balances: numbers from 0 to 1000000000 with at most two decimals");
    }
    if (cJSON_GetObjectItemCaseSensitive(body, "villageLevel")) {
      int64_t level = 0;
      if (!readInteger(body, "villageLevel", 1, kMaxLevel, &level)) return fail(400, "villageLevel: 1 to 1000");
      balances.level = level;
    }
    store_.setBalances(user, balances);
    return done();
  });
  add("accounts/revoke-tokens", "POST", [this](const HttpRequest&, const cJSON* body) {
    Reply reply;
    int64_t user = userIn(body, &reply);
    if (!user) return reply;
    Json data(cJSON_CreateObject());
    cJSON_AddNumberToObject(data.get(), "revoked", accounts_.revokeTokens(user));
    return done(std::move(data));
  });
  add("accounts/clear-throttle", "POST", [this](const HttpRequest&, const cJSON* body) {
    std::string phone;
    if (!readText(body, "phone", &phone) || phone.empty()) return fail(400, "phone (text) is needed");
    accounts_.loginThrottle().clear(phone);
    return done();
  });
  add("lands", "GET", [this](const HttpRequest& q, const cJSON*) {
    std::string id;
    int64_t user = 0;
    if (!q.param("userId", &id) || (user = std::atoll(id.c_str())) <= 0 || !store_.userExists(user)) {
      return fail(404, "no account with that userId");
    }
    Outcome lands = farm_.landList(user, nowMs_());
    Json data(cJSON_Parse(lands.dataText.c_str()));
    if (!data) return fail(500, "the land list could not be read");
    return done(std::move(data));
  });
  auto place = [](const cJSON* body, int* grade, int* sort, bool optional) {
    int64_t g = 0, s = 0;
    bool hasGrade = cJSON_GetObjectItemCaseSensitive(body, "grade") != nullptr;
    bool hasSort = cJSON_GetObjectItemCaseSensitive(body, "sort") != nullptr;
    if ((hasGrade || !optional) && !readInteger(body, "grade", 1, kLandGrades, &g)) return false;
    if ((hasSort || !optional) && !readInteger(body, "sort", 1, kParcelsPerLand, &s)) return false;
    *grade = static_cast<int>(g);
    *sort = static_cast<int>(s);
    return true;
  };
  add("parcels/ripen", "POST", [this, place](const HttpRequest&, const cJSON* body) {
    Reply reply;
    int64_t user = userIn(body, &reply, true);
    if (!reply.error.empty()) return reply;
    int grade = 0, sort = 0;
    if (!place(body, &grade, &sort, true)) return fail(400, "grade 1-4 and sort 1-5, each optional");
    Json data(cJSON_CreateObject());
    cJSON_AddNumberToObject(data.get(), "ripened", store_.ripen(user, grade, sort, nowMs_()));
    return done(std::move(data));
  });
  add("parcels/status", "POST", [this, place](const HttpRequest&, const cJSON* body) {
    Reply reply;
    int64_t user = userIn(body, &reply);
    if (!user) return reply;
    int grade = 0, sort = 0;
    int64_t status = 0;
    if (!place(body, &grade, &sort, false)) return fail(400, "grade 1-4 and sort 1-5");
    if (!readInteger(body, "status", 3, 6, &status)) return fail(400, "status: 3 ready, 4 growing, 5 half grown, 6 ripe");
    Outcome outcome = store_.setParcelStatus(user, grade, sort, static_cast<int>(status), nowMs_());
    if (outcome.code != kOk) return fail(outcome.code == kNotFound ? 404 : 409, outcome.message);
    return done();
  });
  add("lands/status", "POST", [this](const HttpRequest&, const cJSON* body) {
    Reply reply;
    int64_t user = userIn(body, &reply);
    if (!user) return reply;
    int64_t grade = 0, status = 0;
    if (!readInteger(body, "grade", 1, kLandGrades, &grade) || !readInteger(body, "status", 0, 1, &status)) {
      return fail(400, "grade 1-4 and status 0 (closed) or 1 (open)");
    }
    store_.setLandOpen(user, static_cast<int>(grade), status == 1);
    return done();
  });
  add("time/advance", "POST", [this](const HttpRequest&, const cJSON* body) {
    Reply reply;
    int64_t user = userIn(body, &reply, true);
    if (!reply.error.empty()) return reply;
    int64_t seconds = 0;
    if (!readInteger(body, "seconds", 1, kMaxAdvanceSeconds, &seconds)) return fail(400, "seconds: 1 to ten years");
    Json data(cJSON_CreateObject());
    cJSON_AddNumberToObject(data.get(), "moved", store_.advance(user, seconds));
    return done(std::move(data));
  });
  add("log", "GET", [this](const HttpRequest& q, const cJSON*) {
    std::string since, limit;
    int64_t sinceId = q.param("since", &since) ? std::atoll(since.c_str()) : 0;
    int64_t count = q.param("limit", &limit) ? std::atoll(limit.c_str()) : static_cast<int64_t>(kDefaultLogLimit);
    if (count <= 0) count = static_cast<int64_t>(kDefaultLogLimit);
    return done(log_.entries(sinceId, static_cast<size_t>(std::min<int64_t>(count, AdminLog::kCapacity))));
  });
  add("log/stream", "GET", nullptr);  // answered in handle(): it stays open
  add("faults", "GET", [this](const HttpRequest&, const cJSON*) {
    Json data(cJSON_CreateObject());
    cJSON_AddItemToObject(data.get(), "armed", faults_.list().release());
    cJSON* endpoints = cJSON_AddArrayToObject(data.get(), "endpoints");
    for (const std::string& e : endpoints_) cJSON_AddItemToArray(endpoints, cJSON_CreateString(e.c_str()));
    cJSON* kinds = cJSON_AddArrayToObject(data.get(), "kinds");
    for (const char* kind : {"delay", "reset", "silence", "http500", "null-data", "no-message", "null-message",
                             "wrong-type", "out-of-range", "session-ended"}) {
      cJSON_AddItemToArray(kinds, cJSON_CreateString(kind));
    }
    return done(std::move(data));
  });
  add("faults/arm", "POST", [this](const HttpRequest&, const cJSON* body) {
    Fault fault;
    std::string error;
    if (!FaultTable::parse(body, &fault, &error)) return fail(400, error);
    Json data(cJSON_CreateObject());
    cJSON_AddStringToObject(data.get(), "description", fault.describe().c_str());
    faults_.arm(std::move(fault));
    return done(std::move(data));
  });
  add("faults/clear", "POST", [this](const HttpRequest&, const cJSON* body) {
    std::string endpoint;
    Json data(cJSON_CreateObject());
    if (readText(body, "endpoint", &endpoint)) {
      if (endpoint.rfind(kGamePrefix, 0) == 0) endpoint.erase(0, std::string(kGamePrefix).size());
      cJSON_AddNumberToObject(data.get(), "cleared", faults_.clear(endpoint) ? 1 : 0);
    } else {
      cJSON_AddNumberToObject(data.get(), "cleared", static_cast<double>(faults_.clearAll()));
    }
    return done(std::move(data));
  });
}

}  // namespace vkdev
