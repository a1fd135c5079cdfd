/*
 * Declares the object that runs frames, switches scenes and hands out services; only getters,
 * simple setters and two forwarding overloads are defined inline. Callers can hold it as an
 * EngineLoop, a SceneRunner or a GLViewListener and reach it through virtual methods, so changing
 * an overridden signature means changing that interface too. Its state sits in plain fields that
 * the inline getters return with no lock, null check or lazy creation. A service pointer therefore
 * reads as null until setup has assigned it.
 */
#pragma once

#include <chrono>
#include <thread>
#include <vector>

#include "ember/core/EngineBootstrap.h"
#include "ember/core/EngineLoop.h"
#include "ember/core/Geometry.h"
#include "ember/core/Ref.h"
#include "ember/core/math/Mat4.h"
#include "ember/core/math/Vec2.h"
#include "ember/platform/GLView.h"
#include "ember/renderer/MatrixStack.h"
#include "ember/scene/SceneRunner.h"

namespace ember {

// Forward declarations are enough here because the class holds and passes these types by pointer.
// Code that calls a method on a returned pointer needs the full definition of its type.
class ActionManager;
class Console;
class EventCustom;
class EventDispatcher;
class GLView;
class LabelAtlas;
class Node;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;
namespace experimental {
class FrameBuffer;
}

// The process-wide owner of the engine's services, the scene stack and the
// frame loop. Main thread only; other threads go through the scheduler's
// function queue. The layers below reach it only through the interfaces it
// implements, and its services through their own accessors, which it sets up.
class Director : public Ref, public EngineLoop, public SceneRunner, public GLViewListener {
public:
    static const char* EVENT_BEFORE_SET_NEXT_SCENE;
    static const char* EVENT_AFTER_SET_NEXT_SCENE;
    static const char* EVENT_PROJECTION_CHANGED;
    static const char* EVENT_BEFORE_UPDATE;
    static const char* EVENT_AFTER_UPDATE;
    static const char* EVENT_RESET;
    static const char* EVENT_BEFORE_DRAW;
    static const char* EVENT_AFTER_VISIT;
    static const char* EVENT_AFTER_DRAW;

    using Projection = ProjectionType;
    using SetIntervalReason = ember::SetIntervalReason;

    // The constructor is protected, so outside code gets the object through this call and cannot
    // create one itself.
    static Director* getInstance();

    ~Director() override;
    bool init();

    // Scene stack
    Scene* getRunningScene() const override { return _runningScene; }
    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene) override;
    void popScene();
    size_t getSceneCount() const { return _scenesStack.size(); }
    bool isSendCleanupToScene() const override { return _sendCleanupToScene; }
    Scene* getNextScene() const { return _nextScene; }

    // Frame loop
    void mainLoop();
    void mainLoop(float dt) override;
    void drawScene() override;
    // Forwards with BY_ENGINE, whereas the one-argument setAnimationInterval forwards with
    // BY_GAME. Both go to the virtual overload, so a subclass overrides only that one to catch
    // either form.
    void startAnimation() { startAnimation(SetIntervalReason::BY_ENGINE); }
    virtual void startAnimation(SetIntervalReason reason);
    void stopAnimation();
    void setAnimationInterval(float interval) { setAnimationInterval(interval, SetIntervalReason::BY_GAME); }
    virtual void setAnimationInterval(float interval, SetIntervalReason reason);
    float getAnimationInterval() const { return _animationInterval; }
    void pause() override;
    void resume() override;
    bool isPaused() const override { return _paused; }
    // The flag is stored inverted and starts as true, so a new object reports false here until
    // _invalid is cleared.
    bool isValid() const override { return !_invalid; }
    void end();
    void reset();
    std::thread::id getEngineThread() const { return _engineThread; }

    // No field of this class holds the scale, so it has to be kept and read elsewhere.
    void setTimeScale(float scale);
    float getTimeScale() const;
    void setDepthTest(bool on);
    // Only records the flag and builds nothing, so the label getters below can still return null
    // right after this is set to true.
    void setDisplayStats(bool on) { _displayStats = on; }
    bool isDisplayStats() const { return _displayStats; }
    // The three statistics lines (frame rate, draw calls, vertices); null until built.
    LabelAtlas* getFPSLabel() const { return _FPSLabel; }
    LabelAtlas* getDrawnBatchesLabel() const { return _drawnBatchesLabel; }
    LabelAtlas* getDrawnVerticesLabel() const { return _drawnVerticesLabel; }
    // Leaves _deltaTime as it is; the request stays in the flag until the frame code reads it.
    void setNextDeltaTimeZero(bool zero) { _nextDeltaTimeZero = zero; }

    // Services and accessors
    GLView* getOpenGLView() const { return _openGLView; }
    void setOpenGLView(GLView* view);
    void onDesignResolutionChanged(const Size& designResolutionSize);
    // What the GL view reports.
    void onViewDesignResolutionChanged(const Size& designResolutionSize) override;
    void onViewportChanged(float left, float bottom, float width, float height) override;
    void renderScene(Scene* scene, Renderer* renderer) override;
    Scheduler* getScheduler() const { return _scheduler; }
    ActionManager* getActionManager() const { return _actionManager; }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    Renderer* getRenderer() const { return _renderer; }
    TextureCache* getTextureCache() const { return _textureCache; }
    Console* getConsole() const { return _console; }

    float getDeltaTime() const { return _deltaTime; }
    float getFrameRate() const { return _frameRate; }
    float getSecondsPerFrame() const { return _secondsPerFrame; }
    unsigned int getTotalFrames() const { return _totalFrames; }
    float getContentScaleFactor() const { return kContentScaleFactor; }
    // Returns a reference to the field, so a caller that keeps the reference sees later size
    // changes. Copy it to compare old and new sizes.
    const Size& getWinSize() const override { return _winSizeInPoints; }
    Size getWinSizeInPixels() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;

    // Projection and matrix stacks (the renderer's)
    Projection getProjection() const override { return _projection; }
    void setProjection(Projection projection);
    float getZEye() const override;
    void initMatrixStack();
    void resetMatrixStack();
    void pushMatrix(MatrixStackType type);
    void popMatrix(MatrixStackType type);
    void loadIdentityMatrix(MatrixStackType type);
    void loadMatrix(MatrixStackType type, const Mat4& matrix);
    // The result is a reference, so copy the matrix if its value must outlast a later push, pop or
    // load.
    const Mat4& getMatrix(MatrixStackType type) const;
    size_t getProjectionMatrixStackSize() const;
    void pushProjectionMatrix(size_t index);
    void popProjectionMatrix(size_t index);
    void loadProjectionIdentityMatrix(size_t index);
    // The matrix comes first and the index second, the reverse of loadMatrix, which takes the
    // stack type first.
    void loadProjectionMatrix(const Mat4& matrix, size_t index);
    const Mat4& getProjectionMatrix(size_t index) const;
    // Writes the result through the pointer, so the caller supplies the Mat4.
    void getGLToClipTransform(Mat4* transform) const;
    Vec2 convertToGL(const Vec2& point) const;

protected:
    Director();

    void purgeDirector();
    void setNextScene();
    void calculateDeltaTime();
    void setDefaultValues();
    void setGLDefaultValues();
    void dispatch(EventCustom* event);
    void showStats();
    void createStatsLabel();
    void installServices();
    void updateProgramTime();

    bool _purgeDirectorInNextLoop = false;

    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    // These nine pointers pair one to one with the EVENT_ names at the top of the class, though in
    // a different order.
    EventCustom* _eventProjectionChanged = nullptr;
    EventCustom* _eventBeforeDraw = nullptr;
    EventCustom* _eventAfterDraw = nullptr;
    EventCustom* _eventAfterVisit = nullptr;
    EventCustom* _eventBeforeUpdate = nullptr;
    EventCustom* _eventAfterUpdate = nullptr;
    EventCustom* _eventResetDirector = nullptr;
    EventCustom* _beforeSetNextScene = nullptr;
    EventCustom* _afterSetNextScene = nullptr;

    float _deltaTime = 0.0f;
    bool _deltaTimePassedByCaller = false;

    GLView* _openGLView = nullptr;
    TextureCache* _textureCache = nullptr;

    float _animationInterval = 0.0f;
    float _oldAnimationInterval = 0.0f;

    bool _displayStats = false;
    float _accumDt = 0.0f;
    float _frameRate = 0.0f;
    LabelAtlas* _FPSLabel = nullptr;
    LabelAtlas* _drawnBatchesLabel = nullptr;
    LabelAtlas* _drawnVerticesLabel = nullptr;
    unsigned int _frames = 0;

    bool _paused = false;
    // Unsigned, so it wraps to 0 instead of overflowing. With 32 bits at 60 frames a second that
    // takes 4294967296 / 60, about 71.6 million seconds or 828 days.
    unsigned int _totalFrames = 0;
    // Starts at 1 while _frameRate starts at 0, so the two are not reciprocals before they are
    // first written.
    float _secondsPerFrame = 1.0f;

    Scene* _runningScene = nullptr;
    Scene* _nextScene = nullptr;
    bool _sendCleanupToScene = false;
    // Holds plain pointers, so erasing an entry or clearing the vector releases no reference; any
    // retain or release has to be written out beside the change.
    std::vector<Scene*> _scenesStack;

    // A steady clock never runs backwards, so changing the system time cannot make an interval
    // negative. Until first assigned this is the clock's epoch, and an interval measured from it
    // says nothing about frame time.
    std::chrono::steady_clock::time_point _lastUpdate;
    bool _nextDeltaTimeZero = false;

    Projection _projection = Projection::DEFAULT;
    Size _winSizeInPoints;

    Renderer* _renderer = nullptr;
    experimental::FrameBuffer* _defaultFBO = nullptr;
    Console* _console = nullptr;

    bool _isStatusLabelUpdated = true;
    // A default-constructed id stands for no thread, so until this is assigned it compares unequal
    // to the id of every running thread.
    std::thread::id _engineThread;
    bool _invalid = true;
};

} // namespace ember
