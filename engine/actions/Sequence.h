// Sequence: runs actions one after another; its duration is the sum of theirs. Time left over
// when one part finishes within a step goes to the next part, so a long step can finish several
// parts (and run their instant actions) in order. If a part stops the sequence (a CallFunc that
// removes the node with clean-up), the remaining parts do not run.
#pragma once

#include <vector>

#include "engine/actions/ActionInterval.h"

namespace engine {

class Sequence : public ActionInterval {
 public:
  // Null-terminated list: Sequence::create(a, b, c, nullptr). The parts are retained.
  static Sequence* create(FiniteTimeAction* first, ...);
  // Null entries are skipped; an empty list makes an empty sequence that finishes at once.
  static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
  ~Sequence() override;

  void startWithTarget(Node* target) override;
  void stop() override;
  void step(float dt) override;
  void update(float t) override;
  bool isDone() const override;

 protected:
  Sequence() = default;
  // Runs the parts up to `time` seconds since the start; `finish` completes every part.
  void advanceTo(float time, bool finish);

  std::vector<FiniteTimeAction*> actions_;  // retained
  size_t current_ = 0;                      // first part that has not finished
  bool currentStarted_ = false;
};

}  // namespace engine
