// Costs of the io layer:
// - one GET through the asynchronous client, counted until its completion has run in a frame
//   step, against the same GET through a plain libcurl easy handle reusing its connection;
//   both to the same loopback server. The final line prints their ratio (goal: at most 1.3).
// - one durable settings write (a committed, synced SQLite transaction).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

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

vktest::LoopbackServer& server() {
  static vktest::LoopbackServer* s = [] {
    auto* created = new vktest::LoopbackServer;
    created->setReply("GET", "/ping", {200, "{\"code\":0,\"data\":{}}", "application/json", {}});
    if (!created->start()) std::fprintf(stderr, "cannot start the loopback server\n");
    return created;
  }();
  return *s;
}

double g_asyncNs = 0, g_easyNs = 0;

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_EasyHandleReused(benchmark::State& state) {
  const std::string url = server().baseUrl() + "/ping";
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_perform(easy);  // opens the connection
  for (auto _ : state) {
    if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
  }
  curl_easy_cleanup(easy);
}

void BM_AsyncClientToCompletion(benchmark::State& state) {
  const std::string url = server().baseUrl() + "/ping";
  engine::HttpClient* client = engine::HttpClient::getInstance();
  engine::Stage* stage = engine::Stage::getInstance();
  int done = 0;
  auto once = [&] {
    auto* request = new engine::HttpRequest;
    request->setUrl(url);
    request->setRequestType(engine::HttpRequest::Type::GET);
    request->setResponseCallback([&done](engine::HttpClient*, engine::HttpResponse* response) {
      if (response->getResponseCode() == 200) ++done;
    });
    const int before = done;
    client->send(request);
    request->release();
    // The frame loop sleeps on the client's signal instead of spinning.
    while (done == before && client->pendingCount() > 0) {
      client->waitForCompletion(std::chrono::milliseconds(100));
      stage->step(0.f);
    }
    return done != before;
  };
  once();  // opens the connection
  for (auto _ : state) {
    if (!once()) state.SkipWithError("request failed");
  }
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

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // The median of the repetitions: this machine is shared, single runs are noisy.
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      double ns = run.iterations ? run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations) : 0;
      if (run.run_name.function_name == "BM_AsyncClientToCompletion") g_asyncNs = ns;
      if (run.run_name.function_name == "BM_EasyHandleReused") g_easyNs = ns;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

BENCHMARK(BM_EasyHandleReused)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AsyncClientToCompletion)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SettingsWrite)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  engine::setLogEnabled(false);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_asyncNs > 0 && g_easyNs > 0) {
    std::printf("http async/easy ratio: %.2f (async %.1f us, easy %.1f us per request; goal <= 1.3)\n",
                g_asyncNs / g_easyNs, g_asyncNs / 1000, g_easyNs / 1000);
  }
  benchmark::Shutdown();
  return 0;
}
