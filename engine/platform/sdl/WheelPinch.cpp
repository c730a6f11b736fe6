/*
 * Works out a start and an end finger spread from the wheel amount, then lists the touches between
 * them, each placed by stepAt, as BEGIN, evenly spaced MOVEs and END.
 */
#include "engine/platform/sdl/WheelPinch.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr int kMoves = 3;
constexpr float kMaxNotches = 10.f;

PinchStep stepAt(PinchStep::Phase phase, float x, float y, float spread) {
  PinchStep step;
  step.phase = phase;
  step.xs[0] = x - spread / 2;
  step.xs[1] = x + spread / 2;
  step.ys[0] = y;
  step.ys[1] = y;
  return step;
}

}  // namespace

std::vector<PinchStep> makeWheelPinch(float pointerX, float pointerY, float wheelY,
                                      float startSpread, float stepPerNotch) {
  std::vector<PinchStep> steps;
  // NaN compares false, so the sign tests alone would let it through.
  if (!std::isfinite(pointerX) || !std::isfinite(pointerY) || !std::isfinite(wheelY) ||
      wheelY == 0.f || !std::isfinite(startSpread) || startSpread <= 0.f ||
      !std::isfinite(stepPerNotch) || stepPerNotch <= 0.f)
    return steps;

  const float notches = std::min(std::fabs(wheelY), kMaxNotches);
  // Notches compound: two at 0.1 give 1.21, so a spread of 100 ends at 121 going up, about 82.6
  // going down.
  const float factor = std::pow(1.f + stepPerNotch, notches);
  const float endSpread = wheelY > 0 ? startSpread * factor : startSpread / factor;

  steps.push_back(stepAt(PinchStep::Phase::BEGIN, pointerX, pointerY, startSpread));
  for (int i = 1; i <= kMoves; ++i) {
    // Reaches 1 on the last move (107, 114, 121), so END lifts the fingers without a jump.
    const float t = static_cast<float>(i) / kMoves;
    steps.push_back(stepAt(PinchStep::Phase::MOVE, pointerX, pointerY,
                           startSpread + (endSpread - startSpread) * t));
  }
  steps.push_back(stepAt(PinchStep::Phase::END, pointerX, pointerY, endSpread));
  return steps;
}

}  // namespace engine
