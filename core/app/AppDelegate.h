// AppDelegate: the game's application object. At launch it sets up the screen adaptation
// (design 414 × 736, no border, a content scale factor by the frame's height), puts the art
// drawn at that factor first on the search path (the folder small/, medium/ or large/ below
// each search path that has one, so names stay "ui/common.plist"), installs the texture key of
// the build, loads the shared sprite sheets and runs the main scene built from
// "scene/vk-main.tmx" with the game's HUD on it (MainSceneHud), whatever the host. Background
// and foreground stop and restart the frame loop and nothing else. If the map does not load, the launch logs one line and runs an empty scene. A new frame
// size while running lays the screen out again for it.
//
// Exactly one exists (the native initialisation hook or a desktop host constructs it).
// Main thread only.
#pragma once

#include "engine/base/Application.h"

class AppDelegate : public engine::Application {
 public:
  static constexpr float kDesignWidth = 414.f;
  static constexpr float kDesignHeight = 736.f;
  static constexpr const char* kViewName = "qz_vk";
  static constexpr const char* kMapFile = "scene/vk-main.tmx";

  AppDelegate() = default;
  ~AppDelegate() override = default;

  void initContextAttributes() override;
  bool applicationDidFinishLaunching() override;
  void applicationDidEnterBackground() override;
  void applicationWillEnterForeground() override;
  // A new frame size: the design resolution is fitted to it again (no border) and the running
  // scene, with every layer that spanned the old visible area, takes the new visible size, as a
  // launch at that size would lay them. The content scale factor chosen at launch stays: the
  // pictures on stage were sized by it, and a scene half in one scale and half in another would
  // be wrong everywhere.
  void applicationFrameSizeChanged() override;

  // The content scale factor for a frame `frameHeight` pixels high: the large (2048 × 1536),
  // medium (1024 × 768) or small (480 × 320) reference over the design size, whichever is
  // tighter; heights above 768 take the large, above 320 the medium, others the small one.
  static float contentScaleFactorForFrameHeight(float frameHeight);
  // The folder of the art drawn at that factor ("small/", "medium/", "large/"), by the same
  // height rule.
  static const char* artFolderForFrameHeight(float frameHeight);
};
