// JNI_OnLoad of a library that embeds the engine: hands the VM to the Java bridge and runs the
// game's native initialisation hook once.
#include <jni.h>

#include <exception>
#include <mutex>

#include "engine/base/Log.h"
#include "engine/jni/JavaBridge.h"
#include "engine/jni/NativeInit.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
  engine::JavaBridge::setJavaVM(vm);
  JNIEnv* env = engine::JavaBridge::getEnv();
  if (!env) return JNI_ERR;
  static std::once_flag once;
  try {
    std::call_once(once, [env] { engine::onNativeInit(env); });
  } catch (const std::exception& e) {
    engine::log("JNI", "native initialisation failed: %s", e.what());
  } catch (...) {
    engine::log("JNI", "native initialisation failed");
  }
  engine::JavaBridge::clearException(env, "JNI_OnLoad");
  return JNI_VERSION_1_6;
}
