// Test fixture for widgets: a clean Stage running one scene on a 400 × 300 frame whose pixels
// are design units (y flipped), and touches given in design units.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"

class UiTest : public ::testing::Test {
 protected:
  static constexpr float kWidth = 400.f;
  static constexpr float kHeight = 300.f;

  void SetUp() override {
    engine::Stage* stage = engine::Stage::getInstance();
    stage->reset();
    stage->getView()->setFrameSize(kWidth, kHeight);
    stage->getView()->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::EXACT_FIT);
    scene_ = engine::Scene::create();
    stage->runWithScene(scene_);
  }
  void TearDown() override { engine::Stage::getInstance()->reset(); }

  engine::Scene* scene() { return scene_; }

  enum class Phase { BEGIN, MOVE, END, CANCEL };
  // One touch event at design point (x, y).
  void touch(Phase phase, float x, float y, intptr_t id = 1) {
    engine::View* view = engine::Stage::getInstance()->getView();
    const float fx = x;
    const float fy = kHeight - y;
    switch (phase) {
      case Phase::BEGIN: view->handleTouchesBegin(1, &id, &fx, &fy); break;
      case Phase::MOVE: view->handleTouchesMove(1, &id, &fx, &fy); break;
      case Phase::END: view->handleTouchesEnd(1, &id, &fx, &fy); break;
      case Phase::CANCEL: view->handleTouchesCancel(1, &id, &fx, &fy); break;
    }
  }
  void tap(float x, float y) {
    touch(Phase::BEGIN, x, y);
    touch(Phase::END, x, y);
  }

 private:
  engine::Scene* scene_ = nullptr;
};
