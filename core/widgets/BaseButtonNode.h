// BaseButtonNode: the button of every tappable thing in the village — lands, parcels, crops,
// the fertilization square and the dialog buttons.
//
// It is the engine's Button with three additions:
//  - one replaceable click callback (setOnClickCallback), called with the button;
//  - a touch that has been dragged never ends in a click, whatever its direction. "Dragged"
//    means the touch's previous location differs from its start location at a move event, so a
//    touch released after a single move event still clicks (at the first move the previous
//    location is the start location);
//  - when touch propagation is on (setPropagateTouchEvents(true)), the moves of a touch that
//    began on the button are handed to the village map, the scene child named "word_map", so
//    the map pans as if the touch had started on the map. Buttons start with propagation off;
//    map buttons (lands, parcels, the square) switch it on after creation.
//
// A caller may replace the widget's click listener with addClickEventListener; the stored
// callback is then no longer consulted, and the drag rule still holds.
// Ownership: create() returns an autoreleased button, or null when initialisation fails.
#pragma once

#include <functional>
#include <string>

#include "engine/ui/Button.h"

class BaseButtonNode : public engine::ui::Button {
 public:
  using OnClickCallback = std::function<void(engine::Ref* sender)>;

  static BaseButtonNode* create();
  static BaseButtonNode* create(const std::string& normalImage, const std::string& selectedImage,
                                const std::string& disableImage,
                                TextureResType texType = TextureResType::LOCAL);
  ~BaseButtonNode() override;

  // Replaced as a whole; an empty callback makes clicks do nothing.
  void setOnClickCallback(OnClickCallback callback) { onClickCallback = std::move(callback); }
  // The click listener installed at creation: forwards to the stored callback.
  void onClick(engine::Ref* sender);
  // The node it is given, taken as the map.
  static engine::Node* getTiledMap(engine::Node* node) { return node; }
  // True while the current touch has been dragged.
  bool isTouchMoved() const { return isMoved; }

  bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
  void onTouchMoved(engine::Touch* touch, engine::Event* event) override;
  void onTouchEnded(engine::Touch* touch, engine::Event* event) override;
  void onTouchCancelled(engine::Touch* touch, engine::Event* event) override;

 protected:
  BaseButtonNode();

 private:
  // Creation steps shared by both create forms; `init` runs the widget's initialisation.
  static BaseButtonNode* build(const std::function<bool(BaseButtonNode*)>& init);

  OnClickCallback onClickCallback;
  bool isMoved = false;
};
