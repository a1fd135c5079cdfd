/*
 * Feeds property lists to the shared animation cache and checks the Animation objects that come
 * back under each name. The setup only writes a three-frame sheet to disk, so its frames become
 * known when an animation file lists that sheet in its properties and the cache loads it. The
 * loading tests therefore write their animation file first, add it to the cache, and only then
 * look up animations or sprite frames. The remaining tests cover logged failures, reference counts
 * on replacement, and which objects a clone shares with its source.
 */
#include <string>

#include "SheetFixture.h"
#include "ember/scene/Animation.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/SpriteFrame.h"

using namespace ember;
using namespace sheet_test;

class AnimationCacheTest : public SheetFixture {
protected:
    // A sheet in its own folder with frames a, b and c, the animation files sit one level up.
    void SetUp() override {
        // Returns at once if the base setup fails fatally, because the writes below depend on it.
        ASSERT_NO_FATAL_FAILURE(SheetFixture::SetUp());
        if (HasFatalFailure()) return;
        writePng("sheets/hero.png", 8, 8);
        // Builds the entry for one 2 x 2 frame from its left edge: frame(2) gives "{{2,0},{2,2}}".
        // Frames a, b and c thus lie side by side at x 0, 2 and 4, inside the 8 x 8 image.
        auto frame = [](int x) {
            return dict({key("frame"), str("{{" + std::to_string(x) + ",0},{2,2}}"), key("offset"), str("{0,0}"),
                         key("sourceSize"), str("{2,2}")});
        };
        write("sheets/hero.plist",
              plist({key("frames"), dict({key("a"), frame(0), key("b"), frame(2), key("c"), frame(4)}), key("metadata"),
                     dict({key("format"), integer(1)})}));
    }

    // Returns a bare key and its value rather than a whole dictionary, so that callers can place
    // it beside "animations" at the top level. The sheet path is relative to the animation file,
    // and the first test expects it to resolve to dir + "/sheets/hero.plist".
    std::string properties(int format) const {
        return join({key("properties"),
                     dict({key("format"), integer(format), key("spritesheets"), array({str("sheets/hero.plist")})})});
    }
    AnimationCache* cache() { return AnimationCache::getInstance(); }
};

TEST_F(AnimationCacheTest, FormatOneLoadsListedSheetAndSkipsUnknownFrames) {
    // The three entries take different routes: "walk" has one unknown name among good ones,
    // "ghost" has only an unknown name, and "empty" lists nothing.
    write("anims.plist",
          plist({key("animations"),
                 dict({key("walk"),
                       dict({key("frames"), array({str("a"), str("nobody"), str("b"), str("c")}), key("delay"),
                             real("0.1")}),
                       key("ghost"), dict({key("frames"), array({str("nobody")}), key("delay"), real("0.1")}),
                       key("empty"), dict({key("frames"), array({}), key("delay"), real("0.1")})}),
                 properties(1)}));
    cache()->addAnimationsWithFile(dir + "/anims.plist");

    // The sheet was loaded through the sprite-frame cache before the lookups.
    EXPECT_TRUE(SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded(dir + "/sheets/hero.plist"));
    Animation* walk = cache()->getAnimation("walk");
    ASSERT_NE(walk, nullptr);
    // Four names are listed and "nobody" is dropped, so the later frames move up and index 2 holds
    // "c".
    ASSERT_EQ(walk->getFrames().size(), 3u);
    // Compares pointers: the animation must refer to the very object held by the sprite-frame
    // cache, not to an equal copy.
    EXPECT_EQ(walk->getFrames().at(0)->getSpriteFrame(), SpriteFrameCache::getInstance()->getSpriteFrameByName("a"));
    EXPECT_EQ(walk->getFrames().at(2)->getSpriteFrame(), SpriteFrameCache::getInstance()->getSpriteFrameByName("c"));
    for (AnimationFrame* frame : walk->getFrames()) {
        // Format 1 has no units per frame, so each frame counts as one unit and "delay" becomes
        // the delay per unit.
        EXPECT_FLOAT_EQ(frame->getDelayUnits(), 1.0f);
        EXPECT_TRUE(frame->getUserInfo().empty());
    }
    EXPECT_FLOAT_EQ(walk->getDelayPerUnit(), 0.1f);
    EXPECT_EQ(walk->getLoops(), 1u);
    EXPECT_FALSE(walk->getRestoreOriginalFrame());
    // 3 frames x 1 unit x 0.1 = 0.3, so the skipped name adds no time.
    EXPECT_NEAR(walk->getDuration(), 0.3f, 1e-6);
    // With no usable frame left, format 1 stores nothing under the name, whether the list was
    // empty from the start or became so.
    EXPECT_EQ(cache()->getAnimation("ghost"), nullptr);
    EXPECT_EQ(cache()->getAnimation("empty"), nullptr);
}

TEST_F(AnimationCacheTest, FormatTwoReadsUnitsLoopsRestoreAndNotifications) {
    // Format 2 describes each frame with a dictionary. "attack" mixes integer and real units, a
    // good notification, one of the wrong type and an unknown frame, and leaves out the loop and
    // restore keys to show their defaults.
    write(
        "anims.plist",
        plist({key("animations"),
               dict({key("attack"),
                     dict({key("frames"),
                           array({dict({key("spriteframe"), str("a"), key("delayUnits"), integer(2),
                                        key("notification"), dict({key("hit"), integer(5)})}),
                                  dict({key("spriteframe"), str("b"), key("delayUnits"), real("1"), key("notification"),
                                        str("not a dictionary")}),
                                  dict({key("spriteframe"), str("nobody"), key("delayUnits"), integer(9)})}),
                           key("delayPerUnit"), real("0.05")}),
                     key("spin"),
                     dict({key("frames"), array({dict({key("spriteframe"), str("c"), key("delayUnits"), integer(1)})}),
                           key("delayPerUnit"), real("0.2"), key("loops"), integer(3), key("restoreOriginalFrame"),
                           boolean(true)}),
                     key("ghost"),
                     dict({key("frames"), array({dict({key("spriteframe"), str("nobody")})}), key("delayPerUnit"),
                           real("1")})}),
               properties(2)}));
    cache()->addAnimationsWithFile(dir + "/anims.plist");

    Animation* attack = cache()->getAnimation("attack");
    ASSERT_NE(attack, nullptr);
    ASSERT_EQ(attack->getFrames().size(), 2u);
    // (2 + 1) units x 0.05 = 0.15. Counting the 9 units of the unknown frame as well would give
    // 0.6.
    EXPECT_NEAR(attack->getDuration(), 0.15f, 1e-6);
    EXPECT_EQ(attack->getLoops(), 1u);
    EXPECT_FALSE(attack->getRestoreOriginalFrame());
    const ValueMap& info = attack->getFrames().at(0)->getUserInfo();
    ASSERT_EQ(info.count("hit"), 1u);
    EXPECT_EQ(info.at("hit").asInt(), 5);
    // A notification that is not a dictionary does not reject the frame; its user info just stays
    // empty.
    EXPECT_TRUE(attack->getFrames().at(1)->getUserInfo().empty());

    Animation* spin = cache()->getAnimation("spin");
    ASSERT_NE(spin, nullptr);
    // Both values differ from the defaults seen on "attack", which proves that they were read from
    // the file.
    EXPECT_EQ(spin->getLoops(), 3u);
    EXPECT_TRUE(spin->getRestoreOriginalFrame());

    // Format 2 keeps an animation even when none of its frames exists.
    Animation* ghost = cache()->getAnimation("ghost");
    ASSERT_NE(ghost, nullptr);
    EXPECT_TRUE(ghost->getFrames().empty());
    // No frames means no units, so the duration is 0 even with a delay of 1 per unit.
    EXPECT_FLOAT_EQ(ghost->getDuration(), 0.0f);
}

TEST_F(AnimationCacheTest, UnknownFormatLoadsSheetsButNoAnimation) {
    // "walk" is written in the format 1 layout, so falling back to that parser for format 3 would
    // show up as a stored animation.
    write("anims.plist", plist({key("animations"),
                                dict({key("walk"), dict({key("frames"), array({str("a")}), key("delay"), real("1")})}),
                                properties(3)}));
    cache()->addAnimationsWithFile(dir + "/anims.plist");
    EXPECT_EQ(cache()->getAnimation("walk"), nullptr);
    // The listed sheets are loaded whatever the format number is, so the frame can be found
    // although no animation was made.
    EXPECT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName("a"), nullptr);
}

TEST_F(AnimationCacheTest, MissingOrEmptyFileNamesAreLogged) {
    struct Case {
        std::string name;
        std::string message;
    };
    for (const Case& c :
         {Case{"", "addAnimationsWithFile error:file name is empty!"},
          Case{"nowhere.plist", "AnimationCache::addAnimationsWithFile error:nowhere.plist not exist!"}}) {
        SCOPED_TRACE(c.name);
        // Capture has to begin before the call and be collected in the same round, as GoogleTest
        // allows only one stderr capture at a time.
        testing::internal::CaptureStderr();
        cache()->addAnimationsWithFile(c.name);
        const std::string out = testing::internal::GetCapturedStderr();
        // Searches for the message as a part of the output, so text logged around it does not
        // matter.
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
}

TEST_F(AnimationCacheTest, AddingUnderExistingNameReleasesTheOld) {
    Animation* first = Animation::create({}, 0.1f, 1);
    Animation* second = Animation::create({}, 0.2f, 1);
    // Keeps the first animation alive after the cache lets go of it, so that its count can still
    // be read.
    first->retain();
    cache()->addAnimation(first, "run");
    // Taken while the cache holds its reference. Checking for a drop of one from here leaves other
    // holders out of the sum.
    const unsigned int held = first->getReferenceCount();
    cache()->addAnimation(second, "run");
    EXPECT_EQ(first->getReferenceCount(), held - 1);
    EXPECT_EQ(cache()->getAnimation("run"), second);
    first->release();
}

TEST_F(AnimationCacheTest, ClonesShareAnimationFramesButCopySpriteFrames) {
    SpriteFrame* sprite = SpriteFrame::createWithTexture(nullptr, Rect(0, 0, 2, 2), false, Vec2(), Size(2, 2));
    // Set explicitly so that its absence from the cloned sprite frame below means something.
    sprite->setAnchorPoint(Vec2(0.5f, 0.5f));
    ValueMap info{{"step", Value(1)}};
    AnimationFrame* frame = AnimationFrame::create(sprite, 2.0f, info);
    Vector<AnimationFrame*> frames;
    frames.pushBack(frame);
    Animation* animation = Animation::create(frames, 0.5f, 4);
    animation->setRestoreOriginalFrame(true);

    Animation* copy = animation->clone();
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->getFrames().size(), 1u);
    // Cloning an animation is shallow: both lists point to the same AnimationFrame, so a change to
    // that frame shows in both.
    EXPECT_EQ(copy->getFrames().at(0), frame);
    EXPECT_EQ(copy->getLoops(), 4u);
    EXPECT_TRUE(copy->getRestoreOriginalFrame());
    // One frame of 2 units x 0.5 = 1.0.
    EXPECT_FLOAT_EQ(copy->getDuration(), 1.0f);

    AnimationFrame* frameCopy = frame->clone();
    ASSERT_NE(frameCopy, nullptr);
    ASSERT_NE(frameCopy->getSpriteFrame(), nullptr);
    // Cloning a frame goes one level deeper and makes a new SpriteFrame, but the anchor point set
    // above is not carried over.
    EXPECT_NE(frameCopy->getSpriteFrame(), sprite);
    EXPECT_FALSE(frameCopy->getSpriteFrame()->hasAnchorPoint());
    EXPECT_FLOAT_EQ(frameCopy->getDelayUnits(), 2.0f);
    EXPECT_EQ(frameCopy->getUserInfo().at("step").asInt(), 1);
}
