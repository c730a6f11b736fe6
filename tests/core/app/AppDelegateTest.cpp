// The application object's launch against the shipped content: screen adaptation, the texture
// key, the shared sheets, the main scene as the running scene, the frame loop across
// background and foreground, and an empty scene when the map is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/app/AppDelegate.h"
#include "core/backend/BackendService.h"
#include "core/map/MainScene.h"
#include "core/services/UserService.h"
#include "engine/base/LayerColor.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/gfx/TextureCache.h"
#include "engine/io/FileUtils.h"
#include "tests/core/support/LaunchFixture.h"
#include "vk/BuildSettings.h"

namespace {

class AppDelegateTest : public testing_support::LaunchFixture {
 protected:
  bool launch(float frameW, float frameH) {
    LaunchFixture::launch({static_cast<int>(frameW), static_cast<int>(frameH)});
    return !HasFatalFailure();
  }
};

TEST(AppDelegateScale, ContentScaleFactorByFrameHeight) {
  const struct {
    float height;
    float factor;
  } rows[] = {{1920, 2.0869565f}, {769, 2.0869565f}, {768, 1.0434783f}, {321, 1.0434783f},
              {320, 0.4347826f}, {100, 0.4347826f}};
  for (const auto& row : rows) {
    EXPECT_FLOAT_EQ(AppDelegate::contentScaleFactorForFrameHeight(row.height), row.factor) << row.height;
  }
}

TEST_F(AppDelegateTest, LaunchSetsUpTheViewAndRunsTheMainScene) {
  engine::Stage* stage = engine::Stage::getInstance();
  // Settings the launch must overwrite.
  stage->setDisplayStats(true);
  stage->setAnimationInterval(0.5f);
  engine::Application::setContextAttributes({1, 1, 1, 1, 1, 1, 4});
  ASSERT_TRUE(launch(1080, 1920));
  engine::View* view = stage->getView();
  EXPECT_NE(dynamic_cast<AppDelegate*>(engine::Application::getInstance()), nullptr);
  const engine::ContextAttributes& surface = engine::Application::getContextAttributes();
  const struct {
    const char* what;
    int bits;
    int expected;
  } attributes[] = {{"red", surface.redBits, 8},         {"green", surface.greenBits, 8},
                    {"blue", surface.blueBits, 8},       {"alpha", surface.alphaBits, 8},
                    {"depth", surface.depthBits, 24},    {"stencil", surface.stencilBits, 8},
                    {"samples", surface.multisamplingCount, 0}};
  for (const auto& attribute : attributes)
    EXPECT_EQ(attribute.bits, attribute.expected) << attribute.what;
  EXPECT_FALSE(stage->isDisplayStats());
  EXPECT_EQ(stage->getAnimationInterval(), 0.016666668f);
  EXPECT_FLOAT_EQ(view->getDesignResolutionSize().width, 414.f);
  EXPECT_FLOAT_EQ(view->getDesignResolutionSize().height, 736.f);
  EXPECT_EQ(view->getResolutionPolicy(), engine::ResolutionPolicy::NO_BORDER);
  EXPECT_FLOAT_EQ(view->getContentScaleFactor(), 2.0869565f);
  for (int part = 0; part < 4; ++part)
    EXPECT_EQ(engine::TextureCache::getInstance()->getTextureKey()[part], vk::build::kTextureKey[part]);

  auto* scene = dynamic_cast<MainScene*>(stage->getRunningScene());
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(scene->getChildByName("word_map"), nullptr);
  // Sheets of the launch and of the main scene.
  engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
  EXPECT_NE(frames->getSpriteFrameByName("施肥广场.png"), nullptr);
  // No stored session: nothing was asked of the backend.
  EXPECT_FALSE(BackendService::getInstance()->isWaitingForResponse());
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(AppDelegateTest, BackgroundStopsTheLoopAndForegroundRestartsIt) {
  ASSERT_TRUE(launch(768, 1024));
  engine::Stage* stage = engine::Stage::getInstance();
  engine::Scene* scene = stage->getRunningScene();
  stage->step(1.f / 60);
  const uint64_t frames = stage->getTotalFrames();
  engine::Application::getInstance()->applicationDidEnterBackground();
  EXPECT_FALSE(stage->isAnimating());
  stage->step(1.f / 60);
  EXPECT_EQ(stage->getTotalFrames(), frames);
  engine::Application::getInstance()->applicationWillEnterForeground();
  EXPECT_TRUE(stage->isAnimating());
  stage->step(1.f / 60);
  EXPECT_EQ(stage->getTotalFrames(), frames + 1);
  EXPECT_EQ(stage->getRunningScene(), scene);
}

TEST_F(AppDelegateTest, MissingMapGivesAnEmptySceneAndALogLine) {
  char pattern[] = "/tmp/vk-nomap-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  engine::FileUtils::getInstance()->setSearchPaths({std::string(pattern) + "/"});
  testing::internal::CaptureStderr();
  ASSERT_TRUE(launch(1080, 1920));
  const std::string log = testing::internal::GetCapturedStderr();
  engine::Scene* scene = engine::Stage::getInstance()->getRunningScene();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(dynamic_cast<MainScene*>(scene), nullptr);
  EXPECT_EQ(scene->getChildrenCount(), 0u);
  EXPECT_NE(log.find("cannot create the main scene from scene/vk-main.tmx"), std::string::npos) << log;
  engine::Stage::getInstance()->step(1.f / 60);
  std::filesystem::remove_all(pattern);
}

}  // namespace

TEST_F(AppDelegateTest, NewFrameSizeFitsTheSceneAndItsLayersToTheNewVisibleArea) {
  ASSERT_TRUE(launch(414, 736));
  engine::Stage* stage = engine::Stage::getInstance();
  engine::Scene* scene = stage->getRunningScene();
  ASSERT_NE(scene, nullptr);
  // A dialog's full-window shade, and a small layer that must keep its own size.
  engine::LayerColor* shade = engine::LayerColor::create(engine::Color4B(0, 0, 0, 128));
  engine::LayerColor* small = engine::LayerColor::create(engine::Color4B(0, 0, 0, 128), 50, 40);
  scene->addChild(shade, 900);
  scene->addChild(small);
  const float factor = stage->getView()->getContentScaleFactor();

  stage->getView()->setFrameSize(736, 414);
  engine::Application::getInstance()->applicationFrameSizeChanged();
  const engine::Size visible = stage->getVisibleSize();
  // No border: the 414-wide design fills 736 pixels, so 414 × 232.8 design units show.
  EXPECT_FLOAT_EQ(visible.width, 414.f);
  EXPECT_NEAR(visible.height, 414.f * 414.f / 736.f, 0.01f);
  EXPECT_EQ(scene->getContentSize(), visible);
  EXPECT_EQ(shade->getContentSize(), visible);
  EXPECT_EQ(small->getContentSize(), engine::Size(50, 40));
  EXPECT_EQ(stage->getView()->getResolutionPolicy(), engine::ResolutionPolicy::NO_BORDER);
  EXPECT_FLOAT_EQ(stage->getView()->getContentScaleFactor(), factor);
  EXPECT_EQ(stage->getRunningScene(), scene);
  // A touch lands through the new scale: the frame's centre is the design area's centre.
  const engine::Vec2 centre = stage->getView()->frameToDesign(engine::Vec2(368, 207));
  EXPECT_NEAR(centre.x, 207.f, 0.01f);
  EXPECT_NEAR(centre.y, 368.f, 0.01f);
}
