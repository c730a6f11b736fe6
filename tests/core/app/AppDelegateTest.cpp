// The application object's launch against the shipped content: screen adaptation, the texture
// key, the shared sheets, the main scene with the game's HUD as the running scene, the frame
// loop across background and foreground, and an empty scene when the map is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/app/AppDelegate.h"
#include "core/backend/BackendService.h"
#include "core/hud/CoinAnimationLayer.h"
#include "core/hud/GameMainView.h"
#include "core/hud/MainSceneHud.h"
#include "core/map/MainScene.h"
#include "core/services/UserService.h"
#include "core/farm/OpenLandDilaog.h"
#include "core/farm/ParcelCultivateDialog.h"
#include "core/hud/GameMainView.h"
#include "core/hud/LoadDialog.h"
#include "core/hud/MenuView.h"
#include "core/hud/UserDataView.h"
#include "core/records/LandDataInfo.h"
#include "core/widgets/BaseButtonNode.h"
#include "engine/base/LayerColor.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/gfx/SpriteFrame.h"
#include "engine/gfx/Texture2D.h"
#include "engine/gfx/TextureCache.h"
#include "engine/io/FileUtils.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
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

// The rows sit on both sides of each limit: heights above 768 take 2.0869565, 321 to 768 take
// 1.0434783, and 320 or less take 0.4347826. These equal 1536, 768 and 320 divided by the design
// height of 736.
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
  engine::TextureCache::getInstance()->removeAllTextures();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(launch(1080, 1920));
  const std::string log = testing::internal::GetCapturedStderr();
  // The key is in place before the first texture loads, and both shared sheets are loaded.
  EXPECT_EQ(log.find("TEXTURE: key part"), std::string::npos) << log;
  EXPECT_TRUE(engine::SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded("ui/common.plist"));
  EXPECT_TRUE(engine::SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded("ui/dialog.plist"));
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
  // The HUD is the core's, whatever the host: the overlay and the coin layer above the map.
  GameMainView* hud = MainSceneHud::view();
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(hud->getParent(), scene);
  EXPECT_EQ(hud->getLocalZOrder(), MainSceneHud::kHudZ);
  ASSERT_NE(MainSceneHud::coinLayer(), nullptr);
  EXPECT_EQ(MainSceneHud::coinLayer()->getParent(), scene);
  // Sheets of the launch and of the main scene.
  engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
  EXPECT_NE(frames->getSpriteFrameByName("施肥广场.png"), nullptr);
  // No stored session: nothing was asked of the backend.
  EXPECT_FALSE(BackendService::getInstance()->isWaitingForResponse());
  EXPECT_EQ(server.requestCount(), 0u);
}

// The factor follows the frame's height, never its width: the two real launch sizes, and frames
// whose width and height fall in different bands (a 720-wide phone, the same held sideways).
// Every picture's size then comes out in design units as its pixels over that factor, in the
// sheets and the textures the launch loaded.
struct ScaleRow {
  testing_support::FrameSize frame;
  float factor;
};
class LaunchScaleTest : public testing_support::LaunchFixture, public ::testing::WithParamInterface<ScaleRow> {};

TEST_P(LaunchScaleTest, FactorComesFromTheFrameHeightAndSizesEveryPicture) {
  launch(GetParam().frame);
  ASSERT_FALSE(HasFatalFailure());
  const float factor = engine::Stage::getInstance()->getView()->getContentScaleFactor();
  EXPECT_FLOAT_EQ(factor, GetParam().factor);
  engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
  // One frame of each shared sheet and of a sheet of the main scene.
  for (const char* name : {"icon_close_dilaog.png", "cultivate_dialog_bg_1.png", "施肥广场.png"}) {
    SCOPED_TRACE(name);
    engine::SpriteFrame* frame = frames->getSpriteFrameByName(name);
    ASSERT_NE(frame, nullptr);
    const engine::Size pixels = frame->getOriginalSize();
    EXPECT_FLOAT_EQ(frame->getOriginalSizeInPoints().width, pixels.width / factor);
    EXPECT_FLOAT_EQ(frame->getOriginalSizeInPoints().height, pixels.height / factor);
    engine::Texture2D* sheet = frame->getTexture();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FLOAT_EQ(sheet->getContentSize().width, sheet->getPixelsWide() / factor);
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, LaunchScaleTest,
                         ::testing::Values(ScaleRow{{414, 736}, 1.0434783f}, ScaleRow{{1080, 1920}, 2.0869565f},
                                           ScaleRow{{720, 1280}, 2.0869565f}, ScaleRow{{1280, 720}, 1.0434783f},
                                           ScaleRow{{768, 1024}, 2.0869565f}),
                         [](const ::testing::TestParamInfo<ScaleRow>& info) {
                           return std::to_string(info.param.frame.width) + "x" +
                                  std::to_string(info.param.frame.height);
                         });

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
  // mkdtemp writes the generated name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/vk-nomap-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  // Replaces the asset path set by SetUp with an empty directory. It must come before launch(),
  // which is when the map is looked up.
  engine::FileUtils::getInstance()->setSearchPaths({std::string(pattern) + "/"});
  testing::internal::CaptureStderr();
  // The launch still reports success; the missing map shows only in the log line and in the kind
  // of scene that runs.
  ASSERT_TRUE(launch(1080, 1920));
  const std::string log = testing::internal::GetCapturedStderr();
  engine::Scene* scene = engine::Stage::getInstance()->getRunningScene();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(dynamic_cast<MainScene*>(scene), nullptr);
  EXPECT_EQ(scene->getChildrenCount(), 0u);
  EXPECT_NE(log.find("cannot create the main scene from scene/vk-main.tmx"), std::string::npos) << log;
  // Has no expectation of its own: it runs one frame to show that the empty scene can be stepped
  // without a crash.
  engine::Stage::getInstance()->step(1.f / 60);
  std::filesystem::remove_all(pattern);
}

}  // namespace

// A frame-size change (a phone host's window resized or turned) lays the screen out again: the
// scene and the layers that covered the old visible area cover the new one, and the HUD and the
// dialogs open on the village follow the new visible rectangle, at every size a frame can go
// from and to: a 19.5:9 phone cuts the design's sides, a landscape frame its top and bottom.
TEST_F(AppDelegateTest, NewFrameSizeLaysTheHudAndTheDialogsOutInTheNewVisibleArea) {
  struct Case {
    testing_support::FrameSize from, to;
  };
  const Case cases[] = {{{414, 736}, {1080, 2340}}, {{1080, 2340}, {414, 736}}, {{414, 736}, {736, 414}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from.width) + "x" + std::to_string(c.from.height) + " to " +
                 std::to_string(c.to.width) + "x" + std::to_string(c.to.height));
    TearDown();
    SetUp();
    ASSERT_TRUE(launch(c.from.width, c.from.height));
    engine::Stage* stage = engine::Stage::getInstance();
    engine::Scene* scene = stage->getRunningScene();
    ASSERT_NE(scene, nullptr);
    // A shade over what the screen shows, and a small layer that keeps its own size.
    engine::LayerColor* shade = engine::LayerColor::create(engine::Color4B(0, 0, 0, 128));
    shade->setPosition(stage->getVisibleOrigin());
    engine::LayerColor* small = engine::LayerColor::create(engine::Color4B(0, 0, 0, 128), 50, 40);
    scene->addChild(shade, 800);
    scene->addChild(small);
    GameMainView* hud = MainSceneHud::view();  // the launch put it up
    LandDataInfo land;
    land.grade = 1;
    ParcelCultivateDialog* cultivate = ParcelCultivateDialog::create(&land, 1);
    OpenLandDilaog* reclaim = OpenLandDilaog::create(&land);
    scene->addChild(cultivate, 900);
    scene->addChild(reclaim, 900);
    LoadDialog::show(scene, "正在请求中");
    auto* loading = dynamic_cast<LoadDialog*>(scene->getChildByName(LoadDialog::kName));
    ASSERT_TRUE(hud && cultivate && reclaim && loading);
    stage->step(1.f / 60);
    const float factor = stage->getView()->getContentScaleFactor();

    stage->getView()->setFrameSize(static_cast<float>(c.to.width), static_cast<float>(c.to.height));
    engine::Application::getInstance()->applicationFrameSizeChanged();
    stage->step(1.f / 60);
    // Layouts place their children when they are drawn.
    renderFrame(c.from.width == 414 && c.to.width == 1080 ? "resized-to-1080x2340.png" : "");
    const engine::Rect visible = visibleRect();
    EXPECT_EQ(scene->getContentSize(), visible.size);
    EXPECT_EQ(worldRect(shade), visible);
    EXPECT_EQ(small->getContentSize(), engine::Size(50, 40));
    EXPECT_EQ(stage->getView()->getResolutionPolicy(), engine::ResolutionPolicy::NO_BORDER);
    EXPECT_FLOAT_EQ(factor, stage->getView()->getContentScaleFactor()) << "the art stays the launch's";

    auto covers = [](const engine::Rect& outer, const engine::Rect& inner) {
      const float e = 0.01f;
      return outer.getMinX() <= inner.getMinX() + e && outer.getMaxX() >= inner.getMaxX() - e &&
             outer.getMinY() <= inner.getMinY() + e && outer.getMaxY() >= inner.getMaxY() - e;
    };
    for (engine::Node* veil : {static_cast<engine::Node*>(cultivate), static_cast<engine::Node*>(reclaim),
                               static_cast<engine::Node*>(loading)}) {
      EXPECT_TRUE(covers(worldRect(veil), visible)) << veil->typeName() << " veil does not cover the screen";
    }
    // The overlay is the visible rectangle; the top bar spans it at its top, the menu bar keeps
    // its own width from the right edge.
    EXPECT_EQ(worldRect(hud), visible);
    const engine::Rect bar = worldRect(hud->getUserDataView());
    EXPECT_NEAR(bar.getMinX(), visible.getMinX(), 0.01f);
    EXPECT_NEAR(bar.size.width, visible.size.width, 0.01f);
    EXPECT_NEAR(bar.getMaxY(), visible.getMaxY() + 10, 0.01f);
    for (engine::Node* child : hud->getChildren()) {
      if (!dynamic_cast<MenuView*>(child)) continue;
      const engine::Rect menu = worldRect(child);
      EXPECT_NEAR(menu.getMaxX(), visible.getMaxX() - menu.size.width, 0.01f);
      EXPECT_NEAR(menu.getMidY(), visible.getMidY(), 0.01f);
    }
    // Each dialog's parts keep their distances from the visible edges: the panel centred on it
    // and resting on its bottom, the close button 79 in from its right edge.
    struct Parts {
      engine::Node* dialog;
      float inset, panelHeight, closeY;
    };
    for (const Parts& d : {Parts{cultivate, 50, 330, 372}, Parts{reclaim, 37, 275, 316}}) {
      SCOPED_TRACE(d.dialog->typeName());
      engine::Node* panel = nullptr;
      engine::Node* close = nullptr;
      for (engine::Node* child : d.dialog->getChildren()) {
        if (dynamic_cast<engine::ui::Layout*>(child)) panel = child;
        if (dynamic_cast<BaseButtonNode*>(child)) close = child;
      }
      ASSERT_TRUE(panel && close);
      const engine::Rect p = worldRect(panel);
      EXPECT_NEAR(p.getMidX(), visible.getMidX(), 0.01f);
      EXPECT_NEAR(p.size.width, visible.size.width - d.inset, 0.01f);
      EXPECT_NEAR(p.getMinY(), visible.getMinY(), 0.01f);
      EXPECT_NEAR(p.size.height, d.panelHeight, 0.01f);
      const engine::Rect x = worldRect(close);
      EXPECT_NEAR(x.getMidX(), visible.getMaxX() - 79, 0.01f);
      EXPECT_NEAR(x.getMidY(), visible.getMinY() + d.closeY, 0.01f);
    }
    const engine::Vec2 message = loading->getMessageText()->convertToWorldSpace(
        engine::Vec2(loading->getMessageText()->getContentSize().width / 2,
                     loading->getMessageText()->getContentSize().height / 2));
    EXPECT_NEAR(message.x, visible.getMidX(), 0.01f);
    EXPECT_NEAR(message.y, visible.getMidY(), 0.01f);
    // A touch lands through the new scale: the frame's centre is the design area's centre.
    const engine::Vec2 centre = stage->getView()->frameToDesign(engine::Vec2(c.to.width / 2.f, c.to.height / 2.f));
    EXPECT_NEAR(centre.x, 207.f, 0.01f);
    EXPECT_NEAR(centre.y, 368.f, 0.01f);
  }
}

namespace {

// A frame and the art folder its launch must choose.
struct ArtCase {
  testing_support::FrameSize frame;
  const char* folder;
};

void PrintTo(const ArtCase& c, std::ostream* os) { *os << c.frame.width << "x" << c.frame.height; }

class AppDelegateArtTest : public testing_support::LaunchFixture, public ::testing::WithParamInterface<ArtCase> {};

// Before anything loads, the launch puts the art drawn at its factor first on the search path:
// the shared sheets and the map come from that density's folder under their usual names, and
// a picture's pixels over the factor give its design size.
TEST_P(AppDelegateArtTest, LaunchLoadsTheArtOfItsDensity) {
  launch(GetParam().frame);
  const std::vector<std::string> paths = engine::FileUtils::getInstance()->getSearchPaths();
  ASSERT_GE(paths.size(), 2u);
  const std::string folder = std::string("/assets/") + GetParam().folder + "/";
  EXPECT_EQ(paths[0].substr(paths[0].size() - folder.size()), folder) << paths[0];
  EXPECT_NE(engine::FileUtils::getInstance()->fullPathForFilename("ui/common.plist").find(folder), std::string::npos);
  engine::SpriteFrame* close = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("icon_close_dilaog.png");
  ASSERT_NE(close, nullptr);
  EXPECT_NE(close->getTexture()->getPath().find(folder), std::string::npos) << close->getTexture()->getPath();
  // A 34-unit picture: whole pixels at this density, 34 units within half of one.
  const float factor = engine::Stage::getInstance()->getView()->getContentScaleFactor();
  EXPECT_EQ(close->getRect().size.width, std::round(34 * factor));
  EXPECT_NEAR(close->getOriginalSizeInPoints().width, 34, 0.5f / factor);
}

INSTANTIATE_TEST_SUITE_P(Frames, AppDelegateArtTest,
                         ::testing::Values(ArtCase{{180, 320}, "small"}, ArtCase{{414, 736}, "medium"},
                                           ArtCase{{432, 768}, "medium"}, ArtCase{{1080, 1920}, "large"},
                                           ArtCase{{1080, 2340}, "large"}),
                         [](const auto& info) {
                           return std::to_string(info.param.frame.width) + "x" + std::to_string(info.param.frame.height);
                         });

}  // namespace
