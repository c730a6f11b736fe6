// Frame stepping for tests that wait for something the engine delivers in a frame step
// (an HTTP completion, a scheduled callback).
#pragma once

#include <functional>

namespace vktest {

// Steps the Stage with `dt` until `done()` holds (checked before each frame and after the
// last) or `maxFrames` frames have run; returns done(). Between frames, while `done()` is
// false, it blocks up to 2 ms on the HTTP client's completion signal (returning early when a
// completion arrives) if the client exists, or yields otherwise. No fixed sleep: a reply is
// handled in the frame right after it arrives, and `maxFrames` bounds the wait to roughly
// maxFrames × 2 ms when nothing comes.
bool stepUntil(const std::function<bool()>& done, int maxFrames, float dt = 1.f / 60.f);

}  // namespace vktest
