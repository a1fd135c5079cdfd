#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cmath>
#include <string>
#include <vector>

#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/core/EventCustom.h"
#include "ember/core/EventDispatcher.h"
#include "ember/core/Scheduler.h"
#include "ember/platform/GLView.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Renderer.h"
#include "ember/scene/Action.h"
#include "ember/scene/ActionManager.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Transition.h"
#include "support/HeadlessGL.h"

using namespace ember;

namespace {

using Log = std::vector<std::string>;

// A scene that records its life-cycle calls in a shared log.
class ProbeScene : public Scene {
public:
    static ProbeScene* create(const std::string& name, Log* log) {
        auto* scene = new ProbeScene(name, log);
        scene->init();
        scene->autorelease();
        return scene;
    }
    ~ProbeScene() override { record("deleted"); }
    void onEnter() override {
        record("onEnter");
        Scene::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        record("onEnterTransitionDidFinish");
        Scene::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override {
        record("onExitTransitionDidStart");
        Scene::onExitTransitionDidStart();
    }
    void onExit() override {
        record("onExit");
        Scene::onExit();
    }
    void cleanup() override {
        record("cleanup");
        Scene::cleanup();
    }

private:
    ProbeScene(std::string name, Log* log) : _name(std::move(name)), _log(log) {}
    void record(const char* what) { _log->push_back(_name + "." + what); }

    std::string _name;
    Log* _log;
};

// Counts the scheduler's steps and the time they carried.
class Ticker : public Ref {
public:
    void tick(float dt) { seen.push_back(dt); }
    std::vector<float> seen;
};

const char* const kDirectorEvents[] = {
    "director_before_update",        "director_after_update",       "director_before_draw",
    "director_after_visit",          "director_after_draw",         "director_before_set_next_scene",
    "director_after_set_next_scene", "director_projection_changed", "director_reset",
};

class DirectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        director = Director::getInstance();
        // No GL view here: the dispatcher is only enabled by one, so turn it on by hand.
        director->getEventDispatcher()->setEnabled(true);
    }
    void TearDown() override {
        director->end();
        director->mainLoop(); // purges the director
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Records every director event, with a check of its user data.
    void listenToDirectorEvents() {
        for (const char* name : kDirectorEvents) {
            director->getEventDispatcher()->addCustomEventListener(name, [this](EventCustom* event) {
                log.push_back(event->getEventName());
                void* expected = event->getEventName() == "director_reset" ? nullptr : director;
                EXPECT_EQ(event->getUserData(), expected) << event->getEventName();
            });
        }
    }

    Log take() {
        Log result;
        result.swap(log);
        return result;
    }

    Director* director = nullptr;
    Log log;
};

} // namespace

TEST_F(DirectorTest, StartsValidWithItsServicesAndDefaults) {
    EXPECT_TRUE(director->isValid());
    EXPECT_FALSE(director->isPaused());
    EXPECT_NE(director->getScheduler(), nullptr);
    EXPECT_NE(director->getActionManager(), nullptr);
    EXPECT_NE(director->getRenderer(), nullptr);
    EXPECT_NE(director->getTextureCache(), nullptr);
    EXPECT_NE(director->getConsole(), nullptr);
    EXPECT_EQ(director->getProjection(), Director::Projection::THREE_D);
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 60);
    EXPECT_FLOAT_EQ(director->getContentScaleFactor(), 1.0f);
    EXPECT_EQ(director->getVisibleSize().width, 0.0f);
    EXPECT_EQ(director->getRunningScene(), nullptr);
}

TEST_F(DirectorTest, DeltaTimeIsZeroAfterStartAndResumeAndNeverNegative) {
    Ticker ticker;
    director->getScheduler()->schedule(EMBER_SCHEDULE_SELECTOR(Ticker::tick), &ticker, 0, REPEAT_FOREVER, 0, false);
    director->runWithScene(Scene::create());

    director->mainLoop(0.5f);
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
    EXPECT_TRUE(std::isinf(director->getFrameRate()));

    director->mainLoop(0.25f);
    EXPECT_FLOAT_EQ(director->getDeltaTime(), 0.25f);
    director->mainLoop(-3.0f);
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
    director->mainLoop(100.0f); // a very long frame passes unchanged
    EXPECT_FLOAT_EQ(director->getDeltaTime(), 100.0f);

    director->pause();
    EXPECT_TRUE(director->isPaused());
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 0.25f);
    director->mainLoop(1.0f); // drawn, but the scheduler is not stepped
    director->resume();
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 60);
    director->mainLoop(0.5f);
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
    director->mainLoop(0.125f);

    // The arming pass, then the passes' times; nothing from the paused frame.
    EXPECT_EQ(ticker.seen, (std::vector<float>{0.25f, 0.0f, 100.0f, 0.0f, 0.125f}));
    EXPECT_EQ(director->getTotalFrames(), 7u);
    director->getScheduler()->unscheduleAllForTarget(&ticker);
}

TEST_F(DirectorTest, DirectorEventsComeInFrameOrder) {
    listenToDirectorEvents();
    director->runWithScene(ProbeScene::create("A", &log));

    director->mainLoop(0.1f);
    EXPECT_EQ(take(), (Log{"director_before_update", "director_after_update", "director_before_draw",
                           "director_before_set_next_scene", "A.onEnter", "A.onEnterTransitionDidFinish",
                           "director_after_set_next_scene", "director_after_visit", "director_after_draw"}));

    director->pause();
    director->mainLoop(0.1f);
    EXPECT_EQ(take(), (Log{"director_before_draw", "director_after_visit", "director_after_draw"}));
    director->resume();

    director->stopAnimation(); // invalid: nothing at all happens
    director->mainLoop(0.1f);
    EXPECT_EQ(take(), Log{});
    director->startAnimation();
    director->mainLoop(0.1f);
    EXPECT_EQ(take().size(), 5u);
}

TEST_F(DirectorTest, PoolIsClearedAfterEachDrawnFrameOnly) {
    director->runWithScene(Scene::create());
    director->mainLoop(0.1f);

    auto* kept = new Ticker();
    kept->autorelease();
    kept->retain();
    director->stopAnimation();
    director->mainLoop(0.1f);
    EXPECT_EQ(kept->getReferenceCount(), 2u); // no frame, no clear

    director->startAnimation();
    director->mainLoop(0.1f);
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    kept->release();
}

TEST_F(DirectorTest, SceneStackRunReplaceAndPop) {
    ProbeScene* a = ProbeScene::create("A", &log);
    director->runWithScene(a);
    EXPECT_EQ(director->getRunningScene(), nullptr); // only at the next frame
    EXPECT_EQ(director->getSceneCount(), 1u);
    director->mainLoop(0.1f);
    EXPECT_EQ(director->getRunningScene(), a);
    take();

    ProbeScene* b = ProbeScene::create("B", &log);
    ProbeScene* c = ProbeScene::create("C", &log);
    director->replaceScene(b);
    director->replaceScene(c); // the pending B is cleaned up, never entered
    director->replaceScene(c); // already pending: nothing
    EXPECT_EQ(director->getSceneCount(), 1u);
    EXPECT_EQ(take(), Log{"B.cleanup"});

    director->mainLoop(0.1f);
    EXPECT_EQ(director->getRunningScene(), c);
    // B goes with the pool at the end of the frame.
    EXPECT_EQ(take(), (Log{"A.onExitTransitionDidStart", "A.onExit", "A.cleanup", "A.deleted", "C.onEnter",
                           "C.onEnterTransitionDidFinish", "B.deleted"}));

    // Popping the last scene ends the director at the next tick.
    listenToDirectorEvents();
    director->popScene();
    EXPECT_EQ(director->getSceneCount(), 0u);
    director->mainLoop(0.1f);
    EXPECT_EQ(take(), (Log{"C.onExit", "C.cleanup", "C.deleted", "director_reset"}));
    director = Director::getInstance(); // a fresh one for the tear-down
}

TEST_F(DirectorTest, TransitionTakesOverWithoutExitCallsAndHandsOverTheNewScene) {
    ProbeScene* a = ProbeScene::create("A", &log);
    director->runWithScene(a);
    director->mainLoop(0.1f);
    take();

    ProbeScene* b = ProbeScene::create("B", &log);
    TransitionScene* transition = TransitionScene::create(1.0f, b);
    director->replaceScene(transition);
    director->mainLoop(0.1f);
    // The director sends A nothing; the transition itself starts both scenes.
    EXPECT_EQ(take(), (Log{"A.onExitTransitionDidStart", "B.onEnter"}));
    EXPECT_FALSE(director->getEventDispatcher()->isEnabled());

    transition->finish();
    director->mainLoop(0.1f); // arms the hand-over timer
    director->mainLoop(0.1f); // the timer replaces the transition by B; the switch follows in this frame
    EXPECT_EQ(director->getRunningScene(), b);
    // B gets no enter calls from the director after a transition.
    EXPECT_EQ(take(), (Log{"A.onExit", "B.onEnterTransitionDidFinish", "A.cleanup", "A.deleted"}));
    EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
}

namespace {
class StepLogger : public Action {
public:
    explicit StepLogger(Log* log) : _log(log) {}
    bool isDone() const override { return false; }
    void step(float dt) override { _log->push_back("action"); }

private:
    Log* _log;
};
} // namespace

TEST_F(DirectorTest, ActionsStepBeforeEveryOtherPerFrameUpdate) {
    Node* node = Scene::create();
    auto* action = new StepLogger(&log);
    director->getActionManager()->addAction(action, node, false);
    action->release();
    int other = 0;
    director->getScheduler()->schedulePerFrame([this](float) { log.push_back("update"); }, &other,
                                               Scheduler::PRIORITY_NON_SYSTEM_MIN, false);
    director->runWithScene(Scene::create());
    director->mainLoop(0.1f);
    EXPECT_EQ(take(), (Log{"action", "update"}));
    director->getScheduler()->unscheduleUpdate(&other);
    // The node holds its action manager: break the loop before the director goes.
    director->getActionManager()->removeAllActionsFromTarget(node);
}

TEST_F(DirectorTest, TimeScaleReachesTheScheduler) {
    director->setTimeScale(3.0f);
    EXPECT_FLOAT_EQ(director->getScheduler()->getTimeScale(), 3.0f);
}

namespace {
// A view drawing into whatever frame buffer the test has bound.
class OffscreenView : public GLView {
public:
    void end() override { release(); }
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override { ++presented; }
    void setIMEKeyboardState(bool) override {}
    int presented = 0;
};
} // namespace

TEST_F(DirectorTest, FrameWithAGLViewSetsBlendingClearsAndPresents) {
    testing_support::HeadlessGL gl(64, 32);
    ASSERT_TRUE(gl.isReady());
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glStateEnableDepthTest(true);

    auto* view = new OffscreenView();
    view->setFrameSize(64, 32);
    view->setDesignResolutionSize(64, 32, ResolutionPolicy::SHOW_ALL);
    director->setOpenGLView(view);
    view->release();
    EXPECT_EQ(director->getWinSize().width, 64.0f);
    EXPECT_TRUE(director->getEventDispatcher()->isEnabled());

    // Premultiplied-alpha blending and no depth test by default.
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    glGetIntegerv(GL_BLEND_DST_RGB, &destination);
    EXPECT_EQ(source, GL_ONE);
    EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));

    director->runWithScene(Scene::create());
    director->mainLoop(0.1f);
    EXPECT_EQ(view->presented, 1);
    // The view's frame buffer is cleared to opaque black at the start of the frame.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{63, 31}, std::pair{20, 10}})
        EXPECT_EQ(gl.pixel(x, y), (std::array<uint8_t, 4>{0, 0, 0, 255})) << x << "," << y;

    director->end();
    director->mainLoop(); // ends the view with the director
    director = Director::getInstance();
}
