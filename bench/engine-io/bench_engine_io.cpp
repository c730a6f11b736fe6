// Costs of the io layer:
// - one GET through the asynchronous client, counted until its completion has run in a frame
//   step, against the same GET through a plain libcurl easy handle that reuses its connection
//   and is set up the way the client sets up its transfers; both to the same loopback server.
//   The final line prints their ratio (goal: at most 1.3).
// - one durable settings write (a committed, synced SQLite transaction).
// The machine running this is usually shared: the ratio comes from rounds in which the two
// sides take turns in short blocks (alternating which goes first), so both see the same load,
// and is the median of the rounds' ratios; the spread of the rounds is printed with it.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/Stage.h"
#include "engine/io/FileUtils.h"
#include "engine/io/HttpClient.h"
#include "engine/io/HttpRequest.h"
#include "engine/io/HttpResponse.h"
#include "engine/io/Settings.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUpRequests = 200;
constexpr int kRounds = 21;
constexpr int kBlocksPerRound = 15;
constexpr int kRequestsPerBlock = 20;

vktest::LoopbackServer& server() {
  static vktest::LoopbackServer* s = [] {
    auto* created = new vktest::LoopbackServer;
    created->setReply("GET", "/ping", {200, "{\"code\":0,\"data\":{}}", "application/json", {}});
    if (!created->start()) std::fprintf(stderr, "cannot start the loopback server\n");
    return created;
  }();
  return *s;
}

std::string pingUrl() { return server().baseUrl() + "/ping"; }

size_t keepBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::vector<char>*>(user);
  body->insert(body->end(), data, data + size * count);
  return size * count;
}

// A plain easy handle doing what the client asks of libcurl for a GET, on the calling thread.
class EasyGetter {
 public:
  EasyGetter() : easy_(curl_easy_init()), url_(pingUrl()) {
    curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, keepBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body_);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
  }
  ~EasyGetter() { curl_easy_cleanup(easy_); }
  EasyGetter(const EasyGetter&) = delete;
  EasyGetter& operator=(const EasyGetter&) = delete;

  bool get() {
    body_.clear();
    if (curl_easy_perform(easy_) != CURLE_OK) return false;
    long code = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    return code == 200 && !body_.empty();
  }

 private:
  CURL* easy_;
  std::string url_;
  std::vector<char> body_;
  char error_[CURL_ERROR_SIZE] = {0};
};

// The same GET through the engine's client, as a game's frame loop would wait for it: sleep on
// the client's signal, then step the stage, which runs the completion.
class AsyncGetter {
 public:
  AsyncGetter() : url_(pingUrl()) {}

  bool get() {
    auto* request = new engine::HttpRequest;
    request->setUrl(url_);
    request->setRequestType(engine::HttpRequest::Type::GET);
    bool answered = false, ok = false;
    request->setResponseCallback([&](engine::HttpClient*, engine::HttpResponse* response) {
      answered = true;
      ok = response->getResponseCode() == 200 && !response->getResponseData().empty();
    });
    client_->send(request);
    request->release();
    while (!answered && client_->pendingCount() > 0) {
      client_->waitForCompletion(std::chrono::milliseconds(100));
      stage_->step(0.f);
    }
    return ok;
  }

 private:
  engine::HttpClient* client_ = engine::HttpClient::getInstance();
  engine::Stage* stage_ = engine::Stage::getInstance();
  std::string url_;
};

template <typename Getter>
bool warmUp(Getter& getter) {
  for (int i = 0; i < kWarmUpRequests; ++i) {
    if (!getter.get()) return false;
  }
  return true;
}

template <typename Getter>
void runRequests(benchmark::State& state, Getter& getter) {
  if (!warmUp(getter)) {
    state.SkipWithError("request failed");
    return;
  }
  for (auto _ : state) {
    if (!getter.get()) {
      state.SkipWithError("request failed");
      break;
    }
  }
}

void BM_EasyHandleReused(benchmark::State& state) {
  EasyGetter getter;
  runRequests(state, getter);
}

void BM_AsyncClientToCompletion(benchmark::State& state) {
  AsyncGetter getter;
  runRequests(state, getter);
}

void BM_SettingsWrite(benchmark::State& state) {
  static vktest::TempDir* tmp = new vktest::TempDir;
  engine::FileUtils::getInstance()->setWritablePath(tmp->path());
  engine::Settings* settings = engine::Settings::getInstance();
  settings->reopen();
  long i = 0;
  const std::string profile(400, 'p');
  for (auto _ : state) {
    if (!settings->setStringForKey("game_user_info", profile + std::to_string(i++))) state.SkipWithError("write failed");
  }
}

// Nanoseconds spent on one block of requests, or a negative value when a request failed.
template <typename Getter>
double blockNs(Getter& getter) {
  const auto start = Clock::now();
  for (int i = 0; i < kRequestsPerBlock; ++i) {
    if (!getter.get()) return -1;
  }
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The paired comparison behind the final line. False when a request failed.
bool printRatio() {
  EasyGetter easy;
  AsyncGetter async;
  if (!warmUp(easy) || !warmUp(async)) return false;
  std::vector<double> easyNs, asyncNs, ratios;
  constexpr int kPerRound = kBlocksPerRound * kRequestsPerBlock;
  for (int round = 0; round < kRounds; ++round) {
    double e = 0, a = 0;
    // Short blocks taking turns, so that a burst of load on the machine falls on both sides.
    for (int block = 0; block < kBlocksPerRound; ++block) {
      const bool easyFirst = (round + block) % 2 == 0;
      const double first = easyFirst ? blockNs(easy) : blockNs(async);
      const double second = easyFirst ? blockNs(async) : blockNs(easy);
      if (first < 0 || second < 0) return false;
      e += easyFirst ? first : second;
      a += easyFirst ? second : first;
    }
    easyNs.push_back(e / kPerRound);
    asyncNs.push_back(a / kPerRound);
    ratios.push_back(a / e);
  }
  const auto spread = std::minmax_element(ratios.begin(), ratios.end());
  std::printf("http async/easy ratio: %.2f (median of %d rounds of %d requests each, rounds %.2f-%.2f; "
              "async %.1f us, easy %.1f us per request; goal <= 1.3)\n",
              median(ratios), kRounds, kPerRound, *spread.first, *spread.second, median(asyncNs) / 1000,
              median(easyNs) / 1000);
  return true;
}

}  // namespace

BENCHMARK(BM_EasyHandleReused)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AsyncClientToCompletion)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SettingsWrite)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  engine::setLogEnabled(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const bool ok = printRatio();
  if (!ok) std::printf("http async/easy ratio: not measured, a request failed\n");
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
