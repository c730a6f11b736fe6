// Two sprite factories kept for screens that may want them: a sprite cut by a mask sprite's
// alpha, and a blank sprite of a given size. Neither produces a sprite yet: both return null,
// so a caller must treat null as "no sprite" and fall back to its own picture.
#pragma once

#include "engine/base/Types.h"

namespace engine {
class Sprite;
}

// Null (no masked sprite is produced); the arguments are neither read nor retained.
engine::Sprite* maskedSpriteWithSprite(engine::Sprite* sprite, engine::Sprite* mask);
// Null (no blank sprite is produced).
engine::Sprite* blankSpriteWithSize(const engine::Size& size);
