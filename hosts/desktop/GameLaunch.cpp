// The game's start on the desktop.
#include "hosts/desktop/GameLaunch.h"

#include "engine/base/LayerColor.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/ui/Text.h"

namespace vkplay {

bool launchGame() {
  engine::Stage* stage = engine::Stage::getInstance();
  stage->getView()->setDesignResolutionSize(414, 736, engine::ResolutionPolicy::NO_BORDER);
  engine::Scene* scene = engine::Scene::create();
  engine::LayerColor* ground = engine::LayerColor::create(engine::Color4B(96, 150, 80, 255));
  scene->addChild(ground, 0, "placeholder_ground");
  engine::ui::Text* label = engine::ui::Text::create("vk-play", "", 24);
  label->setPosition(engine::Vec2(207, 368));
  scene->addChild(label, 1, "placeholder_label");
  stage->runWithScene(scene);
  return stage->getRunningScene() != nullptr;
}

void gameEnteredBackground() { engine::Stage::getInstance()->stopAnimation(); }
void gameEnteredForeground() { engine::Stage::getInstance()->startAnimation(); }

}  // namespace vkplay
