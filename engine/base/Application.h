// Application: the program's single application object, through which the engine tells the
// game that it launched and that the app went to the background and came back.
//
// A host (desktop, Java driver, test) runs: construct the game's subclass (exactly one; it
// registers itself as the instance) → initContextAttributes() → give the Stage's View its frame
// size → applicationDidFinishLaunching() → step frames; it calls applicationDidEnterBackground
// and applicationWillEnterForeground when the app leaves and re-enters the foreground, and
// applicationFrameSizeChanged after it gave the View a new frame size.
// Main thread only. The instance is owned by whoever constructed it.
#pragma once

namespace engine {

// Rendering-surface attributes the game asks for before the surface is made.
struct ContextAttributes {
  int redBits = 8;
  int greenBits = 8;
  int blueBits = 8;
  int alphaBits = 8;
  int depthBits = 24;
  int stencilBits = 8;
  int multisamplingCount = 0;  // 0: off
};

class Application {
 public:
  // The live application object, or null when none exists.
  static Application* getInstance();
  static void setContextAttributes(const ContextAttributes& attributes);
  static const ContextAttributes& getContextAttributes();

  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Before the surface is made; the default keeps the default attributes.
  virtual void initContextAttributes() {}
  // Once the engine is ready; false aborts the start.
  virtual bool applicationDidFinishLaunching() = 0;
  virtual void applicationDidEnterBackground() {}
  virtual void applicationWillEnterForeground() {}
  // The host gave the Stage's View a new frame size while the app runs (a rotation, a resized
  // surface); the View has it already. Lay the screen out again as a launch at that size would.
  virtual void applicationFrameSizeChanged() {}
};

}  // namespace engine
