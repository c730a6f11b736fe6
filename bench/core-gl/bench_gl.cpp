// The GL renderer on the real village at 1080 × 1920 (the busy village of bench_village with
// the game's HUD): draw calls, state changes, and texture and vertex bytes sent per frame for
// the village at rest, dragged, pinch-zoomed, with a dialog open and with coins flying (the
// figures after the first frame, which uploads everything); and the CPU time the calling
// thread spends submitting a dragged frame against the cairo renderer drawing the same frame,
// interleaved in one run (bench/support/Figures.h). The submission is timed from the start of
// the frame (record and replay) until the last GL call returns; glFinish, which waits for
// llvmpipe's own threads to draw, runs untimed before every timed call of either side, so no
// side is timed while llvmpipe still draws. llvmpipe's drawing time (the wall time of that
// glFinish) is printed without a goal: it says nothing about a phone's GPU.
// With VK_BENCH_GL_SHOTS=DIR every case also saves its last frame as a PNG there; with
// VK_BENCH_GL_TRACE=1 it prints its last frame's draw calls (what each drew from, the draw
// commands it covered), to see what breaks a batch.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/Figures.h"
#include "core/app/AppDelegate.h"
#include "core/backend/BackendService.h"
#include "core/farm/DialogParts.h"
#include "core/farm/OpenLandDilaog.h"
#include "core/hud/CoinAnimationLayer.h"
#include "core/hud/GameMainView.h"
#include "core/hud/MainSceneHud.h"
#include "core/map/MainScene.h"
#include "core/map/MainWordMap.h"
#include "core/records/LandDataInfo.h"
#include "core/services/UserService.h"
#include "engine/base/Log.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/gfx/TMXTiledMap.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Settings.h"
#include "engine/platform/audio/SilentAudio.h"
#include "engine/render/CairoRenderer.h"
#include "engine/render/FrameRecorder.h"
#include "engine/render/gl/GlOffscreen.h"

namespace {

constexpr int kRounds = 31;

struct Environment {
  Environment() {
    engine::setLogEnabled(false);
    char pattern[] = "/tmp/vk-bench-gl-XXXXXX";
    dir = ::mkdtemp(pattern) ? pattern : "/tmp";
    engine::FileUtils::getInstance()->setWritablePath(dir + "/");
    engine::Settings::getInstance()->reopen();
    engine::FileUtils::getInstance()->setSearchPaths({VK_ASSETS_DIR});
    engine::AudioEngine::useSilentBackend();
    BackendService::getInstance()->setBaseUrl("http://127.0.0.1:9");
  }
  ~Environment() {
    engine::Settings::getInstance()->close();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string dir;
};

// Four open lands; odd parcels wait to be planted, even ones grow a crop.
std::string busyVillage() {
  std::string lands = "[";
  for (int grade = 1; grade <= 4; ++grade) {
    lands += std::string(grade > 1 ? "," : "") + "{\"status\":1,\"grade\":" + std::to_string(grade) + ",\"landList\":[";
    for (int sort = 1; sort <= 5; ++sort)
      lands += std::string(sort > 1 ? "," : "") + "{\"sort\":" + std::to_string(sort) + ",\"grade\":" +
               std::to_string(grade) + ",\"status\":" + (sort % 2 ? "3" : "5") + ",\"orderNo\":\"o" +
               std::to_string(grade * 10 + sort) + "\"}";
    lands += "]}";
  }
  return lands + "]";
}

struct Village {
  Environment env;
  AppDelegate app;
  std::unique_ptr<engine::GlOffscreen> gl;
  MainScene* scene = nullptr;
  engine::TMXTiledMap* map = nullptr;
  engine::Vec2 home;

  bool open(std::string& error) {
    gl = engine::GlOffscreen::create(error);
    if (!gl) return false;
    gl->renderer().setTracing(std::getenv("VK_BENCH_GL_TRACE") != nullptr);
    // Launched as the game launches: content scale, art density, sheets, the village scene.
    engine::Stage* stage = engine::Stage::getInstance();
    stage->reset();
    stage->getView()->setFrameSize(1080, 1920);
    app.initContextAttributes();
    app.applicationDidFinishLaunching();
    scene = dynamic_cast<MainScene*>(stage->getRunningScene());
    if (!scene) {
      error = "the village did not load";
      return false;
    }
    // The launch attached the game's HUD (one: a second would double its draw calls).
    if (!MainSceneHud::view()) {
      error = "the village has no HUD";
      return false;
    }
    map = scene->getWordMap()->getTiledMap();
    map->setPosition(0, -300);
    home = map->getPosition();
    scene->onLoadMapDataSuccess(busyVillage().c_str());
    for (int i = 0; i < 5; ++i) stage->step(1.f / 60);
    return true;
  }
  engine::Viewport viewport() const { return engine::Viewport::fromView(*engine::Stage::getInstance()->getView()); }
  void glFrame() {
    gl->context().makeCurrent();
    gl->renderer().renderOffscreen(scene, viewport(), engine::Color4B(0, 0, 0, 255));
  }
};

Village& village() {
  static Village* v = [] {
    auto* made = new Village;
    std::string error;
    if (!made->open(error)) std::fprintf(stderr, "bench_gl: %s\n", error.c_str());
    return made;
  }();
  return *v;
}

// Per-frame GL figures of `frames` frames after a first one, each frame preceded by `change`.
struct PerFrame {
  double drawCalls = 0, stateChanges = 0, textureBytes = 0, vertexBytes = 0;
  int maxDrawCalls = 0;
  size_t maxTextureBytes = 0;
};

PerFrame measure(Village& v, const std::function<void(int)>& change, int frames = 30) {
  engine::Stage* stage = engine::Stage::getInstance();
  change(0);
  stage->step(1.f / 60);
  v.glFrame();
  PerFrame f;
  for (int i = 1; i <= frames; ++i) {
    change(i);
    stage->step(1.f / 60);
    v.glFrame();
    const engine::GlRenderer::Stats& s = v.gl->renderer().lastStats();
    f.drawCalls += s.drawCalls, f.stateChanges += s.stateChanges;
    f.textureBytes += double(s.textureBytes), f.vertexBytes += double(s.vertexBytes);
    f.maxDrawCalls = std::max(f.maxDrawCalls, s.drawCalls);
    f.maxTextureBytes = std::max(f.maxTextureBytes, s.textureBytes);
  }
  f.drawCalls /= frames, f.stateChanges /= frames, f.textureBytes /= frames, f.vertexBytes /= frames;
  v.gl->renderer().finish();
  return f;
}

// With VK_BENCH_GL_SHOTS=DIR each case's last frame is also saved as DIR/NAME.png for a look.
void saveShot(Village& v, const std::string& name) {
  const char* dir = std::getenv("VK_BENCH_GL_SHOTS");
  if (!dir) return;
  engine::Image frame;
  v.gl->renderer().invalidate();
  v.gl->render(v.scene, v.viewport(), frame, engine::Color4B(0, 0, 0, 255));
  std::vector<uint8_t> png;
  if (engine::encodePng(frame, png)) engine::FileUtils::getInstance()->writeDataToFile(png, std::string(dir) + "/" + name + ".png");
  engine::CairoRenderer cairo;
  cairo.render(v.scene, v.viewport(), frame);
  if (engine::encodePng(frame, png)) engine::FileUtils::getInstance()->writeDataToFile(png, std::string(dir) + "/" + name + ".cairo.png");
}

void printTrace(Village& v, const std::string& name) {
  if (!std::getenv("VK_BENCH_GL_TRACE")) return;
  std::fprintf(stderr, "%s: %zu draw calls\n", name.c_str(), v.gl->renderer().lastDraws().size());
  for (const engine::GlRenderer::Draw& d : v.gl->renderer().lastDraws())
    std::fprintf(stderr, "  commands %4zu-%4zu %5d triangles  %s\n", d.firstCommand, d.lastCommand, d.triangles,
                 d.source.c_str());
}

void report(benchmark::State& state, const std::string& name, const PerFrame& f, double drawGoal, bool noTexture) {
  printTrace(village(), name);
  saveShot(village(), name);
  state.counters["draw_calls"] = f.drawCalls;
  state.counters["max_draw_calls"] = f.maxDrawCalls;
  state.counters["state_changes"] = f.stateChanges;
  state.counters["texture_bytes"] = f.textureBytes;
  state.counters["vertex_bytes"] = f.vertexBytes;
  vkbench::figures().push_back({"gl " + name + ": draw calls (most in a frame)", double(f.maxDrawCalls), drawGoal});
  vkbench::figures().push_back({"gl " + name + ": state changes per frame", f.stateChanges, vkbench::kNoGoal});
  vkbench::figures().push_back({"gl " + name + ": vertex bytes per frame", f.vertexBytes, vkbench::kNoGoal});
  vkbench::figures().push_back(
      {"gl " + name + ": texture bytes (most in a frame)", double(f.maxTextureBytes), noTexture ? 0.0 : vkbench::kNoGoal});
}

void BM_GlVillageAtRest(benchmark::State& state) {
  Village& v = village();
  if (!v.gl || !v.scene) return state.SkipWithError("no GL or no village");
  for (auto _ : state) report(state, "village at rest", measure(v, [](int) {}), 12, true);
}
BENCHMARK(BM_GlVillageAtRest)->Iterations(1);

void BM_GlVillageDragged(benchmark::State& state) {
  Village& v = village();
  if (!v.gl || !v.scene) return state.SkipWithError("no GL or no village");
  for (auto _ : state)
    report(state, "village dragged", measure(v, [&v](int i) { v.map->setPosition(v.home + engine::Vec2(0.37f * i, -0.53f * i)); }),
           12, true);
  v.map->setPosition(v.home);
}
BENCHMARK(BM_GlVillageDragged)->Iterations(1);

void BM_GlVillageZoomed(benchmark::State& state) {
  Village& v = village();
  if (!v.gl || !v.scene) return state.SkipWithError("no GL or no village");
  for (auto _ : state)
    report(state, "village pinch-zoomed", measure(v, [&v](int i) { v.map->setScale(1.f + 0.004f * i); }),
           vkbench::kNoGoal, false);
  v.map->setScale(1.f);
}
BENCHMARK(BM_GlVillageZoomed)->Iterations(1);

void BM_GlVillageDialogOpen(benchmark::State& state) {
  Village& v = village();
  if (!v.gl || !v.scene) return state.SkipWithError("no GL or no village");
  LandDataInfo land;
  land.grade = 1;
  OpenLandDilaog* dialog = OpenLandDilaog::create(&land);
  if (!dialog) return state.SkipWithError("no dialog");
  // Opened as a land opens it: the HUD hidden, the dialog over the village.
  MainSceneHud::setVisible(false);
  v.scene->addChild(dialog, farm_dialog::kDialogZOrder);
  for (auto _ : state) report(state, "village with a dialog open", measure(v, [](int) {}), 40, false);
  dialog->removeFromParent();
  MainSceneHud::setVisible(true);
}
BENCHMARK(BM_GlVillageDialogOpen)->Iterations(1);

void BM_GlVillageCoinsFlying(benchmark::State& state) {
  Village& v = village();
  if (!v.gl || !v.scene) return state.SkipWithError("no GL or no village");
  for (auto _ : state) {
    const PerFrame f = measure(v, [&v](int i) {
      if (i % 10 == 0) CoinAnimationLayer::runCoinAinm(v.scene, engine::Vec2(207, 300), engine::Vec2(80, 680), 9, 1.f);
    });
    report(state, "village with coins flying", f, vkbench::kNoGoal, false);
  }
  for (int i = 0; i < 240; ++i) engine::Stage::getInstance()->step(1.f / 60);  // the coins land
}
BENCHMARK(BM_GlVillageCoinsFlying)->Iterations(1);

// The dragged frame: the calling thread's CPU time to submit it with GL against the cairo
// renderer's time to draw it, interleaved.
void BM_GlSubmitVsCairoDragged(benchmark::State& state) {
  Village& v = village();
  if (!v.gl || !v.scene) return state.SkipWithError("no GL or no village");
  engine::CairoRenderer cairo;
  engine::Image frame;
  engine::FrameRecorder recorder;
  engine::FrameRecord record;
  int step = 0;
  double llvmpipeSeconds = 0;
  int finishes = 0;
  auto drag = [&] {
    ++step;
    v.map->setPosition(v.home + engine::Vec2(0.37f * float(step % 200), -0.53f * float(step % 200)));
    engine::Stage::getInstance()->step(1.f / 60);
  };
  auto finish = [&] {
    const auto start = std::chrono::steady_clock::now();
    v.gl->renderer().finish();
    llvmpipeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++finishes;
  };
  // Both renderers have drawn the village once (uploads, caches).
  v.glFrame();
  cairo.render(v.scene, v.viewport(), frame);
  for (auto _ : state) {
    const std::vector<double> t = vkbench::interleavedMedians(
        {{[&] { v.gl->renderer().renderOffscreen(v.scene, v.viewport(), engine::Color4B(0, 0, 0, 255)); },
          [&] {
            finish();
            drag();
          }},
         {[&] { cairo.render(v.scene, v.viewport(), frame); },
          [&] {
            finish();
            drag();
          }},
         {[&] { recorder.recordFrame(v.scene, v.viewport(), engine::Color4B(0, 0, 0, 255), record); }}},
        kRounds, 4);
    vkbench::reportMillis(state, "gl_submit_ms", t[0]);
    vkbench::reportMillis(state, "cairo_ms", t[1]);
    vkbench::reportFigure(state, "gl submit / cairo frame, dragged 1080x1920", t[0] / t[1], 0.25);
    // The walk and record both renderers start with, for scale.
    vkbench::figures().push_back({"frame record alone / cairo frame, dragged", t[2] / t[1], vkbench::kNoGoal});
    // Each finish after a GL frame waits for llvmpipe to draw it; the ones after a cairo frame
    // return at once, so half the finishes carry the drawing.
    const double drawMs = finishes ? llvmpipeSeconds / (finishes / 2.0) * 1e3 : 0;
    state.counters["llvmpipe_draw_ms"] = drawMs;
    vkbench::figures().push_back({"llvmpipe drawing a dragged frame, ms (wall)", drawMs, vkbench::kNoGoal});
  }
  v.map->setPosition(v.home);
}
BENCHMARK(BM_GlSubmitVsCairoDragged)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// --profile: 2000 dragged GL frames for a profiler (perf record, then the main thread's
// samples), each submitted and then waited for; prints the mean submission time.
int profileDragged() {
  Village& v = village();
  if (!v.gl || !v.scene) return 1;
  double submit = 0;
  constexpr int kFrames = 2000;
  for (int i = 0; i < kFrames; ++i) {
    v.map->setPosition(v.home + engine::Vec2(0.37f * float(i % 200), -0.53f * float(i % 200)));
    engine::Stage::getInstance()->step(1.f / 60);
    const double start = vkbench::threadSeconds();
    v.glFrame();
    submit += vkbench::threadSeconds() - start;
    v.gl->renderer().finish();
  }
  std::printf("%d dragged GL frames: %.1f us of the calling thread each to submit\n", kFrames, submit / kFrames * 1e6);
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--profile") return profileDragged();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  vkbench::printFigures();
  benchmark::Shutdown();
  return 0;
}
