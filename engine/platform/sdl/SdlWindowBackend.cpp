/*
 * Shows the running scene in an SDL window and turns mouse, wheel and key events into View touches
 * and key callbacks. open() creates either a GL context or an SDL renderer with a streaming
 * texture, and installs the render hook. run() then alternates pollEvents() with a Stage step,
 * whose render comes back through onRender(). That leads to drawGl(), or to a cairo picture that
 * present() copies into the texture. place_, set in open(), serves both directions: pictures are
 * drawn at it and mouse positions are made relative to it.
 */
#include "engine/platform/sdl/SdlWindowBackend.h"

#if VK_GL
#include <GLES2/gl2.h>

#include "engine/render/gl/GlRenderer.h"
#else
namespace engine {
class GlRenderer {};  // never made without GL
}  // namespace engine
#endif

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/platform/PortraitFrame.h"
#include "engine/platform/sdl/WheelPinch.h"

namespace engine {

namespace {

// A frame after a long stall (a debugger, a dragged window) advances the game by at most this.
constexpr float kMaxStepSeconds = 0.25f;

// Sends the mouse as a single finger, always id 0, so begin, move and end belong to one touch. x
// and y are relative to the game frame.
void sendTouch(void (View::*handler)(int, const intptr_t[], const float[], const float[]),
               float x, float y) {
  const intptr_t id = 0;
  (Stage::getInstance()->getView()->*handler)(1, &id, &x, &y);
}

}  // namespace

SdlWindowBackend::SdlWindowBackend() = default;

SdlWindowBackend::~SdlWindowBackend() { close(); }

bool SdlWindowBackend::open(int width, int height, const std::string& title, bool gl) {
  if (window_) close();
  if (width <= 0 || height <= 0) {
    log("SDL", "window size %dx%d refused", width, height);
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    log("SDL", "no video: %s", SDL_GetError());
    return false;
  }
  // Without a display SDL falls back to drivers that show nothing; a window there would run
  // unseen until killed. Only a caller that asks for one by name (SDL_VIDEODRIVER) gets it.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  // With SDL_VIDEODRIVER=dummy the two names match and the window opens; with the variable unset
  // the same driver is refused.
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !(asked && std::strcmp(asked, driver) == 0)) {
    log("SDL", "no display: only SDL's %s video driver started, which shows nothing", driver);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  // A failed openGl() leaves no window or context behind, so the cairo path starts from nothing.
  if (gl && !openGl(width, height, title)) gl = false;
  if (!gl) {
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, SDL_WINDOW_SHOWN);
    if (window_) sdlRenderer_ = SDL_CreateRenderer(window_, -1, 0);
  }
  if (sdlRenderer_)
    texture_ = SDL_CreateTexture(sdlRenderer_, SDL_PIXELFORMAT_ARGB8888,
                                 SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!texture_ && !glContext_) {
    log("SDL", "cannot create the window: %s", SDL_GetError());
    close();
    return false;
  }
  width_ = width;
  height_ = height;
  place_ = portraitFrameIn(width, height);
  quit_ = false;
  // SDL may start with text input on; here typed text waits for setTextInputEnabled(true).
  SDL_StopTextInput();
  // The View gets the size of the frame, not of the window: a 1280×720 window gives the game
  // 406×720.
  Stage::getInstance()->getView()->setFrameSize(static_cast<float>(place_.width),
                                                static_cast<float>(place_.height));
  Stage::getInstance()->setRenderHook([this](Scene* scene) { onRender(scene); });
  return true;
}

bool SdlWindowBackend::openGl(int width, int height, const std::string& title) {
#if VK_GL
  // SDL reads these attributes when the window and context are created, so they are set first.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                             SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL);
  if (window_) glContext_ = SDL_GL_CreateContext(window_);
  int stencil = 0;
  // The 8 bits asked for are only a request; the finished context tells how many there are.
  if (glContext_) SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
  if (!glContext_ || stencil < 8) {
    log("SDL", "no OpenGL ES 2 window with 8 stencil bits (%s); drawing with cairo",
        glContext_ ? "fewer stencil bits" : SDL_GetError());
    if (glContext_) SDL_GL_DeleteContext(glContext_);
    if (window_) SDL_DestroyWindow(window_);
    glContext_ = nullptr;
    window_ = nullptr;
    return false;
  }
  SDL_GL_SetSwapInterval(0);  // run() paces the frames itself
  gl_.reset(new GlRenderer());
  return true;
#else
  (void)width, (void)height, (void)title;
  log("SDL", "this build has no GL renderer (VK_GL=OFF); drawing with cairo");
  return false;
#endif
}

void SdlWindowBackend::drawGl(Scene* scene, bool force) {
#if VK_GL
  const Viewport viewport = Viewport::fromView(*Stage::getInstance()->getView());
  // A frame that is already on the window needs neither drawing nor a swap.
  if (!force && gl_->frameUnchanged(scene, viewport, background_)) return;
  SDL_GL_MakeCurrent(window_, glContext_);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The bars around a pillarboxed frame stay black.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // GL counts y from the bottom. In a window 720 high with the frame at y 0, a viewport 720 high
  // starts at 0 and one 600 high at 120, which keeps its top at the window's top.
  gl_->renderToFramebuffer(scene, viewport, background_, place_.x, height_ - place_.y - viewport.height);
  SDL_GL_SwapWindow(window_);
#else
  (void)scene, (void)force;
#endif
}

// With cairo this is simply the last picture rendered. With GL each call costs a full draw, a
// read-back and a swap.
const Image& SdlWindowBackend::getFrame() {
#if VK_GL
  if (glContext_) {
    // The back buffer holds nothing after a swap: draw the frame once more, read it, show it.
    const Viewport viewport = Viewport::fromView(*Stage::getInstance()->getView());
    SDL_GL_MakeCurrent(window_, glContext_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const int y = height_ - place_.y - viewport.height;
    gl_->renderToFramebuffer(Stage::getInstance()->getRunningScene(), viewport, background_, place_.x, y);
    gl_->readFramebuffer(place_.x, y, viewport.width, viewport.height, frame_);
    SDL_GL_SwapWindow(window_);
  }
#endif
  return frame_;
}

void SdlWindowBackend::close() {
  // Remembered now because window_ is already null when the hook is removed below.
  const bool wasOpen = window_ != nullptr;
  if (glContext_) {
    // The renderer is deleted with its context current, since GL calls that free objects act on
    // the current context.
    SDL_GL_MakeCurrent(window_, glContext_);
    gl_.reset();
    SDL_GL_DeleteContext(glContext_);
    glContext_ = nullptr;
  }
  if (texture_) SDL_DestroyTexture(texture_);
  if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  sdlRenderer_ = nullptr;
  window_ = nullptr;
  if (wasOpen) {
    Stage::getInstance()->setRenderHook(nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  // The release of a button held at this moment may never arrive, so the touch is cancelled here.
  if (mouseDown_) {
    Stage::getInstance()->getView()->cancelAllTouches();
    mouseDown_ = false;
  }
}

void SdlWindowBackend::setTextInputEnabled(bool enabled) {
  if (!window_) return;
  if (enabled)
    SDL_StartTextInput();
  else
    SDL_StopTextInput();
}

// Empties the whole queue before answering. quit_ stays set until open() or run() clears it.
bool SdlWindowBackend::pollEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handleEvent(event);
  return !quit_;
}

void SdlWindowBackend::handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
      // The window system lost what was shown; unchanged frames are not presented again.
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
        // Forced, because frameUnchanged() could otherwise skip the draw.
        if (glContext_) drawGl(Stage::getInstance()->getRunningScene(), true);
        else present();
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      // A press on the bars beside a portrait frame touches nothing.
      if (event.button.button == SDL_BUTTON_LEFT && !mouseDown_ &&
          place_.contains(static_cast<float>(event.button.x), static_cast<float>(event.button.y))) {
        // Set before the touch is sent, so that a handler which closes the window has this touch
        // cancelled by close().
        mouseDown_ = true;
        sendTouch(&View::handleTouchesBegin, event.button.x - place_.x, event.button.y - place_.y);
      }
      break;
    case SDL_MOUSEMOTION:
      // A touch that began in the frame is followed outside it: with the frame at x 437, the mouse
      // at 400 gives -37.
      if (mouseDown_) sendTouch(&View::handleTouchesMove, event.motion.x - place_.x, event.motion.y - place_.y);
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_LEFT && mouseDown_) {
        // Cleared first, so that a handler which closes the window does not have the ended touch
        // cancelled as well.
        mouseDown_ = false;
        sendTouch(&View::handleTouchesEnd, event.button.x - place_.x, event.button.y - place_.y);
      }
      break;
    case SDL_MOUSEWHEEL: {
      float amount = static_cast<float>(event.wheel.y);
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) amount = -amount;
      int x = 0;
      int y = 0;
      SDL_GetMouseState(&x, &y);
      if (!place_.contains(static_cast<float>(x), static_cast<float>(y))) break;
      x -= place_.x;
      y -= place_.y;
      View* view = Stage::getInstance()->getView();
      // The steps are sent in the order given, each with two touches, so the wheel reaches the
      // game through the same View calls as fingers do.
      for (const PinchStep& step : makeWheelPinch(static_cast<float>(x), static_cast<float>(y), amount)) {
        switch (step.phase) {
          case PinchStep::Phase::BEGIN: view->handleTouchesBegin(2, step.ids, step.xs, step.ys); break;
          case PinchStep::Phase::MOVE: view->handleTouchesMove(2, step.ids, step.xs, step.ys); break;
          case PinchStep::Phase::END: view->handleTouchesEnd(2, step.ids, step.xs, step.ys); break;
        }
      }
      break;
    }
    case SDL_KEYDOWN: {
      // A held key is reported once; its repeats are dropped.
      if (!keyCallback_ || event.key.repeat) break;
      Key key;
      switch (event.key.keysym.sym) {
        case SDLK_ESCAPE: key = Key::ESCAPE; break;
        case SDLK_F5: key = Key::F5; break;
        case SDLK_F12: key = Key::F12; break;
        case SDLK_BACKSPACE: key = Key::BACKSPACE; break;
        case SDLK_RETURN: key = Key::RETURN; break;
        case SDLK_TAB: key = Key::TAB; break;
        default: return;
      }
      // Called through a copy, so that the handler may replace keyCallback_ while it runs.
      KeyCallback callback = keyCallback_;
      callback(key, std::string());
      break;
    }
    case SDL_TEXTINPUT:
      if (keyCallback_) {
        KeyCallback callback = keyCallback_;
        callback(Key::TEXT, std::string(event.text.text));
      }
      break;
    default:
      break;
  }
}

void SdlWindowBackend::onRender(Scene* scene) {
  if (!window_) return;
  if (glContext_) {
    drawGl(scene, false);
    return;
  }
  renderer_.render(scene, Viewport::fromView(*Stage::getInstance()->getView()),
                   frame_, background_);
  // An unchanged frame is already on the window: nothing to upload, the loop goes back to sleep.
  if (renderer_.lastStats().frameChanged) present();
}

void SdlWindowBackend::present() {
  // An expose event can arrive before the first render, when frame_ is still empty.
  if (!texture_ || frame_.empty()) return;
  // The frame follows the View's frame size, which the host may change after open(); copy only
  // what fits the window's texture.
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) {
    log("SDL", "cannot update the window: %s", SDL_GetError());
    return;
  }
  // The frame sits at its place in the window (a portrait frame between black bars).
  const int rows = std::min(height_ - place_.y, frame_.height);
  // Held at 0 or more, since a negative count would become huge as size_t. With a window 1280
  // wide, the place at x 437 and a frame 406 wide, min(843, 406) × 4 gives 1624 bytes.
  const size_t rowBytes = static_cast<size_t>(std::max(0, std::min(width_ - place_.x, frame_.width))) * 4;
  auto* out = static_cast<uint8_t*>(pixels);
  // Every line is written in full, because a locked streaming texture need not hold the earlier
  // picture.
  for (int y = 0; y < height_; ++y) {
    uint8_t* line = out + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    std::fill(line, line + static_cast<size_t>(width_) * 4, uint8_t{0});
    const int row = y - place_.y;
    if (row >= 0 && row < rows)
      std::copy_n(frame_.pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(frame_.stride),
                  rowBytes, line + static_cast<size_t>(place_.x) * 4);
  }
  SDL_UnlockTexture(texture_);
  SDL_RenderClear(sdlRenderer_);
  SDL_RenderCopy(sdlRenderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(sdlRenderer_);
}

int SdlWindowBackend::run() {
  if (!window_) {
    log("SDL", "run: no window open");
    return 1;
  }
  // A quit left over from an earlier run must not end this one at once.
  quit_ = false;
  const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
  uint64_t last = SDL_GetPerformanceCounter();
  while (pollEvents()) {
    const uint64_t start = SDL_GetPerformanceCounter();
    const float dt = static_cast<float>(static_cast<double>(start - last) / frequency);
    last = start;
    Stage::getInstance()->step(std::min(dt, kMaxStepSeconds));
    if (!window_) break;  // a host handler closed the window during the step
    const double spent = static_cast<double>(SDL_GetPerformanceCounter() - start) / frequency;
    // With an interval of 1/60 s and 5 ms spent, 11.67 ms remain and SDL_Delay gets 11. The cut
    // fraction is not lost to the game, as dt is measured from one loop start to the next.
    const double wait = Stage::getInstance()->getAnimationInterval() - spent;
    if (wait > 0.001) SDL_Delay(static_cast<Uint32>(wait * 1000.0));
  }
  return 0;
}

}  // namespace engine
