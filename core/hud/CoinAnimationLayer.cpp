// The coin burst: random scatter, hop, pause, flight to the target, removal.
#include "core/hud/CoinAnimationLayer.h"

#include <new>

#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/JumpTo.h"
#include "engine/actions/MoveTo.h"
#include "engine/actions/RemoveSelf.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/events/Touch.h"
#include "engine/gfx/Sprite.h"
#include "engine/io/Random.h"

engine::Scene* CoinAnimationLayer::createScene() {
  engine::Scene* scene = engine::Scene::create();
  if (!scene) return nullptr;
  CoinAnimationLayer* layer = create();
  // If the layer cannot be created the caller still gets a scene, just an empty one.
  if (layer) scene->addChild(layer);
  return scene;
}

CoinAnimationLayer* CoinAnimationLayer::create() {
  auto* layer = new (std::nothrow) CoinAnimationLayer();
  if (!layer) return nullptr;
  if (!layer->init()) {
    // Nobody else has been handed the layer yet and it is not in the autorelease pool, so it can
    // be deleted directly.
    delete layer;
    return nullptr;
  }
  layer->autorelease();
  return layer;
}

bool CoinAnimationLayer::init() {
  if (!Layer::init()) return false;
  setTouchMode(TouchMode::ONE_BY_ONE);
  // Touches are observed but not kept, so whatever lies beneath the layer can still react to them.
  setSwallowsTouches(false);
  setTouchEnabled(true);
  return true;
}

bool CoinAnimationLayer::onTouchBegan(engine::Touch* touch, engine::Event*) {
  const engine::Size window = engine::Stage::getInstance()->getWinSize();
  // Nine coins burst from the middle of the window and fly to the touched point.
  runCoinAinm(this, engine::Vec2(window.width * 0.5f, window.height * 0.5f), touch->getLocation(), 9, 1.0f);
  return true;
}

engine::Sprite* CoinAnimationLayer::createSingleCoinAinm() { return engine::Sprite::createWithSpriteFrameName(kCoinFrame); }

// Start and target are positions in the parent's coordinates, since the coins become its children.
// A count of zero or less shows nothing.
void CoinAnimationLayer::runCoinAinm(engine::Node* parent, const engine::Vec2& start, const engine::Vec2& target,
                                     int count, float) {
  if (!parent) return;
  for (int i = 0; i < count; ++i) {
    // Scatter is wide and flat, up to 80 units sideways but only 10 vertically, so the coins start
    // as a row rather than a heap.
    const int dx = engine::random(-80, 80);
    const int dy = engine::random(-10, 10);
    const engine::Vec2 p = start + engine::Vec2(static_cast<float>(dx), static_cast<float>(dy));
    engine::Sprite* coin = createSingleCoinAinm();
    if (!coin) continue;
    coin->setPosition(p);
    // The flight starts from where the hop ended, so its time is measured from p.
    const float flight = p.distance(target) / kSpeed;
    // The jump ends at p, where the coin already is, so it hops 80 units up and lands in place
    // within 0.2 seconds, then rests 0.1 seconds. Flight time grows with distance, so a coin twice
    // as far away takes twice as long and the coins arrive one after another.
    coin->runAction(engine::Sequence::create(
        engine::JumpTo::create(0.2f, p, 80.f, 1), engine::DelayTime::create(0.1f),
        engine::CallFunc::create([coin, target, flight] {
          // The coin takes itself off its parent on arrival, so callers have nothing to clean up.
          coin->runAction(engine::Sequence::create(engine::MoveTo::create(flight, target),
                                                   engine::RemoveSelf::create(true), nullptr));
        }),
        nullptr));
    parent->addChild(coin);
  }
}
