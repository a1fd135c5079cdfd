/*
 * Runs the engine's frame loop and owns the services it needs: scheduler, action manager, event
 * dispatcher, texture cache, renderer and console. The shared director is built on first request
 * and publishes those services to lower layers. A frame measures its time step, updates the
 * scheduler, switches scenes if one is pending, then draws, shows statistics and swaps buffers.
 * Scene calls change the stack and leave the switch to the next frame, and end() likewise just
 * marks the director for teardown. Teardown resets the services first, then ends the view, then
 * releases the director. The frame loop needs a scheduler and a renderer.
 */
#include "ember/director/Director.h"

#include <GLES2/gl2.h>

#include <cstdio>
#include <new>
#include <string>

#include "ember/audio/AudioEngine.h"
#include "ember/core/AsyncTaskPool.h"
#include "ember/core/AutoreleasePool.h"
#include "ember/platform/Configuration.h"
#include "ember/director/Console.h"
#include "ember/core/EventCustom.h"
#include "ember/core/EventDispatcher.h"
#include "ember/core/Log.h"
#include "ember/core/ObjectFactory.h"
#include "ember/core/Scheduler.h"
#include "ember/core/Touch.h"
#include "ember/core/StatsDigitsImage.h"
#include "ember/platform/UserDefault.h"
#include "ember/core/Value.h"
#include "ember/core/math/Vec3.h"
#include "ember/core/math/Vec4.h"
#include "ember/platform/Application.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/GLView.h"
#include "ember/platform/Image.h"
#include "ember/renderer/FrameBuffer.h"
#include "ember/renderer/GLContextGeneration.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramStateCache.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/RenderState.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"
#include "ember/scene/ActionManager.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/Camera.h"
#include "ember/scene/DrawPrimitives.h"
#include "ember/scene/NodeSceneGraph.h"
#include "ember/scene/Scene.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/scene/Transition.h"
#include "ember/text-tilemap-particles/FontAtlasCache.h"
#include "ember/text-tilemap-particles/FontFNT.h"
#include "ember/text-tilemap-particles/FontFreeType.h"
#include "ember/text-tilemap-particles/LabelAtlas.h"

namespace ember {

// Listeners subscribe by these strings. The matching event objects are built once in init and
// dispatched again and again, so nothing is allocated for them during a frame.
const char* Director::EVENT_BEFORE_SET_NEXT_SCENE = "director_before_set_next_scene";
const char* Director::EVENT_AFTER_SET_NEXT_SCENE = "director_after_set_next_scene";
const char* Director::EVENT_PROJECTION_CHANGED = "director_projection_changed";
const char* Director::EVENT_BEFORE_UPDATE = "director_before_update";
const char* Director::EVENT_AFTER_UPDATE = "director_after_update";
const char* Director::EVENT_RESET = "director_reset";
const char* Director::EVENT_BEFORE_DRAW = "director_before_draw";
const char* Director::EVENT_AFTER_VISIT = "director_after_visit";
const char* Director::EVENT_AFTER_DRAW = "director_after_draw";

namespace {
// Set by getInstance and cleared by the destructor, so a call after teardown builds a fresh
// director.
Director* s_sharedDirector = nullptr;
// Smoothing state of the seconds-per-frame figure, shared by every director.
float s_previousSecondsPerFrame = 0.0f;
// The counts the statistics texts show now, so they are reformatted only on change.
uint64_t s_prevCalls = 0;
uint64_t s_prevVerts = 0;
// Names the glyph texture in the texture cache, which lets createStatsLabel find and remove the
// old one when the labels are rebuilt.
const char* const kStatsTextureKey = "/em_fps_images";
} // namespace

// Lower layers that ask for a service before anything made the engine bring it up here.
const bool s_bootstrapInstalled = (setEngineBootstrap([] { Director::getInstance(); }), true);

Director* Director::getInstance() {
    if (!s_sharedDirector) {
        s_sharedDirector = new (std::nothrow) Director();
        // Stored first, so that code reached from init already finds the director.
        if (s_sharedDirector) s_sharedDirector->init();
    }
    return s_sharedDirector;
}

Director::Director() = default;

bool Director::init() {
    // Runs first because it fixes the frame interval and the projection mode, which later steps
    // read: updateProgramTime uses the interval, and setGLDefaultValues applies the mode once a
    // view is set.
    setDefaultValues();

    _invalid = false;
    _runningScene = nullptr;
    _nextScene = nullptr;
    _scenesStack.reserve(15);
    _accumDt = 0.0f;
    _frameRate = 0.0f;
    _FPSLabel = _drawnBatchesLabel = _drawnVerticesLabel = nullptr;
    _totalFrames = 0;
    _lastUpdate = std::chrono::steady_clock::now();
    _frames = 0;
    _secondsPerFrame = 1.0f;
    _paused = false;
    _purgeDirectorInNextLoop = false;
    _winSizeInPoints = Size::ZERO;
    _openGLView = nullptr;
    _defaultFBO = nullptr;

    _console = new (std::nothrow) Console();
    _scheduler = new (std::nothrow) Scheduler();
    _actionManager = new (std::nothrow) ActionManager();
    // Actions advance through the scheduler like other updates, so pausing the director, which
    // skips the scheduler, stops them too.
    if (_scheduler && _actionManager) _scheduler->scheduleUpdate(_actionManager, Scheduler::PRIORITY_SYSTEM, false);

    _eventDispatcher = new (std::nothrow) EventDispatcher();

    auto makeEvent = [this](const char* name, bool withDirector) {
        auto* event = new (std::nothrow) EventCustom(name);
        // Listeners can reach the director through the event's user data. The reset event is built
        // without it.
        if (event && withDirector) event->setUserData(this);
        return event;
    };
    _beforeSetNextScene = makeEvent(EVENT_BEFORE_SET_NEXT_SCENE, true);
    _afterSetNextScene = makeEvent(EVENT_AFTER_SET_NEXT_SCENE, true);
    _eventAfterDraw = makeEvent(EVENT_AFTER_DRAW, true);
    _eventBeforeDraw = makeEvent(EVENT_BEFORE_DRAW, true);
    _eventAfterVisit = makeEvent(EVENT_AFTER_VISIT, true);
    _eventBeforeUpdate = makeEvent(EVENT_BEFORE_UPDATE, true);
    _eventAfterUpdate = makeEvent(EVENT_AFTER_UPDATE, true);
    _eventProjectionChanged = makeEvent(EVENT_PROJECTION_CHANGED, true);
    _eventResetDirector = makeEvent(EVENT_RESET, false);

    _textureCache = new (std::nothrow) TextureCache();
    _renderer = new (std::nothrow) Renderer();
    // The matrix stacks live inside the renderer, so this has to come after its creation.
    initMatrixStack();
    installServices();
    RenderState::initialize();
    return true;
}

void Director::installServices() {
    // These calls publish plain pointers to services the director owns. The destructor sets them
    // back to null, so that lower layers do not hold on to deleted objects.
    Scheduler::setCurrent(_scheduler);
    ActionManager::setCurrent(_actionManager);
    EventDispatcher::setCurrent(_eventDispatcher);
    if (_eventDispatcher) _eventDispatcher->setSceneGraph(NodeSceneGraph::getInstance());
    TextureCache::setCurrent(_textureCache);
    Renderer::setCurrent(_renderer);
    updateProgramTime();
    EngineLoop::set(this);
    SceneRunner::set(this);
    GLView::setListener(this);
    // Asks getInstance at each call instead of capturing this, so the converter follows whichever
    // director is shared at that moment.
    Touch::setLocationConverter([](const Vec2& point) { return Director::getInstance()->convertToGL(point); });
}

void Director::updateProgramTime() {
    // A nominal clock, not a measured one: at an interval of 1/60 s, 120 frames give 2 s however
    // long they took. A new interval rescales the whole count, so those 120 frames at 1/4 s read
    // as 30 s.
    if (_renderer) _renderer->setProgramTime(_animationInterval * static_cast<float>(_totalFrames));
}

Director::~Director() {
    safeRelease(_FPSLabel);
    safeRelease(_drawnBatchesLabel);
    safeRelease(_drawnVerticesLabel);
    // The scene goes while the scheduler, action manager and event dispatcher still exist, as its
    // nodes may use them while being destroyed.
    safeRelease(_runningScene);
    safeRelease(_scheduler);
    Scheduler::setCurrent(nullptr);
    safeRelease(_actionManager);
    ActionManager::setCurrent(nullptr);
    safeRelease(_defaultFBO);
    safeRelease(_beforeSetNextScene);
    safeRelease(_afterSetNextScene);
    safeRelease(_eventBeforeUpdate);
    safeRelease(_eventAfterUpdate);
    safeRelease(_eventAfterDraw);
    safeRelease(_eventBeforeDraw);
    safeRelease(_eventAfterVisit);
    safeRelease(_eventProjectionChanged);
    safeRelease(_eventResetDirector);
    // The renderer, like the console below, is owned outright and deleted, whereas the services
    // around it are reference counted and released.
    delete _renderer;
    _renderer = nullptr;
    Renderer::setCurrent(nullptr);
    delete _console;
    _console = nullptr;
    safeRelease(_eventDispatcher);
    EventDispatcher::setCurrent(nullptr);
    Configuration::destroyInstance();
    ObjectFactory::destroyInstance();
    // Clears the shared pointer and the loop hooks only if they belong to this object, so
    // destroying another instance would leave the shared one in place.
    if (s_sharedDirector == this) {
        s_sharedDirector = nullptr;
        EngineLoop::set(nullptr);
        SceneRunner::set(nullptr);
        GLView::setListener(nullptr);
    }
    // Gives back the references the stack took. After reset the stack is already empty and this
    // does nothing.
    for (Scene* scene : _scenesStack) scene->release();
    _scenesStack.clear();
    // Whatever release() left in the texture cache when reset did not run.
    safeRelease(_textureCache);
    TextureCache::setCurrent(nullptr);
}

void Director::setDefaultValues() {
    Configuration* conf = Configuration::getInstance();

    double fps = conf->getValue("ember.fps", Value(60)).asDouble();
    // The setting is in frames per second and the loop wants seconds per frame: 60 becomes about
    // 0.0167.
    _oldAnimationInterval = _animationInterval = static_cast<float>(1.0 / fps);

    _displayStats = conf->getValue("ember.display_fps", Value(false)).asBool();

    std::string projection = conf->getValue("ember.gl.projection", Value("3d")).asString();
    // A text that matches none of the three leaves _projection as it was; the pixel format below
    // is treated the same way.
    if (projection == "3d")
        _projection = Projection::THREE_D;
    else if (projection == "2d")
        _projection = Projection::TWO_D;
    else if (projection == "custom")
        _projection = Projection::CUSTOM;

    std::string pixelFormat = conf->getValue("ember.texture.pixel_format_for_png", Value("rgba8888")).asString();
    if (pixelFormat == "rgba8888")
        Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA8888);
    else if (pixelFormat == "rgba4444")
        Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA4444);
    else if (pixelFormat == "rgba5551")
        Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGB5A1);

    Image::setPVRImagesHavePremultipliedAlpha(
        conf->getValue("ember.texture.pvrv2_has_alpha_premultiplied", Value(false)).asBool());
}

void Director::dispatch(EventCustom* event) {
    if (_eventDispatcher && event) _eventDispatcher->dispatchEvent(event);
}

// ---- GL view ----

void Director::setOpenGLView(GLView* view) {
    // A null view is ignored, so this cannot be used to detach one; purgeDirector does that.
    // Passing the current view again changes nothing.
    if (view == _openGLView || !view) return;
    Configuration::getInstance()->gatherGPUInfo();

    assignRetained(_openGLView, view);
    GLView::setCurrent(_openGLView);
    // Must be read before setGLDefaultValues: that call sets the projection, and setProjection
    // returns without doing anything while the size is zero.
    _winSizeInPoints = _openGLView->getDesignResolutionSize();
    // Makes showStats rebuild its labels on the next displayed frame, since their position depends
    // on the visible area.
    _isStatusLabelUpdated = true;

    setGLDefaultValues();
    if (_renderer) _renderer->initGLView();
    if (_eventDispatcher) _eventDispatcher->setEnabled(true);

    experimental::FrameBuffer* fbo = experimental::FrameBuffer::getOrCreateDefaultFBO(view);
    assignRetained(_defaultFBO, fbo);
}

void Director::onDesignResolutionChanged(const Size& designResolutionSize) {
    _winSizeInPoints = designResolutionSize;
    _isStatusLabelUpdated = true;
}

void Director::onViewDesignResolutionChanged(const Size& designResolutionSize) {
    onDesignResolutionChanged(designResolutionSize);
    // Both projection matrices are built from the size just stored, so the current mode is applied
    // again to recompute them.
    setProjection(getProjection());
}

void Director::onViewportChanged(float left, float bottom, float width, float height) {
    experimental::Viewport viewport;
    viewport._left = left;
    viewport._bottom = bottom;
    viewport._width = width;
    viewport._height = height;
    Camera::setDefaultViewport(viewport);
}

void Director::renderScene(Scene* scene, Renderer* renderer) { scene->render(renderer, Mat4::IDENTITY, nullptr); }

void Director::setGLDefaultValues() {
    // Blending for colours already multiplied by their alpha. Half-transparent red is stored as
    // (0.5, 0, 0, 0.5); over white it gives 0.5 + 0.5 = 1 for red and 0 + 0.5 = 0.5 for green and
    // blue.
    glStateBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    setDepthTest(false);
    setProjection(_projection);
}

void Director::setDepthTest(bool on) {
    if (_renderer) _renderer->setDepthTest(on);
}

void Director::setTimeScale(float scale) {
    if (_scheduler) _scheduler->setTimeScale(scale);
}

// Without a scheduler this reports 1, the neutral scale, while setTimeScale drops its value.
float Director::getTimeScale() const { return _scheduler ? _scheduler->getTimeScale() : 1.0f; }

Size Director::getWinSizeInPixels() const { return _winSizeInPoints * kContentScaleFactor; }

Size Director::getVisibleSize() const { return _openGLView ? _openGLView->getVisibleSize() : Size::ZERO; }

Vec2 Director::getVisibleOrigin() const { return _openGLView ? _openGLView->getVisibleOrigin() : Vec2::ZERO; }

// ---- Frame loop ----

void Director::mainLoop(float dt) {
    _deltaTime = dt;
    // Tells calculateDeltaTime to keep the caller's step instead of measuring the clock. A pending
    // request for a zero step still wins over dt.
    _deltaTimePassedByCaller = true;
    mainLoop();
}

void Director::mainLoop() {
    // The flag is cleared before the purge because purgeDirector releases this object and may
    // delete it. Nothing in this branch may touch a member afterwards.
    if (_purgeDirectorInNextLoop) {
        _purgeDirectorInNextLoop = false;
        purgeDirector();
    } else if (!_invalid) {
        drawScene();
        // Objects put in the autorelease pool during the frame stay usable until drawing is over
        // and are let go here. While the animation is stopped, this clearing is skipped along with
        // the drawing.
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

void Director::calculateDeltaTime() {
    // Used after a start or a resume, so that the idle time does not reach the game as one huge
    // step.
    if (_nextDeltaTimeZero) {
        _deltaTime = 0.0f;
        _nextDeltaTimeZero = false;
    } else if (!_deltaTimePassedByCaller) {
        auto now = std::chrono::steady_clock::now();
        // Real time since the last measurement: 16,667 microseconds become 0.016667 s.
        auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now - _lastUpdate).count();
        _deltaTime = static_cast<float>(micros) / 1000000.0f;
        _lastUpdate = now;
    }
    // The steady clock does not run backwards, so this guards against a negative step handed in
    // through mainLoop(dt).
    if (_deltaTime < 0.0f) _deltaTime = 0.0f;
}

void Director::drawScene() {
    calculateDeltaTime();

    if (_openGLView) _openGLView->pollEvents();

    // Pausing skips the scheduler and its two events, but the scene is still drawn.
    if (!_paused) {
        dispatch(_eventBeforeUpdate);
        _scheduler->update(_deltaTime);
        dispatch(_eventAfterUpdate);
    }

    _renderer->clear();
    experimental::FrameBuffer::clearAllFBOs();

    dispatch(_eventBeforeDraw);

    // Scenes are switched here, between the update and the drawing. A replaceScene called from an
    // update thus takes effect in the same frame, yet the old scene is not torn down while its own
    // callbacks are running.
    if (_nextScene) setNextScene();

    // Saves the model-view matrix, so that changes made while drawing do not leak into the next
    // frame. The matching pop is near the end of this method.
    pushMatrix(MatrixStackType::MODELVIEW);

    if (_runningScene) {
        _runningScene->stepPhysicsAndNavigation(_deltaTime);
        _renderer->clearDrawStats();
        if (_openGLView) _openGLView->renderScene(_runningScene, _renderer);
        dispatch(_eventAfterVisit);
    }

    _frameRate = 1.0f / _deltaTime;

    // Done before render() so that the statistics texts are queued behind the scene and drawn in
    // the same frame.
    if (_displayStats) showStats();

    _renderer->render();

    dispatch(_eventAfterDraw);

    popMatrix(MatrixStackType::MODELVIEW);

    // Raised after rendering, so the program time that follows from it applies from the next frame
    // on.
    ++_totalFrames;
    updateProgramTime();

    if (_openGLView) _openGLView->swapBuffers();

    if (_displayStats) {
        // A running average that gives the new frame a weight of one tenth: with 0.020 s before
        // and a frame of 0.010 s the result is 0.001 + 0.018 = 0.019 s. A single slow frame barely
        // moves the figure shown.
        _secondsPerFrame = _deltaTime * 0.1f + s_previousSecondsPerFrame * 0.9f;
        s_previousSecondsPerFrame = _secondsPerFrame;
    }
}

// ---- Scene stack ----

void Director::setNextScene() {
    dispatch(_beforeSetNextScene);

    // Both kinds are determined before the pointers change, because the outgoing scene may be
    // deleted by the release below.
    bool runningIsTransition = dynamic_cast<TransitionScene*>(_runningScene) != nullptr;
    bool newIsTransition = dynamic_cast<TransitionScene*>(_nextScene) != nullptr;

    // A transition takes over the outgoing scene without exit calls.
    if (newIsTransition) {
        safeRelease(_runningScene);
    } else if (_runningScene) {
        _runningScene->onExitTransitionDidStart();
        _runningScene->onExit();
        // Cleanup is sent when the old scene was replaced or popped. runWithScene turns it off,
        // since the scene underneath stays on the stack and may come back.
        if (_sendCleanupToScene) _runningScene->cleanup();
        safeRelease(_runningScene);
    }

    _runningScene = _nextScene;
    // This reference is separate from the one held by the stack. It keeps the running scene alive
    // when popScene or replaceScene releases the stack's reference in mid-frame.
    _runningScene->retain();
    _nextScene = nullptr;

    // After a transition the scene has already been entered by it.
    if (!runningIsTransition && _runningScene) {
        _runningScene->onEnter();
        _runningScene->onEnterTransitionDidFinish();
    }

    dispatch(_afterSetNextScene);
}

void Director::runWithScene(Scene* scene) {
    if (!scene) return;
    _sendCleanupToScene = false;
    // The reference belongs to the stack. _nextScene borrows it, and the scene becomes the running
    // one in the next drawScene.
    scene->retain();
    _scenesStack.push_back(scene);
    _nextScene = scene;
    startAnimation();
}

void Director::replaceScene(Scene* scene) {
    if (!scene) return;
    // With nothing to replace, the scene is pushed and the animation started instead.
    if (!_runningScene || _scenesStack.empty()) {
        runWithScene(scene);
        return;
    }
    if (scene == _nextScene) return;

    // A scene chosen earlier but not yet switched to is dropped. It sits on top of the stack, so
    // its reference is released a few lines below. Exit is sent only if it was already running.
    if (_nextScene) {
        if (_nextScene->isRunning()) _nextScene->onExit();
        _nextScene->cleanup();
        _nextScene = nullptr;
    }

    _sendCleanupToScene = true;
    // The new scene is retained before the old one is released. If both are the same object, the
    // reverse order could delete it.
    scene->retain();
    _scenesStack.back()->release();
    _scenesStack.back() = scene;
    _nextScene = scene;
}

void Director::popScene() {
    if (_scenesStack.empty()) return;
    Scene* top = _scenesStack.back();
    _scenesStack.pop_back();
    // A scene can be popped before it was ever switched to, and the borrowed pointer must not
    // outlive the reference released next.
    if (top == _nextScene) _nextScene = nullptr;
    top->release();

    if (_scenesStack.empty()) {
        // Popping the last scene ends the director, at a later mainLoop and not here.
        end();
    } else {
        _sendCleanupToScene = true;
        _nextScene = _scenesStack.back();
    }
}

// ---- Animation control ----

void Director::startAnimation(SetIntervalReason reason) {
    // Restarts the time measurement, so that the time spent stopped is not counted as a frame.
    _lastUpdate = std::chrono::steady_clock::now();
    _invalid = false;
    // The thread that calls this is recorded as the engine's thread.
    _engineThread = std::this_thread::get_id();
    if (Application* application = Application::getInstance())
        application->setAnimationInterval(_animationInterval, reason);
    _nextDeltaTimeZero = true;
}

// Nothing is torn down: mainLoop may still be called but skips its work until startAnimation
// clears the flag. A teardown requested by end() is still carried out.
void Director::stopAnimation() { _invalid = true; }

void Director::setAnimationInterval(float interval, SetIntervalReason reason) {
    _animationInterval = interval;
    updateProgramTime();
    // Stopping and starting passes the new interval to the application. While stopped, the value
    // is merely stored and waits for the next startAnimation, so changing it does not restart the
    // loop.
    if (!_invalid) {
        stopAnimation();
        startAnimation(reason);
    }
}

void Director::pause() {
    if (_paused) return;
    // Saved before the switch to four frames a second, so that resume can bring it back. The early
    // return above matters: a second pause would otherwise save 0.25 as the normal interval.
    _oldAnimationInterval = _animationInterval;
    setAnimationInterval(1.0f / 4.0f, SetIntervalReason::BY_DIRECTOR_PAUSE);
    _paused = true;
}

void Director::resume() {
    if (!_paused) return;
    setAnimationInterval(_oldAnimationInterval, SetIntervalReason::BY_ENGINE);
    _paused = false;
    _deltaTime = 0.0f;
    setNextDeltaTimeZero(true);
}

// Just marks the request. The caller may be inside a scene's callback, and tearing down at once
// would destroy objects still in use up the call chain.
void Director::end() { _purgeDirectorInNextLoop = true; }

void Director::reset() {
    // The running scene leaves first, while the scheduler and dispatcher it unregisters from are
    // still working.
    if (_runningScene) {
        _runningScene->onExit();
        _runningScene->cleanup();
        safeRelease(_runningScene);
    }
    _runningScene = nullptr;
    _nextScene = nullptr;

    // Has to be sent before the listeners are removed below, or nobody would hear it.
    if (_eventDispatcher) dispatch(_eventResetDirector);

    // The sound back end lives on this director's scheduler and main-thread queue: it ends
    // with them, so no decode finishing later reaches for them, and the next director
    // starts sound afresh.
    experimental::AudioEngine::end();

    if (_scheduler) _scheduler->unscheduleAll();
    // The manager holds the nodes whose actions it runs, and each node holds the manager:
    // a tree that never entered a scene would keep both alive past the director.
    if (_actionManager) _actionManager->removeAllActions();
    if (_eventDispatcher) _eventDispatcher->removeAllEventListeners();

    for (Scene* scene : _scenesStack) scene->release();
    _scenesStack.clear();

    stopAnimation();

    safeRelease(_FPSLabel);
    safeRelease(_drawnBatchesLabel);
    safeRelease(_drawnVerticesLabel);

    // The shared caches are dropped once the scenes and statistics labels have been released, so
    // the director's own users of them let go first.
    AnimationCache::destroyInstance();
    SpriteFrameCache::destroyInstance();
    FontFNT::purgeCachedData();
    FontAtlasCache::purgeCachedData();
    FontFreeType::shutdownFreeType();
    freeDrawPrimitives();
    GLProgramCache::destroyInstance();
    GLProgramStateCache::destroyInstance();
    FileUtils::destroyInstance();
    AsyncTaskPool::destroyInstance();
    UserDefault::destroyInstance();
    glStateInvalidateCache();
    RenderState::finalize();

    if (_textureCache) {
        _textureCache->waitForQuit();
        safeRelease(_textureCache);
        TextureCache::setCurrent(nullptr);
    }
    // Last, so that what this director held was deleted while its context was current. Objects
    // kept past it (nodes, textures, programs, buffers) hold names of a context that is going.
    GLContextGeneration::advance();
}

void Director::purgeDirector() {
    // Comes before the view is ended, because the objects freed in it still need the view's GL
    // context.
    reset();
    if (_openGLView) {
        // Ending the view also gives up the reference this director took.
        _openGLView->end();
        _openGLView = nullptr;
        GLView::setCurrent(nullptr);
    }
    // Gives up the reference the director was created with. If it is the last one, the destructor
    // runs here and clears the shared pointer, so no member may be used after this line.
    release();
}

// ---- Projection and matrix stacks ----

void Director::initMatrixStack() {
    if (_renderer) _renderer->getMatrixStack().init();
}

void Director::resetMatrixStack() { initMatrixStack(); }

// The matrix calls from here on forward to the renderer's stacks without testing the pointer, so
// they need an init that managed to create a renderer.
void Director::pushMatrix(MatrixStackType type) { _renderer->getMatrixStack().push(type); }

void Director::popMatrix(MatrixStackType type) { _renderer->getMatrixStack().pop(type); }

void Director::loadIdentityMatrix(MatrixStackType type) { _renderer->getMatrixStack().loadIdentity(type); }

void Director::loadMatrix(MatrixStackType type, const Mat4& matrix) { _renderer->getMatrixStack().load(type, matrix); }

const Mat4& Director::getMatrix(MatrixStackType type) const { return _renderer->getMatrixStack().get(type); }

size_t Director::getProjectionMatrixStackSize() const { return _renderer->getMatrixStack().getProjectionStackCount(); }

void Director::pushProjectionMatrix(size_t index) { _renderer->getMatrixStack().pushProjection(index); }

void Director::popProjectionMatrix(size_t index) { _renderer->getMatrixStack().popProjection(index); }

void Director::loadProjectionIdentityMatrix(size_t index) {
    _renderer->getMatrixStack().loadProjection(Mat4::IDENTITY, index);
}

void Director::loadProjectionMatrix(const Mat4& matrix, size_t index) {
    _renderer->getMatrixStack().loadProjection(matrix, index);
}

const Mat4& Director::getProjectionMatrix(size_t index) const {
    return _renderer->getMatrixStack().getProjection(index);
}

// The eye distance at which a 60 degree field of view spans exactly the window height: the divisor
// is twice the tangent of 30 degrees. A height of 640 gives about 554.3, and there one unit on the
// z = 0 plane is one point.
float Director::getZEye() const { return _winSizeInPoints.height / 1.1547005f; }

void Director::setProjection(Projection projection) {
    Size size = _winSizeInPoints;
    // Before a view has supplied a size there is nothing to compute, and the requested mode is not
    // stored either.
    if (size.width == 0.0f || size.height == 0.0f) return;

    if (_openGLView) _openGLView->setViewPortInPoints(0, 0, size.width, size.height);

    switch (projection) {
        case Projection::TWO_D: {
            Mat4 orthographic;
            // Maps x from 0 to the width and y from 0 to the height straight onto the viewport,
            // with the origin at the bottom left.
            Mat4::createOrthographicOffCenter(0, size.width, 0, size.height, -1024, 1024, &orthographic);
            loadMatrix(MatrixStackType::PROJECTION, orthographic);
            loadIdentityMatrix(MatrixStackType::MODELVIEW);
            break;
        }
        case Projection::THREE_D: {
            float zeye = getZEye();
            Mat4 perspective, lookAt;
            // The far plane lies half a window height behind z = 0: for 640 that is about 554.3 +
            // 320 = 874.3 from the eye. Nodes pushed further back are clipped, as are those nearer
            // to the eye than 10.
            Mat4::createPerspective(60, size.width / size.height, 10, zeye + size.height / 2, &perspective);
            Vec3 eye(size.width / 2, size.height / 2, zeye), center(size.width / 2, size.height / 2, 0.0f),
                up(0.0f, 1.0f, 0.0f);
            Mat4::createLookAt(eye, center, up, &lookAt);
            // The camera transform is folded into the projection matrix, which leaves the
            // model-view matrix at identity for the nodes' own transforms.
            loadMatrix(MatrixStackType::PROJECTION, perspective * lookAt);
            loadIdentityMatrix(MatrixStackType::MODELVIEW);
            break;
        }
        // The custom mode leaves the matrices alone. The mode is still recorded and the event
        // below sent, so a listener can load its own.
        default:
            break;
    }

    _projection = projection;
    glStateSetProjectionMatrixDirty();
    dispatch(_eventProjectionChanged);
}

void Director::getGLToClipTransform(Mat4* transform) const {
    if (!transform) return;
    *transform = getMatrix(MatrixStackType::PROJECTION) * getMatrix(MatrixStackType::MODELVIEW);
}

Vec2 Director::convertToGL(const Vec2& point) const {
    Mat4 transform;
    getGLToClipTransform(&transform);
    // The depth at which the origin of the z = 0 plane lands after projection. A screen point has
    // no depth of its own, and this value places it on that plane.
    float zClip = transform.m[14] / transform.m[15];

    Size size = _openGLView->getDesignResolutionSize();
    // Turns a point measured from the top left into the range -1 to 1 and flips y. On a 960 x 640
    // design, (240, 160) becomes (-0.5, 0.5), which in the 2D projection maps back to (240, 480).
    Vec4 clip(2.0f * point.x / size.width - 1.0f, 1.0f - 2.0f * point.y / size.height, zClip, 1);
    Vec4 glCoord;
    transform.getInversed().transformVector(clip, &glCoord);
    // Undoes the perspective: after the inverse transform w need not be 1. In the 2D projection it
    // is, and the division changes nothing.
    return Vec2(glCoord.x / glCoord.w, glCoord.y / glCoord.w);
}

} // namespace ember

// ---- Statistics display ----

namespace ember {

void Director::createStatsLabel() {
    std::string fpsString = "00.0";
    std::string drawBatchString = "000";
    std::string drawVerticesString = "00000";
    if (_FPSLabel) {
        // The old texts are carried over, so the rebuilt labels show the last figures and do not
        // flash placeholders. The previous counts stay valid for the same reason.
        fpsString = _FPSLabel->getString();
        drawBatchString = _drawnBatchesLabel->getString();
        drawVerticesString = _drawnVerticesLabel->getString();
        safeRelease(_FPSLabel);
        safeRelease(_drawnBatchesLabel);
        safeRelease(_drawnVerticesLabel);
        _textureCache->removeTextureForKey(kStatsTextureKey);
        FileUtils::getInstance()->purgeCachedEntries();
    } else {
        // Fresh labels show the placeholders, so the next counts must be written.
        s_prevCalls = 0;
        s_prevVerts = 0;
    }

    const Texture2D::PixelFormat currentFormat = Texture2D::getDefaultAlphaPixelFormat();
    // The glyph texture is stored with 16 bits per pixel to save memory. The setting is global, so
    // it is put back on both ways out of this method, or later textures would inherit it.
    Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA4444);

    auto* image = new (std::nothrow) Image();
    if (!image || !image->initWithImageData(kStatsDigitsImage, kStatsDigitsImageLength)) {
        log("Director: cannot decode the statistics glyph image");
        delete image;
        Texture2D::setDefaultAlphaPixelFormat(currentFormat);
        return;
    }
    // Without a texture cache there is no texture, so no labels are made and showStats returns
    // early. The image is not needed after this and is released at once.
    Texture2D* texture = _textureCache ? _textureCache->addImage(image, kStatsTextureKey) : nullptr;
    image->release();

    const float scale = 3.0f / kContentScaleFactor;
    auto makeLabel = [&](const std::string& text) -> LabelAtlas* {
        LabelAtlas* label = LabelAtlas::create();
        if (!label) return nullptr;
        label->retain();
        label->setIgnoreContentScaleFactor(true);
        label->initWithString(text, texture, 12, 32, '.');
        label->setScale(scale);
        return label;
    };
    if (texture) {
        _FPSLabel = makeLabel(fpsString);
        _drawnBatchesLabel = makeLabel(drawBatchString);
        _drawnVerticesLabel = makeLabel(drawVerticesString);
    }

    Texture2D::setDefaultAlphaPixelFormat(currentFormat);

    // At a content scale factor of 1 the spacing is 22, which puts the vertex count 132 points
    // above the visible origin, the batch count at 66 and the frame rate at the origin itself.
    const int spacing = static_cast<int>(22 / kContentScaleFactor);
    const Vec2 origin = getVisibleOrigin();
    if (_drawnVerticesLabel) _drawnVerticesLabel->setPosition(Vec2(0, spacing * 2 * 3) + origin);
    if (_drawnBatchesLabel) _drawnBatchesLabel->setPosition(Vec2(0, spacing * 3) + origin);
    if (_FPSLabel) _FPSLabel->setPosition(origin);
}

void Director::showStats() {
    // The labels are rebuilt lazily, on the first displayed frame after a new view or design size.
    // The flag is cleared even if that failed, so the attempt is not repeated each frame.
    if (_isStatusLabelUpdated) {
        createStatsLabel();
        _isStatusLabelUpdated = false;
    }

    ++_frames;
    _accumDt += _deltaTime;

    if (!_displayStats || !_drawnVerticesLabel || !_drawnBatchesLabel || !_FPSLabel) return;

    char buffer[30];
    // The rate is refreshed about twice a second so that it stays readable. It is the average
    // since the last refresh: 31 frames in 0.517 s show as 60.0, next to the smoothed seconds per
    // frame.
    if (_accumDt > 0.5f) {
        std::snprintf(buffer, sizeof(buffer), "%.1f / %.3f", _frames / _accumDt, _secondsPerFrame);
        _FPSLabel->setString(buffer);
        _accumDt = 0.0f;
        _frames = 0;
    }

    const auto currentCalls = static_cast<uint64_t>(_renderer->getDrawnBatches());
    const auto currentVerts = static_cast<uint64_t>(_renderer->getDrawnVertices());
    // Setting a label's text costs more than comparing two numbers, so the string is formatted
    // again only when the count differs from the one shown.
    if (currentCalls != s_prevCalls) {
        std::snprintf(buffer, sizeof(buffer), "GL calls:%6lu", static_cast<unsigned long>(currentCalls));
        _drawnBatchesLabel->setString(buffer);
        s_prevCalls = currentCalls;
    }
    if (currentVerts != s_prevVerts) {
        std::snprintf(buffer, sizeof(buffer), "GL verts:%6lu", static_cast<unsigned long>(currentVerts));
        _drawnVerticesLabel->setString(buffer);
        s_prevVerts = currentVerts;
    }

    const Mat4& identity = Mat4::IDENTITY;
    // The labels belong to no scene, so they are visited by hand, with an identity parent
    // transform, to queue their drawing for this frame.
    _drawnVerticesLabel->visit(_renderer, identity, 0);
    _drawnBatchesLabel->visit(_renderer, identity, 0);
    _FPSLabel->visit(_renderer, identity, 0);
}

} // namespace ember
