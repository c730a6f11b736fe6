// Test fixture: a clean Stage before and after every test.
#pragma once

#include <gtest/gtest.h>

#include "engine/base/Stage.h"

class StageTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Stage::getInstance()->reset(); }
  void TearDown() override { engine::Stage::getInstance()->reset(); }
  engine::Stage* stage() { return engine::Stage::getInstance(); }
};
