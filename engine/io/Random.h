// The engine's shared random generator (Mersenne Twister), for game effects and button tags.
// Seeded from the system at start; tests call seedRandom for a repeatable sequence.
// Thread-safe; not for secrets (tokens come from libsodium).
#pragma once

#include <cstdint>

namespace engine {

// Uniform integer in [lo, hi], both ends included; the bounds may come in either order.
int random(int lo, int hi);
// Uniform in [0, 1).
float random01();
void seedRandom(uint32_t seed);

}  // namespace engine
