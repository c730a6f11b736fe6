// vk-play: the desktop host of the village game. A window (SDL2) or headless, with session
// scripts, screenshots and scene dumps; it plays the phone app's part around the core (toasts,
// loading indicator, login screen, confirmation dialogs, web pages).
// Exit codes: 0 done; 1 a script failed or the game could not start; 2 bad command line or
// script; 3 no window could be opened (no display).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/backend/BackendService.h"
#include "core/services/GameControllerService.h"
#include "core/services/UserService.h"
#include "engine/base/LaunchTrace.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/io/FileUtils.h"
#include "engine/io/HttpClient.h"
#include "engine/platform/PortraitFrame.h"
#include "engine/platform/audio/AudioEngine.h"
#if VK_AUDIO_SDL_MIXER
#include "engine/platform/audio/SdlMixerAudio.h"
#endif
#include "engine/platform/headless/HeadlessBackend.h"
#include "engine/platform/sdl/SdlWindowBackend.h"
#include "engine/render/SceneDump.h"
#include "hosts/desktop/DesktopHost.h"
#include "hosts/desktop/GameLaunch.h"
#include "hosts/desktop/PlayOptions.h"
#include "hosts/desktop/PlaySession.h"
#include "hosts/desktop/ScriptRunner.h"

using namespace vkplay;

namespace {

// The one file every content folder has: the village map, drawn for each density (the game's
// launch picks the density's folder); the medium one stands for all.
constexpr const char* kMainMap = "medium/scene/vk-main.tmx";

// Prepares folders, backend and host for the game, then plays it by script, by window keys, or
// headless until the backend is idle. Options and the whole script are checked first, so bad input
// ends the program before a folder is made or a window opened. The host is installed before the
// game is launched and attached to its scene afterwards, and the session then draws frames from
// either the headless or the window backend. The chosen mode's exit code is held while the scene
// dump and the teardown run.
std::string executableDir() {
  std::vector<char> buffer(4096);
  // readlink adds no terminator, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return "";
  std::string path(buffer.data(), static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// The content folder: next to the program (an installed copy), in the build tree's source
// (a developer build), or the one given.
std::string findAssets(const std::string& given) {
  engine::FileUtils* files = engine::FileUtils::getInstance();
  if (!given.empty()) return given;
  std::string exe = executableDir();
  std::vector<std::string> candidates = {exe + "/assets", exe + "/../share/vk/assets", VK_PLAY_SOURCE_ASSETS};
  for (const std::string& dir : candidates) {
    if (files->isFileExist(dir + "/" + kMainMap)) return dir;
  }
  return VK_PLAY_SOURCE_ASSETS;
}

// The whole file; false when it cannot be opened or read (a folder opens, but reading fails).
bool readFile(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A signal that arrives before any data was read is not an error, so the read is tried
      // again.
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    // Appends, so out should come in empty; what was read before an error stays in it.
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

void configureBackend(const PlayOptions& options) {
  if (!options.backendUrl.empty()) {
    BackendService::getInstance()->setBaseUrl(options.backendUrl);
    BackendService::getInstance()->setProbeUrl(options.backendUrl + "/dz/bteu/fit/fit/getVersion?type=android");
  }
  if (options.httpTimeoutSeconds > 0) {
    // After the backend service exists: creating it sets its own 20 s.
    BackendService::getInstance();
    engine::HttpClient::getInstance()->setTimeoutForConnect(options.httpTimeoutSeconds);
    engine::HttpClient::getInstance()->setTimeoutForRead(options.httpTimeoutSeconds);
  }
  // A web address of its own wins; otherwise the pages follow the backend under /h5. With neither
  // given, the service keeps its own setting.
  if (!options.webUrl.empty()) {
    GameControllerService::getInstance()->setWebBaseUrl(options.webUrl);
  } else if (!options.backendUrl.empty()) {
    GameControllerService::getInstance()->setWebBaseUrl(options.backendUrl + "/h5");
  }
}

int runWindow(engine::SdlWindowBackend& window, DesktopHost& host, PlaySession& session,
              const std::string& outDir) {
  int shots = 0;
  bool quit = false;
  window.setKeyCallback([&](engine::SdlWindowBackend::Key key, const std::string& text) {
    using Key = engine::SdlWindowBackend::Key;
    // Read at each key press, since the form can open and close while the callback stays set.
    bool form = host.loginForm().open;
    switch (key) {
      case Key::ESCAPE:
        quit = true;
        break;
      case Key::F12: {
        // The number goes up even when the screenshot fails, and starts from 1 again in each run.
        std::string path = outDir + "shot-" + std::to_string(++shots) + ".png";
        std::printf("%s: %s\n", session.screenshot(path) ? "shot" : "shot failed", path.c_str());
        std::fflush(stdout);
        break;
      }
      case Key::F5:
        host.logout();
        break;
      case Key::BACKSPACE:
        if (form) host.backspace();
        break;
      case Key::TAB:
        if (form) host.nextField();
        break;
      case Key::RETURN:
        if (form) {
          std::string error;
          // -1 means that no amount was given, as for a script's confirm without one.
          host.confirm(-1, error);
        }
        break;
      case Key::TEXT:
        if (form) host.typeText(text);
        break;
    }
  });
  // Ties game time to real time; unpaced, the loop below would run the game as fast as the machine
  // allows.
  session.setPaced(true);
  while (!quit && session.isOpen()) {
    window.setTextInputEnabled(host.loginForm().open);
    session.runFor(PlaySession::kFrame);
  }
  return 0;
}

// The end once the session is over and the host is gone. What lasts is on disk by now (each
// settings write is synced before it returns, kept pixels are written before they are used,
// shots and scene dumps above), so the process ends without tearing its objects down one by one:
// freeing the frames and the scene, joining the workers and the libraries' clean-ups took about
// 2 ms, where the kernel frees the process's memory at once. Builds with a sanitizer return
// instead: their leak and race reports run at exit.
int endProcess(int rc) {
  std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return rc;
#else
  std::_Exit(rc);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  engine::launchMark("main");
#if VK_AUDIO_SDL_MIXER
  // The desktop plays through its audio device when one opens (the engine alone is silent).
  engine::SdlMixerAudio::install();
#endif
  PlayOptions options;
  std::string error;
  if (!parsePlayOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "vk-play: %s\n%s", error.c_str(), playUsage());
    return 2;
  }
  if (options.help) {
    std::fputs(playUsage(), stdout);
    return 0;
  }
  std::vector<ScriptLine> script;
  if (!options.scriptFile.empty()) {
    std::string text;
    if (!readFile(options.scriptFile, text)) {
      std::fprintf(stderr, "vk-play: cannot read the script %s\n", options.scriptFile.c_str());
      return 2;
    }
    if (!ScriptRunner::parse(text, script, error)) {
      std::fprintf(stderr, "vk-play: %s:%s\n", options.scriptFile.c_str(), error.c_str());
      return 2;
    }
  }

  engine::FileUtils* files = engine::FileUtils::getInstance();
  if (!options.dataDir.empty()) {
    if (!files->createDirectory(options.dataDir)) {
      std::fprintf(stderr, "vk-play: cannot create the data folder %s\n", options.dataDir.c_str());
      return 1;
    }
    files->setWritablePath(options.dataDir);
  }
  std::string outDir = options.outDir.empty() ? files->getWritablePath() + "shots" : options.outDir;
  if (outDir.back() != '/') outDir += '/';
  if (!files->createDirectory(outDir)) {
    std::fprintf(stderr, "vk-play: cannot create the output folder %s\n", outDir.c_str());
    return 1;
  }
  // A mistyped --assets would otherwise start a session with nothing to show.
  if (!options.assetsDir.empty()) {
    if (!files->isDirectoryExist(options.assetsDir)) {
      std::fprintf(stderr, "vk-play: the assets folder %s does not exist\n", options.assetsDir.c_str());
      return 2;
    }
    if (!files->isFileExist(options.assetsDir + "/" + kMainMap)) {
      std::fprintf(stderr, "vk-play: the assets folder %s holds no %s\n", options.assetsDir.c_str(), kMainMap);
      return 2;
    }
  }
  std::string assets = findAssets(options.assetsDir);
  files->addSearchPath(assets, true);
  configureBackend(options);

  engine::Stage* stage = engine::Stage::getInstance();
  std::unique_ptr<engine::HeadlessBackend> headless;
  std::unique_ptr<engine::SdlWindowBackend> window;
  if (options.headless) {
    headless = std::make_unique<engine::HeadlessBackend>();
    // As the window would: a landscape size shows a portrait frame between bars.
    const engine::PortraitFrame place = engine::portraitFrameIn(options.width, options.height);
    headless->setFrameSize(place.width, place.height);
    headless->setRenderMode(engine::HeadlessBackend::RenderMode::ON_DEMAND);
    headless->install();
    if (options.renderer == engine::RendererKind::GL) {
      std::string error;
      if (!headless->useGl(error))
        std::fprintf(stderr, "vk-play: the GL renderer is not available (%s); drawing with cairo\n", error.c_str());
    }
    // A headless session makes no sound, and must not go looking for an audio device.
    engine::AudioEngine::useSilentBackend();
  } else {
    window = std::make_unique<engine::SdlWindowBackend>();
    if (!window->open(options.width, options.height, "vk village", options.renderer == engine::RendererKind::GL)) {
      std::fprintf(stderr, "vk-play: no window could be opened (no display?); try --headless\n");
      return 3;
    }
  }

  DesktopHost host(DesktopHost::Config{options.openLinks, options.gameHud});
  host.install();
  if (!launchGame()) {
    std::fprintf(stderr, "vk-play: the game could not start (assets in %s)\n", assets.c_str());
    return 1;
  }
  engine::launchMark("game launched");
  host.attachToRunningScene();

  PlaySession session(
      host,
      [&]() -> const engine::Image& {
        if (headless) return headless->renderNow();
        return window->getFrame();
      },
      window ? std::function<bool()>([&] { return window->pollEvents(); }) : nullptr);
  if (headless && options.secondShots) {
    const engine::RendererKind second = options.secondRenderer;
    session.setSecondShots([&headless, second]() -> const engine::Image& { return headless->renderAlso(second); },
                           engine::rendererKindName(second));
  }
  session.step();
  session.setWindow(engine::portraitFrameIn(options.width, options.height), options.width, options.height);

  if (!options.phone.empty()) host.login(options.phone, options.password);

  int rc = 0;
  if (!script.empty()) {
    if (window) session.setPaced(true);
    ScriptRunner runner(session, host, outDir);
    runner.setLogin(options.phone, options.password);
    rc = runner.run(script);
  } else if (window) {
    if (!UserService::isLogin() && options.phone.empty()) host.openLoginForm();
    rc = runWindow(*window, host, session, outDir);
  } else {
    // Headless without a script: the first frame a player would see is drawn, as a window
    // would show it, before anything waits for the backend.
    headless->renderNow();
    engine::launchMark("first frame drawn");
    if (!session.waitIdle(20.0)) {
      std::fprintf(stderr, "vk-play: the backend was still busy after 20 s\n");
      rc = 1;
    }
  }

  if (!options.dumpSceneFile.empty() && !session.dumpScene(options.dumpSceneFile)) {
    std::fprintf(stderr, "vk-play: cannot write %s\n", options.dumpSceneFile.c_str());
    if (rc == 0) rc = 1;
  }
  engine::launchMark("session over");
  host.uninstall();
  if (window) window->close();
  if (headless) headless->uninstall();
  (void)stage;
  return endProcess(rc);
}
