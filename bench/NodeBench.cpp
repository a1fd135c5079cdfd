/*
 * Times the scene graph without drawing: visiting a tree whose root moves, visiting one that stays
 * still, visiting nested protected nodes, and changing the order of children. Each benchmark
 * builds its tree before the loop and keeps the root alive by a retain, while the parents hold
 * their children. Clearing the autorelease pool after building leaves those as the references that
 * count, so the final release of the root lets the whole tree go.
 */
#include <benchmark/benchmark.h>

#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/scene/Node.h"
#include "ember/scene/ProtectedNode.h"
#include "ember/scene/Sprite.h"

using namespace ember;

namespace {

// A root with `width` children, each with `width` leaves.
Node* makeTree(int width) {
    Node* root = Node::create();
    root->retain();
    for (int i = 0; i < width; ++i) {
        Node* child = Node::create();
        child->setPosition(static_cast<float>(i), 0.f);
        // Order values repeat -1, 0, 1, so children are not added in sorted order and the sort has
        // work to do.
        root->addChild(child, i % 3 - 1);
        for (int j = 0; j < width; ++j) {
            Node* leaf = Node::create();
            leaf->setRotation(static_cast<float>(j));
            leaf->setAnchorPoint(Vec2(0.5f, 0.5f));
            leaf->setContentSize(Size(8, 8));
            child->addChild(leaf, j % 5 - 2);
        }
    }
    // Only safe after the retain above and once each node has a parent; otherwise the pool would
    // hold the last reference.
    PoolManager::getInstance()->getCurrentPool()->clear();
    return root;
}

// Every frame the root moves, so every model-view matrix is recomputed.
void BM_VisitMovingTree(benchmark::State& state) {
    Director::getInstance();
    Node* root = makeTree(static_cast<int>(state.range(0)));
    float x = 0.f;
    for (auto _ : state) {
        root->setPosition(x += 1.f, 0.f);
        root->visit(nullptr, Mat4::IDENTITY, 0);
    }
    // Counts leaves only: 100 for a width of 10 and 1024 for 32.
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
    root->release();
}
BENCHMARK(BM_VisitMovingTree)->Arg(10)->Arg(32);

// Nothing changes: the visit only walks and sorts nothing.
void BM_VisitStillTree(benchmark::State& state) {
    Director::getInstance();
    Node* root = makeTree(static_cast<int>(state.range(0)));
    for (auto _ : state) root->visit(nullptr, Mat4::IDENTITY, 0);
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
    root->release();
}
BENCHMARK(BM_VisitStillTree)->Arg(10)->Arg(32);

// As a page's widgets: containers with protected children, sprites among them, under a root
// that moves every frame.
void BM_VisitMovingProtectedTree(benchmark::State& state) {
    Director::getInstance();
    const int width = static_cast<int>(state.range(0));
    ProtectedNode* root = ProtectedNode::create();
    root->retain();
    for (int i = 0; i < width; ++i) {
        ProtectedNode* container = ProtectedNode::create();
        container->setPosition(static_cast<float>(i), 2.f);
        root->addProtectedChild(container, i % 3 - 1);
        for (int j = 0; j < width; ++j) {
            Sprite* leaf = Sprite::create();
            leaf->setPosition(static_cast<float>(j), 1.f);
            leaf->setAnchorPoint(Vec2(0.5f, 0.5f));
            leaf->setContentSize(Size(8, 8));
            // Odd leaves go to the protected list and even ones to the ordinary list, so a visit
            // has to merge both by order.
            if (j % 2)
                container->addProtectedChild(leaf, j % 5 - 2);
            else
                container->addChild(leaf, j % 5 - 2);
        }
    }
    PoolManager::getInstance()->getCurrentPool()->clear();
    float x = 0.f;
    for (auto _ : state) {
        root->setPosition(x += 1.f, 0.f);
        root->visit(nullptr, Mat4::IDENTITY, 0);
    }
    state.SetItemsProcessed(state.iterations() * width * width);
    root->release();
}
BENCHMARK(BM_VisitMovingProtectedTree)->Arg(10)->Arg(32);

void BM_ReorderAndSort(benchmark::State& state) {
    Director::getInstance();
    Node* root = makeTree(static_cast<int>(state.range(0)));
    int z = 0;
    for (auto _ : state) {
        Node* first = root->getChildren().at(0);
        // z is raised before use, so the order runs -2, -1, 0, 1, 2, 3, -3 and repeats. Sorting
        // may move the child away from the front, and the next pass then takes whichever one is
        // first.
        root->reorderChild(first, ++z % 7 - 3);
        root->sortAllChildren();
    }
    root->release();
}
BENCHMARK(BM_ReorderAndSort)->Arg(32)->Arg(256);

} // namespace

BENCHMARK_MAIN();
