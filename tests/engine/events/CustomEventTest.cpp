/*
 * Checks named events sent through the stage's dispatcher: who hears them, in which order, and
 * what happens when listeners are added, removed, disabled or refused. Listeners push tags into
 * one list, from which a test reads the calls and their order. Dispatch is synchronous, so results
 * can be compared as soon as the call returns. The dispatcher is reached through the stage, whose
 * reset comes before and after a test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/events/EventCustom.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"

using namespace engine;

class CustomEventTest : public ::testing::Test {
 protected:
  void SetUp() override { Stage::getInstance()->reset(); }
  // Listeners still registered here may refer to locals of the finished test, so no event may be
  // dispatched to them from this point on.
  void TearDown() override { Stage::getInstance()->reset(); }
  EventDispatcher* dispatcher() { return Stage::getInstance()->getEventDispatcher(); }
  EventListenerCustom* add(const std::string& event, int priority, const std::string& tag) {
    // The tag is copied into the callback, which outlives the parameter. The priority passed on
    // must not be 0, which the dispatcher refuses.
    auto* l = EventListenerCustom::create(event, [this, tag](EventCustom*) { seen.push_back(tag); });
    dispatcher()->addEventListenerWithFixedPriority(l, priority);
    return l;
  }
  std::vector<std::string> seen;
};

TEST_F(CustomEventTest, ListenersRunByFixedPriorityThenArrivalAndCarryUserData) {
  add("login", 5, "p5");
  add("login", -3, "m3");
  add("login", 5, "p5b");
  add("logout", 1, "other");
  int payload = 42;
  int* received = nullptr;
  // This call takes no priority. Its listener still runs between -3 and 5 although it was added
  // last, while the two listeners at 5 keep their order of arrival.
  dispatcher()->addCustomEventListener("login", [&](EventCustom* e) {
    received = static_cast<int*>(e->getUserData());
    EXPECT_EQ(e->getEventName(), "login");
    seen.push_back("p1");
  });
  dispatcher()->dispatchCustomEvent("login", &payload);
  EXPECT_EQ(seen, (std::vector<std::string>{"m3", "p1", "p5", "p5b"}));
  // The pointer itself is passed through, not a copy of the value, so the payload must stay alive
  // until the dispatch returns.
  EXPECT_EQ(received, &payload);
  seen.clear();
  dispatcher()->dispatchCustomEvent("nobody-listens");
  EXPECT_TRUE(seen.empty());
}

TEST_F(CustomEventTest, InvalidRegistrationsAreRefused) {
  auto* l = EventListenerCustom::create("e", [](EventCustom*) {});
  // Refusing priority 0 leaves the listener unregistered, so the same object can still be added
  // with priority 1 below.
  dispatcher()->addEventListenerWithFixedPriority(l, 0);
  EXPECT_FALSE(l->isRegistered());
  dispatcher()->addEventListenerWithFixedPriority(l, 1);
  dispatcher()->addEventListenerWithFixedPriority(l, 2);  // already registered
  EXPECT_EQ(dispatcher()->getListenerCount(), 1u);
  // A missing callback, a missing node and a null listener are refused without an error, and the
  // count stays at 1.
  dispatcher()->addEventListenerWithFixedPriority(EventListenerCustom::create("e", nullptr), 1);
  dispatcher()->addEventListenerWithSceneGraphPriority(EventListenerCustom::create("e", [](EventCustom*) {}), nullptr);
  dispatcher()->addEventListenerWithFixedPriority(nullptr, 1);
  EXPECT_EQ(dispatcher()->getListenerCount(), 1u);
}

TEST_F(CustomEventTest, ChangesDuringDispatchTakeEffectSafely) {
  EventListenerCustom* later = nullptr;
  EventListenerCustom* self = nullptr;
  // self and later are captured by reference because both are assigned after this callback is
  // written; they must be set before the first dispatch.
  self = EventListenerCustom::create("tick", [&](EventCustom*) {
    seen.push_back("self");
    dispatcher()->removeEventListener(self);   // itself, while running
    dispatcher()->removeEventListener(later);  // one that has not run yet
    add("tick", 1, "added");                  // waits for the next dispatch
  });
  dispatcher()->addEventListenerWithFixedPriority(self, -1);
  later = add("tick", 2, "later");
  dispatcher()->dispatchCustomEvent("tick");
  EXPECT_EQ(seen, (std::vector<std::string>{"self"}));
  // Had self survived, it would log again here, so a single new "added" proves both its removal
  // and the delayed start of the new listener.
  dispatcher()->dispatchCustomEvent("tick");
  EXPECT_EQ(seen, (std::vector<std::string>{"self", "added"}));
}

TEST_F(CustomEventTest, StopPropagationDisablingAndRemovalByName) {
  auto* first = EventListenerCustom::create("e", [&](EventCustom* e) {
    seen.push_back("first");
    // Ends this dispatch for listeners further down the order, so "second" at priority 2 is not
    // reached.
    e->stopPropagation();
  });
  dispatcher()->addEventListenerWithFixedPriority(first, 1);
  add("e", 2, "second");
  dispatcher()->dispatchCustomEvent("e");
  EXPECT_EQ(seen, (std::vector<std::string>{"first"}));
  // A disabled listener keeps its registration but is skipped, and therefore cannot stop the event
  // either.
  first->setEnabled(false);
  dispatcher()->dispatchCustomEvent("e");
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
  dispatcher()->removeCustomEventListeners("e");
  EXPECT_FALSE(dispatcher()->hasEventListener("e"));
  dispatcher()->dispatchCustomEvent("e");
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(CustomEventTest, SceneGraphListenersHearOnlyWhileTheirNodeRuns) {
  Scene* scene = Scene::create();
  Stage::getInstance()->runWithScene(scene);
  Node* node = Node::create();
  scene->addChild(node);
  auto* l = EventListenerCustom::create("e", [&](EventCustom* e) {
    EXPECT_EQ(e->getCurrentTarget(), node);
    seen.push_back("node");
  });
  dispatcher()->addEventListenerWithSceneGraphPriority(l, node);
  dispatcher()->dispatchCustomEvent("e");
  // This reference keeps the node usable after the scene lets go of it.
  node->retain();
  // Without clean-up the listener stays registered, but its node no longer runs, so the next
  // dispatch passes it by.
  node->removeFromParentAndCleanup(false);
  dispatcher()->dispatchCustomEvent("e");
  EXPECT_EQ(seen, (std::vector<std::string>{"node"}));
  node->release();
  Stage::getInstance()->step(0.f);  // the creation pool lets go: the node is destroyed
  // The listener goes with its node: destroying the node takes the registration away without an
  // explicit removal.
  EXPECT_EQ(dispatcher()->getListenerCount(), 0u);
}
