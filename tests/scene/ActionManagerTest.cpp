/*
 * Pins down how the action manager steps, finishes, pauses and removes actions, including when an
 * action's own callback changes the manager in the middle of a pass. Probe actions write step,
 * stop and freed events to a journal and their progress to a map; the tests drive update() with
 * chosen deltas and compare those records. Node reference counts are a second witness: a fixture
 * node back at 1 means the manager no longer holds it. An action that finishes is expected to get
 * stop(), one that is removed is not.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ember/scene/Action.h"
#include "ember/scene/ActionManager.h"
#include "ember/scene/Node.h"

using namespace ember;

namespace {

// Can be constructed with new, so a test owns exactly one reference and can reason about the count
// from there.
class ProbeNode : public Node {
public:
    ProbeNode() = default;
};

// Records what the manager does to it into a shared journal.
class Probe : public ActionInterval {
public:
    Probe(const std::string& name, float duration, std::vector<std::string>* journal, std::vector<float>* progress)
        : _name(name), _journal(journal), _progress(progress) {
        initWithDuration(duration);
    }
    // Writes to the journal on destruction, so the journal has to outlive the probe.
    ~Probe() override { _journal->push_back(_name + " freed"); }

    void step(float dt) override {
        _journal->push_back(_name + " step");
        ActionInterval::step(dt);
        // Runs after the base step, so progress for this step is already recorded when the
        // callback removes or adds actions.
        if (onStep) onStep();
    }
    // Progress goes to its own list and not to the journal, which keeps exact journal comparisons
    // free of update entries.
    void update(float t) override { _progress->push_back(t); }
    void stop() override {
        _journal->push_back(_name + " stop");
        ActionInterval::stop();
        if (onStop) onStop();
    }

    std::function<void()> onStep;
    std::function<void()> onStop;

private:
    std::string _name;
    std::vector<std::string>* _journal;
    std::vector<float>* _progress;
};

// Overrides update() without calling the base, so it has to set _done itself to be seen as
// finished. It does not record its destruction, hence the journal of only two entries in its test.
class Instant : public ActionInstant {
public:
    explicit Instant(std::vector<std::string>* journal) : _journal(journal) {}
    void update(float t) override {
        _journal->push_back("instant update " + std::to_string(t));
        _done = true;
    }
    void stop() override {
        _journal->push_back("instant stop");
        ActionInstant::stop();
    }

private:
    std::vector<std::string>* _journal;
};

class ActionManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager = new ActionManager();
        a = new ProbeNode();
        b = new ProbeNode();
    }
    void TearDown() override {
        // The manager goes first: freeing its probes writes to the journal, which as a fixture
        // member is still alive here.
        manager->release();
        a->release();
        b->release();
    }

    // The manager ends up holding the only reference.
    Probe* run(const std::string& name, float duration, Node* target, bool paused = false) {
        // Map elements keep their address when other names are inserted, so the pointer stays good
        // while more probes are added. Probes of the same name share one list.
        auto* probe = new Probe(name, duration, &journal, &progress[name]);
        manager->addAction(probe, target, paused);
        probe->release();
        // Valid only as long as the manager keeps the action; after a removal, tests look at the
        // journal instead of this pointer.
        return probe;
    }

    int count(const std::string& event) const {
        int n = 0;
        for (const auto& e : journal) n += e == event;
        return n;
    }

    ActionManager* manager = nullptr;
    ProbeNode* a = nullptr;
    ProbeNode* b = nullptr;
    std::vector<std::string> journal;
    // By action name; outlives the actions.
    std::map<std::string, std::vector<float>> progress;
};

} // namespace

TEST(ActionTest, DefaultsAndDescription) {
    std::vector<std::string> journal;
    std::vector<float> progress;
    // Declared after the journal and progress, so it is destroyed before them and can still write
    // its last entry.
    Probe p("p", 1, &journal, &progress);
    EXPECT_EQ(p.getTag(), -1);
    EXPECT_EQ(p.getFlags(), 0u);
    EXPECT_EQ(p.getTarget(), nullptr);
    EXPECT_EQ(p.getOriginalTarget(), nullptr);
    p.setTag(7);
    EXPECT_EQ(p.getDescription(), "<Action | Tag = 7");
    EXPECT_EQ(p.clone(), nullptr);
    EXPECT_EQ(p.reverse(), nullptr);

    ProbeNode* node = new ProbeNode();
    p.startWithTarget(node);
    EXPECT_EQ(p.getTarget(), node);
    p.stop();
    EXPECT_EQ(p.getTarget(), nullptr);
    EXPECT_EQ(p.getOriginalTarget(), node); // kept after the stop
    node->release();
}

TEST_F(ActionManagerTest, IntervalProgressAndCompletion) {
    struct Case {
        const char* name;
        float duration;
        std::vector<float> steps;
        std::vector<float> progress;
        // A value above the number of steps, such as 99, marks an action that must still be
        // running at the end.
        size_t doneAfter; // number of steps after which the action is gone
    };
    // In the overshoot case the first 0.1 is dropped, then elapsed time goes 0.7, 1.4, reported as
    // 0.7 and 1. Both a zero and a negative duration finish on the first step, but the first
    // reports 1 and the second 0.
    const Case cases[] = {
        {"first delta dropped", 1, {0.5f, 0.5f, 0.5f}, {0, 0.5f, 1}, 3},
        {"big first delta still dropped", 1, {5, 0.25f}, {0, 0.25f}, 99},
        {"overshoot clamps to 1", 1, {0.1f, 0.7f, 0.7f}, {0, 0.7f, 1}, 3},
        {"zero duration", 0, {0.5f}, {1}, 1},
        {"negative duration", -1, {0.5f}, {0}, 1},
    };
    for (const auto& c : cases) {
        // A probe left running by a failed case would record into the cleared
        // progress map during the next pass.
        manager->removeAllActions();
        journal.clear();
        progress.clear();
        run("p", c.duration, a);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(a), 1u) << c.name << " step " << i;
            manager->update(c.steps[i]);
            // Stops at the finishing step, because the check at the top of the loop expects one
            // running action.
            if (i + 1 == c.doneAfter) break;
        }
        const std::vector<float>& seen = progress["p"];
        // Must be fatal, since the loop below indexes both lists by the same position.
        ASSERT_EQ(seen.size(), c.progress.size()) << c.name;
        for (size_t i = 0; i < seen.size(); ++i) EXPECT_FLOAT_EQ(seen[i], c.progress[i]) << c.name;
        if (c.doneAfter <= c.steps.size()) {
            EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(a), 0u) << c.name;
            EXPECT_EQ(journal.back(), "p freed") << c.name;
            EXPECT_EQ(count("p stop"), 1) << c.name;
            // Only the fixture's own reference may remain once the last action has finished.
            EXPECT_EQ(a->getReferenceCount(), 1u) << c.name << ": entry still holds the node";
        } else {
            manager->removeAllActionsFromTarget(a);
            EXPECT_EQ(count("p stop"), 0) << c.name << ": removal must not stop";
        }
    }
}

TEST_F(ActionManagerTest, InstantActionRunsOnceAndIsRemovedInTheSamePass) {
    auto* instant = new Instant(&journal);
    manager->addAction(instant, a, false);
    EXPECT_EQ(instant->getTarget(), a); // started at once
    instant->release();
    manager->update(3.0f);
    // The progress is 1 although the delta was 3: an instant action does not scale by time.
    EXPECT_EQ(journal, (std::vector<std::string>{"instant update 1.000000", "instant stop"}));
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionManagerTest, NullArgumentsAndUnknownNodesAreIgnored) {
    auto* probe = new Probe("p", 1, &journal, &progress["p"]);
    manager->addAction(nullptr, a, false);
    manager->addAction(probe, nullptr, false);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
    manager->removeAction(nullptr);
    manager->removeAction(probe); // never added
    manager->removeActionByTag(1, nullptr);
    manager->removeAllActionsByTag(1, b);
    manager->removeActionsByFlags(1, nullptr);
    manager->removeAllActionsFromTarget(nullptr);
    manager->pauseTarget(b);
    manager->resumeTarget(b);
    EXPECT_EQ(manager->getActionByTag(1, b), nullptr);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(b), 0u);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTargetByTag(b, 1), 0u);
    // Still 1, so none of the calls above left behind an entry that retains the node.
    EXPECT_EQ(b->getReferenceCount(), 1u);
    probe->release();
}

TEST_F(ActionManagerTest, PausedEntryKeepsItsStateAndElapsedTime) {
    run("first", 1, a, true);
    // The paused flag counts only when the node's entry is created; a later add with false does
    // not resume it.
    run("second", 1, a, false); // the entry stays paused
    manager->update(0.1f);
    manager->update(0.1f);
    EXPECT_TRUE(progress["first"].empty());
    EXPECT_TRUE(progress["second"].empty());

    manager->resumeTarget(a);
    manager->update(0.1f); // first steps after the start drop their delta time
    manager->update(0.25f);
    manager->pauseTarget(a);
    // This delta must be lost entirely: progress goes on from 0.25 to 0.5 as if the pause had
    // taken no time.
    manager->update(5.0f);
    manager->resumeTarget(a);
    manager->update(0.25f);
    EXPECT_EQ(progress["first"], (std::vector<float>{0, 0.25f, 0.5f}));
    EXPECT_EQ(progress["second"], (std::vector<float>{0, 0.25f, 0.5f}));
}

TEST_F(ActionManagerTest, ActionRemovingItselfDuringItsStep) {
    Probe* self = run("self", 10, a);
    run("next", 10, a);
    self->onStep = [this, self] { manager->removeAction(self); };
    manager->update(0.1f);
    // The removed action is freed before its neighbour is stepped, and the neighbour still gets
    // its turn in the same pass.
    EXPECT_EQ(journal, (std::vector<std::string>{"self step", "self freed", "next step"}));
    manager->update(0.1f);
    EXPECT_EQ(count("self step"), 1);
    EXPECT_EQ(count("next step"), 2);
    EXPECT_EQ(count("self stop"), 0);
}

TEST_F(ActionManagerTest, NodeStoppingAllItsActionsDuringAStep) {
    Probe* first = run("first", 10, a);
    run("second", 10, a);
    run("other", 10, b);
    // Empties the list that the manager is walking, so second must go without ever being stepped,
    // while the other node's entry still gets its turn.
    first->onStep = [this] { manager->removeAllActionsFromTarget(a); };
    manager->update(0.1f);
    EXPECT_EQ(count("first step"), 1);
    EXPECT_EQ(count("second step"), 0);
    EXPECT_EQ(count("first freed"), 1);
    EXPECT_EQ(count("second freed"), 1);
    EXPECT_EQ(count("first stop") + count("second stop"), 0);
    EXPECT_EQ(count("other step"), 1);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(a), 0u);
    EXPECT_EQ(a->getReferenceCount(), 1u); // the entry went at the end of its turn
}

TEST_F(ActionManagerTest, RemovingEarlierActionsDoesNotSkipTheNextOne) {
    Probe* first = run("first", 10, a);
    Probe* second = run("second", 10, a);
    run("third", 10, a);
    // Removing first moves third from index 2 to 1 while second is being stepped. Unless the
    // manager moves its position back too, third would miss this pass.
    second->onStep = [this, first] { manager->removeAction(first); };
    manager->update(0.1f);
    EXPECT_EQ(count("third step"), 1);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(a), 2u);

    // The action at the current index removed by a neighbour's tag removal.
    journal.clear();
    second->setTag(5);
    second->onStep = [this] { manager->removeActionByTag(5, a); };
    manager->update(0.1f);
    EXPECT_EQ(journal, (std::vector<std::string>{"second step", "second freed", "third step"}));
}

TEST_F(ActionManagerTest, ActionsAddedDuringThePassRunInThatPass) {
    Probe* first = run("first", 10, a);
    first->onStep = [this, first] {
        first->onStep = nullptr;
        run("same node", 10, a);
        run("new node", 10, b);
    };
    manager->update(0.1f);
    // The pass has to reach the new end of the current node's list and also an entry created after
    // the pass began.
    EXPECT_EQ(journal, (std::vector<std::string>{"first step", "same node step", "new node step"}));
}

TEST_F(ActionManagerTest, RemovingAnotherEntryDuringThePass) {
    Probe* first = run("first", 10, a);
    run("victim", 10, b);
    // This entry comes later in the pass, so it must disappear before its turn without disturbing
    // the walk.
    first->onStep = [this] { manager->removeAllActionsFromTarget(b); };
    manager->update(0.1f);
    EXPECT_EQ(count("victim step"), 0);
    EXPECT_EQ(count("victim freed"), 1);
    EXPECT_EQ(b->getReferenceCount(), 1u);
}

TEST_F(ActionManagerTest, StopThatRemovesTheFinishedActionDoesNotLeakIt) {
    Probe* probe = run("p", 0, a);
    // A zero duration finishes on the first update, and stop() then removes the action before the
    // manager does so itself. Exactly one freed entry shows that it is neither leaked nor released
    // twice.
    probe->onStop = [this, probe] { manager->removeAction(probe); };
    manager->update(0.1f);
    EXPECT_EQ(count("p stop"), 1);
    EXPECT_EQ(count("p freed"), 1);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionManagerTest, EntryOfANodeOnlyTheManagerHoldsIsDeleted) {
    auto* orphan = new ProbeNode();
    run("running", 10, orphan);
    auto* lonely = new ProbeNode();
    run("paused", 10, lonely, true);
    // From here the manager's entries hold the last references to both nodes. The paused one must
    // be cleaned up as well, although its action is not stepped.
    orphan->release();
    lonely->release();
    run("keeper", 10, a);
    manager->update(0.1f);
    EXPECT_EQ(count("running step"), 1); // stepped in its last turn
    EXPECT_EQ(count("running freed"), 1);
    EXPECT_EQ(count("paused step"), 0);
    EXPECT_EQ(count("paused freed"), 1);
    EXPECT_EQ(count("keeper freed"), 0);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionManagerTest, TagsAndFlags) {
    Probe* t1 = run("t1", 10, a);
    Probe* t2 = run("t2", 10, a);
    Probe* t3 = run("t3", 10, a);
    Probe* foreign = run("foreign", 10, a);
    t1->setTag(1);
    t2->setTag(2);
    t3->setTag(1);
    foreign->setTag(9);
    t1->setFlags(0x1);
    t2->setFlags(0x3);
    t3->setFlags(0x4);
    // Removal by tag also compares the original target, whereas lookup by tag does not; this probe
    // tells the two apart.
    foreign->setOriginalTarget(b);

    EXPECT_EQ(manager->getNumberOfRunningActionsInTargetByTag(a, 1), 2u);
    EXPECT_EQ(manager->getActionByTag(1, a), t1);
    EXPECT_EQ(manager->getActionByTag(9, a), foreign); // found whatever its original target
    EXPECT_EQ(manager->getActionByTag(42, a), nullptr);

    manager->removeActionByTag(9, a); // original target differs: kept
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(a), 4u);

    manager->removeActionsByFlags(0, a);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(a), 4u);

    // The mask is 0x6: 0x3 and 0x4 each share a bit with it, 0x1 does not. One common bit is
    // enough, and a mask of 0 matches nothing.
    manager->removeActionsByFlags(0x2 | 0x4, a); // t2 and t3
    EXPECT_EQ(count("t2 freed"), 1);
    EXPECT_EQ(count("t3 freed"), 1);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(a), 2u);

    Probe* t4 = run("t4", 10, a);
    Probe* t5 = run("t5", 10, a);
    t4->setTag(1);
    t5->setTag(1);
    // Tag 1 is now on t1, t4 and t5; t1 was added first, so it is the one to go.
    manager->removeActionByTag(1, a); // the first one only
    EXPECT_EQ(count("t1 freed"), 1);
    EXPECT_EQ(count("t4 freed"), 0);
    manager->removeAllActionsByTag(1, a);
    EXPECT_EQ(count("t4 freed") + count("t5 freed"), 2);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(a), 1u);

    foreign->setOriginalTarget(a);
    manager->removeAllActionsByTag(9, a); // empties the entry
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(count("t1 stop") + count("t2 stop") + count("t3 stop") + count("foreign stop"), 0);
}

TEST_F(ActionManagerTest, PauseAllReturnsOnlyTheNodesItPaused) {
    auto* c = new ProbeNode();
    run("a", 10, a);
    run("b", 10, b, true);
    run("c", 10, c);
    // b was paused beforehand and must be left out, otherwise resuming the returned nodes would
    // wake it too.
    Vector<Node*> paused = manager->pauseAllRunningActions();
    ASSERT_EQ(paused.size(), 2u);
    EXPECT_EQ(paused.at(0), a);
    EXPECT_EQ(paused.at(1), c);
    manager->update(0.1f);
    EXPECT_TRUE(journal.empty());

    manager->resumeTargets(paused);
    manager->update(0.1f);
    EXPECT_EQ(journal, (std::vector<std::string>{"a step", "c step"}));
    // Emptied before the count check, so that a reference held through the vector cannot add to
    // c's count.
    paused.clear();
    manager->removeAllActions();
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(c->getReferenceCount(), 1u);
    c->release();
}

TEST_F(ActionManagerTest, DestructorReleasesEverything) {
    run("a", 10, a);
    run("b", 10, b);
    EXPECT_EQ(a->getReferenceCount(), 2u);
    manager->release();
    // Gives TearDown() a live manager to release.
    manager = new ActionManager();
    EXPECT_EQ(count("a freed") + count("b freed"), 2);
    EXPECT_EQ(count("a stop") + count("b stop"), 0);
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(b->getReferenceCount(), 1u);
}
