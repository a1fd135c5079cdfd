/*
 * Checks how a fade replaces one scene with another, by stepping frames by hand and reading pixels
 * back. Plain-coloured scenes append their life-cycle calls to one journal in the fixture, so the
 * order across scenes can be compared as a single list, while the pixel at (5, 5) tells which
 * scene shows and how dimmed it is. A layer that counts touches shows when input reaches the new
 * scene. Scenes are made autoreleased, so a test hands them on before the frame that drains the
 * pool.
 */
#include "ember/scene/Transition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ember/director/Director.h"
#include "ember/core/EventDispatcher.h"
#include "ember/platform/GLView.h"
#include "ember/scene/Layer.h"
#include "support/OffscreenStage.h"

using namespace ember;

namespace {

using Journal = std::vector<std::string>;

// A scene filled with one colour that writes its life cycle to a journal.
class ColourScene : public Scene {
public:
    // The journal is borrowed and has to be set before the first life-cycle call, since note()
    // writes through it unchecked.
    static ColourScene* create(const std::string& name, const Color4B& colour, Journal* journal) {
        auto* scene = new ColourScene();
        scene->init();
        scene->_label = name;
        scene->_journal = journal;
        scene->addChild(LayerColor::create(colour));
        scene->autorelease();
        return scene;
    }
    // The overrides note first and call the base afterwards, so an entry marks when a call began,
    // ahead of whatever the base sets off.
    void onEnter() override {
        note("enter");
        Scene::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        note("enterDone");
        Scene::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override {
        note("exitStart");
        Scene::onExitTransitionDidStart();
    }
    void onExit() override {
        note("exit");
        Scene::onExit();
    }
    void cleanup() override {
        note("cleanup");
        Scene::cleanup();
    }

private:
    void note(const char* what) { _journal->push_back(std::string(what) + ":" + _label); }
    std::string _label;
    Journal* _journal = nullptr;
};

class TouchCounter : public Layer {
public:
    static TouchCounter* create() {
        auto* layer = new TouchCounter();
        layer->init();
        layer->autorelease();
        return layer;
    }
    // Counts calls rather than touch points; touch() sends a single point, so here the two agree.
    void onTouchesBegan(const std::vector<Touch*>&, Event*) override { ++touches; }
    int touches = 0;
};

class TransitionTest : public testing_support::OffscreenStage {
protected:
    // Ends the touch it begins, so the same id can be used again by the next call.
    void touch() {
        intptr_t id = 1;
        float x = 5, y = 5;
        view->handleTouchesBegin(1, &id, &x, &y);
        view->handleTouchesEnd(1, &id, &x, &y);
    }
    // Frames of dt until the scene runs; at most limit frames.
    int framesUntilRunning(Scene* scene, float dt, int limit) {
        int frames = 0;
        // Tested before each frame, so a scene already running gives 0. Reaching limit leaves open
        // whether the last frame started the scene, which is why the caller expects less than
        // limit.
        while (director->getRunningScene() != scene && frames < limit) {
            frame(dt);
            ++frames;
        }
        return frames;
    }

    Journal journal;
};

} // namespace

TEST_F(TransitionTest, FadeSwapsScenesBehindTheCurtainWithInputOff) {
    auto* before = ColourScene::create("old", Color4B(255, 0, 0, 255), &journal);
    director->runWithScene(before);
    frame();
    // Drops the old scene's entering records, leaving only what the transition causes.
    journal.clear();
    // Made after the frame, whose end drains the autorelease pool.
    auto* after = ColourScene::create("new", Color4B(0, 255, 0, 255), &journal);
    auto* counter = TouchCounter::create();
    counter->setTouchEnabled(true);
    after->addChild(counter);

    TransitionFade* fade = TransitionFade::create(1.0f, after);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->getOutScene(), before);
    director->replaceScene(fade);

    // Per frame of the fade: which scene shows, and how dimmed.
    std::vector<std::array<uint8_t, 4>> shown;
    int frames = 0;
    while (director->getRunningScene() != after && frames < 40) {
        frame(0.1f);
        ++frames;
        // The frame just run may have ended the fade, and input is expected to be off only while
        // the fade is the running scene.
        if (director->getRunningScene() != fade) break;
        EXPECT_FALSE(director->getEventDispatcher()->isEnabled()) << "frame " << frames;
        touch();
        shown.push_back(pixelAt(5, 5));
    }
    ASSERT_LT(frames, 40);
    if (director->getRunningScene() != after) frame(0.1f);
    ASSERT_EQ(director->getRunningScene(), after);
    EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
    EXPECT_EQ(counter->touches, 0);
    // The same touch that went uncounted during the fade now counts once, so the zero above came
    // from disabled input and not from a layer that never listens.
    touch();
    EXPECT_EQ(counter->touches, 1);

    EXPECT_EQ(journal, (Journal{"exitStart:old", "enter:new", "exit:old", "enterDone:new", "cleanup:old"}));
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "enter:new"), 1);

    // Never both scenes at once: red frames, then green ones, each dimming to black at the swap.
    ASSERT_GE(shown.size(), 8u);
    bool sawGreen = false, sawDimRed = false, sawDimGreen = false;
    for (const auto& p : shown) {
        // The scenes are pure red and pure green, so a pixel with both channels above 0 would be a
        // blend of the two.
        EXPECT_TRUE(p[0] == 0 || p[1] == 0) << int(p[0]) << "," << int(p[1]);
        if (p[1] > 0) sawGreen = true;
        if (sawGreen) EXPECT_EQ(p[0], 0) << "old scene drawn after the swap";
        // The bounds leave out full colour and near black: a half-opaque black curtain over 255
        // gives about 128, which counts as dimmed.
        if (p[0] > 60 && p[0] < 200) sawDimRed = true;
        if (p[1] > 60 && p[1] < 200) sawDimGreen = true;
    }
    EXPECT_TRUE(sawGreen && sawDimRed && sawDimGreen);
    EXPECT_EQ(shown.front()[0], 255);

    frame();
    EXPECT_TRUE(testing_support::rgbaNear(pixelAt(5, 5), {0, 255, 0, 255}));
}

TEST_F(TransitionTest, FadeWithoutARunningSceneStartsFromAnEmptyOne) {
    auto* after = ColourScene::create("new", Color4B(0, 0, 255, 255), &journal);
    TransitionFade* fade = TransitionFade::create(0.3f, after, Color3B(255, 255, 255));
    ASSERT_NE(fade, nullptr);
    fade->retain(); // looked at after the director lets it go
    ASSERT_NE(fade->getOutScene(), nullptr);
    EXPECT_TRUE(fade->getOutScene()->isRunning());
    // The three-component colour is kept with alpha 0, the clear end of the fade.
    EXPECT_EQ(fade->getFadeColor(), Color4B(255, 255, 255, 0));
    EXPECT_TRUE(fade->isInSceneOnTop());

    director->runWithScene(fade);
    // Only 0.01 s of a 0.3 s fade, so the curtain exists but is still almost clear.
    frame(0.01f);
    auto* curtain = dynamic_cast<LayerColor*>(fade->getChildByTag(TransitionFade::FADE_CURTAIN_TAG));
    ASSERT_NE(curtain, nullptr);
    EXPECT_EQ(curtain->getColor(), Color3B(255, 255, 255));
    EXPECT_LT(curtain->getOpacity(), 20);
    EXPECT_EQ(curtain->getLocalZOrder(), 2);

    // 0.3 s at 0.05 s a frame is about six frames; 30 is a generous bound.
    EXPECT_LT(framesUntilRunning(after, 0.05f, 30), 30);
    EXPECT_EQ(fade->getChildByTag(TransitionFade::FADE_CURTAIN_TAG), nullptr);
    EXPECT_EQ(journal, (Journal{"enter:new", "enterDone:new"}));
    fade->release();
    frame();
    EXPECT_TRUE(testing_support::rgbaNear(pixelAt(5, 5), {0, 0, 255, 255}));
}

TEST_F(TransitionTest, FadeNeedsAnIncomingScene) {
    EXPECT_EQ(TransitionFade::create(1.0f, nullptr), nullptr);
    EXPECT_EQ(TransitionFade::FADE_CURTAIN_TAG, -86050082);
}
