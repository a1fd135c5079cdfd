/*
 * Puts a TalkBox on the HUD of a fresh battle and checks how key presses and passing time move it
 * from line to line. open() has to come first: it links the box into hud->talkBox, which is how
 * key() reaches it through the HUD. type() then lets typing time pass in 0.07 s frames, and the
 * checks read the label, the indicator and the line index.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HudFixture.h"
#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerTouch.h"
#include "ember/core/Scheduler.h"
#include "ember/director/Director.h"
#include "ember/scene/ActionInstant.h"
#include "ember/text-tilemap-particles/Label.h"
#include "game/hud/HudLayer.h"
#include "game/hud/TalkBox.h"

namespace {

class TalkBoxTest : public HudTest {
protected:
    // The box on a fresh battle's HUD; null when the battle could not be built.
    TalkBox* open(const std::vector<std::string>& lines) {
        build(0);
        // A failed ASSERT inside build() only returns from build(), so the failure has to be asked
        // for here before hud is used.
        if (HasFatalFailure()) return nullptr;
        TalkBox* box = TalkBox::create(lines, ember::Size(300.0f, 80.0f));
        EXPECT_NE(box, nullptr);
        hud->addChild(box);
        hud->talkBox = box;
        director->runWithScene(scene);
        // Three frames of zero length let the director take up the scene without using any typing
        // time.
        for (int i = 0; i < 3; ++i) frame(0.0f);
        return box;
    }
    void type(int steps) {
        for (int i = 0; i < steps; ++i) frame(0.07f);
    }
    void key() { hud->onKeyPressed(1, nullptr); }
};

TEST_F(TalkBoxTest, KeysCompleteALineThenStartTheNextAndCloseAfterTheLast) {
    TalkBox* box = open({"Hello", "\xed\x95\x9c\xea\xb8\x80"});
    ASSERT_NE(box, nullptr);
    ember::Node* picture = ember::Node::create();
    // The extra reference keeps the node alive once the box lets go of it, so getParent() can
    // still be read before the release below.
    picture->retain();
    box->addChild(picture);
    box->setExtraNode(picture);
    bool closed = false;
    box->setClosingAction(ember::CallFunc::create([&closed]() { closed = true; }), hud);
    auto* listener = ember::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [](ember::Touch*, ember::Event*) { return true; };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 5);
    box->setTouchListener(listener);

    type(3);
    EXPECT_TRUE(box->isTyping());
    EXPECT_FALSE(box->getIndicator()->isVisible());
    key();
    type(1);
    EXPECT_EQ(box->getTextLabel()->getString(), "Hello");
    EXPECT_FALSE(box->isTyping());
    EXPECT_TRUE(box->getIndicator()->isVisible());

    // The next line types whole characters, one a step, and drops the first line's picture.
    key();
    EXPECT_EQ(box->getLineIndex(), 1u);
    EXPECT_EQ(picture->getParent(), nullptr);
    picture->release();
    EXPECT_FALSE(box->getIndicator()->isVisible());
    EXPECT_FLOAT_EQ(box->getTextLabel()->getPositionY(), 70.0f);
    type(2);
    EXPECT_EQ(box->getTextLabel()->getString(), "\xed\x95\x9c");
    type(2);
    EXPECT_EQ(box->getTextLabel()->getString(), "\xed\x95\x9c\xea\xb8\x80");
    EXPECT_FALSE(box->isTyping());

    // Past the last line the listener goes and the closing action runs, once.
    key();
    frame(0.0f);
    frame(0.0f);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(box->getIndicator()->isVisible());
    EXPECT_FALSE(box->getScheduler()->isScheduled(EMBER_SCHEDULE_SELECTOR(TalkBox::blinkIndicator), box));
    // Reset so that a second run of the closing action would show.
    closed = false;
    key();
    frame(0.0f);
    EXPECT_FALSE(closed);
    hud->talkBox = nullptr;
}

TEST_F(TalkBoxTest, BlockedInputLeavesTheBoxAlone) {
    TalkBox* box = open({"Hello", "Bye"});
    ASSERT_NE(box, nullptr);
    hud->inputBlocked = true;
    key();
    EXPECT_TRUE(box->isTyping());
    hud->talkBox = nullptr;
}

} // namespace
