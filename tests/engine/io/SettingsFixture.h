// Points the writable folder at a fresh temporary folder and reopens the settings store there.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/io/FileUtils.h"
#include "engine/io/Settings.h"
#include "tests/support/TempDir.h"

namespace vktest {

class SettingsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    savedWritable_ = engine::FileUtils::getInstance()->getWritablePath();
    engine::FileUtils::getInstance()->setWritablePath(tmp_.path());
    engine::Settings::getInstance()->close();
  }
  void TearDown() override {
    engine::Settings::getInstance()->close();
    engine::FileUtils::getInstance()->setWritablePath(savedWritable_);
  }
  static engine::Settings* settings() { return engine::Settings::getInstance(); }
  std::string dbPath() const { return tmp_.path() + "settings.db"; }

  TempDir tmp_;
  std::string savedWritable_;
};

}  // namespace vktest
