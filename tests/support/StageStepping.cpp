/*
 * Drives the shared Stage frame by frame, testing the condition before each step, so one that
 * already holds costs no frame.
 */
#include "tests/support/StageStepping.h"

#include <chrono>
#include <thread>

#include "engine/base/Stage.h"
#include "engine/io/HttpClient.h"

namespace vktest {

bool stepUntil(const std::function<bool()>& done, int maxFrames, float dt) {
  engine::Stage* stage = engine::Stage::getInstance();
  for (int frame = 0; frame < maxFrames; ++frame) {
    if (done()) return true;
    if (engine::HttpClient* client = engine::HttpClient::peekInstance()) {
      client->waitForCompletion(std::chrono::milliseconds(2));
    } else {
      std::this_thread::yield();
    }
    stage->step(dt);
  }
  // With `maxFrames` 0 this is the only check.
  return done();
}

}  // namespace vktest
