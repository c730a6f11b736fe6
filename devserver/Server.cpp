#include "devserver/Server.h"

#include "devserver/JsonWriter.h"
#include "devserver/Rules.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <utility>

namespace vkdev {

namespace {

constexpr const char* kPrefix = "/dz/bteu/";
constexpr size_t kMaxPhoneBytes = 64;
constexpr size_t kMaxPasswordBytes = 1024;
constexpr size_t kMaxOrderNoBytes = 64;
constexpr size_t kMaxLoggedPathBytes = 200;
constexpr int kListenBacklog = 512;

// Per-request facts for the log line; each request runs start to finish on one worker thread.
thread_local std::chrono::steady_clock::time_point tRequestStart;
thread_local int tEnvelopeCode = -1;

Outcome badBody() { return Outcome::failure(kBadRequest, "请求参数格式错误"); }
Outcome badField() { return Outcome::failure(kBadRequest, "参数错误"); }

// A path as it may appear in a log: control bytes replaced, long paths cut.
std::string loggablePath(const std::string& path) {
  std::string out;
  for (char c : path.substr(0, kMaxLoggedPathBytes)) {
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

}  // namespace

Server::Server(ServerOptions options) : options_(std::move(options)) {}

Server::~Server() {
  stop();
  if (background_.joinable()) background_.join();
}

int64_t Server::nowMs() const {
  if (options_.clockMs) return options_.clockMs();
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool Server::bind(std::string* error) {
  if (!initCrypto()) {
    *error = "libsodium failed to initialise";
    return false;
  }
  db_ = Database::open(options_.dbPath, error);
  if (!db_) return false;
  accounts_ = std::make_unique<Accounts>(*db_, options_.passwordCost, options_.tokenTtlSeconds * 1000);
  farm_ = std::make_unique<Farm>(*db_, options_.growSeconds * 1000);
  addRoutes();

  // Without TCP_NODELAY a keep-alive client waits out delayed ACKs (about 40 ms a request);
  // the library's default of 5 requests per connection would force constant reconnects.
  http_.set_tcp_nodelay(true);
  http_.set_keep_alive_max_count(100000);
  http_.set_payload_max_length(options_.maxBodyBytes);
  size_t threads = options_.workerThreads;
  http_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };

  auto handler = [this](const httplib::Request& q, httplib::Response& r) { dispatch(q, r); };
  http_.Get(".*", handler);
  http_.Post(".*", handler);
  http_.Put(".*", handler);
  http_.Delete(".*", handler);
  http_.Patch(".*", handler);
  http_.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    tRequestStart = std::chrono::steady_clock::now();
    tEnvelopeCode = -1;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Replies the library makes by itself (413, a malformed request line, an unknown method)
  // still carry the envelope.
  http_.set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request&,
                                                                   httplib::Response& r) {
    if (!r.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    if (r.status == 413) {
      writeEnvelope(r, Outcome::failure(kTooLarge, "请求内容过大"));
    } else if (r.status == 404) {
      writeEnvelope(r, Outcome::failure(kNotFound, "接口不存在"));
    } else if (r.status < 500) {
      writeEnvelope(r, Outcome::failure(kBadRequest, "请求格式错误"));
    } else {
      writeEnvelope(r, Outcome::failure(kServerError, "服务器繁忙,请稍后再试"));
    }
    return httplib::Server::HandlerResponse::Handled;
  }));
  http_.set_logger([this](const httplib::Request& q, const httplib::Response& r) { logRequest(q, r); });

  // The library listens with a backlog of 5, so a burst of new connections (32 players
  // tapping at once) overflows the accept queue and clients see resets. Keep the listening
  // socket and raise the backlog once it is bound; listen() again only changes the backlog.
  socket_t listening = INVALID_SOCKET;
  http_.set_socket_options([&listening](socket_t sock) {
    httplib::default_socket_options(sock);
    listening = sock;
  });
  if (options_.port == 0) {
    port_ = http_.bind_to_any_port(options_.host);
  } else {
    port_ = http_.bind_to_port(options_.host, options_.port) ? options_.port : -1;
  }
  if (port_ < 0) {
    *error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port);
    return false;
  }
  if (listening != INVALID_SOCKET) ::listen(listening, kListenBacklog);
  return true;
}

bool Server::run() {
  {
    std::lock_guard<std::mutex> lock(runMutex_);
    if (stopping_ || port_ < 0) return stopping_;
    running_ = true;
  }
  bool ok = http_.listen_after_bind();
  {
    std::lock_guard<std::mutex> lock(runMutex_);
    running_ = false;
  }
  runDone_.notify_all();
  return ok || stopping_;
}

void Server::start() {
  background_ = std::thread([this] { run(); });
}

void Server::stop() {
  stopping_ = true;
  std::unique_lock<std::mutex> lock(runMutex_);
  // The library ignores stop() until its accept loop has begun, so wait for that first.
  while (running_ && !http_.is_running()) {
    lock.unlock();
    std::this_thread::yield();
    lock.lock();
  }
  if (!running_) return;
  http_.stop();
  runDone_.wait(lock, [this] { return !running_; });
}

void Server::writeEnvelope(httplib::Response& response, Outcome outcome) {
  if (outcome.dataText.empty() && outcome.data) {
    outcome.dataText = printCompact(outcome.data.get());
    if (outcome.dataText.empty()) {  // cJSON ran out of memory
      response.status = 500;
      outcome = Outcome::failure(kServerError, "服务器繁忙,请稍后再试");
    }
  }
  JsonWriter envelope;
  envelope.beginObject().key("code").number(outcome.code).key("message").text(outcome.message).key("data");
  if (outcome.dataText.empty()) {
    envelope.null();
  } else {
    envelope.raw(outcome.dataText);
  }
  envelope.endObject();
  response.set_content(envelope.take(), "application/json;charset=UTF-8");
  tEnvelopeCode = outcome.code;
}

void Server::logRequest(const httplib::Request& request, const httplib::Response& response) {
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tRequestStart).count();
  if (tEnvelopeCode == -1 && response.status < 400) ms = 0;
  char tail[96];
  std::snprintf(tail, sizeof tail, " %d code=%d %.2fms", response.status, tEnvelopeCode, ms);
  std::string line = request.method + " " + loggablePath(request.path) + tail;
  tEnvelopeCode = -1;
  std::lock_guard<std::mutex> lock(logMutex_);
  if (options_.log) {
    options_.log(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

void Server::dispatch(const httplib::Request& request, httplib::Response& response) {
  auto route = routes_.find(request.path);
  if (route == routes_.end()) {
    response.status = 404;
    writeEnvelope(response, Outcome::failure(kNotFound, "接口不存在"));
    return;
  }
  if (request.method != route->second.method) {
    response.status = 405;
    writeEnvelope(response, Outcome::failure(kMethodNotAllowed, "请求方式不支持"));
    return;
  }
  try {
    int64_t userId = 0;
    if (route->second.needsToken) {
      auto user = accounts_->authenticate(request.get_header_value("f-token"), nowMs());
      if (!user) {
        writeEnvelope(response, Outcome::failure(kTokenInvalid, "登录已失效,请重新登录"));
        return;
      }
      userId = *user;
    }
    writeEnvelope(response, route->second.run(request, userId));
  } catch (const std::exception& e) {
    {
      std::lock_guard<std::mutex> lock(logMutex_);
      std::string line = std::string("storage error: ") + e.what();
      if (options_.log) {
        options_.log(line);
      } else {
        std::fprintf(stderr, "%s\n", line.c_str());
      }
    }
    response.status = 500;
    writeEnvelope(response, Outcome::failure(kServerError, "服务器繁忙,请稍后再试"));
  }
}

void Server::addRoutes() {
  auto add = [this](const char* path, const char* method, bool needsToken,
                    std::function<Outcome(const httplib::Request&, int64_t)> run) {
    routes_[std::string(kPrefix) + path] = Route{method, needsToken, std::move(run)};
  };

  add("member/account/pwdPhoneLogin", "POST", false, [this](const httplib::Request& q, int64_t) {
    Json body = parseObject(q.body);
    if (!body) return badBody();
    std::string phone, pwd;
    if (!readText(body.get(), "phone", &phone) || !readText(body.get(), "pwd", &pwd)) return badField();
    if (phone.empty() || phone.size() > kMaxPhoneBytes || pwd.size() > kMaxPasswordBytes) return badField();
    return accounts_->login(phone, pwd, nowMs());
  });
  add("member/member/getPersonalInfo", "GET", true, [this](const httplib::Request&, int64_t user) {
    Json profile = accounts_->profile(user);
    if (!profile) return Outcome::failure(kTokenInvalid, "登录已失效,请重新登录");
    return Outcome::success(std::move(profile));
  });
  add("village/acre/getVillageMemberAcre", "GET", true,
      [this](const httplib::Request&, int64_t user) { return farm_->landList(user, nowMs()); });
  add("village/acre/villageReclamation", "GET", true, [this](const httplib::Request& q, int64_t user) {
    if (!q.has_param("villageAcreGradeEnum")) return badField();
    return farm_->reclaim(user, q.get_param_value("villageAcreGradeEnum"), nowMs());
  });
  add("village/acre/exchangeVillageAcre", "POST", true, [this](const httplib::Request& q, int64_t user) {
    Json body = parseObject(q.body);
    if (!body) return badBody();
    int64_t grade = 0, sort = 0;
    if (!readInteger(body.get(), "grade", 1, kLandGrades, &grade) ||
        !readInteger(body.get(), "sort", 1, kParcelsPerLand, &sort)) {
      return badField();
    }
    return farm_->cultivate(user, static_cast<int>(grade), static_cast<int>(sort), nowMs());
  });
  add("village/acre/harvestOperation", "POST", true, [this](const httplib::Request& q, int64_t user) {
    Json body = parseObject(q.body);
    if (!body) return badBody();
    std::string orderNo;
    if (!readText(body.get(), "orderNo", &orderNo) || orderNo.size() > kMaxOrderNoBytes) return badField();
    return farm_->harvest(user, orderNo, nowMs());
  });
  add("village/manure/spreadManure", "POST", true, [this](const httplib::Request& q, int64_t user) {
    Json body = parseObject(q.body);
    if (!body) return badBody();
    double amount = 0;
    if (!readNumber(body.get(), "amount", &amount)) return badField();
    return farm_->spreadManure(user, amount, nowMs());
  });
  add("village/acre/fruitingOperate", "POST", true, [this](const httplib::Request& q, int64_t user) {
    Json body = parseObject(q.body);
    if (!body) return badBody();
    double amount = 0;
    std::string orderNo;
    if (!readNumber(body.get(), "amount", &amount) || !readText(body.get(), "orderNo", &orderNo) ||
        orderNo.size() > kMaxOrderNoBytes) {
      return badField();
    }
    return farm_->fruitingOperate(user, amount, orderNo, nowMs());
  });
  add("village/acre/fruitingRecovery", "POST", true, [this](const httplib::Request& q, int64_t user) {
    Json body = parseObject(q.body);
    if (!body) return badBody();
    int64_t id = 0;
    if (!readInteger(body.get(), "id", 1, int64_t{1} << 53, &id)) return badField();
    return farm_->recover(user, id);
  });
  add("village/acre/getFruitingRecoveryList", "GET", true,
      [this](const httplib::Request&, int64_t user) { return farm_->recoveryList(user); });
  add("fit/fit/getPopupNewsList", "GET", false,
      [](const httplib::Request&, int64_t) { return Outcome::success(notices()); });
  add("fit/fit/getVersion", "GET", false,
      [](const httplib::Request&, int64_t) { return Outcome::success(appVersion()); });
}

}  // namespace vkdev
