/*
 * Carries native calls into Java and brings results back as plain C++ values, turning Java
 * exceptions into log lines or fallbacks. A call takes the thread's env from getEnv, resolves the
 * class through findClass and the method through getStaticMethodInfo, runs it, then drops its
 * local references and clears what was thrown. Shared state is the VM pointer, the reference count
 * and the class loader pair, the last guarded by a mutex. setJavaVM has to run first, because
 * without a VM getEnv returns null and the calls fall back or do nothing.
 */
#include "engine/jni/JavaBridge.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "engine/base/Log.h"
#include "engine/jni/Utf16Conversion.h"

namespace engine {
namespace {

constexpr jint kJniVersion = JNI_VERSION_1_6;

std::atomic<JavaVM*> g_vm{nullptr};
std::atomic<int> g_globalRefs{0};

// The application's class loader and its loadClass method, set with the VM. Guarded because
// setJavaVM may race with lookups from attached threads in a host that reloads.
std::mutex g_loaderMutex;
jobject g_classLoader = nullptr;  // global reference, counted
// Stays usable after the local class reference is deleted, since a method id lives as long as its
// class and java.lang.ClassLoader is never unloaded.
jmethodID g_loadClass = nullptr;

// Detaches, when the thread ends, a thread that getEnv attached.
struct AttachGuard {
  // Null unless getEnv did the attaching, so threads that Java itself started are not detached
  // here.
  JavaVM* vm = nullptr;
  ~AttachGuard() {
    if (vm) vm->DetachCurrentThread();
  }
};
thread_local AttachGuard t_attached;

// ClassLoader.loadClass wants binary names: "java/lang/System" becomes "java.lang.System". Null
// becomes "".
std::string dotted(const char* name) {
  std::string s(name ? name : "");
  for (char& c : s)
    if (c == '/') c = '.';
  return s;
}

// The reverse of dotted, for JNI's FindClass, which takes "java/lang/System".
std::string slashed(const char* name) {
  std::string s(name ? name : "");
  for (char& c : s)
    if (c == '.') c = '/';
  return s;
}

// "Throwable.toString()" of a throwable, or "" if even that fails.
std::string describe(JNIEnv* env, jthrowable thrown) {
  // The caller must have cleared the pending exception already, as JNI forbids lookups and calls
  // while one is pending. A failure in here is cleared without a log line, so describing an
  // exception cannot lead back into clearException.
  jclass throwableClass = env->FindClass("java/lang/Throwable");
  if (!throwableClass) {
    env->ExceptionClear();
    return std::string();
  }
  jmethodID toString = env->GetMethodID(throwableClass, "toString", "()Ljava/lang/String;");
  env->DeleteLocalRef(throwableClass);
  if (!toString) {
    env->ExceptionClear();
    return std::string();
  }
  auto text = static_cast<jstring>(env->CallObjectMethod(thrown, toString));
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return std::string();
  }
  std::string out = JavaBridge::toStdString(env, text);
  env->DeleteLocalRef(text);
  return out;
}

}  // namespace

void JavaBridge::setJavaVM(JavaVM* vm) {
  std::lock_guard<std::mutex> lock(g_loaderMutex);
  // From here getEnv sees the new VM, so the old loader reference has to be released through an
  // env asked of the old VM directly.
  JavaVM* old = g_vm.exchange(vm);
  if (old && g_classLoader) {
    JNIEnv* env = nullptr;
    if (old->GetEnv(reinterpret_cast<void**>(&env), kJniVersion) == JNI_OK) deleteGlobalRef(env, g_classLoader);
  }
  g_classLoader = nullptr;
  g_loadClass = nullptr;
  if (!vm) return;

  // Called with g_loaderMutex held. That works because getEnv takes no lock; calling findClass
  // here would deadlock, since the mutex is not recursive.
  JNIEnv* env = getEnv();
  if (!env) return;
  jclass threadClass = env->FindClass("java/lang/Thread");
  jclass loaderClass = env->FindClass("java/lang/ClassLoader");
  jmethodID currentThread =
      threadClass ? env->GetStaticMethodID(threadClass, "currentThread", "()Ljava/lang/Thread;") : nullptr;
  jmethodID getLoader =
      threadClass ? env->GetMethodID(threadClass, "getContextClassLoader", "()Ljava/lang/ClassLoader;") : nullptr;
  jmethodID loadClass =
      loaderClass ? env->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;") : nullptr;
  if (!clearException(env, "JavaBridge.setJavaVM") && currentThread && getLoader && loadClass) {
    jobject thread = env->CallStaticObjectMethod(threadClass, currentThread);
    // The second call is skipped when the first one threw, because Java methods may not be called
    // with an exception pending.
    jobject loader = thread && !env->ExceptionCheck() ? env->CallObjectMethod(thread, getLoader) : nullptr;
    if (!clearException(env, "Thread.getContextClassLoader") && loader) {
      // The local reference dies with this native call and is valid on this thread only; lookups
      // from other threads need a global one. If no loader is stored, findClass falls back to
      // FindClass.
      g_classLoader = newGlobalRef(env, loader);
      g_loadClass = loadClass;
    }
    if (loader) env->DeleteLocalRef(loader);
    if (thread) env->DeleteLocalRef(thread);
  }
  if (threadClass) env->DeleteLocalRef(threadClass);
  if (loaderClass) env->DeleteLocalRef(loaderClass);
}

JavaVM* JavaBridge::getJavaVM() { return g_vm.load(); }

JNIEnv* JavaBridge::getEnv() {
  JavaVM* vm = g_vm.load();
  if (!vm) {
    log("JNI", "no Java VM: the library was not loaded by a JVM");
    return nullptr;
  }
  JNIEnv* env = nullptr;
  jint rc = vm->GetEnv(reinterpret_cast<void**>(&env), kJniVersion);
  if (rc == JNI_OK) return env;
  // JNI_EDETACHED is the one failure that attaching can cure; others, such as an unsupported
  // version, end here.
  if (rc != JNI_EDETACHED) {
    log("JNI", "GetEnv failed (%d)", static_cast<int>(rc));
    return nullptr;
  }
  JavaVMAttachArgs args{kJniVersion, const_cast<char*>("vk-native"), nullptr};
  if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), &args) != JNI_OK || !env) {
    log("JNI", "AttachCurrentThread failed");
    return nullptr;
  }
  // Arms the detach at thread end. Later calls on this thread take the JNI_OK path above, so the
  // attach happens once.
  t_attached.vm = vm;
  return env;
}

jclass JavaBridge::findClass(JNIEnv* env, const char* className) {
  if (!env || !className || !*className) return nullptr;
  jobject loader = nullptr;
  jmethodID loadClass = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_loaderMutex);
    // A local reference taken under the lock keeps the loader alive after unlocking, even if
    // setJavaVM deletes the global one meanwhile. The Java call then runs without the mutex, so
    // class loading code may call back into the bridge.
    if (g_classLoader) loader = env->NewLocalRef(g_classLoader);
    loadClass = g_loadClass;
  }
  jclass found = nullptr;
  if (loader && loadClass) {
    jstring name = newString(env, dotted(className));
    if (name) {
      found = static_cast<jclass>(env->CallObjectMethod(loader, loadClass, name));
      env->DeleteLocalRef(name);
    }
    env->DeleteLocalRef(loader);
  } else {
    if (loader) env->DeleteLocalRef(loader);
    found = env->FindClass(slashed(className).c_str());
  }
  // Both lookups report a missing class by throwing, so this one check covers either branch.
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    if (found) env->DeleteLocalRef(found);
    return nullptr;
  }
  return found;
}

bool JavaBridge::getStaticMethodInfo(JavaStaticMethod& out, const char* className, const char* methodName,
                                     const char* signature) {
  // Reset first, so a failed lookup leaves three nulls and no stale ids from an earlier use.
  out = JavaStaticMethod{};
  JNIEnv* env = getEnv();
  if (!env) return false;
  // Null names become "" to keep the log formatting valid; findClass rejects an empty class name.
  const char* cls = className ? className : "";
  const char* method = methodName ? methodName : "";
  const char* sig = signature ? signature : "";
  jclass classId = findClass(env, cls);
  if (!classId) {
    log("JNI", "class %s not found (method %s %s)", cls, method, sig);
    return false;
  }
  jmethodID methodId = env->GetStaticMethodID(classId, method, sig);
  if (env->ExceptionCheck() || !methodId) {
    env->ExceptionClear();
    env->DeleteLocalRef(classId);
    log("JNI", "static method %s.%s %s not found", cls, method, sig);
    return false;
  }
  out.env = env;
  out.classId = classId;
  out.methodId = methodId;
  return true;
}

// The `made` references are deleted explicitly because a natively attached thread has no Java
// frame whose return would free them, so they would pile up until it detaches.
void JavaBridge::callStaticVoidMethodA(JNIEnv* env, const char* className, const char* methodName,
                                       const std::string& signature, const jvalue* values, const jobject* made,
                                       size_t madeCount, bool convertedAll) {
  if (convertedAll) {
    JavaStaticMethod m;
    if (getStaticMethodInfo(m, className, methodName, signature.c_str())) {
      m.env->CallStaticVoidMethodA(m.classId, m.methodId, values);
      // Building the string from raw pointers is fine here: a null class or method name has
      // already failed the lookup.
      std::string where = std::string(className) + "." + methodName;
      clearException(m.env, where.c_str());
      m.env->DeleteLocalRef(m.classId);
    }
  } else {
    log("JNI", "%s.%s not called: an argument could not be converted", className, methodName);
  }
  // Slots of arguments that created no string are null. For (int, std::string, int) the array is
  // {null, ref, null}, and one reference is deleted.
  for (size_t i = 0; i < madeCount; ++i)
    if (made[i]) env->DeleteLocalRef(made[i]);
}

std::string JavaBridge::callStaticStringMethod(const char* className, const char* methodName,
                                               const std::string& fallback) {
  JavaStaticMethod m;
  if (!getStaticMethodInfo(m, className, methodName, "()Ljava/lang/String;")) return fallback;
  auto text = static_cast<jstring>(m.env->CallStaticObjectMethod(m.classId, m.methodId));
  // DeleteLocalRef is among the few JNI functions allowed with an exception pending, so it can
  // precede the check.
  m.env->DeleteLocalRef(m.classId);
  std::string where = std::string(className) + "." + methodName;
  if (clearException(m.env, where.c_str())) return fallback;
  // A method that returns Java null yields "", not `fallback`, which is kept for failed lookups
  // and exceptions.
  std::string out = toStdString(m.env, text);
  if (text) m.env->DeleteLocalRef(text);
  return out;
}

bool JavaBridge::callStaticBooleanMethod(const char* className, const char* methodName, bool fallback) {
  JavaStaticMethod m;
  if (!getStaticMethodInfo(m, className, methodName, "()Z")) return fallback;
  jboolean value = m.env->CallStaticBooleanMethod(m.classId, m.methodId);
  m.env->DeleteLocalRef(m.classId);
  std::string where = std::string(className) + "." + methodName;
  // After an exception the returned value means nothing, so it is dropped for `fallback`.
  if (clearException(m.env, where.c_str())) return fallback;
  return value != JNI_FALSE;
}

int JavaBridge::callStaticIntMethod(const char* className, const char* methodName, int fallback) {
  JavaStaticMethod m;
  if (!getStaticMethodInfo(m, className, methodName, "()I")) return fallback;
  jint value = m.env->CallStaticIntMethod(m.classId, m.methodId);
  m.env->DeleteLocalRef(m.classId);
  std::string where = std::string(className) + "." + methodName;
  if (clearException(m.env, where.c_str())) return fallback;
  return static_cast<int>(value);
}

std::string JavaBridge::getSystemProperty(const char* key) {
  JNIEnv* env = getEnv();
  if (!env || !key) return std::string();
  // A JDK class is visible to FindClass on any thread, so the stored loader isn't needed.
  jclass system = env->FindClass("java/lang/System");
  if (!system) {
    env->ExceptionClear();
    return std::string();
  }
  jmethodID getProperty = env->GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
  std::string out;
  jstring name = getProperty ? newString(env, key) : nullptr;
  if (name) {
    auto value = static_cast<jstring>(env->CallStaticObjectMethod(system, getProperty, name));
    // An empty key makes System.getProperty throw; that is logged here and the result stays "".
    if (!clearException(env, "System.getProperty")) out = toStdString(env, value);
    if (value) env->DeleteLocalRef(value);
    env->DeleteLocalRef(name);
  }
  // Covers a failed getProperty lookup, which skips the block above with its exception still
  // pending.
  env->ExceptionClear();
  env->DeleteLocalRef(system);
  return out;
}

std::string JavaBridge::toStdString(JNIEnv* env, jstring text) {
  if (!env || !text) return std::string();
  // Counts UTF-16 units, not characters: one emoji outside the basic plane counts as 2.
  jsize length = env->GetStringLength(text);
  if (length <= 0) return std::string();
  std::vector<uint16_t> units(static_cast<size_t>(length));
  static_assert(sizeof(jchar) == sizeof(uint16_t), "jchar is a UTF-16 unit");
  env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(units.data()));
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return std::string();
  }
  return utf16ToUtf8(units.data(), units.size());
}

jstring JavaBridge::newString(JNIEnv* env, const char* utf8, size_t length) {
  if (!env) return nullptr;
  // A null pointer is treated as length 0 whatever length was passed.
  std::vector<uint16_t> units = utf8ToUtf16(utf8, utf8 ? length : 0);
  jstring out = env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
  if (env->ExceptionCheck() || !out) {
    clearException(env, "NewString");
    return nullptr;
  }
  return out;
}

jstring JavaBridge::newString(JNIEnv* env, const char* utf8) {
  return newString(env, utf8 ? utf8 : "", utf8 ? std::char_traits<char>::length(utf8) : 0);
}

bool JavaBridge::clearException(JNIEnv* env, const char* where) {
  if (!env || !env->ExceptionCheck()) return false;
  jthrowable thrown = env->ExceptionOccurred();
  // Cleared before describe, which makes JNI calls of its own; `thrown` keeps the object reachable
  // until then.
  env->ExceptionClear();
  std::string text = thrown ? describe(env, thrown) : std::string();
  if (thrown) env->DeleteLocalRef(thrown);
  log("JNI", "Java exception in %s: %s", where ? where : "?", text.c_str());
  return true;
}

jobject JavaBridge::newGlobalRef(JNIEnv* env, jobject object) {
  if (!env || !object) return nullptr;
  jobject global = env->NewGlobalRef(object);
  // Counted only when the VM really made a reference, so each increment pairs with one
  // deleteGlobalRef. Relaxed order is enough, as no other data depends on the count.
  if (global) g_globalRefs.fetch_add(1, std::memory_order_relaxed);
  return global;
}

void JavaBridge::deleteGlobalRef(JNIEnv* env, jobject object) {
  if (!env || !object) return;
  env->DeleteGlobalRef(object);
  g_globalRefs.fetch_sub(1, std::memory_order_relaxed);
}

// Includes the class loader held by setJavaVM, so the count normally rests at 1, not 0, once a
// loader is stored.
int JavaBridge::getGlobalRefCount() { return g_globalRefs.load(std::memory_order_relaxed); }

}  // namespace engine
