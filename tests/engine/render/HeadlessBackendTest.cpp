// The headless display on the real Stage: rendering every step or on demand, the View's
// frame size, and PNG output.
#include <gtest/gtest.h>

#include "engine/base/LayerColor.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/platform/headless/HeadlessBackend.h"
#include "tests/engine/gfx/GfxFixtures.h"

namespace engine {
namespace {

class HeadlessBackendTest : public ::testing::Test {
 protected:
  // The Stage is a singleton, so it is reset first to drop what another test left. Frame and
  // design size are both 80 × 60, which makes one design unit one pixel. The layer fills only the
  // left half, so x = 10 is green and x = 70 black.
  void SetUp() override {
    stage->reset();
    backend.setFrameSize(80, 60);
    stage->getView()->setDesignResolutionSize(80, 60, ResolutionPolicy::NO_BORDER);
    Scene* scene = Scene::create();
    LayerColor* layer = LayerColor::create(Color4B(0, 255, 0, 255), 40, 60);
    scene->addChild(layer);
    stage->runWithScene(scene);
    backend.install();
  }
  // The stage outlives the backend, which is destroyed with the fixture, so the backend is
  // detached before the stage is reset.
  void TearDown() override {
    backend.uninstall();
    stage->reset();
  }
  Stage* stage = Stage::getInstance();
  HeadlessBackend backend;
};

TEST_F(HeadlessBackendTest, RendersTheRunningSceneEveryStep) {
  stage->step(1.f / 60);
  stage->step(1.f / 60);
  EXPECT_EQ(backend.getFramesRendered(), 2u);
  const Image& frame = backend.getFrame();
  ASSERT_EQ(frame.width, 80);
  ASSERT_EQ(frame.height, 60);
  EXPECT_EQ(frame.pixel(10, 30), test::kGreen);
  EXPECT_EQ(frame.pixel(70, 30), test::kBlack);
}

TEST_F(HeadlessBackendTest, OnDemandModeRendersOnlyWhenAsked) {
  backend.setRenderMode(HeadlessBackend::RenderMode::ON_DEMAND);
  for (int i = 0; i < 5; ++i) stage->step(1.f / 60);
  EXPECT_EQ(backend.getFramesRendered(), 0u);
  // One request pays for one frame: the first step below uses it up and the second draws nothing,
  // so the count stops at 1.
  backend.requestRender();
  stage->step(1.f / 60);
  stage->step(1.f / 60);
  EXPECT_EQ(backend.getFramesRendered(), 1u);
  // renderNow() draws without a step or a request, and its frame counts too.
  EXPECT_EQ(backend.renderNow().pixel(10, 30), test::kGreen);
  EXPECT_EQ(backend.getFramesRendered(), 2u);
}

TEST_F(HeadlessBackendTest, SavesTheFrameAsPng) {
  test::ScratchFolder folder;
  EXPECT_FALSE(backend.saveFrame(folder.path() + "none.png"));  // nothing rendered yet
  stage->step(1.f / 60);
  const std::string path = folder.path() + "frame.png";
  ASSERT_TRUE(backend.saveFrame(path));
  const std::vector<uint8_t> bytes = FileUtils::getInstance()->getDataFromFile(path);
  // Decoding the file checks the stored size and pixels, which the return value of saveFrame()
  // alone would not prove.
  Image decoded;
  ASSERT_TRUE(decodePng(bytes.data(), bytes.size(), decoded));
  EXPECT_EQ(decoded.width, 80);
  EXPECT_EQ(decoded.pixel(10, 30), test::kGreen);
  // Missing parent folders are not created; saving reports failure.
  EXPECT_FALSE(backend.saveFrame(folder.path() + "no/such/folder/frame.png"));
}

}  // namespace
}  // namespace engine
