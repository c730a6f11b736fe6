// The game's launch and its background/foreground handling.
#include "core/app/AppDelegate.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/hud/MainSceneHud.h"
#include "core/hud/UserDataView.h"
#include "core/map/MainScene.h"
#include "engine/base/Layer.h"
#include "engine/base/LaunchTrace.h"
#include "engine/base/Log.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/base/VisibleAreaLayout.h"
#include "engine/gfx/PixelCache.h"
#include "engine/render/FontSetup.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/gfx/TextureCache.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Settings.h"
#include "vk/BuildSettings.h"

namespace {
struct Reference {
  float width;
  float height;
  const char* artFolder;  // the art drawn at this reference's factor (assets/make-assets)
};
constexpr Reference kSmall{480.f, 320.f, "small/"};
constexpr Reference kMedium{1024.f, 768.f, "medium/"};
constexpr Reference kLarge{2048.f, 1536.f, "large/"};

constexpr const char* kCommonSheet = "ui/common.plist";
constexpr const char* kDialogSheet = "ui/dialog.plist";
// Below the writable folder: the decoded pictures kept across starts.
constexpr const char* kPixelFolder = "pixels/";

const Reference& referenceForFrameHeight(float frameHeight) {
  return frameHeight > kMedium.height ? kLarge : frameHeight > kSmall.height ? kMedium : kSmall;
}

// Before anything loads: below every search path that holds the art folder, that folder goes
// first, in the search paths' own order.
void useArtFolder(const char* folder) {
  engine::FileUtils* files = engine::FileUtils::getInstance();
  const std::vector<std::string> paths = files->getSearchPaths();
  for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
    const std::string art = *it + folder;
    if (files->isDirectoryExist(art)) files->addSearchPath(art, true);
  }
}

// The scenes and the layers below them that span the old visible area take the new one: a
// layer that covered what the screen showed (its size, and for a layer its place) covers what
// it shows now. Rectangles by value: the caller passes the scene's own size, which changes on
// the way.
void fitToVisible(engine::Node* node, engine::Rect oldVisible, engine::Rect newVisible) {
  const bool isScene = dynamic_cast<engine::Scene*>(node) != nullptr;
  const bool isLayer = !isScene && dynamic_cast<engine::Layer*>(node) != nullptr;
  if ((isScene || isLayer) && node->getContentSize() == oldVisible.size) {
    node->setContentSize(newVisible.size);
    // Where the layer's corner lies on the scene; its parent may have moved already.
    const engine::Vec2 corner = node->getParent() ? node->getParent()->convertToWorldSpace(node->getPosition())
                                                  : node->getPosition();
    if (isLayer && corner == oldVisible.origin) node->setPosition(node->getPosition() + newVisible.origin - oldVisible.origin);
  }
  for (engine::Node* child : node->getChildren()) fitToVisible(child, oldVisible, newVisible);
}
}  // namespace

void AppDelegate::initContextAttributes() {
  engine::ContextAttributes attributes;
  attributes.redBits = 8;
  attributes.greenBits = 8;
  attributes.blueBits = 8;
  attributes.alphaBits = 8;
  attributes.depthBits = 24;
  attributes.stencilBits = 8;
  attributes.multisamplingCount = 0;
  setContextAttributes(attributes);
}

float AppDelegate::contentScaleFactorForFrameHeight(float frameHeight) {
  const Reference& ref = referenceForFrameHeight(frameHeight);
  return std::min(ref.height / kDesignHeight, ref.width / kDesignWidth);
}

const char* AppDelegate::artFolderForFrameHeight(float frameHeight) {
  return referenceForFrameHeight(frameHeight).artFolder;
}

bool AppDelegate::applicationDidFinishLaunching() {
  // The scene's first settings read (the audio switches) finds the store open.
  engine::Settings::getInstance()->openAhead();
  engine::Stage* stage = engine::Stage::getInstance();
  // The Stage always owns its view; the host has given it the frame size by now.
  engine::View* view = stage->getView();
  stage->setDisplayStats(false);
  stage->setAnimationInterval(1.0f / 60);
  view->setDesignResolutionSize(kDesignWidth, kDesignHeight, engine::ResolutionPolicy::NO_BORDER);
  const float frameHeight = view->getFrameSize().height;
  view->setContentScaleFactor(contentScaleFactorForFrameHeight(frameHeight));
  useArtFolder(artFolderForFrameHeight(frameHeight));

  // Before any texture loads: the key decrypts the shipped texture files.
  engine::TextureCache* textures = engine::TextureCache::getInstance();
  for (int part = 0; part < 4; ++part) textures->setTextureKeyPart(part, vk::build::kTextureKey[part]);

  // Sheets and the map's layers are kept decoded in the game's writable folder from one start to
  // the next (engine/gfx/PixelCache.h).
  const std::string writable = engine::FileUtils::getInstance()->getWritablePath();
  engine::PixelCache::getInstance()->setFolder(writable.empty() ? "" : writable + kPixelFolder);

  // Every sheet decodes at once, each on a thread of its own, while the sheets are loaded one
  // after the other here. The dialogs' sheet, the largest, is needed by the dialogs alone: it
  // is loaded last, so its decoding overlaps building the village and its HUD.
  engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
  frames->prefetch(kCommonSheet);
  MainScene::prefetchSheets();
  frames->prefetch(kDialogSheet);
  // The HUD's texts wait for fontconfig's set-up and the font's first use at their sizes otherwise.
  engine::startFontSetup({UserDataView::kNameSize, UserDataView::kBalanceSize});
  frames->addSpriteFramesWithFile(kCommonSheet);

  engine::Scene* scene = MainScene::create(kMapFile, "");
  if (scene) {
    // The HUD is the core's for every host: a phone host cannot make nodes of its own.
    MainSceneHud::attach(scene);
    engine::launchMark("HUD attached");
  } else {
    engine::log("main", "cannot create the main scene from %s; showing an empty scene", kMapFile);
    scene = engine::Scene::create();
  }
  frames->addSpriteFramesWithFile(kDialogSheet);
  stage->runWithScene(scene);
  // The HUD's texts waited for the font set-up; without a HUD the launch does, so that a program
  // ending now does not end under it.
  engine::finishFontSetup();
  return true;
}

void AppDelegate::applicationFrameSizeChanged() {
  engine::Stage* stage = engine::Stage::getInstance();
  engine::View* view = stage->getView();
  view->setDesignResolutionSize(kDesignWidth, kDesignHeight, engine::ResolutionPolicy::NO_BORDER);
  const engine::Rect visible = stage->getVisibleRect();
  const engine::Size window = stage->getWinSize();
  // Every scene on the stack (the login screen may lie over the village): each was made with
  // the visible size of its time, its size is the old one, and the no-border policy keeps the
  // visible area centred on the window.
  std::vector<engine::Scene*> scenes = stage->getScenes();
  if (engine::Scene* running = stage->getRunningScene()) {
    if (std::find(scenes.begin(), scenes.end(), running) == scenes.end()) scenes.push_back(running);
  }
  for (engine::Scene* scene : scenes) {
    const engine::Size old = scene->getContentSize();
    const engine::Rect oldVisible(engine::Vec2((window.width - old.width) / 2, (window.height - old.height) / 2), old);
    fitToVisible(scene, oldVisible, visible);
    // Then the HUD and the dialogs place their parts in the new visible area.
    engine::layOutForVisibleArea(scene, visible);
  }
}

void AppDelegate::applicationDidEnterBackground() { engine::Stage::getInstance()->stopAnimation(); }

void AppDelegate::applicationWillEnterForeground() {
  engine::Stage::getInstance()->startAnimation();
}
