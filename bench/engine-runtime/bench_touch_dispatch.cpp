// Cost of one touch (began + ended) through a scene of 500 nodes that each listen one-by-one,
// none of which claims it, so every listener is asked. Baseline: the same scene with a single
// listening node, to show how the cost grows with the listener count. A third case reorders one
// node before every touch, which forces the scene-graph order to be rebuilt.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"

using namespace engine;

namespace {

Scene* buildScene(int listeners) {
  Stage* stage = Stage::getInstance();
  stage->reset();
  Scene* scene = Scene::create();
  stage->runWithScene(scene);
  // Ten rows of fifty, with mixed z so the draw order is not the insertion order.
  for (int row = 0; row < 10; ++row) {
    Node* parent = Node::create();
    scene->addChild(parent, row % 3 - 1);
    for (int i = 0; i < 50 && row * 50 + i < listeners; ++i) {
      Node* n = Node::create();
      parent->addChild(n, (i * 7) % 5 - 2);
      auto* l = EventListenerTouchOneByOne::create();
      l->onTouchBegan = [](Touch* t, Event*) { return t->getLocation().x < -1.f; };
      stage->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, n);
    }
  }
  stage->step(0.f);
  return scene;
}

void tap(View* view) {
  intptr_t id = 1;
  float x = 100, y = 100;
  view->handleTouchesBegin(1, &id, &x, &y);
  view->handleTouchesEnd(1, &id, &x, &y);
}

void BM_TapThroughListeners(benchmark::State& state) {
  setLogEnabled(false);
  buildScene(static_cast<int>(state.range(0)));
  View* view = Stage::getInstance()->getView();
  for (auto _ : state) tap(view);
  state.SetItemsProcessed(state.iterations());
  Stage::getInstance()->reset();
}
BENCHMARK(BM_TapThroughListeners)->Arg(1)->Arg(500);

void BM_TapAfterReorder(benchmark::State& state) {
  setLogEnabled(false);
  Scene* scene = buildScene(500);
  View* view = Stage::getInstance()->getView();
  Node* first = scene->getChildren().front();
  int z = 0;
  for (auto _ : state) {
    first->setLocalZOrder(z++ % 2);
    tap(view);
  }
  state.SetItemsProcessed(state.iterations());
  Stage::getInstance()->reset();
}
BENCHMARK(BM_TapAfterReorder);

// Keeps each run's time so main() can print ratios against the one-listener baseline.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto base = reporter.times.find("BM_TapThroughListeners/1");
  if (base != reporter.times.end() && base->second > 0)
    for (const auto& [name, time] : reporter.times)
      std::printf("ratio %-28s %8.1fx the one-listener tap\n", name.c_str(), time / base->second);
  benchmark::Shutdown();
  return 0;
}
