// HudFixture: the ground of the HUD and picture-widget tests — the game launched on a real frame
// (LaunchFixture: the launch's art, sheets and content scale, the scripted backend, private
// settings, touch helpers), then an empty running scene for the piece under test, the web-view
// and login hooks recording into `trace`, scene dumps and renders into PNG files. The frame is
// 414 × 736 unless a test overrides frameSize() (a parameterised test returns GetParam()).
#pragma once

#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/gfx/Image.h"
#include "tests/core/support/LaunchFixture.h"

struct cJSON;

namespace engine {
class Node;
class Scene;
}  // namespace engine

namespace hud_test {

class HudFixture : public testing_support::LaunchFixture {
 protected:
  static constexpr float kWidth = 414;
  static constexpr float kHeight = 736;

  void SetUp() override;
  void TearDown() override;

  // A session with the token "hud-token" and a loaded profile (trace cleared afterwards).
  void logIn();

  // The frame the game is launched on.
  virtual testing_support::FrameSize frameSize() const { return {414, 736}; }

  // The running scene as a cJSON tree ("text" for texts, "image" for image views, "normal" for
  // buttons); freed by the fixture.
  cJSON* dumpScene();
  // How many nodes under `root` have `key` equal to `value`.
  static int countInDump(const cJSON* root, const char* key, const std::string& value);

  // Renders `root` over the whole view and writes it to <build>/<file>; returns the picture
  // (frame pixels: probe it with pixelAt).
  static engine::Image render(engine::Node* root, const std::string& file) { return renderNode(root, file); }

  // What `node` adds to the picture of `root`: the pixels that change when it alone is hidden.
  static Drawn drawnBy(engine::Node* root, engine::Node* node);
  // That `node` is drawn inside `area` (design units) only (one unit of slack for the edges'
  // blending) and covers at least `share` of it, clipped to what the frame shows.
  static void expectDrawnWithin(engine::Node* root, engine::Node* node, const engine::Rect& area, double share);

  int count(const std::string& entry) const;

  engine::Scene* scene = nullptr;
  std::string webBase = "https://web.example";

 private:
  std::vector<cJSON*> dumps_;
};

}  // namespace hud_test
