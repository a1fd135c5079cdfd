/*
 * Checks how a node stores components by name, when their hooks run, and when the node's own
 * scheduled update is switched on or off. A recording component writes each hook with its name
 * into the fixture's journal, so whole call sequences can be compared in order. Time passes only
 * when a test steps the director's scheduler or calls update on the node directly.
 */
#include "ember/scene/Component.h"

#include <gtest/gtest.h>

#include "ember/director/Director.h"
#include "ember/core/Scheduler.h"
#include "ember/scene/ComponentContainer.h"
#include "tests/scene/SceneFixture.h"

using namespace ember;
using scene_test::Journal;

namespace {

class ComponentTest : public scene_test::SceneFixture {};

class RecordingComponent : public Component {
public:
    // The name is set before the component is added, because the node finds components by it. The
    // journal is only borrowed and must outlive the component.
    static RecordingComponent* create(const std::string& name, Journal* journal) {
        auto* component = new RecordingComponent();
        component->setName(name);
        component->_journal = journal;
        component->autorelease();
        return component;
    }
    void update(float) override { note("update"); }
    void onEnter() override { note("enter"); }
    void onExit() override { note("exit"); }
    // Notes whether the owner is set while the hook runs, which fixes the order of linking and
    // calling.
    void onAdd() override { note(getOwner() ? "add(owned)" : "add(unowned)"); }
    void onRemove() override { note(getOwner() ? "remove(owned)" : "remove(unowned)"); }

private:
    void note(const char* what) { _journal->push_back(std::string(what) + ":" + getName()); }
    Journal* _journal = nullptr;
};

} // namespace

TEST_F(ComponentTest, AddGetRemoveByNameOrPointer) {
    Node* node = Node::create();
    auto* a = RecordingComponent::create("a", &journal);
    auto* b = RecordingComponent::create("b", &journal);
    EXPECT_FALSE(node->removeComponent("a")); // no container yet
    EXPECT_TRUE(node->addComponent(a));
    EXPECT_TRUE(node->addComponent(b));
    EXPECT_EQ(a->getOwner(), node);
    // One reference belongs to the autorelease pool and one to the node.
    EXPECT_EQ(a->getReferenceCount(), 2u);
    EXPECT_EQ(node->getComponent("b"), b);
    EXPECT_EQ(node->getComponent("c"), nullptr);

    // Same name again: refused, not retained, no hook.
    auto* twin = RecordingComponent::create("a", &journal);
    EXPECT_FALSE(node->addComponent(twin));
    EXPECT_EQ(twin->getReferenceCount(), 1u);
    EXPECT_EQ(twin->getOwner(), nullptr);

    EXPECT_FALSE(node->removeComponent("missing"));
    EXPECT_TRUE(node->removeComponent(b));
    EXPECT_TRUE(node->removeComponent("a"));
    EXPECT_EQ(a->getOwner(), nullptr);
    EXPECT_EQ(a->getReferenceCount(), 1u);
    // Both remove entries say "owned": the hook runs before the owner is cleared, although
    // getOwner returns null once the call is over.
    EXPECT_EQ(journal, (Journal{"add(owned):a", "add(owned):b", "remove(owned):b", "remove(owned):a"}));
}

TEST_F(ComponentTest, UpdatesStartOnlyWhenTheOwnerRuns) {
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    Node* node = Node::create();
    node->addComponent(RecordingComponent::create("c", &journal));
    // Drops the entry made by adding, so the next check sees only updates.
    journal.clear();
    scheduler->update(0.016f);
    EXPECT_TRUE(journal.empty());

    node->onEnter();
    scheduler->update(0.016f);
    node->onExit();
    scheduler->update(0.016f);
    // Of the three scheduler steps only the middle one, between enter and exit, reaches the
    // component.
    EXPECT_EQ(journal, (Journal{"enter:c", "update:c", "exit:c"}));
    node->cleanup();
}

TEST_F(ComponentTest, RemovingAllTurnsTheUpdateOffButAnEmptyContainerDoesNot) {
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    // Counts the updates that reach the node and then passes them on, so components would still
    // get theirs.
    struct Counter : Node {
        int updates = 0;
        void update(float delta) override {
            ++updates;
            Node::update(delta);
        }
    };
    auto* node = new Counter();
    node->onEnter();
    node->addComponent(RecordingComponent::create("c", &journal));
    node->removeComponent("c"); // single removal keeps the update
    scheduler->update(0.016f);
    EXPECT_EQ(node->updates, 1);

    node->removeAllComponents(); // container empty: the update stays
    scheduler->update(0.016f);
    EXPECT_EQ(node->updates, 2);

    node->addComponent(RecordingComponent::create("d", &journal));
    // This time the container holds a component, so removing all does switch the update off and
    // the count stays at 2.
    node->removeAllComponents();
    scheduler->update(0.016f);
    EXPECT_EQ(node->updates, 2);
    node->onExit();
    // Made with new and never put in the pool, so the test gives up the reference itself.
    node->release();
}

TEST_F(ComponentTest, AComponentMayRemoveAnotherDuringTheUpdate) {
    struct Remover : Component {
        std::string victim;
        void update(float) override { getOwner()->removeComponent(victim); }
    };
    Node* node = Node::create();
    node->retain();
    for (const char* name : {"r1", "r2"}) {
        auto* remover = new Remover();
        remover->setName(name);
        // Each remover names the other as its victim: the digit in "r1" selects "r2", and the
        // reverse.
        remover->victim = name[1] == '1' ? "r2" : "r1";
        node->addComponent(remover);
        // Leaves the node as the only owner, so removing a component in the middle of the update
        // can also destroy it.
        remover->release();
    }
    node->update(0.016f);
    // Exactly one must survive: whichever runs first removes the other, which then gets no turn.
    // The check does not depend on the order they run in.
    EXPECT_EQ(node->getComponent("r1") == nullptr, node->getComponent("r2") != nullptr);
    node->release();
}
