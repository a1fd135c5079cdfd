/*
 * Measures what one event dispatch costs as the number of listeners grows, for touches sent to
 * scene graph listeners and for a custom event. Both benchmarks use the director's one dispatcher,
 * so each removes its listeners at the end to keep them out of the next run's count.
 */
#include <benchmark/benchmark.h>

#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerCustom.h"
#include "ember/core/EventListenerTouch.h"
#include "ember/core/EventTouch.h"
#include "ember/core/Touch.h"
#include "ember/scene/Node.h"
#include "ember/scene/Scene.h"

using namespace ember;

namespace {

// A running scene with `count` nodes, each holding one touch listener that never claims.
Scene* runSceneWithTouchListeners(int count) {
    Director* director = Director::getInstance();
    EventDispatcher* dispatcher = director->getEventDispatcher();
    dispatcher->setEnabled(true);
    Scene* scene = Scene::create();
    for (int i = 0; i < count; ++i) {
        Node* node = Node::create();
        // Local orders cycle through -2, -1, 0, 1, 2, so the order of drawing differs from the
        // order of adding.
        scene->addChild(node, i % 5 - 2);
        auto* listener = EventListenerTouchOneByOne::create();
        listener->onTouchBegan = [](Touch*, Event*) { return false; };
        dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
    }
    director->replaceScene(scene);
    director->drawScene();
    // Cleared only once the director has taken the scene, and before timing, so setup leftovers
    // are not part of the measurement.
    PoolManager::getInstance()->getCurrentPool()->clear();
    return scene;
}

// Steady state: nothing is dirty, so no dispatch re-sorts.
void BM_TouchToSceneGraphListeners(benchmark::State& state) {
    runSceneWithTouchListeners(static_cast<int>(state.range(0)));
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    Touch touch;
    touch.setTouchInfo(0, 10.0f, 10.0f);
    EventTouch event;
    event.setTouches({&touch});
    for (auto _ : state) dispatcher->dispatchEvent(&event);
    dispatcher->removeEventListenersForListenerId("__em_touch_one_by_one");
}
BENCHMARK(BM_TouchToSceneGraphListeners)->Arg(10)->Arg(100)->Arg(1000);

// The listeners capture the local counter by reference, so they must be removed before this
// function returns.
void BM_CustomEventToFixedListeners(benchmark::State& state) {
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher->setEnabled(true);
    int calls = 0;
    for (int i = 0; i < state.range(0); ++i) {
        dispatcher->addCustomEventListener("bench_event", [&calls](EventCustom*) { ++calls; });
    }
    PoolManager::getInstance()->getCurrentPool()->clear();
    for (auto _ : state) dispatcher->dispatchCustomEvent("bench_event");
    // Keeps the count observable, so the increments cannot be optimised away.
    benchmark::DoNotOptimize(calls);
    dispatcher->removeCustomEventListeners("bench_event");
}
BENCHMARK(BM_CustomEventToFixedListeners)->Arg(1)->Arg(10)->Arg(100);

} // namespace

BENCHMARK_MAIN();
