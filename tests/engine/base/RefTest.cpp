/*
 * Pins down object lifetime: reference counts, the autorelease pool that a stage step drains, and
 * the owning and weak pointers. The probe counts up in its destructor, so a test sees the exact
 * moment an object goes. An object fresh from create() has a count of 1, which belongs to the
 * pool, so anything that must outlive the next step needs a further reference from retain(), a
 * RefPtr or a parent.
 */
#include <gtest/gtest.h>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Node.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Scene.h"
#include "engine/base/Scheduler.h"
#include "engine/base/WeakPtr.h"
#include "StageFixture.h"

using namespace engine;

namespace {
// Counts destructions so tests can see exactly when an object goes.
class Probe : public Node {
 public:
  explicit Probe(int* destroyed) : destroyed_(destroyed) {}
  ~Probe() override { ++*destroyed_; }
  static Probe* create(int* destroyed) {
    auto* p = new Probe(destroyed);
    p->autorelease();
    return p;
  }

 private:
  // Borrowed from the test and written in the destructor, so it must still exist when the probe
  // dies.
  int* destroyed_;
};
}  // namespace

using RefTest = StageTest;

TEST_F(RefTest, AutoreleasedObjectLivesUntilTheFrameEndsThenGoes) {
  int destroyed = 0;
  Probe* p = Probe::create(&destroyed);
  EXPECT_EQ(p->getReferenceCount(), 1u);
  EXPECT_TRUE(AutoreleasePool::getCurrent().contains(p));
  stage()->step(0.016f);
  EXPECT_EQ(destroyed, 1);
}

TEST_F(RefTest, RetainedAutoreleasedObjectSurvivesTheDrain) {
  int destroyed = 0;
  Probe* p = Probe::create(&destroyed);
  p->retain();
  stage()->step(0.016f);
  EXPECT_EQ(destroyed, 0);
  // The count was 2 after retain(), and the drain gave back the pool's share.
  EXPECT_EQ(p->getReferenceCount(), 1u);
  p->release();
  EXPECT_EQ(destroyed, 1);
}

TEST_F(RefTest, ChildAddedToAParentSurvivesAndGoesWithTheParent) {
  int destroyed = 0;
  RefPtr<Probe> parent(Probe::create(&destroyed));
  parent->addChild(Probe::create(&destroyed));
  stage()->step(0.016f);
  EXPECT_EQ(destroyed, 0);
  parent.reset();
  // Dropping the last reference destroys the parent, which in turn releases the child that only it
  // still held.
  EXPECT_EQ(destroyed, 2);
}

TEST_F(RefTest, ObjectsAutoreleasedByDestructorsDuringTheDrainAreDrainedToo) {
  int destroyed = 0;
  struct Chain : Probe {
    Chain(int* d, int* inner) : Probe(d), inner_(inner) {}
    // Adds a new object to the pool while the pool is being drained; the same drain has to release
    // that one as well.
    ~Chain() override { Probe::create(inner_); }
    int* inner_;
  };
  int inner = 0;
  (new Chain(&destroyed, &inner))->autorelease();
  stage()->step(0.016f);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(AutoreleasePool::getCurrent().size(), 0u);
}

TEST_F(RefTest, ScopedPoolDrainsItsOwnObjectsOnly) {
  int outer = 0, inner = 0;
  Probe::create(&outer);
  {
    // Becomes the current pool at once and drains at the closing brace, before the outer pool
    // does.
    AutoreleasePool scope;
    Probe::create(&inner);
    EXPECT_EQ(&AutoreleasePool::getCurrent(), &scope);
  }
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(outer, 0);
  stage()->step(0.f);
  EXPECT_EQ(outer, 1);
}

TEST_F(RefTest, RefPtrRetainsAndReleasesAcrossCopyMoveAndSelfReset) {
  int destroyed = 0;
  Probe* p = Probe::create(&destroyed);
  {
    RefPtr<Probe> a(p);
    RefPtr<Probe> b = a;
    // One reference each for the pool, a and b.
    EXPECT_EQ(p->getReferenceCount(), 3u);
    // The move hands over b's reference without adding one, so the count stays at 3.
    RefPtr<Probe> c(std::move(b));
    EXPECT_FALSE(b);
    EXPECT_EQ(p->getReferenceCount(), 3u);
    c.reset(p);  // same object: must not free it on the way
    EXPECT_EQ(p->getReferenceCount(), 3u);
    // Drains the pool's reference; a and c still hold the object until the block ends.
    stage()->step(0.f);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST_F(RefTest, WeakPtrBecomesNullWhenTheObjectIsDestroyed) {
  int destroyed = 0;
  WeakPtr<Probe> weak(Probe::create(&destroyed));
  // Neither weak pointer adds a reference, so the drain still destroys the object.
  WeakPtr<Probe> copy = weak;
  EXPECT_NE(weak.get(), nullptr);
  stage()->step(0.f);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(weak.get(), nullptr);
  EXPECT_TRUE(copy.expired());
}

TEST_F(RefTest, WeakPtrInADelayedCallbackSkipsANodeThatIsGone) {
  int destroyed = 0;
  Scene* scene = Scene::create();
  stage()->runWithScene(scene);
  Probe* target = Probe::create(&destroyed);
  scene->addChild(target);
  stage()->step(0.f);  // from here the parent holds the only reference
  int calls = 0;
  WeakPtr<Probe> weak(target);
  // The weak pointer is captured by value, so the queued function has its own copy to check when
  // it runs.
  stage()->getScheduler()->performFunctionInMainThread([weak, &calls] {
    if (Probe* p = weak.get()) {
      p->setPosition(1, 1);
      ++calls;
    }
  });
  target->removeFromParent();  // destroyed here, before the callback runs
  stage()->step(0.f);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(calls, 0);
}
