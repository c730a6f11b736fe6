// Requests per second of vk-devserver with 8 concurrent keep-alive clients: the land list
// (token check, one joined query, JSON of 4 lands x 5 parcels) against the version endpoint
// (no token, no database) of the same server in the same run. Prints the ratio of the medians
// of five repetitions, interleaved at random: the machine is shared and single runs are noisy.
#include "devserver/Server.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kClients = 8;

vkdev::Server* gServer = nullptr;
std::string gToken;

void requestLoop(benchmark::State& state, const char* path, bool withToken) {
  httplib::Client client("127.0.0.1", gServer->port());
  client.set_keep_alive(true);
  httplib::Headers headers;
  if (withToken) headers.emplace("f-token", gToken);
  for (auto _ : state) {
    auto result = client.Get(path, headers);
    if (!result || result->status != 200) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(result->body.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_TrivialEndpoint(benchmark::State& state) {
  requestLoop(state, "/dz/bteu/fit/fit/getVersion?type=android", false);
}
void BM_LandList(benchmark::State& state) {
  requestLoop(state, "/dz/bteu/village/acre/getVillageMemberAcre", true);
}
BENCHMARK(BM_TrivialEndpoint)->Threads(kClients)->UseRealTime()->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LandList)->Threads(kClients)->UseRealTime()->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);

// Console output plus the requests per second of each benchmark, for the ratio.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      auto rate = run.counters.find("items_per_second");
      if (rate != run.counters.end()) rates[run.benchmark_name()] = rate->second.value;
    }
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "vk-bench-devserver";
  fs::remove_all(dir);
  fs::create_directories(dir);

  vkdev::ServerOptions options;
  options.dbPath = (dir / "devserver.db").string();
  options.passwordCost = vkdev::PasswordCost::minimum();
  options.log = [](const std::string&) {};  // the line is still built; only the write is skipped
  vkdev::Server server(options);
  std::string error;
  if (!server.bind(&error)) {
    std::fprintf(stderr, "bench_devserver: %s\n", error.c_str());
    return 1;
  }
  server.start();
  gServer = &server;
  server.accounts().addUser("13800000000", "bench-pass", "");
  int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  vkdev::Outcome login = server.accounts().login("13800000000", "bench-pass", now);
  gToken = cJSON_GetObjectItem(login.data.get(), "token")->valuestring;
  // Open a land and plant one parcel so the list carries every parcel state.
  server.farm().reclaim(1, "FOODSTUFF_LAND", now);
  server.farm().cultivate(1, 1, 1, now);

  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  double trivial = 0, list = 0;
  for (const auto& [name, rate] : reporter.rates) {
    if (name.rfind("BM_TrivialEndpoint", 0) == 0) trivial = rate;
    if (name.rfind("BM_LandList", 0) == 0) list = rate;
  }
  if (trivial > 0 && list > 0) {
    std::printf("land list / trivial endpoint: %.0f / %.0f requests/s = %.2f (goal >= 0.50)\n", list, trivial,
                list / trivial);
  }
  server.stop();
  fs::remove_all(dir);
  return 0;
}
