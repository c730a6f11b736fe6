// TouchableNode: a sprite that takes taps on its own — one click callback, and at most one tap
// in progress across all touchable sprites (the ButtonTouchManage gate) — and that can show a
// picture downloaded from a URL, kept in the OnlineImageCache.
//
// Touch: off at creation; setTouchEnabled(true, swallow) registers a one-by-one listener with
// the node's scene-graph priority. A clean-up (removal with clean-up) drops that listener from
// the dispatcher but leaves touch on: the node registers again when it enters the stage again,
// as the engine's layers do, and setTouchEnabled(true) registers again too. A touch is taken when it begins inside the node's content
// rectangle and no other touchable sprite holds the gate; it clicks when it ends while inside
// (leaving and coming back before the end still clicks). Only the node that took the gate
// reads, changes or clears it, so a second finger on another sprite can neither steal nor make
// a click; a node destroyed or disabled in the middle of a tap gives the gate back.
//
// Download: while the picture of a URL is not cached, the placeholder frame shows and the
// picture is fetched once; it replaces the placeholder when it arrives as a PNG. The request
// does not keep the node alive: a node gone before its reply ignores it.
// Ownership: the create functions return autoreleased nodes, or null. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "engine/base/RefPtr.h"
#include "engine/gfx/Sprite.h"

namespace engine {
class Event;
class EventListenerTouchOneByOne;
class HttpClient;
class HttpResponse;
class SpriteFrame;
class Touch;
}  // namespace engine

class TouchableNode : public engine::Sprite {
 public:
  using ClickCallback = std::function<void(TouchableNode* node)>;

  static TouchableNode* createWithSpriteFrameName(const std::string& name);
  // Null when `frame` is null or initialisation fails.
  static TouchableNode* createWithSpriteFrame(engine::SpriteFrame* frame);
  // The cached picture of `url`, or the frame `placeholderFrameName` while it downloads.
  static TouchableNode* createWithSpriteUrl(const std::string& url, const std::string& placeholderFrameName);
  ~TouchableNode() override;
  const char* typeName() const override { return "TouchableNode"; }

  bool initWithUrl(const std::string& url, const std::string& placeholderFrameName);
  static bool isExist(const std::string& url);
  static std::string getImagePath(const std::string& url);
  void downloadImage(const std::string& url);
  void onDownloadCompleted(engine::HttpClient* client, engine::HttpResponse* response);
  // The cache file's path, or "" when the bytes are not a PNG or cannot be written.
  std::string saveImage(const std::vector<char>& data);
  const std::string& getImageUrl() const { return imageUrl; }

  // Nothing happens when `enable` equals the current state and, for true, the listener is still
  // registered (a new `swallowTouches` alone is ignored).
  void setTouchEnabled(bool enable, bool swallowTouches);
  bool isTouchEnabled() const { return touchEnabled; }
  bool isSwallowTouches() const;
  // Replaces the earlier callback; an empty one makes taps do nothing.
  void addClickEventListener(ClickCallback callback) { clickCallback = std::move(callback); }

  // True when `worldPoint` (scene space, design units) lies in (0, 0) .. content size, edges
  // included; `intersection`, when given, receives the point in the node's space. A node scaled
  // to nothing (itself or an ancestor) is hit nowhere.
  bool hitTest(const engine::Vec2& worldPoint, engine::Vec2* intersection = nullptr) const;

  void onEnter() override;
  void cleanup() override;

 protected:
  TouchableNode() = default;

 private:
  bool onTouchBegan(engine::Touch* touch, engine::Event* event);
  void onTouchMoved(engine::Touch* touch, engine::Event* event);
  void onTouchEnded(engine::Touch* touch, engine::Event* event);
  void onTouchCancelled(engine::Touch* touch, engine::Event* event);
  void releaseGate();
  void registerTouchListener(bool swallowTouches);

  engine::RefPtr<engine::EventListenerTouchOneByOne> touchListener;
  bool touchEnabled = false;
  std::string imageUrl;
  ClickCallback clickCallback;
};
