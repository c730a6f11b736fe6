// The game's start on the desktop.
#include "hosts/desktop/GameLaunch.h"

#include <memory>

#include "core/app/AppDelegate.h"
#include "engine/base/Stage.h"

namespace vkplay {

namespace {
// The one application object; it lives as long as the program.
std::unique_ptr<AppDelegate> g_app;
}  // namespace

bool launchGame() {
  if (!g_app) {
    g_app = std::make_unique<AppDelegate>();
    g_app->initContextAttributes();
  }
  if (!g_app->applicationDidFinishLaunching()) return false;
  return engine::Stage::getInstance()->getRunningScene() != nullptr;
}

void gameEnteredBackground() {
  if (g_app) g_app->applicationDidEnterBackground();
}

void gameEnteredForeground() {
  if (g_app) g_app->applicationWillEnterForeground();
}

}  // namespace vkplay
