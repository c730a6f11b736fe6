// The game's launch and its background/foreground handling.
#include "core/app/AppDelegate.h"

#include <algorithm>

#include "core/map/MainScene.h"
#include "engine/base/Layer.h"
#include "engine/base/Log.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/gfx/TextureCache.h"
#include "vk/BuildSettings.h"

namespace {
struct Reference {
  float width;
  float height;
};
constexpr Reference kSmall{480.f, 320.f};
constexpr Reference kMedium{1024.f, 768.f};
constexpr Reference kLarge{2048.f, 1536.f};

// The scene and the layers below it that span the visible area take the new one. Sizes by
// value: the caller passes the scene's own size, which changes on the way.
void fitToVisible(engine::Node* node, engine::Size oldVisible, engine::Size newVisible) {
  const bool spans = dynamic_cast<engine::Scene*>(node) || dynamic_cast<engine::Layer*>(node);
  if (spans && node->getContentSize() == oldVisible) node->setContentSize(newVisible);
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
  const Reference& ref = frameHeight > kMedium.height ? kLarge
                         : frameHeight > kSmall.height ? kMedium
                                                        : kSmall;
  return std::min(ref.height / kDesignHeight, ref.width / kDesignWidth);
}

bool AppDelegate::applicationDidFinishLaunching() {
  engine::Stage* stage = engine::Stage::getInstance();
  // The Stage always owns its view; the host has given it the frame size by now.
  engine::View* view = stage->getView();
  stage->setDisplayStats(false);
  stage->setAnimationInterval(1.0f / 60);
  view->setDesignResolutionSize(kDesignWidth, kDesignHeight, engine::ResolutionPolicy::NO_BORDER);
  view->setContentScaleFactor(contentScaleFactorForFrameHeight(view->getFrameSize().height));

  // Before any texture loads: the key decrypts the shipped texture files.
  engine::TextureCache* textures = engine::TextureCache::getInstance();
  for (int part = 0; part < 4; ++part) textures->setTextureKeyPart(part, vk::build::kTextureKey[part]);

  engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
  frames->addSpriteFramesWithFile("ui/common.plist");
  frames->addSpriteFramesWithFile("ui/dialog.plist");

  engine::Scene* scene = MainScene::create(kMapFile, "");
  if (!scene) {
    engine::log("main", "cannot create the main scene from %s; showing an empty scene", kMapFile);
    scene = engine::Scene::create();
  }
  stage->runWithScene(scene);
  return true;
}

void AppDelegate::applicationFrameSizeChanged() {
  engine::Stage* stage = engine::Stage::getInstance();
  engine::View* view = stage->getView();
  view->setDesignResolutionSize(kDesignWidth, kDesignHeight, engine::ResolutionPolicy::NO_BORDER);
  engine::Scene* scene = stage->getRunningScene();
  // The scene was made with the visible size of its time, so its size is the old one.
  if (scene) fitToVisible(scene, scene->getContentSize(), stage->getVisibleSize());
}

void AppDelegate::applicationDidEnterBackground() { engine::Stage::getInstance()->stopAnimation(); }

void AppDelegate::applicationWillEnterForeground() {
  engine::Stage::getInstance()->startAnimation();
}
