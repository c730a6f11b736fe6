// Device queries through the installable host table, and their fallbacks.
#include "core/app/DeviceInfo.h"

#include <gtest/gtest.h>

namespace {

// The installed table is shared by the whole process, so TearDown installs an empty one and no
// test sees the answers of the one before.
class DeviceInfoTest : public ::testing::Test {
 protected:
  void TearDown() override { DeviceInfo::installHostCalls({}); }
};

TEST_F(DeviceInfoTest, WithoutAHostEveryQueryGivesItsFallback) {
  // Installed explicitly, so the result does not depend on what ran earlier.
  DeviceInfo::installHostCalls({});
  EXPECT_EQ(DeviceInfo::getName(), "");
  EXPECT_EQ(DeviceInfo::getModel(), "");
  EXPECT_EQ(DeviceInfo::getSystemName(), "");
  EXPECT_EQ(DeviceInfo::getSystemVersion(), "");
  EXPECT_EQ(DeviceInfo::getLanguage(), "");
  EXPECT_FALSE(DeviceInfo::isTablet());
  EXPECT_EQ(DeviceInfo::getDPI(), 0);
  EXPECT_EQ(DeviceInfo::getUid(), "");
}

TEST_F(DeviceInfoTest, InstalledCallsAnswerAndMissingOnesFallBack) {
  // Only three calls are filled in. The table is partly set on purpose: each query must fall back
  // by itself, not all of them together.
  DeviceInfo::HostCalls calls;
  calls.getModel = [] { return std::string("Pixel"); };
  calls.isTablet = [] { return true; };
  calls.getDPI = [] { return 420; };
  DeviceInfo::installHostCalls(calls);
  EXPECT_EQ(DeviceInfo::getModel(), "Pixel");
  EXPECT_TRUE(DeviceInfo::isTablet());
  EXPECT_EQ(DeviceInfo::getDPI(), 420);
  EXPECT_EQ(DeviceInfo::getLanguage(), "");
  EXPECT_EQ(DeviceInfo::getUid(), "");  // never asks the host
}

}  // namespace
