// The natives of com.qz.game.vk.core.HostScreens: a Java host's hooks ask for the core's own
// loading dialog and login scene (HostScreens) instead of native UI. Two calls are the whole
// surface: each screen is up or not, and the host's hooks already say when.
//
// Threads: the screens are scene nodes, so the work runs on the engine's main thread: at once
// when called there, otherwise at the start of its next frame step, in call order. Nothing
// thrown crosses back into Java.
#include <jni.h>

#include <string>

#include "core/app/MainThreadEntry.h"
#include "core/hud/HostScreens.h"
#include "engine/base/Log.h"
#include "engine/jni/JavaBridge.h"

extern "C" {

JNIEXPORT void JNICALL Java_com_qz_game_vk_core_HostScreens_nativeSetLoading(JNIEnv* env, jclass, jboolean shown,
                                                                            jstring text) {
  std::string message;
  try {
    message = engine::JavaBridge::toStdString(env, text);
  } catch (...) {
    engine::log("main", "nativeSetLoading: the text could not be read");
    return;
  }
  bool show = shown == JNI_TRUE;
  MainThreadEntry::run("nativeSetLoading", [show, message] {
    if (show) {
      HostScreens::showLoading(message);
    } else {
      HostScreens::hideLoading();
    }
  });
}

JNIEXPORT void JNICALL Java_com_qz_game_vk_core_HostScreens_nativeSetLogin(JNIEnv*, jclass, jboolean shown) {
  bool show = shown == JNI_TRUE;
  MainThreadEntry::run("nativeSetLogin", [show] {
    if (show) {
      HostScreens::openLogin();
    } else {
      HostScreens::closeLogin();
    }
  });
}

}  // extern "C"
