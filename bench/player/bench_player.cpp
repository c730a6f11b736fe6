// What a player does, frame by frame, on the game's own scene: the village launched as the
// desktop host launches it (AppDelegate, the host's HUD and coin layer, the art a 1080 × 1920
// phone picks), with four open lands whose parcels wait, grow and are ripe. Each scenario's
// frames (touch input, the frame step, the render) are timed one by one, each after one frame
// copy from a ring far larger than the caches (bench/support/FrameCopy.h), and the scenario's
// median, p95 and slowest frame are printed as ratios to the median copy of the same run.
// The cold start is a fresh vk-play process to its first frame against `vk-play --help`.
//
// --profile=NAME runs one scenario for 2000 frames without copies, for a profiler, and prints
// what the renderer did per frame; with --write-frame=PATH its last frame is saved as PNG, and
// with --trace each frame of the scenario's first round is listed (time, draw calls, pictures
// pre-scaled, partial or full); --gl draws its frames with the GL renderer instead (the counts
// are then the cairo renderer's, zero). --no-workers draws everything on the calling thread.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/Figures.h"
#include "bench/support/FrameCopy.h"
#include "core/backend/BackendService.h"
#include "core/farm/LandParcelNode.h"
#include "core/farm/ParcelCultivateDialog.h"
#include "core/hud/MainSceneHud.h"
#include "core/map/MainScene.h"
#include "core/map/MainWordMap.h"
#include "core/services/UserService.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/gfx/TMXTiledMap.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Settings.h"
#include "engine/platform/audio/SilentAudio.h"
#include "engine/platform/headless/HeadlessBackend.h"
#include "hosts/desktop/DesktopHost.h"
#include "hosts/desktop/GameHud.h"
#include "hosts/desktop/GameLaunch.h"
#if VK_GL
#include "engine/render/gl/GlOffscreen.h"
#endif

extern char** environ;

namespace {

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
constexpr float kFrame = 1.f / 60;
// Nothing listens on the discard port: requests leave and fail at once.
constexpr const char* kNoBackend = "http://127.0.0.1:9";

using engine::Vec2;

// Four open lands; parcel sorts 1 and 4 wait to be planted (a bobbing hint), 2 and 5 grow,
// 3 is ripe.
std::string busyVillage() {
  static const char* const kStatus[] = {"3", "5", "6", "3", "5"};
  std::string lands = "[";
  for (int grade = 1; grade <= 4; ++grade) {
    lands += std::string(grade > 1 ? "," : "") + "{\"status\":1,\"grade\":" + std::to_string(grade) + ",\"landList\":[";
    for (int sort = 1; sort <= 5; ++sort) {
      lands += std::string(sort > 1 ? "," : "") + "{\"sort\":" + std::to_string(sort) + ",\"grade\":" +
               std::to_string(grade) + ",\"status\":" + kStatus[sort - 1] + ",\"orderNo\":\"o" +
               std::to_string(grade * 10 + sort) + "\"}";
    }
    lands += "]}";
  }
  return lands + "]";
}

template <class T>
void collect(engine::Node* node, std::vector<T*>& out) {
  if (T* t = dynamic_cast<T*>(node)) out.push_back(t);
  for (engine::Node* child : node->getChildren()) collect(child, out);
}

// The game as vk-play --headless --size 1080x1920 runs it, with the village's lands loaded.
class Game {
 public:
  Game() {
    engine::setLogEnabled(false);
    char pattern[] = "/tmp/vk-bench-player-XXXXXX";
    dir_ = ::mkdtemp(pattern) ? pattern : "/tmp";
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setWritablePath(dir_ + "/");
    engine::Settings::getInstance()->reopen();
    // A stored session, so the village is a player's and not the login screen.
    engine::Settings::getInstance()->setStringForKey(UserService::kTokenKey, "bench-token");
    files->setSearchPaths({VK_ASSETS_DIR});
    engine::AudioEngine::useSilentBackend();
    BackendService::getInstance()->setBaseUrl(kNoBackend);
    headless_.setFrameSize(kWidth, kHeight);
    headless_.setRenderMode(engine::HeadlessBackend::RenderMode::ON_DEMAND);
    headless_.install();
    host_ = std::make_unique<vkplay::DesktopHost>(vkplay::DesktopHost::Config{false, true});
    host_->install();
    if (!vkplay::launchGame()) return;
    host_->attachToRunningScene();
    scene_ = dynamic_cast<MainScene*>(engine::Stage::getInstance()->getRunningScene());
    if (!scene_) return;
    // The stored session's requests fail at once; then the land list arrives as its reply
    // would, and no retry is left waiting to put the loading indicator up mid-scenario.
    for (int i = 0; i < 600 && BackendService::getInstance()->isWaitingForResponse(); ++i) {
      ::usleep(1000);  // the refused connection is reported from the network thread
      frame();
    }
    scene_->unschedule(MainScene::kRetryKey);
    scene_->onLoadMapDataSuccess(busyVillage().c_str());
    for (int i = 0; i < 30; ++i) frame();
  }
  ~Game() {
    host_->uninstall();
    headless_.uninstall();
    engine::Settings::getInstance()->close();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  bool ready() const { return scene_ && MainSceneHud::view(); }

  // One frame as the host makes it: the frame step, the host's own step, the render (with the
  // GL renderer after useGl(true): submitted offscreen, not waited for; see finishGl).
  void frame() {
    host_->attachToRunningScene();
    engine::Stage::getInstance()->step(kFrame);
    host_->advance(kFrame);
#if VK_GL
    if (glFrames_) {
      gl_->renderer().renderOffscreen(engine::Stage::getInstance()->getRunningScene(),
                                      engine::Viewport::fromView(*engine::Stage::getInstance()->getView()),
                                      engine::Color4B(0, 0, 0, 255));
      if (!timing_) finishGl();
      return;
    }
#endif
    const engine::Image& image = headless_.renderNow();
    benchmark::DoNotOptimize(image.pixels.data());
  }
  // Frames drawn with the GL renderer (a headless EGL context) from now on; false, with the
  // reason, when this build or machine has none. Back to the cairo renderer with false.
  bool useGl(bool on, std::string& error) {
#if VK_GL
    if (on && !gl_) gl_ = engine::GlOffscreen::create(error);
    glFrames_ = on && gl_;
    if (glFrames_) gl_->context().makeCurrent();
    else headless_.getRenderer().invalidate();
    return glFrames_ == on;
#else
    error = "built without the GL renderer";
    return !on;
#endif
  }
  bool glFrames() const { return glFrames_; }
  // The cairo renderer without its worker threads (all of a frame on the calling thread).
  void noWorkers() { headless_.getRenderer().setPrescaleAhead(false); }
  // While timing, a GL frame returns when its last GL call does; the caller waits for llvmpipe
  // to draw it with finishGl(), untimed. Frames outside the timing wait at once.
  void setTiming(bool timing) { timing_ = timing; }
  void finishGl() {
#if VK_GL
    if (glFrames_) gl_->renderer().finish();
#endif
  }
  bool save(const std::string& path) { return headless_.saveFrame(path); }
  const engine::CairoRenderer::Stats& stats() { return headless_.getRenderer().lastStats(); }

  // Fingers in design units, as a touch screen reports them (frame pixels).
  void touch(int phase, int count, const Vec2* design) {
    engine::View* view = engine::Stage::getInstance()->getView();
    intptr_t ids[2] = {0, 1};
    float xs[2], ys[2];
    for (int i = 0; i < count; ++i) {
      const Vec2 p = view->designToFrame(design[i]);
      xs[i] = p.x;
      ys[i] = p.y;
    }
    if (phase == 0) view->handleTouchesBegin(count, ids, xs, ys);
    else if (phase == 1) view->handleTouchesMove(count, ids, xs, ys);
    else view->handleTouchesEnd(count, ids, xs, ys);
  }

  // Opens the cultivate dialog of a parcel waiting to be planted, as its tap does.
  ParcelCultivateDialog* openDialog() {
    std::vector<LandParcelNode*> parcels;
    collect(scene_, parcels);
    for (LandParcelNode* p : parcels) {
      if (!p->isExistHud()) continue;
      p->onParceClick(nullptr);
      if (ParcelCultivateDialog* d = p->getOpenDialog()) return d;
    }
    return nullptr;
  }
  bool dialogOpen() const {
    std::vector<ParcelCultivateDialog*> open;
    collect(scene_, open);
    return !open.empty();
  }
  void closeDialogs() {
    std::vector<ParcelCultivateDialog*> open;
    collect(scene_, open);
    for (ParcelCultivateDialog* d : open) d->close();
  }
  // Coins from the middle of the lands to the points box, as a harvest throws them.
  bool throwCoins() { return MainSceneHud::throwCoins(Vec2(160, 300)); }
  bool coinsFlying() const {
    engine::Node* layer = scene_->getChildByName(MainSceneHud::kCoinLayerName);
    return layer && layer->getChildrenCount() > 0;
  }
  MainScene* scene() const { return scene_; }

 private:
  std::string dir_;
  engine::HeadlessBackend headless_;
  std::unique_ptr<vkplay::DesktopHost> host_;
  MainScene* scene_ = nullptr;
#if VK_GL
  std::unique_ptr<engine::GlOffscreen> gl_;
#endif
  bool glFrames_ = false;
  bool timing_ = false;
};

Game& game() {
  static Game g;
  return g;
}

// A scenario: `setUp` (untimed) puts the scene in its starting state, `frame(n)` makes the
// n-th frame (input, step, render) and is timed; `between(n)`, untimed, runs before frame n
// (closing what frame n - 1 opened, for a scenario of single frames).
struct Scenario {
  const char* name;
  int frames;
  std::function<void(Game&)> setUp;
  std::function<void(Game&, int)> frame;
  std::function<void(Game&, int)> between;
  std::function<void(Game&)> tearDown;
  double goalMedian = 1.5, goalP95 = 2.0, goalMax = 3.0;
  bool movesVillage = false;  // the fingers pan or zoom the village
  bool opensDialog = false;
};

// The scale of what the village's pinch zooms.
float zoomScale(Game& g) {
  engine::Node* map = g.scene()->getWordMap()->getTiledMap();
  return map ? map->getScale() : 0.f;
}

// Where the fingers go down: the river along the bottom of the first screen, which no land,
// parcel or HUD button takes (a touch that begins on a land's button is the button's, and the
// village does not move). runScenario checks that the village did move and no dialog opened.
const Vec2 kRoad(160, 50);

// Two fingers on the road, their spread multiplied by `rate` each frame from 60 to 200 design
// units and back: the village's whole zoom range (0.6 to 2 times) in each gesture.
struct Pinch {
  explicit Pinch(double rate) : perGesture(int(std::log(200.0 / 60.0) / std::log(rate))), rate(rate) {}
  void operator()(Game& g, int n) const {
    const int gesture = n / (perGesture + 2), k = n % (perGesture + 2);
    const bool out = gesture % 2 == 0;
    const double spread = 60.0 * std::pow(rate, std::min(perGesture, out ? k : perGesture - k));
    Vec2 p[2] = {kRoad - Vec2(float(spread / 2), 0), kRoad + Vec2(float(spread / 2), 0)};
    g.touch(k == 0 ? 0 : k == perGesture + 1 ? 2 : 1, 2, p);
    g.frame();
  }
  int perGesture;
  double rate;
};

// A pinch of 20 frames to `scale` times the village as launched.
void zoomTo(Game& g, float scale) {
  const float from = 100.f, to = from * scale / std::max(0.01f, zoomScale(g));
  Vec2 p[2] = {kRoad - Vec2(from / 2, 0), kRoad + Vec2(from / 2, 0)};
  g.touch(0, 2, p);
  g.frame();
  for (int i = 1; i <= 20; ++i) {
    const float s = from + (to - from) * float(i) / 20.f;
    p[0] = kRoad - Vec2(s / 2, 0);
    p[1] = kRoad + Vec2(s / 2, 0);
    g.touch(1, 2, p);
    g.frame();
  }
  g.touch(2, 2, p);
  for (int i = 0; i < 10; ++i) g.frame();
}

// Back to the village as launched: its scale, nothing open, nothing flying, the motion over.
void settle(Game& g) {
  g.closeDialogs();
  zoomTo(g, 1.f);
  for (int i = 0; i < 200 && g.coinsFlying(); ++i) g.frame();
  for (int i = 0; i < 10; ++i) g.frame();
}

std::vector<Scenario> scenarios() {
  std::vector<Scenario> all;
  all.push_back({"village at rest", 240, settle, [](Game& g, int) { g.frame(); }, {}, {}});
  all.push_back({"pinch 2 %/frame", 240, settle, Pinch(1.02), {}, {}});
  all.push_back({"pinch 0.5 %/frame", 240, settle, Pinch(1.005), {}, {}});
  all[1].movesVillage = all[2].movesVillage = true;
  // A finger swept about 48 design units a frame (6,000 pixels a second) along the river of the
  // village zoomed in twice, lifted, and swept back.
  all.push_back({"fling", 240,
                 [](Game& g) {
                   settle(g);
                   zoomTo(g, 2.f);
                 },
                 [](Game& g, int n) {
                   const int k = n % 8;  // down, 6 moves, up
                   const bool back = (n / 8) % 2 == 1;
                   const Vec2 from = back ? Vec2(300, 70) : Vec2(20, 30), to = back ? Vec2(20, 30) : Vec2(300, 70);
                   const Vec2 p = from + (to - from) * (float(std::min(k, 6)) / 6.f);
                   g.touch(k == 0 ? 0 : k == 7 ? 2 : 1, 1, &p);
                   g.frame();
                 },
                 {}, {}});
  all.back().movesVillage = true;
  Scenario opening{"dialog opening (its first frame)", 40, settle,
                   [](Game& g, int) {
                     g.openDialog();
                     g.frame();
                   },
                   [](Game& g, int n) {
                     if (n == 0) return;
                     g.closeDialogs();
                     for (int i = 0; i < 4; ++i) g.frame();
                   },
                   [](Game& g) { g.closeDialogs(); }};
  opening.goalMedian = 2.0;
  opening.opensDialog = true;
  opening.goalP95 = 2.0;
  all.push_back(opening);
  all.push_back({"dialog open", 240,
                 [](Game& g) {
                   settle(g);
                   g.openDialog();
                   for (int i = 0; i < 5; ++i) g.frame();
                 },
                 [](Game& g, int) { g.frame(); }, {}, [](Game& g) { g.closeDialogs(); }});
  all.back().opensDialog = true;
  // Coins thrown again as soon as the last ones have landed (a throw's frame counts too).
  auto coins = [](Game& g, int) {
    if (!g.coinsFlying()) g.throwCoins();
    g.frame();
  };
  all.push_back({"coins flying", 240, settle, coins, {}, {}});
  all.push_back({"dialog and coins", 240,
                 [](Game& g) {
                   settle(g);
                   g.openDialog();
                   for (int i = 0; i < 5; ++i) g.frame();
                 },
                 coins, {}, [](Game& g) { g.closeDialogs(); }});
  all.back().opensDialog = true;
  return all;
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

vkbench::FrameCopy& frameCopy() {
  static vkbench::FrameCopy copy(kWidth, kHeight);
  return copy;
}

// One round of scenario `s`: each frame's time after a frame copy's, in seconds of the calling
// thread's CPU, and the same in wall time (which also counts the renderer's waits for its worker
// threads, and any preemption). An error message when the round did not do what the scenario
// says.
struct Round {
  std::vector<double> copies, frames;
  std::vector<double> wallCopies, wallFrames;
  std::string error;
};

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Round playRound(Game& g, const Scenario& s) {
  Round round;
  engine::AutoreleasePool pool;
  s.setUp(g);
  engine::Node* map = g.scene()->getWordMap()->getTiledMap();
  const Vec2 startPlace = map->getPosition();
  const float startScale = map->getScale();
  bool moved = false, dialog = false;
  g.setTiming(true);
  for (int n = 0; n < s.frames; ++n) {
    if (s.between) s.between(g, n);
    const double w0 = wallSeconds(), t0 = vkbench::threadSeconds();
    frameCopy().memcpyFrame();
    const double w1 = wallSeconds(), t1 = vkbench::threadSeconds();
    s.frame(g, n);
    const double t2 = vkbench::threadSeconds(), w2 = wallSeconds();
    g.finishGl();  // llvmpipe draws the GL frame (its own threads), untimed
    round.copies.push_back(t1 - t0);
    round.frames.push_back(t2 - t1);
    round.wallCopies.push_back(w1 - w0);
    round.wallFrames.push_back(w2 - w1);
    moved = moved || map->getScale() != startScale || map->getPosition() != startPlace;
    dialog = dialog || g.dialogOpen();
  }
  g.setTiming(false);
  if (s.tearDown) s.tearDown(g);
  // The figures are of what the scenario says only if its touches reached the village.
  if (s.movesVillage && !moved) round.error = "the fingers did not move the village (a button under them took the touch?)";
  if (!s.opensDialog && dialog) round.error = "a dialog opened (a touch landed on a parcel?)";
  return round;
}

// A round's frames as ratios to its median frame copy: the median, p95 and slowest frame, as
// the benchmark's counters and as figures named NAME beside their goals.
void reportRound(benchmark::State& state, const Round& round, const std::string& name, double goalMedian,
                 double goalP95, double goalMax) {
  const std::vector<double>& frames = round.frames;
  const double copy = percentile(round.copies, 0.5);
  const double median = percentile(frames, 0.5) / copy, p95 = percentile(frames, 0.95) / copy,
               slowest = *std::max_element(frames.begin(), frames.end()) / copy;
  vkbench::reportMillis(state, "copy_ms", copy);
  vkbench::reportMillis(state, "median_ms", percentile(frames, 0.5));
  state.counters["median"] = median;
  state.counters["p95"] = p95;
  state.counters["max"] = slowest;
  vkbench::figures().push_back({name + " median / frame copy", median, goalMedian});
  vkbench::figures().push_back({name + " p95 / frame copy", p95, goalP95});
  vkbench::figures().push_back({name + " max / frame copy", slowest, goalMax});
}

void runScenario(benchmark::State& state, const Scenario& s) {
  Game& g = game();
  if (!g.ready()) {
    state.SkipWithError("the game did not start with its HUD");
    return;
  }
  for (auto _ : state) {
    const Round round = playRound(g, s);
    if (!round.error.empty()) {
      state.SkipWithError(round.error.c_str());
      break;
    }
    const std::string name = s.name;
    reportRound(state, round, name, s.goalMedian, s.goalP95, s.goalMax);
    // Wall time, no goal: the renderer's worker threads take part of a frame's work off the
    // calling thread, whose CPU time the goals count; the frame is not on the screen before
    // they are done (the render waits for them), and a busy machine's preemption counts too.
    const std::vector<double>& wall = round.wallFrames;
    const double wallCopy = percentile(round.wallCopies, 0.5);
    vkbench::figures().push_back(
        {name + " wall median / copy", percentile(wall, 0.5) / wallCopy, vkbench::kNoGoal});
    vkbench::figures().push_back({name + " wall p95 / copy", percentile(wall, 0.95) / wallCopy, vkbench::kNoGoal});
    vkbench::figures().push_back(
        {name + " wall max / copy", *std::max_element(wall.begin(), wall.end()) / wallCopy, vkbench::kNoGoal});
  }
}

// The same frames with the GL renderer in place of cairo (a headless EGL context; Mesa's
// llvmpipe here): each frame's input, step and GL submission on the calling thread, timed until
// its last GL call returns; glFinish, which waits for llvmpipe's threads to draw it, runs
// after the timing. No goal: what the CPU side of a frame costs when a GPU draws it.
void runScenarioOnGl(benchmark::State& state, const Scenario& s) {
  Game& g = game();
  std::string error;
  if (!g.ready()) return state.SkipWithError("the game did not start with its HUD");
  if (!g.useGl(true, error)) return state.SkipWithError(("no GL renderer: " + error).c_str());
  for (auto _ : state) {
    const Round round = playRound(g, s);
    if (!round.error.empty()) {
      state.SkipWithError(round.error.c_str());
      break;
    }
    reportRound(state, round, std::string("GL submit: ") + s.name, vkbench::kNoGoal, vkbench::kNoGoal,
                vkbench::kNoGoal);
  }
  g.useGl(false, error);
}

// Wall time of one run of vk-play with `args`, from the spawn to its exit; negative on failure.
double runPlay(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = VK_PLAY_PATH;
  argv.push_back(program.data());
  std::vector<std::string> own = args;
  for (std::string& a : own) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A stored session in the settings store of the data folder `dir`, as a player who logged in
// before leaves it (the layout of engine::Settings' file).
bool storeSession(const std::string& dir) {
  const std::string path = dir + "/settings.db";
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK;
  const std::string sql = std::string(
                              "PRAGMA journal_mode=WAL;"
                              "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"
                              "INSERT OR REPLACE INTO settings(key, value) VALUES('") +
                          UserService::kTokenKey + "', 'bench-token');";
  ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok && ::chmod(path.c_str(), 0600) == 0;
}

// A fresh process each time, with a stored session, to the first frame of the village at
// 1080 × 1920 (drawn before anything waits for the backend) and out (the session's requests to
// a port where nothing listens fail at once), against the same program printing its usage: the
// cost of loading the program itself. Interleaved, medians of 15 rounds. The data folder stays
// from round to round, as a phone's does from one start to the next.
void BM_ColdStartToFirstFrame(benchmark::State& state) {
  char pattern[] = "/tmp/vk-bench-start-XXXXXX";
  const std::string dir = ::mkdtemp(pattern) ? pattern : "/tmp";
  if (!storeSession(dir)) {
    state.SkipWithError("cannot store a session");
    return;
  }
  const std::vector<std::string> start = {"--headless", "--size", "1080x1920", "--data", dir + "/",
                                          "--backend", kNoBackend, "--assets", VK_ASSETS_DIR};
  for (auto _ : state) {
    std::vector<double> help, first;
    for (int round = 0; round < 15; ++round) {
      help.push_back(runPlay({"--help"}));
      first.push_back(runPlay(start));
    }
    if (*std::min_element(help.begin(), help.end()) < 0 || *std::min_element(first.begin(), first.end()) < 0) {
      state.SkipWithError("vk-play failed");
      break;
    }
    const double h = percentile(help, 0.5), f = percentile(first, 0.5);
    vkbench::reportMillis(state, "help_ms", h);
    vkbench::reportMillis(state, "first_frame_ms", f);
    vkbench::reportFigure(state, "cold start to first frame / vk-play --help", f / h, 1.5);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Scenario> all = scenarios();
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--no-workers") == 0) game().noWorkers();
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--profile=", 10) != 0) continue;
    const std::string what = argv[i] + 10;
    for (const Scenario& s : all) {
      if (what != s.name) continue;
      Game& g = game();
      if (!g.ready()) return 1;
      for (int j = 1; j < argc; ++j) {
        std::string error;
        if (std::strcmp(argv[j], "--gl") == 0 && !g.useGl(true, error)) {
          std::fprintf(stderr, "no GL renderer: %s\n", error.c_str());
          return 1;
        }
      }
      engine::AutoreleasePool pool;
      s.setUp(g);
      double calls = 0, made = 0, partial = 0;
      const int frames = 2000;
      bool trace = false;
      for (int j = 1; j < argc; ++j) trace = trace || std::strcmp(argv[j], "--trace") == 0;
      for (int n = 0; n < frames; ++n) {
        if (s.between) s.between(g, n % s.frames);
        if (trace) frameCopy().memcpyFrame();  // the caches as the measured frames find them
        const double start = vkbench::threadSeconds();
        s.frame(g, n % s.frames);
        if (trace && n < s.frames)
          std::printf("frame %3d: %6.2f ms, map scale %.4f at (%.1f, %.1f), %3d draw calls, %2d pre-scaled made, "
                      "%2d ahead, %s\n",
                      n, 1e3 * (vkbench::threadSeconds() - start), zoomScale(g),
                      g.scene()->getWordMap()->getTiledMap()->getPosition().x,
                      g.scene()->getWordMap()->getTiledMap()->getPosition().y, g.stats().drawCalls,
                      g.stats().prescaledMade, g.stats().prescaledAhead,
                      g.stats().bodyKept ? "overlaid, body kept" : g.stats().overlaid ? "overlaid"
                                                : g.stats().partial ? "partial" : g.stats().frameChanged ? "full" : "unchanged");
        calls += g.stats().drawCalls;
        made += g.stats().prescaledMade;
        partial += g.stats().partial ? 1 : 0;
      }
      std::printf("per frame: %.1f draw calls, %.2f pre-scaled pictures made, %.0f %% partial redraws\n",
                  calls / frames, made / frames, 100 * partial / frames);
      for (int j = 1; j < argc; ++j)
        if (std::strncmp(argv[j], "--write-frame=", 14) == 0) g.save(argv[j] + 14);
      return 0;
    }
    std::fprintf(stderr, "no scenario \"%s\"; the scenarios:\n", what.c_str());
    for (const Scenario& s : all) std::fprintf(stderr, "  %s\n", s.name);
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    // Without --profile: the village as the scenarios find it, before any touch.
    if (std::strncmp(argv[i], "--write-frame=", 14) == 0) return game().ready() && game().save(argv[i] + 14) ? 0 : 1;
  }
  for (const Scenario& s : all)
    benchmark::RegisterBenchmark(s.name, [s](benchmark::State& st) { runScenario(st, s); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  for (const Scenario& s : all)
    benchmark::RegisterBenchmark((std::string("gl/") + s.name).c_str(),
                                 [s](benchmark::State& st) { runScenarioOnGl(st, s); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("cold start to first frame", BM_ColdStartToFirstFrame)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vkbench::printFigures();
  return 0;
}
