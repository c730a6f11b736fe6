/*
 * Builds scenes sized to the stage's visible area, deleting directly one whose init fails before
 * the pool sees it.
 */
#include "engine/base/Scene.h"

#include "engine/base/Stage.h"

namespace engine {

Scene* Scene::create() {
  Scene* scene = new Scene;
  if (!scene->init()) {
    delete scene;
    return nullptr;
  }
  scene->autorelease();
  return scene;
}

bool Scene::init() {
  setContentSize(Stage::getInstance()->getVisibleSize());
  return true;
}

}  // namespace engine
