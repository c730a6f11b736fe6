// Reading map objects into the game's records.
#include "core/map/TiledMapObject.h"

// The last argument of each numeric lookup is the value used for an absent key.
TiledMapObject::TiledMapObject(const engine::ValueMap& p)
    : name(engine::stringForKey(p, "name")),
      bgm(engine::stringForKey(p, "bgm")),
      spriteResource(engine::stringForKey(p, "spriteResource")),
      type(engine::intForKey(p, "type", 0)),
      landType(engine::intForKey(p, "landType", 0)),
      index(engine::intForKey(p, "index", 0)),
      x(engine::floatForKey(p, "x", 0.f)),
      y(engine::floatForKey(p, "y", 0.f)),
      orderNo(engine::intForKey(p, "orderNo", 1)),
      width(engine::floatForKey(p, "width", 0.f)),
      height(engine::floatForKey(p, "height", 0.f)) {}

engine::Vec2 TiledMapObject::getPosition() const {
  // With x 10, y 20, width 40 and height 60 this gives (30, 50); an object without a size gives
  // its corner.
  return engine::Vec2(x + width * 0.5f, y + height * 0.5f);
}

