/*
 * Turns the layer's touch settings into one dispatcher listener that forwards to the virtual
 * handlers. The setters never alter a live listener: they store the value, then drop the listener
 * and build a new one from the stored settings. touchEnabled_ records the wish and touchListener_
 * the current object, so the two can differ after a clean-up until onEnter brings them together.
 */
#include "engine/base/Layer.h"

#include "engine/base/Stage.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchAllAtOnce.h"
#include "engine/events/EventListenerTouchOneByOne.h"

namespace engine {

Layer* Layer::create() {
  Layer* layer = new Layer;
  if (!layer->init()) {
    delete layer;
    return nullptr;
  }
  layer->autorelease();
  return layer;
}

bool Layer::init() {
  setContentSize(Stage::getInstance()->getVisibleSize());
  return true;
}

Layer::~Layer() { dropTouchListener(); }

void Layer::setTouchEnabled(bool enabled) {
  if (enabled == touchEnabled_) return;
  touchEnabled_ = enabled;
  if (enabled)
    registerTouchListener();
  else
    dropTouchListener();
}

void Layer::onEnter() {
  Node::onEnter();
  // cleanup() removed the listener from the dispatcher; the layer still counts as enabled.
  if (touchEnabled_ && !(touchListener_ && touchListener_->isRegistered())) {
    // Releases the listener the dispatcher has let go of; registering straight away would
    // overwrite the pointer and leak its reference.
    dropTouchListener();
    registerTouchListener();
  }
}

void Layer::setTouchMode(TouchMode mode) {
  if (mode == touchMode_) return;
  touchMode_ = mode;
  if (touchEnabled_) {
    dropTouchListener();
    registerTouchListener();
  }
}

void Layer::setSwallowsTouches(bool swallow) {
  if (swallow == swallowsTouches_) return;
  swallowsTouches_ = swallow;
  // In all-at-once mode the value is only stored; it takes effect when the mode returns to
  // one-by-one and the listener is rebuilt.
  if (touchEnabled_ && touchMode_ == TouchMode::ONE_BY_ONE) {
    dropTouchListener();
    registerTouchListener();
  }
}

void Layer::registerTouchListener() {
  EventListener* listener = nullptr;
  if (touchMode_ == TouchMode::ONE_BY_ONE) {
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(swallowsTouches_);
    // The callbacks hold a bare pointer to the layer, so the listener must be dropped before the
    // layer dies; the destructor does that.
    l->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    l->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    l->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    l->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    listener = l;
  } else {
    auto* l = EventListenerTouchAllAtOnce::create();
    l->onTouchesBegan = [this](const std::vector<Touch*>& t, Event* e) { onTouchesBegan(t, e); };
    l->onTouchesMoved = [this](const std::vector<Touch*>& t, Event* e) { onTouchesMoved(t, e); };
    l->onTouchesEnded = [this](const std::vector<Touch*>& t, Event* e) { onTouchesEnded(t, e); };
    l->onTouchesCancelled = [this](const std::vector<Touch*>& t, Event* e) { onTouchesCancelled(t, e); };
    listener = l;
  }
  // The layer's own reference keeps the pointer usable for isRegistered() even after the
  // dispatcher has removed the listener.
  listener->retain();
  touchListener_ = listener;
  Stage::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
}

void Layer::dropTouchListener() {
  if (!touchListener_) return;
  EventListener* listener = touchListener_;
  // Cleared first, so a nested call returns at the null check; the local pointer still carries the
  // reference released below.
  touchListener_ = nullptr;
  if (listener->isRegistered()) Stage::getInstance()->getEventDispatcher()->removeEventListener(listener);
  listener->release();
}

bool Layer::onTouchBegan(Touch*, Event*) { return false; }
void Layer::onTouchMoved(Touch*, Event*) {}
void Layer::onTouchEnded(Touch*, Event*) {}
void Layer::onTouchCancelled(Touch*, Event*) {}
void Layer::onTouchesBegan(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesMoved(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesEnded(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesCancelled(const std::vector<Touch*>&, Event*) {}

}  // namespace engine
