/*
 * Launches and stops the engine for each test. SetUp installs the host and opens its screen,
 * launch() runs the application, whose launch hook builds the view and starts an empty scene, and
 * TearDown goes through stopEngine(). The director is shared state, so one test's engine has to be
 * ended before the next starts.
 */
#include "support/HeadlessEngine.h"

#include "ember/platform/ios/EMDirectorCaller.h"
#include "ember/platform/ios/GLViewImpl.h"
#include "ember/renderer/FrameBuffer.h"
#include "ember/renderer/Renderer.h"
#include "ember/scene/Scene.h"
#include "support/GLDriver.h"

using namespace ember;

bool TestApplication::applicationDidFinishLaunching() {
    if (!launchSucceeds) return false;
    Director* director = Director::getInstance();
    GLViewImpl* view = GLViewImpl::create("test");
    if (!view) return false;
    testing_support::keepGLDriverLoaded();
    director->setOpenGLView(view);
    view->setDesignResolutionSize(HeadlessEngine::kWidth, HeadlessEngine::kHeight, ResolutionPolicy::SHOW_ALL);
    // The screen is cleared by the renderer and again as the default frame buffer.
    director->getRenderer()->setClearColor(clearColor);
    experimental::FrameBuffer::getOrCreateDefaultFBO(view)->setClearColor(clearColor);
    director->setAnimationInterval(1.0f / 60);
    director->runWithScene(Scene::create());
    return true;
}

void TestApplication::applicationDidEnterBackground() {
    hooks.push_back("background");
    Director::getInstance()->stopAnimation();
}

void TestApplication::applicationWillEnterForeground() {
    hooks.push_back("foreground");
    Director::getInstance()->startAnimation();
}

void HeadlessEngine::SetUp() {
    host::Host::set(&host);
    ASSERT_TRUE(host.openScreen(kWidth, kHeight));
}

// The result of run() is not used: a launch hook that fails returns before setOpenGLView, so a
// missing view means failure.
bool HeadlessEngine::launch() {
    app.run();
    return Director::getInstance()->getOpenGLView() != nullptr;
}

void HeadlessEngine::TearDown() { stopEngine(); }

// With no view, as after a failed launch, there is no director to end and just the caller and host
// are let go.
void HeadlessEngine::stopEngine() {
    Director* director = Director::getInstance();
    if (director->getOpenGLView()) {
        director->end();
        director->mainLoop();
    }
    EMDirectorCaller::destroy();
    host::Host::set(nullptr);
}
