// The game's native initialisation hook (see engine/jni/NativeInit.h): runs once while the host
// loads libvkcore, before the engine starts.
#include <jni.h>

#include <memory>
#include <string>

#include "core/app/AppDelegate.h"
#include "core/app/HostBridgeWiring.h"
#include "core/backend/BackendService.h"
#include "engine/base/Log.h"
#include "engine/jni/JavaBridge.h"
#include "engine/jni/NativeInit.h"

namespace {
// The process's single application object; the engine driver reaches it through
// engine::Application::getInstance().
std::unique_ptr<AppDelegate> g_application;
}  // namespace

namespace engine {

void onNativeInit(JNIEnv*) {
  log("main", "onNativeInit");
  // The old object goes first: an Application registers itself as the instance while it lives.
  g_application.reset();
  g_application = std::make_unique<AppDelegate>();
  installHostHooks();
  installDeviceInfoHostCalls();
  // A host (a test, a staging build) may point the core at another backend by setting this
  // Java system property before it loads the library.
  std::string backendUrl = JavaBridge::getSystemProperty("vk.backend.url");
  if (!backendUrl.empty()) BackendService::getInstance()->setBaseUrl(backendUrl);
}

}  // namespace engine
