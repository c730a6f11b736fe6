// WheelPinch: turns one mouse-wheel notch (or several) into the touches of a two-finger pinch,
// so that a desktop mouse can zoom anything that zooms on a pinch. Pure: no window system here.
//
// The two touches (ids 1 and 2; the mouse itself is touch 0) start on a horizontal line through
// the pointer, `startSpread` pixels apart and symmetric about it, move apart (wheel up: zoom in)
// or together (wheel down: zoom out) in a few moves, and end. Each notch changes the spread by
// the factor (1 + stepPerNotch); at most 10 notches are used from one wheel event.
#pragma once

#include <cstdint>
#include <vector>

namespace engine {

struct PinchStep {
  enum class Phase { BEGIN, MOVE, END };
  Phase phase = Phase::BEGIN;
  // Touch ids and frame-pixel positions (y down) of the two fingers.
  intptr_t ids[2] = {1, 2};
  float xs[2] = {0.f, 0.f};
  float ys[2] = {0.f, 0.f};
};

// Empty for a zero or non-finite wheel amount, or a non-positive or non-finite spread or step.
std::vector<PinchStep> makeWheelPinch(float pointerX, float pointerY, float wheelY,
                                      float startSpread = 100.f, float stepPerNotch = 0.1f);

}  // namespace engine
