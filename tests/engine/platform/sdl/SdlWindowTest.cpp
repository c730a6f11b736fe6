// The SDL window on SDL's dummy video driver (a window and a software renderer without a
// display): a landscape window gives the View a portrait frame in its middle, and mouse presses
// reach the game at the frame's pixels, none from the bars beside it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/platform/sdl/SdlWindowBackend.h"

namespace {

void pushButton(Uint32 type, int x, int y) {
  SDL_Event event{};
  event.type = type;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.button.x = x;
  event.button.y = y;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

TEST(SdlWindowTest, LandscapeWindowShowsAPortraitFrameAndItsBarsTakeNoPresses) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  engine::Stage* stage = engine::Stage::getInstance();
  stage->reset();
  stage->getView()->setDesignResolutionSize(414, 736, engine::ResolutionPolicy::NO_BORDER);
  engine::SdlWindowBackend window;
  if (!window.open(1280, 720, "test")) GTEST_SKIP() << "SDL's dummy video driver is not available";
  EXPECT_EQ(stage->getView()->getFrameSize(), engine::Size(406, 720));

  std::vector<engine::Vec2> began;
  auto* listener = engine::EventListenerTouchOneByOne::create();
  listener->onTouchBegan = [&](engine::Touch* touch, engine::Event*) {
    began.push_back(touch->getLocation());
    return true;
  };
  stage->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

  struct Press {
    int x, y;
    bool reaches;
  };
  // The frame spans x 437..842 of the window.
  const Press presses[] = {{100, 360, false}, {436, 360, false}, {640, 360, true}, {437, 0, true}, {843, 700, false}};
  for (const Press& p : presses) {
    began.clear();
    pushButton(SDL_MOUSEBUTTONDOWN, p.x, p.y);
    pushButton(SDL_MOUSEBUTTONUP, p.x, p.y);
    EXPECT_TRUE(window.pollEvents());
    ASSERT_EQ(began.size(), p.reaches ? 1u : 0u) << p.x << ", " << p.y;
    if (!p.reaches) continue;
    const engine::Vec2 expected = stage->getView()->frameToDesign(engine::Vec2(static_cast<float>(p.x - 437), static_cast<float>(p.y)));
    EXPECT_NEAR(began[0].x, expected.x, 1e-3f);
    EXPECT_NEAR(began[0].y, expected.y, 1e-3f);
  }
  // The middle of the window is the middle of the design area.
  began.clear();
  pushButton(SDL_MOUSEBUTTONDOWN, 640, 360);
  pushButton(SDL_MOUSEBUTTONUP, 640, 360);
  window.pollEvents();
  ASSERT_EQ(began.size(), 1u);
  EXPECT_NEAR(began[0].x, 207.f, 2.f);
  EXPECT_NEAR(began[0].y, 368.f, 2.f);
  window.close();
  stage->reset();
}

}  // namespace
