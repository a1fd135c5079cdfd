/*
 * Checks what happens when display links leave or join the run loop while a refresh is calling
 * them. A headless host with a manual clock runs refreshes only when stepRefreshes is called, and
 * each link adds its letter to a string, so the order of calls can be compared exactly. The value
 * returned by stepRefreshes is the number of refreshes run, not of links called.
 */
#include "ember/platform/host/Host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ember/platform/host/headless/HeadlessHost.h"

using ember::host::HeadlessHost;
using ember::host::Host;
using ember::host::HostDisplayLink;

namespace {

class DisplayLinkTest : public ::testing::Test {
protected:
    // The host must be set before a test schedules a link, and is cleared before the fixture
    // destroys it.
    void SetUp() override { Host::set(&host); }
    void TearDown() override { Host::set(nullptr); }

    HeadlessHost host{HeadlessHost::Clock::MANUAL};
    std::string fired;
};

} // namespace

// A target that takes links out of the run loop, or adds new ones, while the links are
// being fired: removed links are not called again, added ones start at the next refresh.
TEST_F(DisplayLinkTest, LinksRemovedOrAddedDuringARefreshTakeEffectSafely) {
    HostDisplayLink later([&](HostDisplayLink&) { fired += "L"; });
    std::unique_ptr<HostDisplayLink> victim;
    HostDisplayLink first([&](HostDisplayLink& self) {
        fired += "A";
        // The victim is not only unscheduled but destroyed while the refresh that would have
        // reached it next is still running, so the walk must not touch it again.
        if (victim) {
            victim->invalidate();
            victim.reset();
        }
        self.invalidate();
        later.addToRunLoop();
    });
    victim = std::make_unique<HostDisplayLink>([&](HostDisplayLink&) { fired += "V"; });
    HostDisplayLink last([&](HostDisplayLink&) { fired += "Z"; });
    first.addToRunLoop();
    victim->addToRunLoop();
    last.addToRunLoop();

    EXPECT_EQ(host.stepRefreshes(1), 1);
    EXPECT_EQ(fired, "AZ") << "the removed link is skipped, the added one waits";
    EXPECT_FALSE(first.isScheduled());
    EXPECT_TRUE(later.isScheduled());

    fired.clear();
    // The link added during the first refresh stands behind the one already there, so each refresh
    // gives "ZL".
    EXPECT_EQ(host.stepRefreshes(2), 2);
    EXPECT_EQ(fired, "ZLZL");
    EXPECT_TRUE(host.hasScheduledDisplayLink());

    last.invalidate();
    later.invalidate();
    EXPECT_FALSE(host.hasScheduledDisplayLink());
    // With no link scheduled no refresh is run, and the count is 0.
    EXPECT_EQ(host.stepRefreshes(1), 0);
}

TEST_F(DisplayLinkTest, ALinkThatRemovesEveryLinkEndsTheRefreshWithNoneLeft) {
    HostDisplayLink second([&](HostDisplayLink&) { fired += "B"; });
    HostDisplayLink first([&](HostDisplayLink& self) {
        fired += "A";
        second.invalidate();
        self.invalidate();
    });
    first.addToRunLoop();
    second.addToRunLoop();
    // The refresh still counts as one, though its first link removed both and the second was never
    // called.
    EXPECT_EQ(host.stepRefreshes(1), 1);
    EXPECT_EQ(fired, "A");
    EXPECT_FALSE(host.hasScheduledDisplayLink());
    // Scheduling again after the walk works as before.
    second.addToRunLoop();
    EXPECT_EQ(host.stepRefreshes(1), 1);
    EXPECT_EQ(fired, "AB");
}
