// The map-aware button: drag suppression and hand-over of moves to the village map.
#include "core/widgets/BaseButtonNode.h"

#include <vector>

#include "core/map/BaseTiledMap.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Scene.h"
#include "engine/events/Touch.h"
#include "engine/io/Random.h"

namespace {
// The node name under which the main scene keeps the village map.
constexpr const char* kWordMapName = "word_map";
}  // namespace

BaseButtonNode::BaseButtonNode() = default;

BaseButtonNode::~BaseButtonNode() = default;

BaseButtonNode* BaseButtonNode::build(const std::function<bool(BaseButtonNode*)>& init) {
  auto* button = new (std::nothrow) BaseButtonNode();
  if (!button) return nullptr;
  button->setPropagateTouchEvents(false);
  button->setTag(engine::random(0, 2147483647));
  button->addClickEventListener([button](engine::Ref* sender) { button->onClick(sender); });
  if (!init(button)) {
    delete button;
    return nullptr;
  }
  // The widget's init may reset touch state; enabling afterwards registers the listener once.
  button->setTouchEnabled(true);
  button->autorelease();
  return button;
}

BaseButtonNode* BaseButtonNode::create() {
  return build([](BaseButtonNode* b) { return b->init(); });
}

BaseButtonNode* BaseButtonNode::create(const std::string& normalImage,
                                       const std::string& selectedImage,
                                       const std::string& disableImage, TextureResType texType) {
  return build([&](BaseButtonNode* b) {
    return b->init(normalImage, selectedImage, disableImage, texType);
  });
}

void BaseButtonNode::onClick(engine::Ref* sender) {
  OnClickCallback callback = onClickCallback;  // the callback may replace itself
  if (callback) callback(sender);
}

bool BaseButtonNode::onTouchBegan(engine::Touch* touch, engine::Event* event) {
  return Button::onTouchBegan(touch, event);
}

void BaseButtonNode::onTouchMoved(engine::Touch* touch, engine::Event* event) {
  const engine::Vec2 previous = touch->getPreviousLocation();
  const engine::Vec2 start = touch->getStartLocation();
  if (previous.x != start.x || previous.y != start.y) isMoved = true;

  Button::onTouchMoved(touch, event);

  if (!isPropagateTouchEvents()) return;
  engine::Scene* scene = getScene();
  if (!scene) return;
  auto* map = dynamic_cast<BaseTiledMap*>(scene->getChildByName(kWordMapName));
  if (!map) return;
  // Panning may rebuild the map's children; keep this button alive until we return.
  engine::RefPtr<BaseButtonNode> self(this);
  map->mapMove(std::vector<engine::Touch*>{touch}, event);
}

void BaseButtonNode::onTouchEnded(engine::Touch* touch, engine::Event* event) {
  if (isMoved) {
    // A drag is no click; only the pressed look is dropped so the button does not stay down.
    isMoved = false;
    setHighlighted(false);
    return;
  }
  Button::onTouchEnded(touch, event);
}

void BaseButtonNode::onTouchCancelled(engine::Touch* touch, engine::Event* event) {
  Button::onTouchCancelled(touch, event);
  isMoved = false;
}
