// Village benchmarks: start-up with a stored session (launch to the first land-list request
// sent, and to the first frame drawn), and the cost of a busy village frame — four open lands,
// every parcel taken (crops growing or plant-here hints bobbing) — against the empty village's
// frame measured in the same run (counter "x_empty").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/app/AppDelegate.h"
#include "core/backend/BackendService.h"
#include "core/map/MainScene.h"
#include "core/map/MainWordMap.h"
#include "core/records/LandDataInfo.h"
#include "core/services/UserService.h"
#include "engine/base/Log.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/gfx/Image.h"
#include "engine/gfx/TMXTiledMap.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Settings.h"
#include "engine/platform/audio/SilentAudio.h"
#include "engine/render/CairoRenderer.h"

namespace {

// Nothing listens on the discard port: requests leave and fail, which is all start-up needs.
constexpr const char* kNoBackend = "http://127.0.0.1:9";

// Process-wide setup shared by the benchmarks: logging and sound are off, writable files go to a
// temporary directory, and requests go to an address where they fail.
struct Environment {
  Environment() {
    engine::setLogEnabled(false);
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vk-bench-village-XXXXXX";
    dir = ::mkdtemp(pattern) ? pattern : "/tmp";
    engine::FileUtils::getInstance()->setWritablePath(dir + "/");
    engine::Settings::getInstance()->reopen();
    engine::FileUtils::getInstance()->setSearchPaths({VK_ASSETS_DIR});
    engine::AudioEngine::useSilentBackend();
    BackendService::getInstance()->setBaseUrl(kNoBackend);
  }
  ~Environment() {
    engine::Settings::getInstance()->close();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string dir;
};

// The static is built on the first call and reused afterwards. Each benchmark calls this before
// touching the engine, so any one of them can run alone under a filter.
Environment& environment() {
  static Environment env;
  return env;
}

// Returns the shared singletons to a starting point between runs. The start-up benchmarks must
// store their token after this call, since it logs the user out, and the frame size is set after
// the stage reset.
void resetStage() {
  UserService::loginOut();
  BackendService::getInstance()->clearAllRequests();
  engine::Stage::getInstance()->reset();
  engine::Stage::getInstance()->getView()->setFrameSize(1080, 1920);
}

// Times the launch with a stored token. Clearing the previous run, storing the token and
// constructing the delegate happen while the clock is paused.
void BM_StartupToLandListSent(benchmark::State& state) {
  environment();
  for (auto _ : state) {
    state.PauseTiming();
    resetStage();
    engine::Settings::getInstance()->setStringForKey(UserService::kTokenKey, "bench-token");
    AppDelegate app;
    app.initContextAttributes();
    state.ResumeTiming();
    app.applicationDidFinishLaunching();
    // A request must still be waiting when the launch returns; otherwise the time would describe a
    // launch that sent nothing.
    if (!BackendService::getInstance()->isWaitingForResponse()) state.SkipWithError("no request sent");
  }
  resetStage();
}
BENCHMARK(BM_StartupToLandListSent)->Unit(benchmark::kMillisecond);

// Extends the timed part by one stage step and one render. The renderer and the image outlive the
// iterations, so constructing them is not measured.
void BM_StartupToFirstFrame(benchmark::State& state) {
  environment();
  engine::CairoRenderer renderer;
  engine::Image frame;
  for (auto _ : state) {
    state.PauseTiming();
    resetStage();
    engine::Settings::getInstance()->setStringForKey(UserService::kTokenKey, "bench-token");
    AppDelegate app;
    app.initContextAttributes();
    state.ResumeTiming();
    app.applicationDidFinishLaunching();
    engine::Stage* stage = engine::Stage::getInstance();
    stage->step(1.f / 60);
    renderer.render(stage->getRunningScene(), engine::Viewport::fromView(*stage->getView()), frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  resetStage();
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond);

// Four open lands; odd parcels wait to be planted (a bobbing hint), even ones grow a crop.
std::string busyVillage() {
  std::string lands = "[";
  for (int grade = 1; grade <= 4; ++grade) {
    lands += std::string(grade > 1 ? "," : "") + "{\"status\":1,\"grade\":" + std::to_string(grade) +
             ",\"landList\":[";
    // Sorts 1, 3 and 5 get status 3, and sorts 2 and 4 get status 5, so the four lands hold 12
    // parcels to plant and 8 growing. Grade 1, sort 2 gets the order number "o12", and no two
    // parcels share one.
    for (int sort = 1; sort <= 5; ++sort) {
      lands += std::string(sort > 1 ? "," : "") + "{\"sort\":" + std::to_string(sort) +
               ",\"grade\":" + std::to_string(grade) + ",\"status\":" + (sort % 2 ? "3" : "5") +
               ",\"orderNo\":\"o" + std::to_string(grade * 10 + sort) + "\"}";
    }
    lands += "]}";
  }
  return lands + "]";
}

// Returns the mean wall time of a step plus a render; frames must be above zero. Each step
// advances the game by a fixed 1/60 second however long drawing takes, so 60 frames cover one
// second of animation.
double frameMillis(MainScene* scene, engine::CairoRenderer& renderer, engine::Image& frame, int frames) {
  engine::Stage* stage = engine::Stage::getInstance();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    stage->step(1.f / 60);
    renderer.render(scene, engine::Viewport::fromView(*stage->getView()), frame);
  }
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / frames;
}

// Measures the empty village and the busy one in the same scene, so their ratio depends less on
// the machine than the raw times do. Everything outside the state loop stays out of the reported
// time.
void BM_BusyVillageFrame(benchmark::State& state) {
  environment();
  resetStage();
  engine::Stage* stage = engine::Stage::getInstance();
  // No AppDelegate runs here, so the design size is set by hand. It has the 9:16 shape of the 1080
  // by 1920 frame, a scale of about 2.61 on both axes.
  stage->getView()->setDesignResolutionSize(414, 736, engine::ResolutionPolicy::NO_BORDER);
  MainScene* scene = MainScene::create("scene/vk-main.tmx", "");
  if (!scene) {
    state.SkipWithError("the village did not load");
    return;
  }
  stage->runWithScene(scene);
  // Show the lands' corner of the map.
  scene->getWordMap()->getTiledMap()->setPosition(0, -300);
  engine::CairoRenderer renderer;
  engine::Image frame;
  // Five unmeasured frames keep first-draw work out of the baseline. The same is done after the
  // lands are loaded.
  frameMillis(scene, renderer, frame, 5);
  const double empty = frameMillis(scene, renderer, frame, 60);

  // The land-list reply's handling, as the scene gets it.
  scene->onLoadMapDataSuccess(busyVillage().c_str());
  frameMillis(scene, renderer, frame, 5);
  for (auto _ : state) {
    stage->step(1.f / 60);
    renderer.render(scene, engine::Viewport::fromView(*stage->getView()), frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  // The busy frame is timed again with the helper that timed the empty one, so the ratio compares
  // like with like: 4 ms empty and 6 ms busy give 1.5. A zero baseline reports 0 instead of
  // dividing by it.
  const double busy = frameMillis(scene, renderer, frame, 60);
  state.counters["empty_ms"] = empty;
  state.counters["x_empty"] = empty > 0 ? busy / empty : 0;
  resetStage();
}
BENCHMARK(BM_BusyVillageFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
