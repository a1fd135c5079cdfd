#include "ember/scene/NodeStore.h"

#include <gtest/gtest.h>

#include <vector>

#include "SceneFixture.h"
#include "ember/scene/Sprite.h"

using namespace ember;

namespace {

class NodeStoreTest : public scene_test::SceneFixture {};

// A slot given back is the next one taken, and it holds a new node's defaults, not what its
// last node left there.
TEST_F(NodeStoreTest, AFreedSlotIsTakenNextWithANewNodesDefaults) {
    NodeStore& store = NodeStore::get();
    const size_t inUse = store.getSlotsInUse();
    Sprite* old = Sprite::create();
    old->setPosition(40, 50);
    old->setScale(3);
    old->setRotation(30);
    old->setVisible(false);
    old->setGlobalZOrder(7);
    old->setCameraMask(4);
    EXPECT_EQ(store.getSlotsInUse(), inUse + 1);
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(store.getSlotsInUse(), inUse);

    Sprite* fresh = Sprite::create();
    EXPECT_EQ(store.getSlotsInUse(), inUse + 1);
    EXPECT_EQ(fresh->getPosition(), Vec2::ZERO);
    EXPECT_EQ(fresh->getScaleX(), 1.f);
    EXPECT_EQ(fresh->getScaleZ(), 1.f);
    EXPECT_EQ(fresh->getRotation(), 0.f);
    EXPECT_TRUE(fresh->isVisible());
    EXPECT_EQ(fresh->getGlobalZOrder(), 0.f);
    EXPECT_EQ(fresh->getCameraMask(), 1);
    EXPECT_EQ(fresh->getNodeToParentTransform(), Mat4::IDENTITY);
    EXPECT_TRUE(fresh->isInsideBounds());
}

// The state of a node stays where it is however many nodes come and go after it: blocks are
// added, never moved.
TEST_F(NodeStoreTest, ANodesStateStaysPutWhileTheStoreGrows) {
    NodeStore& store = NodeStore::get();
    Node* first = Node::create();
    first->setPosition(12, 34);
    const Vec2* position = &first->getPosition();
    const Mat4* transform = &first->getNodeToParentTransform();
    const size_t blocks = store.getBlockCount();
    // Past the slots that earlier tests' nodes gave back, into new blocks.
    const size_t free = blocks * NodeStore::kBlockSlots - store.getSlotsInUse();
    std::vector<Node*> more;
    for (size_t i = 0; i < free + 3 * NodeStore::kBlockSlots; ++i) {
        more.push_back(i % 2 ? Node::create() : Sprite::create());
        more.back()->setPosition(static_cast<float>(i), 1.f);
    }
    EXPECT_GT(store.getBlockCount(), blocks);
    EXPECT_EQ(&first->getPosition(), position);
    EXPECT_EQ(&first->getNodeToParentTransform(), transform);
    EXPECT_EQ(first->getPosition(), Vec2(12, 34));
    for (size_t i = 0; i < more.size(); ++i) EXPECT_EQ(more[i]->getPositionX(), static_cast<float>(i)) << i;
}

} // namespace
