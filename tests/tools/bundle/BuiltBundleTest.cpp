/*
 * Loads the assets of the built bundle through the engine and checks that they hold what is
 * expected of them: sprite sheets, animations, a layout, skeletons and fonts. SetUp adds the
 * bundle's folders to the search paths, which is why the tests can name assets without a folder.
 * The search paths and the animation cache are process-wide, so TearDown puts the former back and
 * destroys the latter.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/editor-support/skeleton/SkeletonData.h"
#include "ember/editor-support/skeleton/Skeleton.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/SpriteFrame.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Text.h"
#include "tools/bundle/BundleToolFixture.h"
#include "support/BuildPaths.h"

namespace {

using widget_test::sameSize;

// The bundle the build made (the resources target), loaded as the launch loads it: through
// its ten search paths.
class BuiltBundleTest : public bundle_test::BundleToolFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BundleToolFixture::SetUp());
        ember::FileUtils* files = ember::FileUtils::getInstance();
        // Must be read before the loop below adds folders; TearDown restores exactly this list.
        _searchPaths = files->getSearchPaths();
        for (const char* folder : {"UI", "Language", "fonts", "res", "skeletons", "crossPromotion", "sounds",
                                   "useMapSetting", "Logo", "tilemap"})
            files->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/" + folder);
    }
    void TearDown() override {
        // Without this, animations loaded by one test would still be in the cache for the next and
        // could hide a failed load.
        ember::AnimationCache::destroyInstance();
        ember::FileUtils::getInstance()->setSearchPaths(_searchPaths);
        BundleToolFixture::TearDown();
    }

private:
    std::vector<std::string> _searchPaths;
};

TEST_F(BuiltBundleTest, TheLaunchSheetsAndAnimationsLoad) {
    auto* frames = ember::SpriteFrameCache::getInstance();
    // The sheets are loaded before the animations, so that the frames an animation names are
    // already in the cache.
    for (const char* sheet : {"SkirmoraNV.plist", "effect.plist", "SkirmoraNumber.plist"}) {
        frames->addSpriteFramesWithFile(sheet);
        EXPECT_TRUE(frames->isSpriteFramesWithFileLoaded(sheet)) << sheet;
    }
    ember::AnimationCache::getInstance()->addAnimationsWithFile("animations.plist");
    EXPECT_TRUE(ember::AnimationCache::getInstance()->getAnimation("workerAxeStand"));
    ember::SpriteFrame* worker = frames->getSpriteFrameByName("workerAxeStand1.png");
    ASSERT_TRUE(worker);
    EXPECT_GT(worker->getOriginalSize().width, 0);
    // Every glyph of the pixel font is as tall as the first, so one scale fits a whole text.
    const float height = frames->getSpriteFrameByName("0.png")->getOriginalSize().height;
    // Includes names of more than one character, such as "aa.png" and "dotdot.png", which must
    // share the height of "0.png" too.
    for (const char* glyph : {"a.png", "z.png", "9.png", "space.png", "dot.png", "slash.png", "colon.png", "'.png",
                              "aa.png", "00.png", "dotdot.png"}) {
        ember::SpriteFrame* frame = frames->getSpriteFrameByName(glyph);
        ASSERT_TRUE(frame) << glyph;
        EXPECT_FLOAT_EQ(frame->getOriginalSize().height, height) << glyph;
    }
}

TEST_F(BuiltBundleTest, TheResourceBarLayoutHasItsWidgetsAndGaugeSize) {
    ember::Node* bar = ember::SceneLoader::getInstance()->createNode("TopBar.lyb");
    ASSERT_TRUE(bar);
    // The cast yields null both for an absent child and for one of another type, so a single check
    // covers the two.
    for (const char* name : {"btnGold", "btnTree", "btnGem", "imgGoldGuage", "imgTreeGuage"})
        EXPECT_TRUE(dynamic_cast<ember::ui::Widget*>(bar->getChildByName(name))) << name;
    for (const char* name : {"lblGem", "lblGold", "lblTree"})
        EXPECT_TRUE(dynamic_cast<ember::ui::Text*>(bar->getChildByName(name))) << name;
    // The gauges were checked as widgets above; here their size is compared as well, so a layout
    // edit that resizes them has to change these numbers too.
    for (const char* name : {"imgGoldGuage", "imgTreeGuage"}) {
        ember::Node* gauge = bar->getChildByName(name);
        ASSERT_TRUE(gauge) << name;
        EXPECT_TRUE(sameSize(gauge->getContentSize(), ember::Size(443.56f, 128.9f))) << name;
    }
}

TEST_F(BuiltBundleTest, EverySkeletonLoadsWithItsAnimations) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(EMBER_BUNDLE_DIR) + "/skeletons")) {
        // The folder also holds the atlases, so just the .json files are taken; the atlas is then
        // expected under the same base name.
        if (entry.path().extension() != ".json") continue;
        const std::string base = entry.path().stem().string();
        auto* node =
            skel::SkeletonAnimation::createWithJsonFile((base + ".json").c_str(), (base + ".atlas").c_str(), 1);
        ASSERT_TRUE(node) << base;
        const skel::SkeletonData* data = node->getSkeleton()->data;
        // The emoticons have their own four animations; any other skeleton must have the four
        // listed for fighters, the guide included.
        const std::vector<const char*> animations = base == "emoticons"
                                                        ? std::vector<const char*>{"hi", "scared", "angry", "sad"}
                                                        : std::vector<const char*>{"idle", "run", "attack", "skill"};
        for (const char* animation : animations)
            EXPECT_TRUE(skel::SkeletonData::findAnimation(data, animation)) << base << " " << animation;
        ++count;
    }
    // 42 + 1 + 1 = 44. The exact count catches a skeleton that dropped out of the bundle, which
    // the loop alone would not notice, and it must be raised when one is added.
    EXPECT_EQ(count, 44) << "42 hero skeletons, the emoticons and the hero page's guide";
    auto* werewolf = skel::SkeletonAnimation::createWithJsonFile("werewolf.json", "werewolf.atlas", 1);
    ASSERT_TRUE(werewolf);
    // Loading succeeds without this skin, so its presence is checked separately.
    EXPECT_TRUE(werewolf->setSkin("crazy_werewolf"));
}

TEST_F(BuiltBundleTest, TheFontsDrawLatinAndHangul) {
    ember::Label* korean = ember::Label::createWithTTF("AB 확인", "BMDOHYEON.ttf", 20);
    ember::Label* pixel = ember::Label::createWithTTF("12:30", "visitor1.ttf", 20);
    ASSERT_TRUE(korean && pixel);
    // Checks the laid-out width, not pixels: at size 20 the five characters must average more than
    // 8 units, and those of the pixel font below more than 4.
    EXPECT_GT(korean->getContentSize().width, 40);
    EXPECT_GT(pixel->getContentSize().width, 20);
}

TEST_F(BuiltBundleTest, TheSystemFontNameFallsBackToFontsWithCyrillicAndCjk) {
    // "Helveticas" is no installed family: fontconfig picks the fonts that cover the text.
    for (const char* text : {"Русский", "日本語", "한국어", "Türkçe"}) {
        ember::Label* label = ember::Label::createWithSystemFont(text, "Helveticas", 20);
        ASSERT_TRUE(label) << text;
        scene->addChild(label);
        label->setPosition(32, 32);
        frame();
        // Counts pixels whose red value is above 128 in the 20 rows from 22 to 41, a band as high
        // as the font size around the label's y of 32. More than 20 of them must be lit, so a
        // label that draws nothing fails.
        int lit = 0;
        for (int x = 0; x < kSize; ++x)
            for (int y = 22; y < 42; ++y) lit += pixelAt(x, y)[0] > 128;
        EXPECT_GT(lit, 20) << text;
        // Taken out before the next text, whose pixels would otherwise be counted together with
        // these.
        label->removeFromParent();
    }
}

} // namespace
