// Costs of the io layer:
// - one request through the asynchronous client, counted until its completion has run in a
//   frame step, against the same request through a plain libcurl easy handle that reuses its
//   connection and is set up the way the client sets up its transfers; both to the same
//   loopback server. The final lines print, for a GET, the ratio of the CPU time per request
//   (goal: at most 1.3) and of the median latency (goal: at most 1.15).
// - what keeping a POST from being sent twice costs: a plain easy-handle POST beside the same
//   POST with the client's pre-request check, with a body read through a function that cannot
//   rewind, and on a fresh connection each time (ratios to the plain one, interleaved too).
// - one durable settings write (a committed, synced SQLite transaction).
// CPU time is the whole process's (CLOCK_PROCESS_CPUTIME_ID, every thread of the client,
// network thread included): the loopback server runs in a child process so its work is not
// counted. The server is held on a CPU of its own and the client on the others: the server runs
// a thread per connection, and where the scheduler happened to put each side's server thread
// (beside the client, where a reply can land before the client even sleeps, or on another
// CPU) otherwise split the runs into two modes that had nothing to do with the client. Another
// CPU is what a phone meets: the reply comes in by interrupt while the client sleeps. The machine running this is usually shared: the ratios come from rounds in which the
// two sides take turns in short blocks (alternating which goes first), so both see the same
// load, and are the medians of the rounds' ratios; the spread of the rounds is printed too.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
const std::string kBody = "{\n\t\"amount\":\t10\n}";

std::string g_baseUrl;

// The server gets the last CPU this process may run on, the client every other one (both share
// the one when there is only one).
bool splitCpus(cpu_set_t* server, cpu_set_t* client) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  *client = allowed;
  CPU_ZERO(server);
  for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    CPU_SET(cpu, server);
    if (CPU_COUNT(&allowed) > 1) CPU_CLR(cpu, client);
    return true;
  }
  return false;
}

std::string startServerProcess() {
  cpu_set_t serverCpus, clientCpus;
  const bool split = splitCpus(&serverCpus, &clientCpus);
  int toParent[2], toChild[2];
  if (::pipe(toParent) != 0 || ::pipe(toChild) != 0) return "";
  const pid_t pid = ::fork();
  if (pid < 0) return "";
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (split) sched_setaffinity(0, sizeof serverCpus, &serverCpus);
    ::close(toParent[0]);
    ::close(toChild[1]);
    vktest::LoopbackServer server;
    server.setReply("GET", "/ping", {200, "{\"code\":0,\"data\":{}}", "application/json", {}});
    server.setReply("POST", "/act", {200, "{\"code\":0,\"data\":{}}", "application/json", {}});
    int port = server.start() ? server.port() : -1;
    (void)!::write(toParent[1], &port, sizeof port);
    char byte;
    while (::read(toChild[0], &byte, 1) > 0) {
    }
    server.stop();
    ::_exit(0);
  }
  ::close(toParent[1]);
  ::close(toChild[0]);  // toChild[1] stays open for the life of this process
  // Before the client exists: its network thread inherits it.
  if (split) sched_setaffinity(0, sizeof clientCpus, &clientCpus);
  int port = -1;
  if (::read(toParent[0], &port, sizeof port) != sizeof port || port <= 0) return "";
  return "http://127.0.0.1:" + std::to_string(port);
}

double processCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e9 + now.tv_nsec;
}

size_t keepBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::vector<char>*>(user);
  body->insert(body->end(), data, data + size * count);
  return size * count;
}

int allowRequest(void*, char*, char*, int, int) { return CURL_PREREQFUNC_OK; }

struct BodyReader {
  const std::string* body;
  size_t offset = 0;
};
size_t readBody(char* buffer, size_t size, size_t count, void* user) {
  auto* reader = static_cast<BodyReader*>(user);
  const size_t n = std::min(size * count, reader->body->size() - reader->offset);
  std::copy_n(reader->body->data() + reader->offset, n, buffer);
  reader->offset += n;
  return n;
}
int refuseSeek(void*, curl_off_t, int) { return CURL_SEEKFUNC_CANTSEEK; }

// How an easy-handle POST is kept from being sent twice.
enum class PostGuard { None, PreRequestCheck, UnrewindableBody, FreshConnection };

// A plain easy handle doing what the client asks of libcurl, on the calling thread.
class EasyGetter {
 public:
  explicit EasyGetter(bool post = false, PostGuard guard = PostGuard::None)
      : easy_(curl_easy_init()), url_(g_baseUrl + (post ? "/act" : "/ping")), post_(post), guard_(guard) {
    curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, keepBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body_);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, 60000L);
    if (!post) {
      curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
      return;
    }
    headers_ = curl_slist_append(headers_, "Content-Type:application/json;charset=UTF-8");
    headers_ = curl_slist_append(headers_, "Expect:");
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_POST, 1L);
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(kBody.size()));
    switch (guard) {
      case PostGuard::UnrewindableBody:
        curl_easy_setopt(easy_, CURLOPT_READFUNCTION, readBody);
        curl_easy_setopt(easy_, CURLOPT_READDATA, &reader_);
        curl_easy_setopt(easy_, CURLOPT_SEEKFUNCTION, refuseSeek);
        break;
      case PostGuard::PreRequestCheck:
        curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, allowRequest);
        [[fallthrough]];
      default:
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, kBody.c_str());
        break;
    }
    if (guard == PostGuard::FreshConnection) {
      curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, 1L);
      curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
    }
  }
  ~EasyGetter() {
    curl_easy_cleanup(easy_);
    curl_slist_free_all(headers_);
  }
  EasyGetter(const EasyGetter&) = delete;
  EasyGetter& operator=(const EasyGetter&) = delete;

  bool get() {
    body_.clear();
    reader_.offset = 0;
    if (curl_easy_perform(easy_) != CURLE_OK) return false;
    long code = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    return code == 200 && !body_.empty();
  }

 private:
  CURL* easy_;
  std::string url_;
  bool post_;
  PostGuard guard_;
  curl_slist* headers_ = nullptr;
  BodyReader reader_{&kBody};
  std::vector<char> body_;
  char error_[CURL_ERROR_SIZE] = {0};
};

// The same request through the engine's client, as a game's frame loop would wait for it:
// sleep in the client's wait, then step the stage, which runs the completion.
class AsyncGetter {
 public:
  explicit AsyncGetter(bool post = false) : url_(g_baseUrl + (post ? "/act" : "/ping")), post_(post) {}

  bool get() {
    auto* request = new engine::HttpRequest;
    request->setUrl(url_);
    if (post_) {
      request->setRequestType(engine::HttpRequest::Type::POST);
      request->setHeaders({"Content-Type:application/json;charset=UTF-8"});
      request->setRequestData(kBody.data(), kBody.size());
    } else {
      request->setRequestType(engine::HttpRequest::Type::GET);
    }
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
  bool post_;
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

void BM_AsyncClientPost(benchmark::State& state) {
  AsyncGetter getter(true);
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

// One block of requests: process CPU spent on it and each request's latency. False when a
// request failed.
template <typename Getter>
bool runBlock(Getter& getter, double* cpuNs, std::vector<double>* latenciesNs) {
  const double cpuStart = processCpuNs();
  for (int i = 0; i < kRequestsPerBlock; ++i) {
    const auto start = Clock::now();
    if (!getter.get()) return false;
    latenciesNs->push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
  }
  *cpuNs += processCpuNs() - cpuStart;
  return true;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void printLine(const char* what, const std::vector<double>& ratios, const std::vector<double>& asyncUs,
               const std::vector<double>& easyUs, const char* goal) {
  const auto spread = std::minmax_element(ratios.begin(), ratios.end());
  std::printf("http async/easy %s: %.2f (median of %d rounds of %d requests a side, rounds %.2f-%.2f; "
              "async %.1f us, easy %.1f us; goal <= %s)\n",
              what, median(ratios), kRounds, kBlocksPerRound * kRequestsPerBlock, *spread.first, *spread.second,
              median(asyncUs), median(easyUs), goal);
}

// The paired comparison behind the final lines. False when a request failed.
bool printRatios() {
  EasyGetter easy;
  AsyncGetter async;
  if (!warmUp(easy) || !warmUp(async)) return false;
  std::vector<double> cpuRatios, latencyRatios, easyCpuUs, asyncCpuUs, easyP50Us, asyncP50Us;
  constexpr int kPerRound = kBlocksPerRound * kRequestsPerBlock;
  for (int round = 0; round < kRounds; ++round) {
    double easyCpu = 0, asyncCpu = 0;
    std::vector<double> easyLatency, asyncLatency;
    // Short blocks taking turns, so that a burst of load on the machine falls on both sides.
    for (int block = 0; block < kBlocksPerRound; ++block) {
      const bool easyFirst = (round + block) % 2 == 0;
      for (int side = 0; side < 2; ++side) {
        const bool ok = (side == 0) == easyFirst ? runBlock(easy, &easyCpu, &easyLatency)
                                                 : runBlock(async, &asyncCpu, &asyncLatency);
        if (!ok) return false;
      }
    }
    easyCpuUs.push_back(easyCpu / kPerRound / 1000);
    asyncCpuUs.push_back(asyncCpu / kPerRound / 1000);
    cpuRatios.push_back(asyncCpu / easyCpu);
    easyP50Us.push_back(median(easyLatency) / 1000);
    asyncP50Us.push_back(median(asyncLatency) / 1000);
    latencyRatios.push_back(asyncP50Us.back() / easyP50Us.back());
  }
  printLine("CPU per request", cpuRatios, asyncCpuUs, easyCpuUs, "1.3");
  printLine("p50 latency", latencyRatios, asyncP50Us, easyP50Us, "1.15");
  return true;
}

// What each way of keeping a POST from going out twice costs beside a plain POST, in the same
// interleaved rounds (no goal: it backs the choice of the pre-request check).
bool printPostGuardCosts() {
  constexpr int kGuardRounds = 11, kGuardBlocks = 5;
  const PostGuard guards[] = {PostGuard::PreRequestCheck, PostGuard::UnrewindableBody, PostGuard::FreshConnection};
  const char* const names[] = {"pre-request check (chosen)", "unrewindable body", "fresh connection"};
  EasyGetter plain(true);
  if (!warmUp(plain)) return false;
  for (size_t g = 0; g < 3; ++g) {
    EasyGetter guarded(true, guards[g]);
    if (!warmUp(guarded)) return false;
    std::vector<double> cpuRatios, latencyRatios;
    for (int round = 0; round < kGuardRounds; ++round) {
      double plainCpu = 0, guardedCpu = 0;
      std::vector<double> plainLatency, guardedLatency;
      for (int block = 0; block < kGuardBlocks; ++block) {
        const bool plainFirst = (round + block) % 2 == 0;
        for (int side = 0; side < 2; ++side) {
          const bool ok = (side == 0) == plainFirst ? runBlock(plain, &plainCpu, &plainLatency)
                                                    : runBlock(guarded, &guardedCpu, &guardedLatency);
          if (!ok) return false;
        }
      }
      cpuRatios.push_back(guardedCpu / plainCpu);
      latencyRatios.push_back(median(guardedLatency) / median(plainLatency));
    }
    std::printf("easy POST with %s / plain POST: CPU per request %.2f, p50 latency %.2f (median of %d rounds)\n",
                names[g], median(cpuRatios), median(latencyRatios), kGuardRounds);
  }
  return true;
}

}  // namespace

BENCHMARK(BM_EasyHandleReused)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AsyncClientToCompletion)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AsyncClientPost)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsWrite)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  engine::setLogEnabled(false);
  // Before any thread exists: the child is a plain copy of this process.
  g_baseUrl = startServerProcess();
  if (g_baseUrl.empty()) {
    std::printf("http async/easy: not measured, the loopback server did not start\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const bool ok = printPostGuardCosts() && printRatios();
  if (!ok) std::printf("http async/easy: not measured, a request failed\n");
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
