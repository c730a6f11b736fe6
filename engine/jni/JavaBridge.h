// JavaBridge: the engine's way into the Java VM that loaded it.
//
//   - the VM (set once from JNI_OnLoad) and the current thread's JNIEnv: a thread that is not
//     attached is attached on first use and detached when it ends;
//   - static-method lookup by class, method and signature; a missing class or method logs one
//     "JNI:" line naming all three and leaves no Java exception pending;
//   - callStaticVoidMethod(cls, method, args...): the signature is built from the C++ argument
//     types (table below), every local reference made for the call is released, and a Java
//     exception thrown by the method is logged and cleared — the caller goes on;
//   - Java string <-> UTF-8 through UTF-16 (JNI's "UTF" functions speak modified UTF-8);
//   - counted global references, so tests can check that nothing is kept.
//
// Argument types of callStaticVoidMethod and their JNI codes:
//   bool Z, int I, long / long long J, float F, double D,
//   std::string / const char* (UTF-8; null → Java null) Ljava/lang/String;,
//   jstring Ljava/lang/String;, jobject Ljava/lang/Object;, JavaObjectArg its own signature.
// Other types do not compile.
//
// Classes are looked up through the class loader that was current when the VM was set (the
// application's), so threads attached later find the host's classes too. Class names may use
// dots or slashes. No class or method id is cached: a host that lacks a class is asked again
// on every call and keeps failing softly.
//
// Thread-safe: every call uses the calling thread's own env.
#pragma once

#include <jni.h>

#include <cstddef>
#include <string>
#include <type_traits>

namespace engine {

// A static method found by getStaticMethodInfo. `classId` is a local reference the caller
// deletes (DeleteLocalRef) once the call is made.
struct JavaStaticMethod {
  JNIEnv* env = nullptr;
  jclass classId = nullptr;
  jmethodID methodId = nullptr;
};

// A Java object passed with its JNI type, e.g. {list, "Ljava/util/List;"}; borrowed.
struct JavaObjectArg {
  jobject object;
  const char* signature;
};

class JavaBridge {
 public:
  JavaBridge() = delete;

  // Called from JNI_OnLoad on the loading thread; also remembers that thread's context class
  // loader. A null VM forgets both.
  static void setJavaVM(JavaVM* vm);
  static JavaVM* getJavaVM();
  // The calling thread's env, attaching the thread if needed; null (and a log line) without a
  // VM or when attaching fails.
  static JNIEnv* getEnv();

  // A local reference to the class, or null with a pending exception cleared (not logged).
  static jclass findClass(JNIEnv* env, const char* className);
  static bool getStaticMethodInfo(JavaStaticMethod& out, const char* className, const char* methodName,
                                  const char* signature);

  template <typename... Args>
  static void callStaticVoidMethod(const char* className, const char* methodName, const Args&... args);

  // Argument-less static queries; `fallback` when the class or method is missing or throws.
  static std::string callStaticStringMethod(const char* className, const char* methodName,
                                            const std::string& fallback = std::string());
  static bool callStaticBooleanMethod(const char* className, const char* methodName, bool fallback = false);
  static int callStaticIntMethod(const char* className, const char* methodName, int fallback = 0);

  // java.lang.System.getProperty(key), "" when unset or on any failure.
  static std::string getSystemProperty(const char* key);

  // Java string → UTF-8; null → "".
  static std::string toStdString(JNIEnv* env, jstring text);
  // UTF-8 → a new local Java string (null only when the VM is out of memory, exception cleared).
  static jstring newString(JNIEnv* env, const char* utf8, size_t length);
  static jstring newString(JNIEnv* env, const std::string& utf8) { return newString(env, utf8.data(), utf8.size()); }
  static jstring newString(JNIEnv* env, const char* utf8);

  // Logs and clears a pending exception; `where` names the call ("Class.method"). True when
  // there was one.
  static bool clearException(JNIEnv* env, const char* where);

  // Global references made and deleted through here are counted.
  static jobject newGlobalRef(JNIEnv* env, jobject object);
  static void deleteGlobalRef(JNIEnv* env, jobject object);
  static int getGlobalRefCount();

 private:
  // Looks the method up and calls it unless an argument failed to convert; then deletes the
  // `made` local references in every case.
  static void callStaticVoidMethodA(JNIEnv* env, const char* className, const char* methodName,
                                    const std::string& signature, const jvalue* values, const jobject* made,
                                    size_t madeCount, bool convertedAll);
};

namespace jni_detail {

template <typename T>
struct ArgType;  // no definition: an unsupported argument type fails to compile

// Each ArgType gives the JNI code and fills the jvalue; `made` receives a local reference the
// call must delete. value() returns false when a Java string could not be made.
#define VK_JNI_SCALAR_ARG(Type, Code, Member, Cast)              \
  template <>                                                   \
  struct ArgType<Type> {                                        \
    static const char* code(Type) { return Code; }              \
    static bool value(JNIEnv*, Type v, jvalue& out, jobject&) { \
      out.Member = Cast(v);                                     \
      return true;                                              \
    }                                                           \
  };
VK_JNI_SCALAR_ARG(int, "I", i, static_cast<jint>)
VK_JNI_SCALAR_ARG(long, "J", j, static_cast<jlong>)
VK_JNI_SCALAR_ARG(long long, "J", j, static_cast<jlong>)
VK_JNI_SCALAR_ARG(float, "F", f, static_cast<jfloat>)
VK_JNI_SCALAR_ARG(double, "D", d, static_cast<jdouble>)
VK_JNI_SCALAR_ARG(jstring, "Ljava/lang/String;", l, static_cast<jobject>)
VK_JNI_SCALAR_ARG(jobject, "Ljava/lang/Object;", l, static_cast<jobject>)
#undef VK_JNI_SCALAR_ARG

template <>
struct ArgType<bool> {
  static const char* code(bool) { return "Z"; }
  static bool value(JNIEnv*, bool v, jvalue& out, jobject&) {
    out.z = v ? JNI_TRUE : JNI_FALSE;
    return true;
  }
};
template <>
struct ArgType<std::string> {
  static const char* code(const std::string&) { return "Ljava/lang/String;"; }
  static bool value(JNIEnv* env, const std::string& v, jvalue& out, jobject& made) {
    made = JavaBridge::newString(env, v);
    out.l = made;
    return made != nullptr;
  }
};
template <>
struct ArgType<const char*> {
  static const char* code(const char*) { return "Ljava/lang/String;"; }
  static bool value(JNIEnv* env, const char* v, jvalue& out, jobject& made) {
    made = v ? JavaBridge::newString(env, v) : nullptr;
    out.l = made;
    return !v || made != nullptr;
  }
};
template <>
struct ArgType<char*> : ArgType<const char*> {};
template <>
struct ArgType<JavaObjectArg> {
  static const char* code(const JavaObjectArg& v) { return v.signature; }
  static bool value(JNIEnv*, const JavaObjectArg& v, jvalue& out, jobject&) {
    out.l = v.object;
    return true;
  }
};

// String literals arrive as char arrays; everything else by its plain type.
template <typename T>
using ArgOf = ArgType<std::conditional_t<std::is_array_v<T>, const char*, std::remove_cv_t<T>>>;

}  // namespace jni_detail

template <typename... Args>
void JavaBridge::callStaticVoidMethod(const char* className, const char* methodName, const Args&... args) {
  std::string signature = "(";
  ((signature += jni_detail::ArgOf<Args>::code(args)), ...);
  signature += ")V";
  JNIEnv* env = getEnv();
  if (!env) return;
  constexpr size_t n = sizeof...(Args);
  jobject made[n + 1] = {};
  jvalue values[n + 1] = {};
  size_t index = 0;
  bool convertedAll = true;
  ((convertedAll = jni_detail::ArgOf<Args>::value(env, args, values[index], made[index]) && convertedAll,
    ++index),
   ...);
  (void)index;
  callStaticVoidMethodA(env, className, methodName, signature, values, made, n, convertedAll);
}

}  // namespace engine
