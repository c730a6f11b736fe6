/*
 * Turns parsed HTTP requests into replies made of a code, a message and data. bind() builds the
 * parts in dependency order and fills routes_, which is later read without a lock from several
 * threads, so it must not change once listening has begun. A request enters at handle(), which
 * sends admin paths to handleAdmin() and picks a thread for the rest. dispatch() then finds the
 * route, checks the token and runs the action. The Outcome returns through a done callback,
 * possibly on another thread, becomes a body in envelope() and is logged before it is sent.
 */
#include "devserver/Server.h"

#include "devserver/JsonWriter.h"
#include "devserver/Rules.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <utility>

namespace vkdev {

namespace {

constexpr const char* kPrefix = "/dz/bteu/";
// These limits count bytes, not characters, and are checked before a value reaches accounts_ or
// farm_.
constexpr size_t kMaxPhoneBytes = 64;
constexpr size_t kMaxPasswordBytes = 1024;
constexpr size_t kMaxOrderNoBytes = 64;
constexpr size_t kMaxLoggedPathBytes = 200;

// The envelope's code as printed, for the log line.
std::string envelopeCode(const std::string& body) {
  static const char kKey[] = "{\"code\":";
  // Depends on envelope() writing "code" first with another member after it: in
  // {"code":1002,"message":... the key takes 8 bytes, the comma is at 12, and the 4 bytes between
  // give "1002". A body that starts otherwise logs as "?".
  if (body.rfind(kKey, 0) != 0) return "?";
  size_t end = body.find(',', sizeof kKey - 1);
  return body.substr(sizeof kKey - 1, end == std::string::npos ? 0 : end - (sizeof kKey - 1));
}

Outcome badBody() { return Outcome::failure(kBadRequest, "请求参数格式错误"); }
Outcome badField() { return Outcome::failure(kBadRequest, "参数错误"); }

// A path as it may appear in a log: control bytes replaced, long paths cut.
std::string loggablePath(const std::string& path) {
  std::string out;
  // The cut comes first and counts bytes: a 250-byte path gives 200 bytes plus "...", and a
  // multi-byte character may be split at the end.
  for (char c : path.substr(0, kMaxLoggedPathBytes)) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control bytes; the
    // cast keeps UTF-8 text readable in the log.
    unsigned char u = static_cast<unsigned char>(c);
    out.push_back(u < 0x20 || u == 0x7f ? '?' : c);
  }
  if (path.size() > kMaxLoggedPathBytes) out += "...";
  return out;
}

Json notices() {
  Json list(cJSON_CreateArray());
  const char* items[][2] = {
      {"欢迎来到村庄", "开垦土地、种下作物,成熟后记得收获哦。"},
      {"施肥小贴士", "在施肥广场撒下肥料,正在生长的作物会长得更快。"},
  };
  int id = 1;
  for (const auto& item : items) {
    cJSON* notice = cJSON_CreateObject();
    addNumber(notice, "id", id++);
    addText(notice, "title", item[0]);
    addText(notice, "content", item[1]);
    addNumber(notice, "type", 1);
    addText(notice, "createTime", "2024-01-01 00:00:00");
    // The array takes ownership of notice here, so it is not freed separately.
    cJSON_AddItemToArray(list.get(), notice);
  }
  return list;
}

Json appVersion() {
  Json data(cJSON_CreateObject());
  addText(data.get(), "version", "1.0.23");
  addNumber(data.get(), "versionCode", 23);
  addText(data.get(), "type", "android");
  addNumber(data.get(), "forceUpdate", 0);
  addText(data.get(), "downloadUrl", "");
  addText(data.get(), "content", "当前已是最新版本");
  return data;
}

// HTTP status of a failed outcome; the client reads only the envelope, other tools the status.
int statusFor(int code) {
  // Called for successes too. Codes not listed, such as 0, 1002 or 2001, go out as HTTP 200, and
  // so does a kBadRequest returned by a route; only the envelope tells them apart.
  switch (code) {
    case kNotFound: return 404;
    case kMethodNotAllowed: return 405;
    case kTooLarge: return 413;
    case kHeadTooLarge: return 431;
    case kServerError: return 500;
    case kBusy: return 503;
    default: return 200;
  }
}

}  // namespace

Server::Server(ServerOptions options) : options_(std::move(options)) {}

Server::~Server() {
  // Makes http_->run() return on the background thread; without it the join below would wait for
  // good.
  stop();
  if (background_.joinable()) background_.join();
  // Requests still queued or running hold answers into the HTTP server: finish them first.
  if (workers_) workers_->stop();
  // Comes after the workers have stopped, because a job still running there may hand over one more
  // login.
  if (accounts_) accounts_->stopLogins();
  http_.reset();
}

int64_t Server::nowMs() const {
  // Wall-clock or test time, used for tokens, crops and login windows. Request durations use
  // steady_clock instead, so moving this clock does not distort them.
  if (options_.clockMs) return options_.clockMs();
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The order matters: crypto before newToken() and Accounts, the database before Accounts and Farm,
// and routes, admin_ and workers_ before the HTTP server whose callbacks use them. On failure,
// parts already built stay in place until the destructor.
bool Server::bind(std::string* error) {
  if (!initCrypto()) {
    *error = "libsodium failed to initialise";
    return false;
  }
  db_ = Database::open(options_.dbPath, error);
  if (!db_) return false;
  accounts_ = std::make_unique<Accounts>(*db_, options_.passwordCost, options_.tokenTtlSeconds * 1000,
                                         options_.logins, [this](const std::string& line) { logLine(line); });
  farm_ = std::make_unique<Farm>(*db_, options_.growSeconds * 1000, options_.listCacheUsers);
  accounts_->purgeExpiredTokens(nowMs());
  addRoutes();
  if (options_.admin) {
    // Written back into options_ so that adminToken() returns the generated token.
    if (options_.adminToken.empty()) options_.adminToken = newToken();
    std::vector<std::string> endpoints;
    // Needs addRoutes() to have run. The prefix is stripped, so "/dz/bteu/fit/fit/getVersion" is
    // passed on as "fit/fit/getVersion".
    for (const auto& [path, route] : routes_) endpoints.push_back(path.substr(std::string(kPrefix).size()));
    admin_ = std::make_unique<Admin>(options_.adminToken, *db_, *accounts_, *farm_, std::move(endpoints),
                                     [this] { return nowMs(); });
  }
  workers_ = std::make_unique<WorkerPool>(options_.workerThreads);
  http_ = std::make_unique<HttpServer>(
      options_.http, [this](HttpRequest&& request, HttpRespond respond) { handle(std::move(request), std::move(respond)); },
      [this](int status, const std::string&) { return refusal(status); });
  if (!http_->listen(options_.host, options_.port, error)) return false;
  // Read back after listen() because options_.port may be 0, which lets the system choose. Until
  // then port_ stays -1, which makes run() refuse.
  port_ = http_->port();
  return true;
}

bool Server::run() {
  if (!http_ || port_ < 0) return false;
  http_->run();
  return true;
}

void Server::start() {
  // The result of run() is dropped, so bind() must have succeeded first. Call this at most once:
  // assigning over a std::thread that is still joinable terminates the process.
  background_ = std::thread([this] { run(); });
}

void Server::stop() {
  // Before bind() there is no HTTP server yet, and the call does nothing.
  if (http_) http_->stop();
}

HttpResponse Server::envelope(int status, Outcome outcome) {
  HttpResponse response;
  response.status = status;
  // Ready-made text in dataText wins over data. With neither, as in failure(), "data" is written
  // as null.
  if (outcome.dataText.empty() && outcome.data) {
    outcome.dataText = printCompact(outcome.data.get());
    if (outcome.dataText.empty()) {  // cJSON ran out of memory
      response.status = 500;
      // Replaces the whole outcome, so a success that could not be printed does not keep code 0.
      outcome = Outcome::failure(kServerError, "服务器繁忙,请稍后再试");
    }
  }
  JsonWriter text;
  text.beginObject().key("code").number(outcome.code).key("message").text(outcome.message).key("data");
  if (outcome.dataText.empty()) {
    text.null();
  } else {
    // Inserted as it stands, so dataText must already be one complete JSON value.
    text.raw(outcome.dataText);
  }
  text.endObject();
  response.body = text.take();
  return response;
}

HttpResponse Server::refusal(int status) {
  Outcome outcome;
  if (status == 413) {
    outcome = Outcome::failure(kTooLarge, "请求内容过大");
  } else if (status == 431) {
    outcome = Outcome::failure(kHeadTooLarge, "请求头过大");
  } else {
    // Other statuses share this code but keep their own HTTP status: 408 would go out as status
    // 408 with code 400.
    outcome = Outcome::failure(kBadRequest, "请求格式错误");
  }
  logLine("refused " + std::to_string(status) + " code=" + std::to_string(outcome.code));
  return envelope(status, std::move(outcome));
}

void Server::logLine(const std::string& line) {
  // Keeps a line and its newline together when I/O and worker threads log at once. options_.log
  // runs under this lock, so it must not call back into logLine(), which would deadlock.
  std::lock_guard<std::mutex> lock(logMutex_);
  if (options_.log) {
    options_.log(line);
  } else {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  }
}

void Server::handleAdmin(std::shared_ptr<HttpRequest> request, HttpRespond respond) {
  // On a worker: account creation hashes a password, and the rest writes the database.
  workers_->post([this, request, respond = std::move(respond)] {
    std::string line;
    admin_->handle(*request, respond, &line);
    // The line that admin_ fills in is cleaned and cut as a whole, not just its path. Admin
    // requests return from handle() early, so they neither use up an armed fault nor reach
    // admin_->record().
    logLine(loggablePath(line));
  });
}

void Server::handle(HttpRequest&& request, HttpRespond respond) {
  // Taken before queueing, so the logged time includes the wait for a worker and, for a login, the
  // hashing.
  auto started = std::chrono::steady_clock::now();
  // Shared because std::function needs copyable captures and a login may be answered after
  // handle() and the job have both returned; the callbacks keep the request alive until then.
  auto shared = std::make_shared<HttpRequest>(std::move(request));
  if (admin_ && Admin::owns(shared->path)) return handleAdmin(std::move(shared), std::move(respond));
  // An armed fault is counted when its request arrives; it may answer without the action.
  std::optional<Fault> fault = admin_ ? admin_->takeFault(shared->path) : std::nullopt;
  auto job = [this, shared, started, fault, respond = std::move(respond)] {
    auto finish = [this, shared, started, fault, respond](HttpResponse response) {
      // Comes before logging and recording, so both show the spoiled reply as it is sent.
      if (fault) FaultTable::spoil(*fault, response);
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
      // Fixed notation by to_chars: the same digits whatever the process's locale says.
      char number[32];
      char* end = std::to_chars(number, number + sizeof number, ms, std::chars_format::fixed, 2).ptr;
      std::string code = envelopeCode(response.body);
      logLine(shared->method + " " + loggablePath(shared->path) + " " + std::to_string(response.status) + " code=" +
              code + " " + std::string(number, end) + "ms" + (fault ? " fault=" + fault->describe() : std::string()));
      if (admin_) admin_->record(*shared, response, ms, fault);
      // Must stay last: the response is moved away here, and the lines above still read it.
      respond(std::move(response));
    };
    // The action is skipped entirely, so nothing is stored, but the reply is still logged and
    // recorded.
    if (fault && !fault->apply) return finish(FaultTable::unappliedReply());
    dispatch(*shared, [this, finish](Outcome outcome) {
      int status = statusFor(outcome.code);
      finish(envelope(status, std::move(outcome)));
    });
  };
  // Reads run on the I/O thread that parsed them: in WAL mode they wait for no lock, and the
  // hop to a worker and back would cost more than the read. Everything else (state changes
  // queue for the one writer; logins for a hashing slot) goes to the workers, so no I/O
  // thread ever waits for a lock.
  auto route = routes_.find(shared->path);
  // An unknown path or a wrong method fails this test and gets its 404 or 405 from dispatch() on a
  // worker.
  if (route != routes_.end() && route->second.readOnly && shared->method == route->second.method) {
    job();
  } else {
    workers_->post(std::move(job));
  }
}

void Server::dispatch(const HttpRequest& request, Done done) {
  auto route = routes_.find(request.path);
  if (route == routes_.end()) return done(Outcome::failure(kNotFound, "接口不存在"));
  if (request.method != route->second.method) return done(Outcome::failure(kMethodNotAllowed, "请求方式不支持"));
  try {
    int64_t userId = 0;
    if (route->second.needsToken) {
      // Checked before the route reads its body, so a bad token is reported even when the body is
      // malformed too. Routes without a token run with userId 0.
      auto user = accounts_->authenticate(request.header("f-token"), nowMs());
      if (!user) return done(Outcome::failure(kTokenInvalid, "登录已失效,请重新登录"));
      userId = *user;
    }
    // done is copied, not moved, so the catch below can still answer. The catch covers only what
    // is thrown during this call, not work that a login finishes later on the hashing pool.
    route->second.run(request, userId, done);
  } catch (const std::exception& e) {
    logLine(std::string("storage error: ") + e.what());
    done(Outcome::failure(kServerError, "服务器繁忙,请稍后再试"));
  }
}

void Server::addRoutes() {
  // Routes that answer at once; every GET except reclamation only reads.
  auto add = [this](const char* path, const char* method, bool needsToken,
                    std::function<Outcome(const HttpRequest&, int64_t)> run) {
    // villageReclamation is a GET but changes the farm, so it must not run on an I/O thread. A new
    // GET that writes has to be excluded here as well.
    bool readOnly = std::string(method) == "GET" && std::string(path) != "village/acre/villageReclamation";
    routes_[std::string(kPrefix) + path] =
        Route{method, needsToken, readOnly, [run = std::move(run)](const HttpRequest& q, int64_t user, Done done) {
                done(run(q, user));
              }};
  };

  // The password check runs on the bounded hashing pool and answers from there.
  routes_[std::string(kPrefix) + "member/account/pwdPhoneLogin"] =
      Route{"POST", false, false, [this](const HttpRequest& q, int64_t, Done done) {
              Json body = parseObject(q.body);
              if (!body) return done(badBody());
              std::string phone, pwd;
              if (!readText(body.get(), "phone", &phone) || !readText(body.get(), "pwd", &pwd)) {
                return done(badField());
              }
              // An empty phone is refused, while an empty password goes on to login(). Capping the
              // password bounds the input to the costly hash.
              if (phone.empty() || phone.size() > kMaxPhoneBytes || pwd.size() > kMaxPasswordBytes) {
                return done(badField());
              }
              // Returns without waiting for the hash; done is moved along and called from there.
              // The client address is passed for the failure counts.
              accounts_->login(phone, std::move(pwd), q.remoteAddress, nowMs(), std::move(done));
            }};
  add("member/member/getPersonalInfo", "GET", true, [this](const HttpRequest&, int64_t user) {
    Json profile = accounts_->profile(user);
    // A valid token whose account has no profile is answered like an expired one, which makes the
    // client end the session.
    if (!profile) return Outcome::failure(kTokenInvalid, "登录已失效,请重新登录");
    return Outcome::success(std::move(profile));
  });
  add("village/acre/getVillageMemberAcre", "GET", true,
      [this](const HttpRequest&, int64_t user) { return farm_->landList(user, nowMs()); });
  add("village/acre/villageReclamation", "GET", true, [this](const HttpRequest& q, int64_t user) {
    std::string type;
    if (!q.param("villageAcreGradeEnum", &type)) return badField();
    return farm_->reclaim(user, type, nowMs());
  });
  add("village/acre/exchangeVillageAcre", "POST", true, [this](const HttpRequest& q, int64_t user) {
    Json body = parseObject(q.body);
    if (!body) return badBody();
    int64_t grade = 0, sort = 0;
    // Grades run from 1 to 4 and sorts from 1 to 5, so the casts to int below lose nothing.
    if (!readInteger(body.get(), "grade", 1, kLandGrades, &grade) ||
        !readInteger(body.get(), "sort", 1, kParcelsPerLand, &sort)) {
      return badField();
    }
    return farm_->cultivate(user, static_cast<int>(grade), static_cast<int>(sort), nowMs());
  });
  add("village/acre/harvestOperation", "POST", true, [this](const HttpRequest& q, int64_t user) {
    Json body = parseObject(q.body);
    if (!body) return badBody();
    std::string orderNo;
    // Only a missing, mistyped or overlong orderNo is refused here; an empty one goes on to
    // harvest().
    if (!readText(body.get(), "orderNo", &orderNo) || orderNo.size() > kMaxOrderNoBytes) return badField();
    return farm_->harvest(user, orderNo, nowMs());
  });
  add("village/manure/spreadManure", "POST", true, [this](const HttpRequest& q, int64_t user) {
    Json body = parseObject(q.body);
    if (!body) return badBody();
    Cents amount = 0;
    // readCents returns null when the amount is accepted, otherwise the message for the client.
    // Amounts are in hundredths, so 1.25 arrives as 125.
    if (const char* problem = readCents(body.get(), "amount", kMaxRequestCents, &amount)) {
      return Outcome::failure(kBadRequest, problem);
    }
    return farm_->spreadManure(user, amount, nowMs());
  });
  add("village/acre/fruitingOperate", "POST", true, [this](const HttpRequest& q, int64_t user) {
    Json body = parseObject(q.body);
    if (!body) return badBody();
    Cents amount = 0;
    std::string orderNo;
    // orderNo is checked before amount, so when both are wrong the client gets the general field
    // error.
    if (!readText(body.get(), "orderNo", &orderNo) || orderNo.size() > kMaxOrderNoBytes) return badField();
    if (const char* problem = readCents(body.get(), "amount", kMaxRequestCents, &amount)) {
      return Outcome::failure(kBadRequest, problem);
    }
    return farm_->fruitingOperate(user, amount, orderNo, nowMs());
  });
  add("village/acre/fruitingRecovery", "POST", true, [this](const HttpRequest& q, int64_t user) {
    Json body = parseObject(q.body);
    if (!body) return badBody();
    int64_t id = 0;
    // cJSON holds numbers as doubles, which represent every whole number exactly only up to 2^53;
    // a larger id could silently turn into a neighbouring one.
    if (!readInteger(body.get(), "id", 1, int64_t{1} << 53, &id)) return badField();
    return farm_->recover(user, id);
  });
  add("village/acre/getFruitingRecoveryList", "GET", true,
      [this](const HttpRequest&, int64_t user) { return farm_->recoveryList(user); });
  // This route and the next need no token and give fixed answers, so they work before login and
  // without touching the database.
  add("fit/fit/getPopupNewsList", "GET", false,
      [](const HttpRequest&, int64_t) { return Outcome::success(notices()); });
  add("fit/fit/getVersion", "GET", false,
      [](const HttpRequest&, int64_t) { return Outcome::success(appVersion()); });
}

}  // namespace vkdev
