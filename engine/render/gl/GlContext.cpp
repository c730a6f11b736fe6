// GlContext: EGL display, config, pbuffer and context.
#include "engine/render/gl/GlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstring>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace engine {

namespace {

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

// Finds name as a whole word in a space-separated list. A hit must start the list or follow a
// space, and end at a space or the list's end, so a longer extension name that merely contains it
// does not count; the search then goes on behind that hit. A null list, which EGL returns where
// client extensions are unsupported, has no extensions.
bool hasExtension(const char* list, const char* name) {
  if (!list) return false;
  const size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

EGLDisplay openDisplay() {
#if defined(__SANITIZE_ADDRESS__)
  // Under AddressSanitizer the leak check runs here, once, before Mesa starts threads of its own:
  // at exit LeakSanitizer's thread stopper now and then crashes on them after all has passed.
  static const bool leaksChecked = (__lsan_do_leak_check(), true);
  (void)leaksChecked;
#endif
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
    // The entry point belongs to an extension, so it is looked up at run time instead of being
    // linked. When the lookup, the display or its initialisation fails, control falls through to
    // the default display below.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) {
      EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
    }
  }
  EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
  return EGL_NO_DISPLAY;
}

}  // namespace

// The display is stored in the new object straight away, so each later early return lets the
// destructor clean up what has been made by then. On failure the result is null and error holds
// the reason.
std::unique_ptr<GlContext> GlContext::headless(std::string& error) {
  EGLDisplay display = openDisplay();
  if (display == EGL_NO_DISPLAY) {
    error = "no EGL display (neither Mesa's surfaceless platform nor a default display)";
    return nullptr;
  }
  std::unique_ptr<GlContext> gl(new GlContext());
  gl->display_ = display;
  if (!eglBindAPI(EGL_OPENGL_ES_API)) {
    error = "EGL cannot bind the OpenGL ES API";
    return nullptr;
  }
  // ES 3 is tried before ES 2. A version counts only when config, context and pbuffer all succeed;
  // a failure at any of these steps moves on to the next version, and the first complete set ends
  // the loop.
  for (int major : {3, 2}) {
    const EGLint renderable = major == 3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT;
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, renderable,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                       EGL_STENCIL_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig may succeed with no matching config, so count is checked as well as the
    // result.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) continue;
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, major, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) continue;
    const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, pbufferAttributes);
    if (surface == EGL_NO_SURFACE) {
      // This context is not yet stored in gl, so the destructor would not know of it; it has to be
      // destroyed here before the next version is tried.
      eglDestroyContext(display, context);
      continue;
    }
    gl->context_ = context;
    gl->surface_ = surface;
    gl->major_ = major;
    break;
  }
  if (!gl->context_) {
    error = "EGL offers no OpenGL ES 2 or 3 context with a pbuffer and 8 stencil bits";
    return nullptr;
  }
  // The context must be current before the glGetString calls below, which answer only for a
  // current context.
  if (!gl->makeCurrent()) {
    error = "the EGL context cannot be made current";
    return nullptr;
  }
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  gl->description_ = std::string(version ? version : "?") + " (" + (renderer ? renderer : "?") + ")";
  return gl;
}

GlContext::~GlContext() {
  if (!display_) return;
  // EGL puts off destroying a context or surface while it is current, so the thread lets go of it
  // first and the two destroy calls take effect at once.
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context_) eglDestroyContext(display_, context_);
  if (surface_) eglDestroySurface(display_, surface_);
  // The display is shared by every context of the process: it stays initialised.
}

bool GlContext::makeCurrent() {
  return display_ && context_ && eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
}

}  // namespace engine
