// Natives of org.vk.engine.EngineDriver: a Java host starts the engine, steps its frames,
// delivers touches, reports background/foreground and new frame sizes, and takes the frames
// (FrameHandoff). The host calls all of them on one thread, which thereby becomes the engine's
// main thread.
//
// Bad arguments (null or mismatched arrays, NaN or negative deltas, unknown phases, frame sizes
// or buffers that do not fit, read-only buffers) are refused with one "[EngineDriver] ..." log
// line; nothing is thrown
// back into Java and nothing is written outside the host's memory.
#include <jni.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "engine/base/Application.h"
#include "engine/base/Log.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/io/FileUtils.h"
#include "engine/jni/FrameHandoff.h"
#include "engine/render/Viewport.h"
#if VK_GL
#include "engine/render/gl/GlCurrentContext.h"
#endif
#include "engine/jni/JavaBridge.h"

using engine::Application;
using engine::JavaBridge;
using engine::Stage;

namespace {

// Set once by nativeStart and never cleared. nativeSetRenderer, nativeResize and both handoff
// calls refuse to work while it is false. It needs no lock because the host makes all its calls on
// one thread.
bool g_started = false;

// Who draws the frames (EngineDriver.RENDERER_*).
enum RendererMode : int { kCairoFrames = 0, kGlFrames = 1, kGlHostContext = 2 };
// nativeStep reads this to decide whether it draws the scene itself. nativeSetRenderer changes it
// only after the switch succeeded, so a refused mode leaves the old value.
int g_renderer = kCairoFrames;
#if VK_GL
// Created by the first nativeStep that draws in host context mode, not when the mode is chosen.
// The object is held by pointer and never deleted, so no destructor runs at process exit.
engine::GlCurrentContext& hostContext() {
  static engine::GlCurrentContext* context = new engine::GlCurrentContext;  // lives as long as the process
  return *context;
}
bool g_hostDrawFailed = false;  // logged once until a frame is drawn again
#endif

// Making the FrameHandoff renders nothing; its display opens at the first accepted handoff or at a
// switch to GL frames. A nativeResize before that only clears its record of the last frame handed
// over.
engine::FrameHandoff& frames() {
  static engine::FrameHandoff* handoff = new engine::FrameHandoff;  // lives as long as the process
  return *handoff;
}

// Turns a handoff result into the number Java receives: -1 refused, 0 unchanged, 1 changed. Only a
// refusal is logged, so a host polling every frame does not fill the log.
jint handOffResult(const char* entry, engine::FrameHandoff::Result result, const std::string& error) {
  if (result == engine::FrameHandoff::Result::REFUSED)
    engine::log("EngineDriver", "%s: refused: %s", entry, error.c_str());
  return static_cast<jint>(result);
}

// Where a direct buffer may be written: from its position up to its limit, as a bulk put would
// write (the position is left where it was, so a host reads the frame from the same place).
struct BufferWindow {
  // With position 16 and limit 80, writing starts 16 bytes into the memory and may cover 64 bytes.
  size_t position = 0;
  size_t room = 0;
};

// False, with `error`, for a read-only buffer (its memory may be shared with what must not
// change) or one whose state cannot be read.
bool bufferWindow(JNIEnv* env, jobject buffer, jlong capacity, BufferWindow& window, std::string& error) {
  // java.nio.Buffer is a boot class, never unloaded: its method ids stay valid for the process.
  struct Methods {
    // A null id marks a failed lookup; the check after the initializer relies on it.
    jmethodID isReadOnly = nullptr, position = nullptr, limit = nullptr;
  };
  // Runs once, with the env of the first call, and the outcome is kept: a failed lookup is not
  // tried again, and every later buffer is then refused.
  static const Methods methods = [env] {
    Methods m;
    jclass type = env->FindClass("java/nio/Buffer");
    if (!type) {
      // FindClass leaves an exception pending when it fails. Without clearing it, it would be
      // thrown in the host once the native returns.
      env->ExceptionClear();
      return m;
    }
    m.isReadOnly = env->GetMethodID(type, "isReadOnly", "()Z");
    m.position = env->GetMethodID(type, "position", "()I");
    m.limit = env->GetMethodID(type, "limit", "()I");
    if (env->ExceptionCheck()) {
      env->ExceptionClear();
      // Drops ids that were found as well, so that a partial lookup counts as none.
      m = Methods();
    }
    // Only the local reference goes; the method ids do not depend on it.
    env->DeleteLocalRef(type);
    return m;
  }();
  if (!methods.isReadOnly || !methods.position || !methods.limit) {
    error = "the buffer's state cannot be read";
    return false;
  }
  // Each call is checked before the next one: JNI allows no call with an exception pending.
  auto failed = [env, &error] {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    error = "the buffer's state cannot be read";
    return true;
  };
  const jboolean readOnly = env->CallBooleanMethod(buffer, methods.isReadOnly);
  if (failed()) return false;
  const jint position = env->CallIntMethod(buffer, methods.position);
  if (failed()) return false;
  const jint limit = env->CallIntMethod(buffer, methods.limit);
  if (failed()) return false;
  if (readOnly) {
    error = "the buffer is read-only";
    return false;
  }
  // These checks must come before the casts below. Position 10 with limit 4 would give a room of
  // -6, which as size_t is a huge number and would pass any capacity test.
  if (position < 0 || limit < position || limit > capacity) {
    error = "the buffer's position and limit are out of its capacity";
    return false;
  }
  window.position = static_cast<size_t>(position);
  window.room = static_cast<size_t>(limit - position);
  return true;
}

// Keeps C++ exceptions from crossing into the JVM, which cannot unwind them. A body reports
// through a variable of its caller that starts as false or REFUSED, so a throw before the
// assignment leaves the failure value. A `return` inside a body ends only the body, and the native
// still returns that variable.
template <typename Body>
void guarded(const char* entry, Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    engine::log("EngineDriver", "%s failed: %s", entry, e.what());
  } catch (...) {
    engine::log("EngineDriver", "%s failed", entry);
  }
}

// Copies a Java array into `out`; false for null.
bool copyArray(JNIEnv* env, jintArray array, std::vector<intptr_t>& out) {
  if (!array) return false;
  jsize n = env->GetArrayLength(array);
  // A jint has 32 bits while intptr_t may have 64, so the region is read into jints first and each
  // id is then widened, keeping its sign.
  std::vector<jint> ids(static_cast<size_t>(n));
  if (n > 0) env->GetIntArrayRegion(array, 0, n, ids.data());
  out.assign(ids.begin(), ids.end());
  return true;
}

// jfloat is a plain float, so the region goes straight into `out` without a temporary. An empty
// array gives an empty vector and counts as success.
bool copyArray(JNIEnv* env, jfloatArray array, std::vector<float>& out) {
  if (!array) return false;
  jsize n = env->GetArrayLength(array);
  out.resize(static_cast<size_t>(n));
  if (n > 0) env->GetFloatArrayRegion(array, 0, n, out.data());
  return true;
}

}  // namespace

extern "C" {

// Checks everything that can be refused before it changes anything, so after a refused size or a
// missing application object the host may call again. Directories and frame size are set before
// the launch callback, which can therefore use them.
JNIEXPORT jboolean JNICALL Java_org_vk_engine_EngineDriver_nativeStart(JNIEnv* env, jclass, jint frameWidth,
                                                                      jint frameHeight, jstring assetsDir,
                                                                      jstring writableDir) {
  bool ok = false;
  guarded("nativeStart", [&] {
    if (g_started) {
      engine::log("EngineDriver", "nativeStart: the engine runs already");
      return;
    }
    if (!engine::isFrameSizeAllowed(frameWidth, frameHeight)) {
      engine::log("EngineDriver", "nativeStart: frame size %dx%d refused (1..%d pixels a side)",
                  static_cast<int>(frameWidth), static_cast<int>(frameHeight), engine::kMaxFrameSide);
      return;
    }
    Application* app = Application::getInstance();
    if (!app) {
      engine::log("EngineDriver", "nativeStart: no application object (the game did not create one)");
      return;
    }
    engine::FileUtils* files = engine::FileUtils::getInstance();
    std::string assets = JavaBridge::toStdString(env, assetsDir);
    std::string writable = JavaBridge::toStdString(env, writableDir);
    // toStdString gives an empty text for a null string, so a null or empty directory leaves the
    // corresponding setting as it was.
    if (!assets.empty()) files->addSearchPath(assets, true);
    if (!writable.empty()) {
      files->createDirectory(writable);
      files->setWritablePath(writable);
    }
    app->initContextAttributes();
    Stage::getInstance()->getView()->setFrameSize(static_cast<float>(frameWidth), static_cast<float>(frameHeight));
    // Set before the launch callback, so natives that require a started engine already work while
    // it runs. It stays set when the callback returns false or throws; a further nativeStart is
    // then answered with "runs already".
    g_started = true;
    ok = app->applicationDidFinishLaunching();
    if (!ok) engine::log("EngineDriver", "nativeStart: the application refused to launch");
  });
  return ok ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_org_vk_engine_EngineDriver_nativeStep(JNIEnv*, jclass, jfloat deltaSeconds) {
  guarded("nativeStep", [&] {
    // Infinity is refused along with NaN; a delta of 0 is accepted.
    if (!std::isfinite(deltaSeconds) || deltaSeconds < 0) {
      engine::log("EngineDriver", "nativeStep: delta %f refused", static_cast<double>(deltaSeconds));
      return;
    }
    Stage::getInstance()->step(deltaSeconds);
#if VK_GL
    // In the other two modes nothing is drawn here, as the frames come from the FrameHandoff
    // display. Drawing follows the step, so the picture shows the state the step has just
    // produced.
    if (g_renderer == kGlHostContext) {
      std::string error;
      Stage* stage = Stage::getInstance();
      const bool drawn = hostContext().draw(stage->getRunningScene(), engine::Viewport::fromView(*stage->getView()),
                                            engine::Color4B(0, 0, 0, 255), error);
      // For the sequence drawn, failed, failed, drawn, failed this logs twice: at the first
      // failure of each run.
      if (!drawn && !g_hostDrawFailed) engine::log("EngineDriver", "nativeStep: no frame drawn: %s", error.c_str());
      g_hostDrawFailed = !drawn;
    }
#endif
  });
}

// True only when the requested mode is in effect afterwards.
JNIEXPORT jboolean JNICALL Java_org_vk_engine_EngineDriver_nativeSetRenderer(JNIEnv*, jclass, jint mode) {
  bool ok = false;
  guarded("nativeSetRenderer", [&] {
    if (!g_started) {
      engine::log("EngineDriver", "nativeSetRenderer: the engine has not started");
      return;
    }
    // Handled outside the VK_GL block, so this mode works in builds without GL too.
    if (mode == kCairoFrames) {
      frames().useCairo();
      g_renderer = kCairoFrames;
      ok = true;
      return;
    }
#if VK_GL
    std::string error;
    if (mode == kGlFrames) {
      // Opens the display if no handoff has done so yet and renders a frame at once. From then on
      // each step renders, even before the host asks for a frame.
      ok = frames().useGl(error);
    } else if (mode == kGlHostContext) {
      // Only asks whether a context can be used; nothing is drawn until the next nativeStep.
      ok = engine::GlCurrentContext::usable(error);
    } else {
      error = "unknown renderer " + std::to_string(static_cast<int>(mode));
    }
    if (ok) {
      // Done only after the check succeeded, so a refusal leaves a running GL handoff alone.
      // Handoffs remain possible in host context mode and then deliver cairo frames.
      if (mode == kGlHostContext) frames().useCairo();
      g_renderer = mode;
    } else {
      engine::log("EngineDriver", "nativeSetRenderer: refused, the frames stay as they are: %s", error.c_str());
    }
#else
    engine::log("EngineDriver", "nativeSetRenderer: this library has no GL renderer (built with VK_GL=OFF)");
#endif
  });
  return ok ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_org_vk_engine_EngineDriver_nativeTouches(JNIEnv* env, jclass, jint phase,
                                                                    jintArray idArray, jfloatArray xArray,
                                                                    jfloatArray yArray) {
  guarded("nativeTouches", [&] {
    std::vector<intptr_t> ids;
    std::vector<float> xs, ys;
    // The three arrays are parallel: index i of each describes one touch. All checks come before
    // the dispatch, so the View gets the whole batch or nothing.
    if (!copyArray(env, idArray, ids) || !copyArray(env, xArray, xs) || !copyArray(env, yArray, ys) ||
        ids.size() != xs.size() || ids.size() != ys.size()) {
      engine::log("EngineDriver", "nativeTouches: ids, xs and ys must be arrays of one length");
      return;
    }
    int count = static_cast<int>(ids.size());
    engine::View* view = Stage::getInstance()->getView();
    // Phases are 0 begin, 1 move, 2 end and 3 cancel. The pointers passed on belong to the local
    // vectors and are valid only during the call.
    switch (phase) {
      case 0:
        view->handleTouchesBegin(count, ids.data(), xs.data(), ys.data());
        break;
      case 1:
        view->handleTouchesMove(count, ids.data(), xs.data(), ys.data());
        break;
      case 2:
        view->handleTouchesEnd(count, ids.data(), xs.data(), ys.data());
        break;
      case 3:
        view->handleTouchesCancel(count, ids.data(), xs.data(), ys.data());
        break;
      default:
        engine::log("EngineDriver", "nativeTouches: unknown phase %d", static_cast<int>(phase));
        break;
    }
  });
}

// Does nothing when there is no application object, and does not ask whether the engine has
// started.
JNIEXPORT void JNICALL Java_org_vk_engine_EngineDriver_nativePause(JNIEnv*, jclass) {
  guarded("nativePause", [] {
    if (Application* app = Application::getInstance()) app->applicationDidEnterBackground();
  });
}

JNIEXPORT void JNICALL Java_org_vk_engine_EngineDriver_nativeResume(JNIEnv*, jclass) {
  guarded("nativeResume", [] {
    if (Application* app = Application::getInstance()) app->applicationWillEnterForeground();
  });
}

JNIEXPORT jboolean JNICALL Java_org_vk_engine_EngineDriver_nativeResize(JNIEnv*, jclass, jint width, jint height) {
  bool ok = false;
  guarded("nativeResize", [&] {
    if (!g_started) {
      engine::log("EngineDriver", "nativeResize: the engine has not started");
      return;
    }
    if (!engine::isFrameSizeAllowed(width, height)) {
      engine::log("EngineDriver", "nativeResize: frame size %dx%d refused (1..%d pixels a side)",
                  static_cast<int>(width), static_cast<int>(height), engine::kMaxFrameSide);
      return;
    }
    // The order matters. The View gets its size first, so the application lays out for the new
    // one; frameSizeChanged comes last because it renders immediately if a display is open.
    // Rendered earlier, that frame would have the new size but the old layout.
    Stage::getInstance()->getView()->setFrameSize(static_cast<float>(width), static_cast<float>(height));
    if (Application* app = Application::getInstance()) app->applicationFrameSizeChanged();
    frames().frameSizeChanged();
    // Reached only if no callback threw; otherwise the host gets false.
    ok = true;
  });
  return ok ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_org_vk_engine_EngineDriver_nativeHandOffFrame(JNIEnv* env, jclass, jintArray pixels,
                                                                         jint width, jint height) {
  jint rc = static_cast<jint>(engine::FrameHandoff::Result::REFUSED);
  guarded("nativeHandOffFrame", [&] {
    std::string error;
    if (!g_started) {
      rc = handOffResult("nativeHandOffFrame", engine::FrameHandoff::Result::REFUSED, "the engine has not started");
      return;
    }
    if (!pixels) {
      rc = handOffResult("nativeHandOffFrame", engine::FrameHandoff::Result::REFUSED, "the pixel array is null");
      return;
    }
    // `next` counts in bytes: 1280x720 needs 921600 ints, which are 3686400 bytes. The cast comes
    // before the multiplication because an int product would overflow from 536870912 elements on.
    // A longer array is accepted and its tail stays untouched.
    const size_t capacity = static_cast<size_t>(env->GetArrayLength(pixels)) * 4;
    const engine::Image* frame = nullptr;
    // `frame` is set only for CHANGED and points at the display's own image, not at a copy, so it
    // must be copied out before anything renders again.
    const engine::FrameHandoff::Result result = frames().next(width, height, capacity, frame, error);
    // The Image is ARGB_PRE_INT already: one bounds-checked region copy by the JVM, no pinning.
    if (result == engine::FrameHandoff::Result::CHANGED)
      env->SetIntArrayRegion(pixels, 0, static_cast<jsize>(frame->width) * frame->height,
                             reinterpret_cast<const jint*>(frame->pixels.data()));
    rc = handOffResult("nativeHandOffFrame", result, error);
  });
  return rc;
}

JNIEXPORT jint JNICALL Java_org_vk_engine_EngineDriver_nativeHandOffFrameBuffer(JNIEnv* env, jclass, jobject buffer,
                                                                               jint width, jint height,
                                                                               jint layout) {
  jint rc = static_cast<jint>(engine::FrameHandoff::Result::REFUSED);
  guarded("nativeHandOffFrameBuffer", [&] {
    std::string error;
    const auto refused = engine::FrameHandoff::Result::REFUSED;
    if (!g_started) {
      rc = handOffResult("nativeHandOffFrameBuffer", refused, "the engine has not started");
      return;
    }
    if (!buffer) {
      rc = handOffResult("nativeHandOffFrameBuffer", refused, "the buffer is null");
      return;
    }
    // For a buffer that is not direct, JNI gives a null address or a capacity of -1; both are
    // refused below.
    void* memory = env->GetDirectBufferAddress(buffer);
    const jlong capacity = env->GetDirectBufferCapacity(buffer);
    if (!memory || capacity < 0) {
      rc = handOffResult("nativeHandOffFrameBuffer", refused, "the buffer is not a direct ByteBuffer");
      return;
    }
    BufferWindow window;
    if (!bufferWindow(env, buffer, capacity, window, error)) {
      rc = handOffResult("nativeHandOffFrameBuffer", refused, error);
      return;
    }
    // The room counts, not the whole capacity: a 1280x720 frame needs 3686400 bytes between
    // position and limit. An unknown layout number survives the cast and is refused by handOff.
    // `error` is bound by reference, so handOffResult sees the text handOff wrote whichever
    // argument is evaluated first.
    rc = handOffResult("nativeHandOffFrameBuffer",
                       frames().handOff(width, height, static_cast<engine::PixelLayout>(layout),
                                        static_cast<unsigned char*>(memory) + window.position, window.room, error),
                       error);
  });
  return rc;
}

JNIEXPORT jboolean JNICALL Java_org_vk_engine_EngineDriver_nativeIsAnimating(JNIEnv*, jclass) {
  return Stage::getInstance()->isAnimating() ? JNI_TRUE : JNI_FALSE;
}

// Covers only references made and deleted through JavaBridge, not the global references of the
// whole VM.
JNIEXPORT jint JNICALL Java_org_vk_engine_EngineDriver_nativeGlobalRefCount(JNIEnv*, jclass) {
  return JavaBridge::getGlobalRefCount();
}

}  // extern "C"
