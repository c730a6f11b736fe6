// Loading the village's tiled map and the map's drag and pinch.
#include "core/map/BaseTiledMap.h"

#include "engine/base/Log.h"
#include "engine/base/Stage.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchAllAtOnce.h"
#include "engine/events/Touch.h"
#include "engine/gfx/Sprite.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/gfx/TMXLayer.h"
#include "engine/gfx/TMXTiledMap.h"

using engine::Vec2;

bool BaseTiledMap::init() {
  initWithTmxFile("", "");
  return false;
}

// The order of steps matters. The name tables and the touch listener are ready before parseObject
// calls the subclass hooks, so a hook may use getTmxLayer, findObjectWithName and tiledMap. The
// map node joins this layer last, so during the hooks it has no parent yet and positions can only
// be given in the map's own space.
bool BaseTiledMap::initWithTmxFile(const std::string& tmx, const std::string& resourcePath) {
  if (tmx.empty()) return false;
  if (!Layer::init()) return false;

  tiledMap = resourcePath.empty() ? engine::TMXTiledMap::create(tmx)
                                  : engine::TMXTiledMap::createWithXML(tmx, resourcePath);
  if (!tiledMap) {
    engine::log("main", "cannot load the map %s: %s",
                resourcePath.empty() ? tmx.c_str() : "(inline XML)",
                engine::TMXTiledMap::lastError().c_str());
    return false;
  }

  if (!tiledMap->getLayers().empty()) {
    for (engine::Node* child : tiledMap->getChildren()) {
      // Only children that really are TMXLayer nodes are listed. Two layers of one name leave the
      // later child in the table.
      if (auto* layer = dynamic_cast<engine::TMXLayer*>(child)) layers[layer->getLayerName()] = layer;
    }
  }
  for (const auto& group : tiledMap->getObjectGroups()) {
    // The table holds its own copy of each group, and a later group of the same name replaces the
    // earlier one with its objects.
    objectGroups[group->getGroupName()] = TiledMapObjectGroup(*group);
  }

  listenToMap();
  parseObject();
  addChild(tiledMap);
  return true;
}

// Began goes straight to Layer's version, while moved goes through the virtual onTouchesMoved, so
// a subclass override sees moves. The listener is kept in mapListener so that onEnter can ask
// whether it is still registered.
void BaseTiledMap::listenToMap() {
  auto* listener = engine::EventListenerTouchAllAtOnce::create();
  listener->onTouchesBegan = [this](const std::vector<engine::Touch*>& t, engine::Event* e) {
    Layer::onTouchesBegan(t, e);
  };
  listener->onTouchesMoved = [this](const std::vector<engine::Touch*>& t, engine::Event* e) {
    onTouchesMoved(t, e);
  };
  engine::Stage::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
      listener, tiledMap);
  mapListener = listener;
}

void BaseTiledMap::onEnter() {
  Layer::onEnter();
  // A removal with clean-up dropped the drag listener from the dispatcher.
  if (tiledMap && !(mapListener && mapListener->isRegistered())) listenToMap();
}

void BaseTiledMap::parseObject() {
  if (objectGroups.empty()) return;
  for (auto& entry : objectGroups) {
    for (const TiledMapObject& object : entry.second.objects) {
      // The hook gets a copy, so what it changes does not reach the object that findObjectWithName
      // later returns.
      TiledMapObject copy = object;
      addNode(copy);
    }
  }
  onMapBuildComplete();
}

// True means a sprite was placed. MainWordMap calls this first and relies on the result to leave
// such objects alone. The sprite becomes a child of the map node, so it pans and scales with the
// map.
bool BaseTiledMap::addNode(TiledMapObject& object) {
  if (object.type != 2 || object.spriteResource.empty()) return false;
  // A sprite made from a missing frame would be an empty node; leave the object out instead.
  const bool cached =
      engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(object.spriteResource) != nullptr;
  engine::Sprite* sprite =
      cached ? engine::Sprite::createWithSpriteFrameName(object.spriteResource) : nullptr;
  if (!sprite) {
    engine::log("main", "object %s names the missing frame %s", object.name.c_str(),
                object.spriteResource.c_str());
    return false;
  }
  sprite->setPosition(object.getPosition());
  sprite->setLocalZOrder(object.orderNo);
  tiledMap->addChild(sprite, object.orderNo, object.name);
  return true;
}

// The pointer leads into objectGroups itself, so writing through it changes the stored object.
TiledMapObject* BaseTiledMap::findObjectWithName(const std::string& name) {
  for (auto& entry : objectGroups) {
    for (TiledMapObject& object : entry.second.objects) {
      if (object.name == name) return &object;
    }
  }
  return nullptr;
}

engine::TMXLayer* BaseTiledMap::getTmxLayer(const std::string& name) const {
  auto it = layers.find(name);
  return it == layers.end() ? nullptr : it->second;
}

void BaseTiledMap::onTouchesMoved(const std::vector<engine::Touch*>& touches, engine::Event* event) {
  mapMove(touches, event);
}

void BaseTiledMap::mapMove(const std::vector<engine::Touch*>& touches, engine::Event* /*event*/) {
  // drag and pinch use tiledMap unchecked and rely on this guard.
  if (!tiledMap || touches.empty()) return;
  if (touches.size() == 1) {
    drag(touches[0]);
  } else {
    pinch(touches[0], touches[1]);
  }
}

void BaseTiledMap::drag(engine::Touch* touch) {
  const engine::Size win = engine::Stage::getInstance()->getWinSize();
  const Vec2 d = touch->getLocation() - touch->getPreviousLocation();
  Vec2 q = tiledMap->getPosition() + d;
  const engine::Rect box = tiledMap->getBoundingBox();
  const Vec2 anchor = tiledMap->getAnchorPoint();

  // Upper bound keeps the left/bottom edge outside the window, lower bound the right/top edge;
  // the lower bound is applied last so it wins for a map smaller than the window.
  const float maxX = box.size.width * anchor.x;
  // The position is that of the anchor point, hence the anchor share in both bounds. A map 2000
  // wide with anchor 0.5 in a window 1000 wide gives maxX 1000 (left edge at 0) and minX 0 (right
  // edge at 1000). A map 800 wide with anchor 0 gives maxX 0 and minX 200, and ends at 200.
  const float minX = win.width - box.size.width + box.size.width * anchor.x;
  const float maxY = box.size.height * anchor.y;
  const float minY = win.height - box.size.height + box.size.height * anchor.y;
  // Written as negated comparisons so that a NaN coordinate also fails the test and is replaced by
  // a bound.
  if (!(q.x < maxX)) q.x = maxX;
  if (!(q.x > minX)) q.x = minX;
  if (!(q.y < maxY)) q.y = maxY;
  if (!(q.y > minY)) q.y = minY;
  tiledMap->setPosition(q);

  mapOrigin.x += (q.x < maxX && q.x > minX) ? d.x : 0.f;
  mapOrigin.y += (q.y < maxY && q.y > minY) ? d.y : 0.f;
}

// Zooms about the fingers by moving the anchor to the map point under their midpoint and the
// position to the midpoint itself, so scaling leaves that point in place. With midpoint x 500,
// mapOrigin.x -500 and a box 2000 wide, rel.x is 1000 and the anchor 0.5. Growing to 2500 puts the
// left edge at 500 - 1250 = -750.
void BaseTiledMap::pinch(engine::Touch* first, engine::Touch* second) {
  const Vec2 l0 = first->getLocation();
  const Vec2 l1 = second->getLocation();
  const float current = (l0 - l1).length();
  const float previous = (first->getPreviousLocation() - second->getPreviousLocation()).length();
  // Two fingers that started on one point give no ratio to zoom by.
  if (!(previous > 0.f)) return;

  const engine::Size win = engine::Stage::getInstance()->getWinSize();
  const Vec2 mid = (l0 + l1) * 0.5f;
  const Vec2 rel = ((l0 - mapOrigin) + (l1 - mapOrigin)) * 0.5f;
  const engine::Rect before = tiledMap->getBoundingBox();
  const float bw = before.size.width;
  const float bh = before.size.height;
  // The sizes divide below, so an empty map is left as it is.
  if (!(bw > 0.f) || !(bh > 0.f)) return;
  const Vec2 anchor(rel.x / bw, rel.y / bh);

  Vec2 pos = mid;
  if (mapOrigin.x > 0.f) pos.x = mid.x - mapOrigin.x;
  // Shifts a map whose right edge lies inside the window back out, using the size before this
  // step's scaling. In a window 1000 wide, a box 1200 wide with its origin at -300 ends at 900.
  // Since -300 < -200, 100 is added and the edge meets 1000.
  if (mapOrigin.x < win.width - bw) pos.x += win.width - bw - mapOrigin.x;
  if (mapOrigin.y > 0.f) pos.y = mid.y - mapOrigin.y;
  if (mapOrigin.y < win.height - bh) pos.y += win.height - bh - mapOrigin.y;

  tiledMap->setAnchorPoint(anchor);
  tiledMap->setPosition(pos);

  const float ratio = current / previous;
  // Fingers going from 200 to 300 apart give a ratio of 1.5, so a scale of 1.5 would become 2.25
  // and is held at 2.0.
  double scale = tiledMap->getScale() * ratio;
  if (scale < kMinScale) scale = kMinScale;
  if (scale >= kMaxScale) scale = kMaxScale;
  tiledMap->setScale(static_cast<float>(scale));

  const engine::Rect after = tiledMap->getBoundingBox();
  // The box has changed size around the new anchor, so the corner is worked out afresh from
  // position, anchor and the scaled size. The next pinch takes its anchor from this value.
  mapOrigin = Vec2(pos.x - anchor.x * after.size.width, pos.y - anchor.y * after.size.height);
}
