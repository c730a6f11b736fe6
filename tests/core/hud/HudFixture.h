// HudFixture: the ground of the HUD and picture-widget tests — the scripted backend and the
// private writable folder of BackendFixture with the touch and dump helpers of SceneFixture, the shipped HUD sheet, a 414 × 736 view (frame
// pixels = design units, y flipped), a running scene, the web-view and login hooks recording
// into `trace`, touches made through the View, scene dumps and renders into PNG files.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/gfx/Image.h"
#include "tests/core/support/SceneFixture.h"

struct cJSON;

namespace engine {
class Node;
class Scene;
}  // namespace engine

namespace hud_test {

class HudFixture : public testing_support::SceneFixture {
 protected:
  static constexpr float kWidth = 414;
  static constexpr float kHeight = 736;

  void SetUp() override;
  void TearDown() override;

  // A session with the token "hud-token" and a loaded profile (trace cleared afterwards).
  void logIn();

  // The node's content rectangle in world space.
  static engine::Rect worldRect(const engine::Node* node);

  // The running scene as a cJSON tree ("text" for texts, "image" for image views, "normal" for
  // buttons); freed by the fixture.
  cJSON* dumpScene();
  // How many nodes under `root` have `key` equal to `value`.
  static int countInDump(const cJSON* root, const char* key, const std::string& value);

  // Renders `root` over the whole view and writes it to <build>/<file>; returns the picture.
  engine::Image render(engine::Node* root, const std::string& file);
  // The pixel at design point `at` of a picture made by render (0xAARRGGBB, premultiplied).
  static uint32_t pixelAt(const engine::Image& image, const engine::Vec2& at);

  // What `node` adds to the picture of `root`: the pixels that change when it alone is hidden,
  // and the rectangle around them (design units, y up; empty when none change).
  struct Drawn {
    int pixels = 0;
    engine::Rect bounds;
  };
  static Drawn drawnBy(engine::Node* root, engine::Node* node);
  // That `node` is drawn inside `area` only (one pixel of slack for the edges' blending) and
  // covers at least `share` of it, clipped to the window.
  static void expectDrawnWithin(engine::Node* root, engine::Node* node, const engine::Rect& area, double share);

  int count(const std::string& entry) const;

  engine::Scene* scene = nullptr;
  std::string webBase = "https://web.example";

 private:
  std::vector<cJSON*> dumps_;
};

}  // namespace hud_test
