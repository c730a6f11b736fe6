// The touchable sprite: its tap handling through the click gate and its downloaded picture.
#include "core/widgets/TouchableNode.h"

#include <new>
#include <vector>

#include "core/widgets/ButtonTouchManage.h"
#include "core/widgets/OnlineImageCache.h"
#include "engine/base/Log.h"
#include "engine/base/Stage.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/gfx/TextureCache.h"
#include "engine/ui/Layout.h"

namespace {
// The touchable sprite whose tap set the gate; null while none does.
const TouchableNode* gateHolder = nullptr;
}  // namespace

TouchableNode* TouchableNode::createWithSpriteFrameName(const std::string& name) {
  return createWithSpriteFrame(engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(name));
}

TouchableNode* TouchableNode::createWithSpriteFrame(engine::SpriteFrame* frame) {
  if (!frame) return nullptr;
  auto* node = new (std::nothrow) TouchableNode();
  if (!node) return nullptr;
  if (!node->initWithSpriteFrame(frame)) {
    delete node;
    return nullptr;
  }
  node->autorelease();
  return node;
}

TouchableNode* TouchableNode::createWithSpriteUrl(const std::string& url, const std::string& placeholderFrameName) {
  auto* node = new (std::nothrow) TouchableNode();
  if (!node) return nullptr;
  if (!node->initWithUrl(url, placeholderFrameName)) {
    delete node;
    return nullptr;
  }
  node->autorelease();
  return node;
}

TouchableNode::~TouchableNode() {
  releaseGate();
  if (touchListener) engine::Stage::getInstance()->getEventDispatcher()->removeEventListener(touchListener.get());
}

bool TouchableNode::initWithUrl(const std::string& url, const std::string& placeholderFrameName) {
  imageUrl = url;
  const bool cached = isExist(url);
  if (cached) {
    if (engine::Texture2D* texture = engine::TextureCache::getInstance()->addImage(getImagePath(url)))
      return initWithTexture(texture);
    // A cached file that does not load is not fetched again: the placeholder stays.
  }
  engine::SpriteFrame* placeholder =
      engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(placeholderFrameName);
  bool made = false;
  if (!placeholder) {
    engine::log("main", "IMAGE: placeholder frame %s is not loaded", placeholderFrameName.c_str());
    made = init();
  } else {
    made = initWithSpriteFrame(placeholder);
  }
  // Only once made: the download holds the node, which a failed creation would delete.
  if (made && !cached) downloadImage(url);
  return made;
}

bool TouchableNode::isExist(const std::string& url) { return OnlineImageCache::isExist(url); }

std::string TouchableNode::getImagePath(const std::string& url) { return OnlineImageCache::getImagePath(url); }

void TouchableNode::downloadImage(const std::string& url) { OnlineImageCache::downloadFor(this, url); }

void TouchableNode::onDownloadCompleted(engine::HttpClient*, engine::HttpResponse* response) {
  OnlineImageCache::showDownloaded(this, imageUrl, response);
}

std::string TouchableNode::saveImage(const std::vector<char>& data) { return OnlineImageCache::saveImage(imageUrl, data); }

void TouchableNode::setTouchEnabled(bool enable, bool swallowTouches) {
  const bool registered = touchListener && touchListener->isRegistered();
  if (enable == touchEnabled && (!enable || registered)) return;
  touchEnabled = enable;
  engine::EventDispatcher* dispatcher = engine::Stage::getInstance()->getEventDispatcher();
  if (!enable) {
    releaseGate();
    dispatcher->removeEventListener(touchListener.get());
    touchListener = nullptr;
    return;
  }
  registerTouchListener(swallowTouches);
}

void TouchableNode::onEnter() {
  Sprite::onEnter();
  // A clean-up dropped the listener from the dispatcher; touch is still meant to be on.
  if (touchEnabled && !(touchListener && touchListener->isRegistered()))
    registerTouchListener(touchListener ? touchListener->isSwallowTouches() : true);
}

void TouchableNode::registerTouchListener(bool swallowTouches) {
  engine::EventDispatcher* dispatcher = engine::Stage::getInstance()->getEventDispatcher();
  if (touchListener) dispatcher->removeEventListener(touchListener.get());
  touchListener = engine::EventListenerTouchOneByOne::create();
  touchListener->setSwallowTouches(swallowTouches);
  touchListener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
  touchListener->onTouchMoved = [this](engine::Touch* t, engine::Event* e) { onTouchMoved(t, e); };
  touchListener->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onTouchEnded(t, e); };
  touchListener->onTouchCancelled = [this](engine::Touch* t, engine::Event* e) { onTouchCancelled(t, e); };
  dispatcher->addEventListenerWithSceneGraphPriority(touchListener.get(), this);
}

bool TouchableNode::isSwallowTouches() const { return touchListener && touchListener->isSwallowTouches(); }

bool TouchableNode::hitTest(const engine::Vec2& worldPoint, engine::Vec2* intersection) const {
  // Layouts place their children lazily; lay out the ancestors first (outermost first) so that
  // a touch before the next frame is tested where the node will be drawn.
  std::vector<engine::ui::Layout*> layouts;
  for (engine::Node* p = getParent(); p; p = p->getParent())
    if (auto* layout = dynamic_cast<engine::ui::Layout*>(p)) layouts.push_back(layout);
  for (auto it = layouts.rbegin(); it != layouts.rend(); ++it) (*it)->doLayoutIfDirty();
  // A node scaled to 0 (on itself or an ancestor) covers no point; its transform inverts to
  // the identity, which would put it at the world origin.
  const engine::AffineTransform toWorld = getNodeToWorldTransform();
  if (!toWorld.isInvertible()) return false;
  const engine::Vec2 local = toWorld.invert().apply(worldPoint);
  const engine::Size size = getContentSize();
  if (!engine::Rect(0, 0, size.width, size.height).containsPoint(local)) return false;
  if (intersection) *intersection = local;
  return true;
}

bool TouchableNode::onTouchBegan(engine::Touch* touch, engine::Event*) {
  ButtonTouchManage* gate = ButtonTouchManage::getInstance();
  if (gate->getIsClickEnable()) return false;
  if (!hitTest(touch->getLocation())) return false;
  gate->setIsClickEnable(true);
  gateHolder = this;
  return true;
}

void TouchableNode::onTouchMoved(engine::Touch* touch, engine::Event*) {
  if (gateHolder != this) return;
  ButtonTouchManage::getInstance()->setIsClickEnable(hitTest(touch->getLocation()));
}

void TouchableNode::onTouchEnded(engine::Touch*, engine::Event*) {
  if (gateHolder != this) return;
  const bool clicked = ButtonTouchManage::getInstance()->getIsClickEnable();
  releaseGate();
  if (clicked && clickCallback) {
    engine::RefPtr<TouchableNode> keep(this);  // the callback may remove this node
    ClickCallback callback = clickCallback;
    callback(this);
  }
}

void TouchableNode::onTouchCancelled(engine::Touch*, engine::Event*) { releaseGate(); }

void TouchableNode::releaseGate() {
  if (gateHolder != this) return;
  gateHolder = nullptr;
  ButtonTouchManage::getInstance()->setIsClickEnable(false);
}

void TouchableNode::cleanup() {
  // The dispatcher drops this node's listeners here; a tap it was holding will never end.
  releaseGate();
  Sprite::cleanup();
}
