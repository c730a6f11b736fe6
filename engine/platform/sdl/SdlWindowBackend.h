// SdlWindowBackend: the desktop window. It shows the running scene in an SDL2 window, drawn each
// frame by CairoRenderer into an Image and streamed into an SDL texture, or (open with gl) by the
// GL renderer into an OpenGL ES 2 window with an 8-bit stencil, and turns the mouse and keyboard
// into the host calls of a phone:
// - left mouse button: touch 0 (down, drag, up) through View::handleTouchesBegin/Move/End, in
//   window pixels;
// - mouse wheel: a two-finger pinch around the pointer (see WheelPinch);
// - keys Escape, F5, F12, Backspace, Return, Tab and typed text (while text input is on) go to
//   the host's key callback; the engine itself reacts to none of them;
// - closing the window ends run().
// The game frame is the window, or for a landscape window a 9:16 portrait frame pillarboxed in
// its middle (PortraitFrame): the View gets that frame's size, the bars stay black and presses
// on them touch nothing. The window is not resizable. Only one backend owns the Stage's
// render hook at a time; close() (and the destructor) gives it back.
// Leaves out: high-DPI drawables, multi-touch from touch screens, game controllers.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/gfx/Image.h"
#include "engine/platform/PortraitFrame.h"
#include "engine/render/CairoRenderer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace engine {

class GlRenderer;
class Scene;

class SdlWindowBackend {
 public:
  enum class Key { ESCAPE, F5, F12, BACKSPACE, RETURN, TAB, TEXT };
  // `text` is the typed UTF-8 text for Key::TEXT, empty otherwise.
  using KeyCallback = std::function<void(Key key, const std::string& text)>;

  SdlWindowBackend();
  ~SdlWindowBackend();
  SdlWindowBackend(const SdlWindowBackend&) = delete;
  SdlWindowBackend& operator=(const SdlWindowBackend&) = delete;

  // Opens a width × height window, sets the View's frame size to its game frame and installs the render
  // hook. False with one "SDL: ..." log line when there is no display or SDL fails.
  // With `gl`, the frames are drawn by the GL renderer; where SDL gives no GL ES 2 window with
  // 8 stencil bits (or the build has no GL) it says so in one "SDL: ..." line and the window
  // shows the cairo renderer's frames.
  bool open(int width, int height, const std::string& title, bool gl = false);
  bool usesGl() const { return glContext_ != nullptr; }
  void close();
  bool isOpen() const { return window_ != nullptr; }

  void setKeyCallback(KeyCallback callback) { keyCallback_ = std::move(callback); }
  // Typed text reaches the key callback only while this is on (off by default).
  void setTextInputEnabled(bool enabled);

  // Handles the pending window events; false once the window was closed or quit was asked for.
  bool pollEvents();
  // Steps the Stage at its animation interval until the window closes or requestQuit().
  // Returns 0, or 1 when the window is not open.
  int run();
  void requestQuit() { quit_ = true; }

  // The last rendered frame (in a GL window, the frame drawn again and read back).
  const Image& getFrame();
  void setBackground(Color4B color) { background_ = color; }

 private:
  void handleEvent(const SDL_Event& event);
  void onRender(Scene* scene);
  void present();

  bool openGl(int width, int height, const std::string& title);
  void drawGl(Scene* scene, bool force);

  SDL_Window* window_ = nullptr;
  void* glContext_ = nullptr;  // SDL_GLContext
  std::unique_ptr<GlRenderer> gl_;
  SDL_Renderer* sdlRenderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  PortraitFrame place_;  // where the game frame lies in the window
  CairoRenderer renderer_;
  Image frame_;
  Color4B background_{0, 0, 0, 255};
  KeyCallback keyCallback_;
  bool mouseDown_ = false;
  bool quit_ = false;
};

}  // namespace engine
