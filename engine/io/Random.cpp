/*
 * Draws integers and floats from one process-wide Mersenne Twister. Each draw or reseed holds the
 * generator's mutex, so all threads take their values from one sequence.
 */
#include "engine/io/Random.h"

#include <mutex>
#include <random>
#include <utility>

namespace engine {
namespace {

struct SharedGenerator {
  std::mutex mutex;
  std::mt19937 engine{std::random_device{}()};
};

SharedGenerator& shared() {
  // Never deleted, so code running during static destruction can still draw.
  static SharedGenerator* generator = new SharedGenerator;
  return *generator;
}

}  // namespace

int random(int lo, int hi) {
  if (lo > hi) std::swap(lo, hi);
  SharedGenerator& g = shared();
  std::lock_guard<std::mutex> lock(g.mutex);
  return std::uniform_int_distribution<int>(lo, hi)(g.engine);
}

float random01() {
  SharedGenerator& g = shared();
  std::lock_guard<std::mutex> lock(g.mutex);
  // generate_canonical may round up to 1.0f; the retry keeps the interval half-open.
  for (;;) {
    // 24 bits is the full precision of a float's significand.
    float value = std::generate_canonical<float, 24>(g.engine);
    if (value < 1.f) return value;
  }
}

void seedRandom(uint32_t seed) {
  SharedGenerator& g = shared();
  std::lock_guard<std::mutex> lock(g.mutex);
  g.engine.seed(seed);
}

}  // namespace engine
