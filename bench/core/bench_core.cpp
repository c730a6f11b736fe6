// Speed of reading backend replies: the land list into records against one plain cJSON parse
// of the same text, and the reply envelope's cost per reply. Prints ratios to the baseline.
#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/backend/BaseApi.h"
#include "core/records/LandDataInfo.h"
#include "engine/base/Log.h"

namespace {

// Four lands of five parcels each, as the land-list reply's "data" carries them.
std::string landListText() {
  std::string text = "[";
  for (int land = 1; land <= 4; ++land) {
    if (land > 1) text += ",";
    text += R"({"toolStr":"hoe","toolNumber":)" + std::to_string(land * 3) + R"(,"status":1,"grade":)" +
            std::to_string(land) + R"(,"name":"land )" + std::to_string(land) +
            R"(","needVillagePoints":30,"needVillagePointsNutrient":1.5,"produceVillagePoints":7.25,"landList":[)";
    for (int parcel = 0; parcel < 5; ++parcel) {
      if (parcel > 0) text += ",";
      text += R"({"fruitingAmount":3.5,"grade":)" + std::to_string(land) + R"(,"isCanFruiting":1,"name":"parcel",)" +
              R"("orderNo":"ORD-)" + std::to_string(land * 100 + parcel) + R"(","sort":)" + std::to_string(parcel) +
              R"(,"status":)" + std::to_string(3 + parcel % 4) + R"(,"villagePoints":12.25})";
    }
    text += "]}";
  }
  return text + "]";
}

const std::string kLands = landListText();
const std::string kSuccessReply = R"({"code":0,"message":"ok","data":)" + kLands + "}";
const std::string kErrorReply = R"({"code":500,"message":"系统繁忙"})";

void PlainParse(benchmark::State& state) {
  for (auto _ : state) {
    cJSON* document = cJSON_Parse(kLands.c_str());
    benchmark::DoNotOptimize(document);
    cJSON_Delete(document);
  }
}
BENCHMARK(PlainParse);

// What a caller of the records does with the land-list text: one record per land element.
void LandRecordsFromElements(benchmark::State& state) {
  for (auto _ : state) {
    cJSON* document = cJSON_Parse(kLands.c_str());
    std::vector<std::unique_ptr<LandDataInfo>> lands;
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, document) {
      auto land = std::make_unique<LandDataInfo>();
      land->readFrom(element);
      lands.push_back(std::move(land));
    }
    benchmark::DoNotOptimize(lands.data());
    cJSON_Delete(document);
  }
}
BENCHMARK(LandRecordsFromElements);

// The same through text: each land element printed back and handed to parseJson.
void LandRecordsThroughText(benchmark::State& state) {
  for (auto _ : state) {
    cJSON* document = cJSON_Parse(kLands.c_str());
    std::vector<std::unique_ptr<LandDataInfo>> lands;
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, document) {
      char* printed = cJSON_PrintUnformatted(element);
      auto land = std::make_unique<LandDataInfo>();
      if (land->parseJson(std::string(printed)) == 0) lands.push_back(std::move(land));
      cJSON_free(printed);
    }
    benchmark::DoNotOptimize(lands.data());
    cJSON_Delete(document);
  }
}
BENCHMARK(LandRecordsThroughText);

class EnvelopeProbe : public BaseApi {};

void EnvelopeSuccessWithLands(benchmark::State& state) {
  EnvelopeProbe request;
  size_t bytes = 0;
  request.setCallback(nullptr, [&bytes](const char* text) { bytes += text ? 1 : 0; }, nullptr);
  for (auto _ : state) request.onResponded(kSuccessReply);
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(EnvelopeSuccessWithLands);

void EnvelopeError(benchmark::State& state) {
  EnvelopeProbe request;
  int code = 0;
  request.setCallback(nullptr, nullptr, [&code](int c, const char*) { code += c; });
  for (auto _ : state) request.onResponded(kErrorReply);
  benchmark::DoNotOptimize(code);
}
BENCHMARK(EnvelopeError);

// Keeps each run's time per iteration so main can print ratios to the baselines.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) nanos[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> nanos;
};

}  // namespace

int main(int argc, char** argv) {
  engine::setLogEnabled(false);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&reporter](const char* name, const char* baseline) {
    auto a = reporter.nanos.find(name);
    auto b = reporter.nanos.find(baseline);
    if (a != reporter.nanos.end() && b != reporter.nanos.end() && b->second > 0)
      std::printf("ratio %s / %s = %.2f\n", name, baseline, a->second / b->second);
  };
  std::printf("land list: %zu bytes, 4 lands x 5 parcels\n", kLands.size());
  ratio("LandRecordsFromElements", "PlainParse");
  ratio("LandRecordsThroughText", "PlainParse");
  ratio("EnvelopeSuccessWithLands", "PlainParse");
  benchmark::Shutdown();
  return 0;
}
