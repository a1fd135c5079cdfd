/*
 * Checks how Animate turns progress into sprite frames, and when it announces them or puts the old
 * frame back. The fixture builds animations from a strip texture and reads the frame number back
 * from the sprite's texture rectangle. Tests that look at announcements call listen() before the
 * updates, which collects names and events through the Director's shared dispatcher, and TearDown
 * undoes that.
 */
#include "ember/scene/Animate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DrawFixture.h"
#include "ember/core/EventCustom.h"
#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerCustom.h"
#include "ember/scene/ActionManager.h"
#include "ember/scene/Animation.h"
#include "ember/scene/AnimationFrame.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrame.h"

using namespace ember;
using draw_test::DrawFixture;
using draw_test::Rgba;

namespace {

// Frame i of a strip shows column i of an 8 x 1 texture, so the sprite's
// texture rectangle tells which frame is shown.
class AnimateTest : public DrawFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawFixture::SetUp());
        strip = solid(8, 1, {255, 255, 255, 255});
        // Starts on column 7, which no animation here uses, so reading 7 means that no animation
        // frame has been shown or that the original is back.
        sprite = Sprite::createWithTexture(strip, Rect(7, 0, 1, 1));
    }
    void TearDown() override {
        auto* dispatcher = Director::getInstance()->getEventDispatcher();
        // Set only if the test called listen(). The callback captures this fixture, so it has to
        // go before the fixture does, and the shared dispatcher gets its earlier enabled state
        // back.
        if (listener) {
            dispatcher->removeEventListener(listener);
            dispatcher->setEnabled(wasEnabled);
        }
        DrawFixture::TearDown();
    }

    SpriteFrame* frame(int column) {
        return SpriteFrame::createWithTexture(strip, Rect(static_cast<float>(column), 0, 1, 1), false, Vec2::ZERO,
                                              Size(1, 1));
    }
    // One frame per entry: its delay units and, when non-empty, a "name" user entry.
    Animation* animation(const std::vector<float>& units, float delayPerUnit, unsigned loops,
                         const std::vector<std::string>& names = {}) {
        Vector<AnimationFrame*> frames;
        for (size_t i = 0; i < units.size(); ++i) {
            ValueMap info;
            // The name list may be shorter than the frame list. A frame without a name gets an
            // empty map and makes no announcement.
            if (i < names.size() && !names[i].empty()) info["name"] = Value(names[i]);
            frames.pushBack(AnimationFrame::create(frame(static_cast<int>(i)), units[i], info));
        }
        return Animation::create(frames, delayPerUnit, loops);
    }
    int shown() const { return static_cast<int>(sprite->getTextureRect().origin.x); }

    // Records the frame-displayed announcements.
    void listen() {
        auto* dispatcher = Director::getInstance()->getEventDispatcher();
        // Saved before the change so that TearDown can restore it. A second call in one test would
        // overwrite both this value and the listener.
        wasEnabled = dispatcher->isEnabled();
        dispatcher->setEnabled(true);
        listener =
            dispatcher->addCustomEventListener("EMAnimationFrameDisplayedNotification", [this](EventCustom* event) {
                auto* data = static_cast<Animate::AnimationFrameDisplayedEventData*>(event->getUserData());
                EXPECT_EQ(data->target, sprite);
                announced.push_back(data->userInfo->at("name").asString());
                // Kept to compare identity, not to read the events later.
                events.push_back(event);
            });
    }

    Texture2D* strip = nullptr;
    Sprite* sprite = nullptr;
    EventListenerCustom* listener = nullptr;
    bool wasEnabled = false;
    std::vector<std::string> announced;
    std::vector<EventCustom*> events;
};

TEST_F(AnimateTest, SplitTimesAndDurationFollowTheDelayUnits) {
    Animate* animate = Animate::create(animation({1, 1, 2}, 0.1f, 2));
    ASSERT_NE(animate, nullptr);
    // Four units of 0.1 make 0.4 per loop, and two loops make 0.8. A split time is the share of a
    // loop that has passed when a frame begins: 0/4, 1/4 and 2/4.
    EXPECT_FLOAT_EQ(animate->getDuration(), 0.8f);
    ASSERT_EQ(animate->getSplitTimes().size(), 3u);
    EXPECT_FLOAT_EQ(animate->getSplitTimes()[0], 0.0f);
    EXPECT_FLOAT_EQ(animate->getSplitTimes()[1], 0.25f);
    EXPECT_FLOAT_EQ(animate->getSplitTimes()[2], 0.5f);
}

TEST_F(AnimateTest, ShowsTheFrameOfEachProgress) {
    Animate* animate = Animate::create(animation({1, 1, 2}, 0.1f, 2));
    animate->startWithTarget(sprite);
    // Two loops: each covers half the progress, frames begin at 0, 1/4 and 1/2 of a loop.
    struct Step {
        float progress;
        int frame;
    };
    // Progress is scaled by the loop count: 0.13 * 2 = 0.26 is just past 1/4, so frame 1 shows,
    // and 0.7 * 2 = 1.4 is 0.4 into the second loop, again frame 1. At 0.5 the second loop begins
    // at frame 0, but 1.0 stays on the last frame instead of wrapping round.
    const Step steps[] = {{0.0f, 0}, {0.1f, 0}, {0.13f, 1}, {0.3f, 2}, {0.5f, 0}, {0.7f, 1}, {1.0f, 2}};
    for (const Step& step : steps) {
        animate->update(step.progress);
        EXPECT_EQ(shown(), step.frame) << "progress " << step.progress;
        EXPECT_EQ(animate->getCurrentFrameIndex(), step.frame) << "progress " << step.progress;
    }
}

TEST_F(AnimateTest, KeepsTheSpritesBlending) {
    const BlendFunc custom{GL_ONE, GL_ONE};
    sprite->setBlendFunc(custom);
    Animate* animate = Animate::create(animation({1, 1}, 0.1f, 1));
    animate->startWithTarget(sprite);
    // Past the split at 0.5, so a real frame change has happened before the blending is compared.
    animate->update(0.9f);
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(sprite->getBlendFunc(), custom);
}

TEST_F(AnimateTest, FramesWithUserInformationAnnounceThemselves) {
    listen();
    Animate* animate = Animate::create(animation({1, 1, 1, 1}, 0.1f, 1, {"", "hit", "", "step"}));
    animate->startWithTarget(sprite);
    // Progress 0 shows frame 0, which has no name, so nothing is announced yet.
    animate->update(0.0f);
    EXPECT_TRUE(announced.empty());
    // One update passing two frames shows both in turn; the plain frame between stays quiet.
    animate->update(0.8f);
    EXPECT_EQ(announced, (std::vector<std::string>{"hit", "step"}));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], events[1]); // one event object, reused
    EXPECT_EQ(shown(), 3);
}

TEST_F(AnimateTest, RestoresTheOriginalFrameOnlyWhenFinished) {
    auto* manager = new ActionManager();
    for (bool finish : {true, false}) {
        sprite->setSpriteFrame(frame(7));
        Animation* anim = animation({1, 1}, 0.1f, 1);
        anim->setRestoreOriginalFrame(true);
        Animate* animate = Animate::create(anim);
        manager->addAction(animate, sprite, false);
        manager->update(0.0f);
        // The animation lasts 0.2 seconds, so 0.15 is in its second frame. Another 0.1 finishes
        // it, and the manager then stops it, which restores the frame; removal skips that stop.
        manager->update(0.15f);
        EXPECT_EQ(shown(), 1);
        if (finish) {
            manager->update(0.1f);
            EXPECT_EQ(shown(), 7) << "finished";
        } else {
            manager->removeAction(animate);
            EXPECT_EQ(shown(), 1) << "removed";
        }
    }
    manager->release();
}

TEST_F(AnimateTest, DegenerateTimings) {
    // No time per unit: split times are not numbers and nothing is shown.
    Animate* still = Animate::create(animation({1, 1}, 0.0f, 1));
    ASSERT_NE(still, nullptr);
    // The split is 0 / 0, which is not a number. Comparisons with it are false, so no frame counts
    // as begun and the sprite keeps column 7.
    EXPECT_TRUE(std::isnan(still->getSplitTimes()[1]));
    still->startWithTarget(sprite);
    still->step(0.0f);
    EXPECT_EQ(shown(), 7);
    EXPECT_TRUE(still->isDone());

    // No loops: no duration, every frame shown in the only update.
    listen();
    Animate* once = Animate::create(animation({1, 1, 1}, 0.1f, 0, {"a", "b", "c"}));
    EXPECT_FLOAT_EQ(once->getDuration(), 0.0f);
    once->startWithTarget(sprite);
    // With no duration, the first step already drives progress to the end, so all three frames
    // pass in order.
    once->step(0.0f);
    EXPECT_TRUE(once->isDone());
    EXPECT_EQ(shown(), 2);
    EXPECT_EQ(announced, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(AnimateTest, NullAnimationIsRefused) { EXPECT_EQ(Animate::create(nullptr), nullptr); }

TEST_F(AnimateTest, ReverseAndClone) {
    Animation* anim = animation({1, 3}, 0.1f, 2);
    anim->setRestoreOriginalFrame(true);
    Animate* forward = Animate::create(anim);

    Animate* backward = forward->reverse();
    ASSERT_NE(backward, nullptr);
    Animation* reversed = backward->getAnimation();
    ASSERT_EQ(reversed->getFrames().size(), 2u);
    EXPECT_FLOAT_EQ(reversed->getFrames().at(0)->getDelayUnits(), 3.0f);
    EXPECT_EQ(reversed->getLoops(), 2u);
    EXPECT_TRUE(reversed->getRestoreOriginalFrame());
    // Reversed, the units are 3 and 1, so the second frame begins at 3/4 of a loop.
    EXPECT_FLOAT_EQ(backward->getSplitTimes()[1], 0.75f);
    backward->startWithTarget(sprite);
    backward->update(0.0f);
    // Column 1, the last frame of the forward animation, now comes first.
    EXPECT_EQ(shown(), 1);

    Animate* copy = forward->clone();
    ASSERT_NE(copy, nullptr);
    // The clone holds an Animation object of its own instead of sharing the original's.
    EXPECT_NE(copy->getAnimation(), anim);
    EXPECT_FLOAT_EQ(copy->getDuration(), forward->getDuration());
}

} // namespace
