/*
 * Times one frame's update and visit of 10,000 scene nodes, then the same arithmetic in a
 * hand-written loop as a baseline. In the engine case the scheduler steps the movers and their
 * spin actions, and a visit from the root walks the tree. The plain case calls one function per
 * node for each of those steps and multiplies the matrices itself. Both count nodes as items, so
 * their rates compare directly.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <vector>

#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/core/Scheduler.h"
#include "ember/core/math/Mat4.h"
#include "ember/scene/Action.h"
#include "ember/scene/Node.h"

using namespace ember;

namespace {

constexpr int kNodes = 10000;
constexpr float kFrame = 1.0f / 60.0f;

// Drifts one unit per frame, wrapping so positions stay small.
class Mover : public Node {
public:
    static Mover* create() {
        auto* node = new Mover();
        // The creation reference goes to the pool, so a caller must add the node to a parent or
        // retain it before the pool is cleared.
        node->autorelease();
        return node;
    }
    void update(float dt) override {
        float x = getPositionX() + 60.0f * dt;
        if (x > 1000.0f) x = 0.0f;
        setPosition(x, getPositionY());
    }
};

// Spins its node once over its (long) duration.
class Spin : public ActionInterval {
public:
    static Spin* create(float duration) {
        auto* spin = new Spin();
        spin->initWithDuration(duration);
        spin->autorelease();
        return spin;
    }
    void update(float t) override { _target->setRotation(t * 360.0f); }
};

void BM_SceneUpdateAndVisit(benchmark::State& state) {
    Director* director = Director::getInstance();
    Node* root = Node::create();
    root->retain();
    for (int i = 0; i < kNodes; ++i) {
        Mover* node = Mover::create();
        node->setPosition(static_cast<float>(i % 100), static_cast<float>(i / 100));
        root->addChild(node);
        node->scheduleUpdate();
        // At 1/60 s a step, 1e6 seconds is 60 million frames, so the spin stays unfinished while
        // it is measured.
        node->runAction(Spin::create(1e6f));
    }
    root->onEnter(); // running: timers and actions resume
    // Drops the pool's references before timing starts; the tree keeps the children alive and the
    // retain above keeps the root.
    PoolManager::getInstance()->getCurrentPool()->clear();

    Scheduler* scheduler = director->getScheduler();
    for (auto _ : state) {
        scheduler->update(kFrame);
        root->visit(nullptr, Mat4::IDENTITY, 0);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);

    // The scheduler outlives this function, so the tree is stopped and its timers and actions
    // dropped before the last reference goes.
    root->onExit();
    root->cleanup();
    root->release();
}
BENCHMARK(BM_SceneUpdateAndVisit)->Unit(benchmark::kMicrosecond);

// The same work without the engine: per-node callbacks in a vector, then the
// same local and world transforms.
struct PlainNode {
    float x, y, rotation, elapsed;
    Mat4 local, world;
};

void BM_PlainLoop(benchmark::State& state) {
    std::vector<PlainNode> nodes(kNodes);
    for (int i = 0; i < kNodes; ++i)
        nodes[i] = {static_cast<float>(i % 100), static_cast<float>(i / 100), 0.0f, 0.0f, Mat4(), Mat4()};
    std::vector<std::function<void(float)>> updates;
    std::vector<std::function<void(float)>> actions;
    for (PlainNode& n : nodes) {
        // The callbacks keep raw pointers into the vector, so it must not be resized from here on.
        PlainNode* p = &n;
        updates.emplace_back([p](float dt) {
            p->x += 60.0f * dt;
            if (p->x > 1000.0f) p->x = 0.0f;
        });
        actions.emplace_back([p](float dt) {
            p->elapsed += dt;
            p->rotation = std::fmin(p->elapsed / 1e6f, 1.0f) * 360.0f;
        });
    }
    const Mat4 parent = Mat4::IDENTITY;
    for (auto _ : state) {
        for (auto& step : actions) step(kFrame);
        for (auto& update : updates) update(kFrame);
        for (PlainNode& n : nodes) {
            // Degrees become radians with the sign flipped: a rotation of 90 gives c near 0 and s
            // near -1, a clockwise turn with y up.
            const float radians = -n.rotation * 0.017453292f;
            const float c = std::cos(radians), s = std::sin(radians);
            float* m = n.local.m;
            m[0] = c;
            m[1] = s;
            m[2] = 0;
            m[3] = 0;
            m[4] = -s;
            m[5] = c;
            m[6] = 0;
            m[7] = 0;
            m[8] = 0;
            m[9] = 0;
            m[10] = 1;
            m[11] = 0;
            m[12] = n.x;
            m[13] = n.y;
            m[14] = 0;
            m[15] = 1;
            Mat4::multiply(parent, n.local, &n.world);
        }
        // Nothing reads the world matrices, so these two calls keep the compiler from dropping the
        // work.
        benchmark::DoNotOptimize(nodes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
