// CoinAnimationLayer: a layer that throws a burst of coins which then fly to a target point.
// Each coin appears up to 80 units left or right and 10 up or down of the start, hops on the
// spot (80 high, 0.2 s), waits 0.1 s, flies to the target at 600 units per second and removes
// itself. The offsets come from the engine's shared random generator.
// As a scene of its own (createScene), each touch throws 9 coins from the window centre to the
// touch. The coin picture is the frame "coin2__1.png" of "ui/main_ui.plist", which the caller
// loads. Main thread only.
#pragma once

#include "engine/base/Layer.h"

namespace engine {
class Event;
class Scene;
class Sprite;
class Touch;
}  // namespace engine

class CoinAnimationLayer : public engine::Layer {
 public:
  // An autoreleased scene holding a new layer, or null.
  static engine::Scene* createScene();
  static CoinAnimationLayer* create();
  bool init() override;
  const char* typeName() const override { return "CoinAnimationLayer"; }

  bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;

  // An autoreleased coin sprite (empty when the frame is not loaded).
  static engine::Sprite* createSingleCoinAinm();
  // Adds `count` coins to `parent` (none for a count of 0 or less, or a null parent). `factor`
  // is accepted for callers that pass one; the animation does not use it.
  static void runCoinAinm(engine::Node* parent, const engine::Vec2& start, const engine::Vec2& target, int count,
                          float factor);

  static constexpr const char* kCoinFrame = "coin2__1.png";
  static constexpr float kSpeed = 600.f;  // design units per second

 protected:
  CoinAnimationLayer() = default;
};
