// libvkbridge_probe: test natives of org.vk.test.BridgeProbe over the engine's Java bridge and
// the core's host wiring (its own copy of both, wired as libvkcore wires them).
#include <jni.h>

#include <string>
#include <thread>
#include <vector>

#include "core/app/DeviceInfo.h"
#include "core/app/HostBridgeWiring.h"
#include "core/services/GameControllerService.h"
#include "engine/jni/JavaBridge.h"

using engine::JavaBridge;

namespace {
// JNI class lookup takes slashes instead of dots. The same package and class are spelled out in
// the names of the exported functions below, so a rename must change both.
constexpr const char* kProbe = "org/vk/test/BridgeProbe";
}

extern "C" {

// The VM calls this once while loading the library, before it can call one of the natives below.
// That is why the VM pointer, the hooks and the fixed web base URL are set here: they are in place
// for the first probe call.
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
  JavaBridge::setJavaVM(vm);
  installHostHooks();
  installDeviceInfoHostCalls();
  GameControllerService::getInstance()->setWebBaseUrl("http://web.test/h5");
  return JNI_VERSION_1_6;
}

// Runs both conversions in a row, so two errors that cancel out would not show here; toUtf8 and
// fromUtf8 each expose one direction.
JNIEXPORT jstring JNICALL Java_org_vk_test_BridgeProbe_roundTrip(JNIEnv* env, jclass, jstring text) {
  return JavaBridge::newString(env, JavaBridge::toStdString(env, text));
}

JNIEXPORT jbyteArray JNICALL Java_org_vk_test_BridgeProbe_toUtf8(JNIEnv* env, jclass, jstring text) {
  std::string utf8 = JavaBridge::toStdString(env, text);
  jbyteArray out = env->NewByteArray(static_cast<jsize>(utf8.size()));
  // NewByteArray returns null with an OutOfMemoryError pending. The copy is then skipped and null
  // returned, so the exception surfaces in Java.
  if (out) env->SetByteArrayRegion(out, 0, static_cast<jsize>(utf8.size()), reinterpret_cast<const jbyte*>(utf8.data()));
  return out;
}

JNIEXPORT jstring JNICALL Java_org_vk_test_BridgeProbe_fromUtf8(JNIEnv* env, jclass, jbyteArray bytes) {
  jsize n = env->GetArrayLength(bytes);
  // GetByteArrayRegion writes into existing storage, so the string gets its full length first. The
  // length is explicit, so zero bytes inside the array are kept.
  std::string utf8(static_cast<size_t>(n), '\0');
  env->GetByteArrayRegion(bytes, 0, n, reinterpret_cast<jbyte*>(utf8.data()));
  return JavaBridge::newString(env, utf8);
}

JNIEXPORT void JNICALL Java_org_vk_test_BridgeProbe_callTyped(JNIEnv*, jclass) {
  // A typed variable is needed: a bare nullptr has its own type, not const char*, and the call is
  // given no signature text, only the C++ arguments. The emoji lies outside the 16-bit range, so
  // Java holds it as two chars, where standard UTF-8 uses four bytes.
  const char* nullText = nullptr;
  JavaBridge::callStaticVoidMethod(kProbe, "typed", true, 7, 8LL, 1.5f, 2.25, std::string("文字😀"), "lit", nullText,
                                   static_cast<jobject>(nullptr));
}

JNIEXPORT jboolean JNICALL Java_org_vk_test_BridgeProbe_lookup(JNIEnv* env, jclass, jstring cls, jstring method,
                                                              jstring signature) {
  engine::JavaStaticMethod found;
  // The temporary strings live until the end of this full expression, which keeps their c_str()
  // pointers valid during the lookup.
  bool ok = JavaBridge::getStaticMethodInfo(found, JavaBridge::toStdString(env, cls).c_str(),
                                            JavaBridge::toStdString(env, method).c_str(),
                                            JavaBridge::toStdString(env, signature).c_str());
  // A successful lookup leaves a local class reference in found; it is released here because only
  // the yes or no goes back to Java.
  if (ok) env->DeleteLocalRef(found.classId);
  return ok ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_org_vk_test_BridgeProbe_callFromNativeThread(JNIEnv*, jclass) {
  // The new thread is not attached to the VM and has no JNIEnv, which is the situation under test.
  // The join makes the call finish before the native returns, so Java can check its effect at
  // once.
  std::thread worker([] { JavaBridge::callStaticVoidMethod(kProbe, "fromNativeThread"); });
  worker.join();
}

JNIEXPORT void JNICALL Java_org_vk_test_BridgeProbe_forward(JNIEnv* env, jclass, jstring operation, jstring text,
                                                           jint grade, jdouble a, jdouble b) {
  std::string op = JavaBridge::toStdString(env, operation);
  std::string t = JavaBridge::toStdString(env, text);
  // A null Java string is passed on as a null pointer and stays distinct from an empty one. The
  // pointer refers to t, which lives until the native returns. openWebView takes t itself, so it
  // cannot show that difference.
  const char* textArg = text ? t.c_str() : nullptr;
  GameControllerService* s = GameControllerService::getInstance();
  // The operation name selects one call, which uses just the parameters it needs; toFertilization,
  // for example, reads only a. An unknown name does nothing and reports nothing.
  if (op == "toast_long") s->toast_long(textArg);
  else if (op == "toast_short") s->toast_short(textArg);
  else if (op == "showLoading") s->showLoading(textArg);
  else if (op == "hideLoading") s->hideLoading();
  else if (op == "toLogin") s->toLogin();
  else if (op == "openWebView") s->openWebView(t);
  else if (op == "toFertilization") s->toFertilization(a);
  else if (op == "toResumptionIntegral") s->toResumptionIntegral(grade, textArg, a, b);
  else if (op == "showUI") s->showUI();
  else if (op == "hideUI") s->hideUI();
  else if (op == "updateUserData") s->updateUserData(textArg);
  else if (op == "onFertilizationController") onFertilizationController(a);
}

JNIEXPORT jstring JNICALL Java_org_vk_test_BridgeProbe_deviceText(JNIEnv* env, jclass, jstring query) {
  std::string q = JavaBridge::toStdString(env, query);
  // An unknown query yields "?", so a misspelt name in the Java test shows up as a wrong value.
  std::string out = q == "getName"            ? DeviceInfo::getName()
                    : q == "getModel"         ? DeviceInfo::getModel()
                    : q == "getSystemName"    ? DeviceInfo::getSystemName()
                    : q == "getSystemVersion" ? DeviceInfo::getSystemVersion()
                    : q == "getLanguage"      ? DeviceInfo::getLanguage()
                    : q == "getUid"           ? DeviceInfo::getUid()
                                              : std::string("?");
  return JavaBridge::newString(env, out);
}

JNIEXPORT jboolean JNICALL Java_org_vk_test_BridgeProbe_deviceIsTablet(JNIEnv*, jclass) {
  return DeviceInfo::isTablet() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_org_vk_test_BridgeProbe_deviceDpi(JNIEnv*, jclass) { return DeviceInfo::getDPI(); }

// Makes `count` local references and keeps them until the native returns: past 32 the JVM's
// -Xcheck:jni prints a warning, which the harness must treat as a failure.
JNIEXPORT void JNICALL Java_org_vk_test_BridgeProbe_leakLocalRefs(JNIEnv* env, jclass, jint count) {
  for (jint i = 0; i < count; ++i) env->NewStringUTF("leak");
}

JNIEXPORT jint JNICALL Java_org_vk_test_BridgeProbe_globalRefs(JNIEnv*, jclass) {
  return JavaBridge::getGlobalRefCount();
}

}  // extern "C"
