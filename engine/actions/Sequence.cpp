/*
 * Plays its parts one after another on a single timeline. step() and update() both turn their
 * input into time since the sequence began and pass it to advanceTo(), which moves current_
 * forward. Timed parts receive progress through update(), not step(), so their own elapsed time is
 * not used.
 */
#include "engine/actions/Sequence.h"

#include <cstdarg>

#include "engine/actions/ActionInstant.h"

namespace engine {

// The arguments must end with a null pointer, which is what ends the loop.
Sequence* Sequence::create(FiniteTimeAction* first, ...) {
  std::vector<FiniteTimeAction*> list;
  va_list args;
  va_start(args, first);
  for (FiniteTimeAction* a = first; a; a = va_arg(args, FiniteTimeAction*)) list.push_back(a);
  va_end(args);
  return create(list);
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
  auto* s = new Sequence;
  float total = 0.f;
  for (FiniteTimeAction* a : actions) {
    if (!a) continue;
    a->retain();
    s->actions_.push_back(a);
    total += a->getDuration();
  }
  s->initWithDuration(total);
  s->autorelease();
  return s;
}

Sequence::~Sequence() {
  for (FiniteTimeAction* a : actions_) a->release();
}

void Sequence::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  current_ = 0;
  currentStarted_ = false;
}

void Sequence::stop() {
  // Parts before current_ were stopped as they finished, and later ones have not started.
  if (current_ < actions_.size() && currentStarted_) actions_[current_]->stop();
  currentStarted_ = false;
  ActionInterval::stop();
}

void Sequence::step(float dt) {
  elapsed_ += dt > 0.f ? dt : 0.f;
  advanceTo(elapsed_, elapsed_ >= duration_);
}

void Sequence::update(float t) { advanceTo(t * duration_, t >= 1.f); }

// Judged by index, not time, so zero-length parts at the end still run first. An empty sequence is
// done at once.
bool Sequence::isDone() const { return current_ >= actions_.size(); }

void Sequence::advanceTo(float time, bool finish) {
  float start = 0.f;
  for (size_t i = 0; i < current_; ++i) start += actions_[i]->getDuration();
  while (target_ && current_ < actions_.size()) {
    FiniteTimeAction* part = actions_[current_];
    float duration = part->getDuration();
    if (!currentStarted_) {
      part->startWithTarget(target_);
      currentStarted_ = true;
    }
    // One call can finish several parts: with parts of 1 and 2 seconds, time 1.5 completes the
    // first and gives the second 0.25. finish completes the rest even if rounding leaves time just
    // short.
    if (finish || time >= start + duration) {
      if (auto* instant = dynamic_cast<ActionInstant*>(part))
        instant->step(0.f);
      else
        part->update(1.f);
      // The part may have stopped this sequence (its node was cleaned up): nothing more runs.
      if (!target_) return;
      part->stop();
      currentStarted_ = false;
      ++current_;
      start += duration;
    } else {
      part->update(duration > 0.f ? (time - start) / duration : 1.f);
      return;
    }
  }
}

}  // namespace engine
