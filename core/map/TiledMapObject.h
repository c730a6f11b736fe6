// TiledMapObject: the properties the game reads from one object of the village's tiled map.
//
// Each field is read from the object's key-value map under the key of its own name ("name",
// "bgm", "spriteResource", "type", "landType", "index", "x", "y", "orderNo", "width",
// "height"), with the engine's value conversions. Absent keys give empty texts and zeros, except
// `orderNo`, which defaults to 1. `x`, `y` are the object's lower-left corner in map units
// (origin at the map's lower-left corner, y up). A plain copyable value.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/Types.h"
#include "engine/base/Value.h"

struct TiledMapObject {
  TiledMapObject() = default;
  explicit TiledMapObject(const engine::ValueMap& properties);

  // The object's centre: (x + width / 2, y + height / 2).
  engine::Vec2 getPosition() const;

  std::string name;
  std::string bgm;  // kept, not used by the game
  std::string spriteResource;
  int32_t type = 0;
  int32_t landType = 0;
  int32_t index = 0;
  float x = 0.f;
  float y = 0.f;
  int32_t orderNo = 1;
  float width = 0.f;
  float height = 0.f;
};
