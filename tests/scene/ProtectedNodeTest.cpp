/*
 * Checks a node that keeps a second, protected list of children beside the ordinary one. The tests
 * cover how both lists share drawing, entering and exiting, and where they part: lookups, removal,
 * colour, opacity and global z. Order is checked through a journal that the recording nodes append
 * to as they are visited, entered or cleaned up. The tests call the hooks and visits themselves,
 * so no scene or renderer is needed.
 */
#include "ember/scene/ProtectedNode.h"

#include <gtest/gtest.h>

#include "tests/scene/SceneFixture.h"

using namespace ember;
using scene_test::Journal;
using scene_test::RecordingNode;

namespace {

class ProtectedNodeTest : public scene_test::SceneFixture {};

// A protected node that writes its draws and hooks to the journal.
class RecordingProtectedNode : public ProtectedNode {
public:
    // Stores the journal before anyone else gets the node, since each recording method writes
    // through that pointer unchecked.
    static RecordingProtectedNode* create(Journal* journal) {
        auto* node = new RecordingProtectedNode();
        node->_journal = journal;
        node->setName("owner");
        node->autorelease();
        return node;
    }
    void draw(Renderer*, const Mat4&, uint32_t) override { _journal->push_back("draw:owner"); }
    void onEnter() override {
        // Written before the base call, which passes the hook on to the children, so the owner's
        // entry comes first.
        _journal->push_back("enter:owner");
        ProtectedNode::onEnter();
    }
    void onExit() override {
        _journal->push_back("exit:owner");
        ProtectedNode::onExit();
    }

private:
    // Borrowed, not owned: it must outlive the node's last recorded call. The fixture's journal
    // does, as it is a member that survives the pool clear.
    Journal* _journal = nullptr;
};

} // namespace

TEST_F(ProtectedNodeTest, VisitInterleavesBothListsByZ) {
    auto* owner = RecordingProtectedNode::create(&journal);
    owner->addChild(RecordingNode::create("child+1", &journal), 1);
    owner->addChild(RecordingNode::create("child-1", &journal), -1);
    owner->addProtectedChild(RecordingNode::create("prot+2", &journal), 2);
    owner->addProtectedChild(RecordingNode::create("prot0", &journal), 0);
    owner->addProtectedChild(RecordingNode::create("prot-3", &journal), -3);

    owner->visit(nullptr, Mat4::IDENTITY, 0);
    // z is compared only within a list: child-1 is drawn before prot-3, and prot+2 before child+1.
    // The sign of z puts a node before or after the owner, and the ordinary children enclose the
    // protected ones on both sides.
    EXPECT_EQ(journal,
              (Journal{"draw:child-1", "draw:prot-3", "draw:owner", "draw:prot0", "draw:prot+2", "draw:child+1"}));

    // Without any child the owner is still drawn.
    journal.clear();
    auto* bare = RecordingProtectedNode::create(&journal);
    bare->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(journal, (Journal{"draw:owner"}));
}

TEST_F(ProtectedNodeTest, OrdinaryChildOperationsDoNotSeeProtectedChildren) {
    ProtectedNode* owner = ProtectedNode::create();
    Node* inner = Node::create();
    inner->setName("inner");
    inner->setTag(5);
    inner->setLocalZOrder(3);
    // Added without z or tag arguments, so the values set above must survive.
    owner->addProtectedChild(inner);
    EXPECT_EQ(inner->getTag(), 5); // own tag and z are kept
    EXPECT_EQ(inner->getLocalZOrder(), 3);
    EXPECT_EQ(inner->getParent(), owner);
    EXPECT_EQ(owner->getChildrenCount(), 0u);
    EXPECT_EQ(owner->getChildByTag(5), nullptr);
    EXPECT_EQ(owner->getChildByName("inner"), nullptr);
    EXPECT_EQ(owner->getProtectedChildByTag(5), inner);

    owner->addChild(Node::create());
    // There is one ordinary child to remove, so the call has work to do while the protected list
    // stays untouched.
    owner->removeAllChildren();
    EXPECT_EQ(owner->getProtectedChildren().size(), 1u);

    owner->removeProtectedChildByTag(5);
    EXPECT_TRUE(owner->getProtectedChildren().empty());
    owner->removeProtectedChildByTag(5); // absent: nothing
}

TEST_F(ProtectedNodeTest, ProtectedChildrenFollowColourAndOpacityWithoutCascade) {
    ProtectedNode* owner = ProtectedNode::create();
    Node* inner = Node::create();
    Node* ordinary = Node::create();
    owner->addProtectedChild(inner);
    owner->addChild(ordinary);
    EXPECT_FALSE(owner->isCascadeOpacityEnabled());

    // Sets what the owner displays, not its own opacity. Protected children follow even though
    // cascading is off; ordinary ones do not.
    owner->updateDisplayedOpacity(128);
    owner->updateDisplayedColor(Color3B(0, 255, 128));
    EXPECT_EQ(inner->getDisplayedOpacity(), 128);
    EXPECT_EQ(inner->getDisplayedColor(), Color3B(0, 255, 128));
    EXPECT_EQ(ordinary->getDisplayedOpacity(), 255);
    EXPECT_EQ(ordinary->getDisplayedColor(), Color3B(255, 255, 255));

    owner->setCascadeOpacityEnabled(true);
    // Switching cascading off resets the displayed values from the nodes' own opacity, which was
    // never changed from 255, so the 128 is gone.
    owner->setCascadeOpacityEnabled(false);
    EXPECT_EQ(inner->getDisplayedOpacity(), 255);
    EXPECT_EQ(owner->getDisplayedOpacity(), 255);
}

TEST_F(ProtectedNodeTest, GlobalZOrderReachesOnlyProtectedChildren) {
    ProtectedNode* owner = ProtectedNode::create();
    owner->setGlobalZOrder(5);
    Node* inner = Node::create();
    owner->addProtectedChild(inner);
    // Adding is enough to take over the owner's global z; the later change to 9 shows that it also
    // keeps following.
    EXPECT_EQ(inner->getGlobalZOrder(), 5);
    Node* ordinary = Node::create();
    owner->addChild(ordinary);
    owner->setGlobalZOrder(9);
    EXPECT_EQ(inner->getGlobalZOrder(), 9);
    EXPECT_EQ(ordinary->getGlobalZOrder(), 0);

    // Unlike global z, the camera mask goes to both lists.
    owner->setCameraMask(4);
    EXPECT_EQ(inner->getCameraMask(), 4);
    EXPECT_EQ(ordinary->getCameraMask(), 4);
}

TEST_F(ProtectedNodeTest, ReorderProtectedChildWithSameZMovesItBehind) {
    auto* owner = RecordingProtectedNode::create(&journal);
    RecordingNode* first = RecordingNode::create("first", &journal);
    owner->addProtectedChild(first, 1);
    owner->addProtectedChild(RecordingNode::create("second", &journal), 1);
    // The z is unchanged, yet the call renews the node's place among equals: added first, it is
    // now drawn last.
    owner->reorderProtectedChild(first, 1);
    owner->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(journal, (Journal{"draw:owner", "draw:second", "draw:first"}));
}

TEST_F(ProtectedNodeTest, LifeCycleRunsOrdinaryChildrenBeforeProtectedOnes) {
    auto* owner = RecordingProtectedNode::create(&journal);
    owner->addProtectedChild(RecordingNode::create("prot", &journal));
    owner->addChild(RecordingNode::create("child", &journal));
    // The ordinary child enters first although the protected one was added earlier.
    owner->onEnter();
    EXPECT_TRUE(owner->getProtectedChildren().at(0)->isRunning());
    owner->onExit();
    EXPECT_EQ(journal, (Journal{"enter:owner", "enter:child", "enter:prot", "exit:owner", "exit:child", "exit:prot"}));

    // Added to a running owner: the child enters at once; removed: it exits.
    journal.clear();
    owner->onEnter();
    // Drops the entries of the owner's second entering, so that only the late child's remain.
    journal.clear();
    RecordingNode* late = RecordingNode::create("late", &journal);
    owner->addProtectedChild(late);
    owner->removeProtectedChild(late, true);
    // There is no enterDone entry, because the owner was only entered and never told that its
    // transition had finished. Passing true on removal adds the cleanup.
    EXPECT_EQ(journal, (Journal{"enter:late", "exitStart:late", "exit:late", "cleanup:late"}));
    // Stops the owner before the pool clear destroys it.
    owner->onExit();
}

TEST_F(ProtectedNodeTest, DestructionCleansUpAndReleasesProtectedChildren) {
    auto* owner = RecordingProtectedNode::create(&journal);
    RecordingNode* inner = RecordingNode::create("inner", &journal);
    // Keeps the node alive past its owner, so its parent and count can still be read.
    inner->retain();
    owner->addProtectedChild(inner);
    // Clears the pool early, which destroys the owner inside the test. The framework runs TearDown
    // once more afterwards, on a pool already emptied.
    scene_test::SceneFixture::TearDown();
    // No exit entry appears, since the owner was never entered.
    EXPECT_EQ(journal, (Journal{"cleanup:inner"}));
    EXPECT_EQ(inner->getParent(), nullptr);
    // The pool and the owner have both let go; only the reference taken above is left.
    EXPECT_EQ(inner->getReferenceCount(), 1u);
    inner->release();
}
