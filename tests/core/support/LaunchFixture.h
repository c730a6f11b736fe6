// LaunchFixture: the game launched as a phone launches it, for tests of what a player sees at a
// real frame size. launch() hands the frame size to the View and runs the game's own launch
// (AppDelegate: screen adaptation, the content scale factor by the frame's height, the art
// folder of that density on the search path, the texture key, the shared sheets, the main scene
// on the shipped village) against the shipped assets, with silent audio and the scripted
// backend, private settings and touch helpers of SceneFixture. TearDown puts the search path,
// the caches and the Stage back as they were.
//
// Use it with the frame sizes below as test parameters, so each case runs at every content
// scale the game uses:
//
//   class MyTest : public testing_support::LaunchFixture,
//                  public ::testing::WithParamInterface<testing_support::FrameSize> {};
//   TEST_P(MyTest, Something) { launch(GetParam()); ... }
//   INSTANTIATE_TEST_SUITE_P(Phones, MyTest, ::testing::ValuesIn(testing_support::kPhoneFrames),
//                            testing_support::frameName);
//
// Rectangles are design units (y up) unless a name says pixels; renderFrame() draws what the
// frame shows, in frame pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/gfx/Image.h"
#include "tests/core/support/SceneFixture.h"

class AppDelegate;

namespace engine {
class Node;
class Scene;
class SilentAudio;
}  // namespace engine

namespace testing_support {

// A device frame in pixels, portrait.
struct FrameSize {
  int width;
  int height;
};

// The frames whose content scales the game uses on phones: 1.0434783 and 2.0869565.
inline constexpr FrameSize kPhoneFrames[] = {{414, 736}, {1080, 1920}};
// Those, a 19.5:9 phone (the no-border policy cuts its sides) and a 320-high frame (0.4347826).
inline constexpr FrameSize kLayoutFrames[] = {{414, 736}, {1080, 1920}, {1080, 2340}, {180, 320}};

// "414x736": a parameter's name for GoogleTest, and how it prints.
std::string frameName(const ::testing::TestParamInfo<FrameSize>& info);
void PrintTo(const FrameSize& frame, std::ostream* os);

class LaunchFixture : public SceneFixture {
 protected:
  LaunchFixture();
  ~LaunchFixture() override;
  void SetUp() override;
  void TearDown() override;

  // Launches the game on a frame of `frame` pixels; the running scene is then the main scene.
  // A test calls it once (a failed launch fails the test).
  void launch(const FrameSize& frame);
  // Ends the launched game (its scenes, sheets and textures, the art folder on the search path)
  // and launches it again on `frame`: for comparing what two frames show within one test.
  void relaunch(const FrameSize& frame);
  // launch(), then an empty scene of the visible size runs in place of the village, for tests
  // of one piece (a HUD panel, a dialog) on its own. Returns that scene.
  engine::Scene* launchEmptyScene(const FrameSize& frame);

  // The content scale factor the launch chose (art pixels per design unit).
  static float factor();
  // What the frame shows of the design area.
  static engine::Rect visibleRect();
  // `node`'s content rectangle in world (design) space.
  static engine::Rect worldRect(const engine::Node* node);
  // "1080x1920", for failure messages and file names.
  std::string frameTag() const;

  // The running scene drawn as the host would show it (frame pixels), also written to
  // <build>/<file> when `file` is not empty.
  engine::Image renderFrame(const std::string& file = "");
  // `root` alone drawn over the whole view, the same way.
  static engine::Image renderNode(engine::Node* root, const std::string& file = "");
  // The pixel of a renderFrame picture at design point `at` (0xAARRGGBB, premultiplied).
  static uint32_t pixelAt(const engine::Image& frame, const engine::Vec2& at);

  // What one node adds to a picture: the pixels that differ between the frame-sized pictures
  // `with` and `without` it, and the rectangle around them (design units, y up; empty when none
  // differ).
  struct Drawn {
    int pixels = 0;        // frame pixels that change
    float area = 0;        // the same in square design units
    engine::Rect bounds;   // design units
  };
  static Drawn difference(const engine::Image& with, const engine::Image& without);

  FrameSize frame{0, 0};

 private:
  std::unique_ptr<AppDelegate> app_;
  std::vector<std::string> savedPaths_;
  std::vector<std::string> contentPaths_;  // the search path a host hands over
};

}  // namespace testing_support
