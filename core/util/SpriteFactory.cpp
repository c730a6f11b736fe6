/*
 * Both functions ignore their arguments and return null, creating no sprite.
 */
#include "core/util/SpriteFactory.h"

engine::Sprite* maskedSpriteWithSprite(engine::Sprite*, engine::Sprite*) { return nullptr; }

engine::Sprite* blankSpriteWithSize(const engine::Size&) { return nullptr; }
