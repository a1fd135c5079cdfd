#pragma once

#include <cstdint>
#include <string>

#include "ember/core/Geometry.h"
#include "ember/core/Ref.h"
#include "ember/core/math/Mat4.h"

namespace ember {

class Renderer;
class Scene;
class Touch;

enum class ResolutionPolicy : int {
    EXACT_FIT = 0,
    NO_BORDER = 1,
    SHOW_ALL = 2,
    FIXED_HEIGHT = 3,
    FIXED_WIDTH = 4,
    UNSET = 5,
};

struct GLContextAttrs {
    int redBits;
    int greenBits;
    int blueBits;
    int alphaBits;
    int depthBits;
    int stencilBits;
    int multisamplingCount;
};

// What the GL view tells the layer that owns the engine (the director), which sits above
// the platform: the view only reports, the owner resizes, re-projects and draws.
class GLViewListener {
public:
    virtual ~GLViewListener() = default;
    virtual void onViewDesignResolutionChanged(const Size& designResolutionSize) = 0;
    // The viewport cameras draw into, in pixels.
    virtual void onViewportChanged(float left, float bottom, float width, float height) = 0;
    virtual void renderScene(Scene* scene, Renderer* renderer) = 0;
};

// The engine's OpenGL view: maps the design resolution onto the frame and turns
// platform touches into engine touches in design units. Main thread only.
class GLView : public Ref {
public:
    // The view the running engine draws into (the director's), or null.
    static GLView* getCurrent();
    static void setCurrent(GLView* instance);
    // Every view reports to this one listener, brought up on first use.
    static void setListener(GLViewListener* listener);
    static GLViewListener* getListener();

    // Touch slots are shared by every view.
    static constexpr int MAX_TOUCHES = 15;

    GLView();
    ~GLView() override;

    virtual void end() = 0;
    virtual bool isOpenGLReady() = 0;
    virtual void swapBuffers() = 0;
    virtual void setIMEKeyboardState(bool open) = 0;
    virtual bool isCloseRequested() { return false; }
    virtual void pollInputEvents() { pollEvents(); }
    virtual void pollEvents() {}

    virtual const Size& getFrameSize() const { return _screenSize; }
    virtual void setFrameSize(float width, float height);
    virtual void setViewZoom(float zoom) {}
    virtual float getViewZoom() const { return 1.0f; }
    virtual void setPointerVisible(bool visible) {}
    virtual int getPixelScale() const { return 1; }
    virtual bool setContentScaleFactor(float factor) { return false; }
    virtual float getContentScaleFactor() const { return 1.0f; }
    virtual bool isRetinaDisplay() const { return false; }
    virtual void* getEAGLView() const { return nullptr; }

    virtual Size getVisibleSize() const;
    virtual Vec2 getVisibleOrigin() const;
    virtual Rect getVisibleRect() const;
    virtual Rect getSafeAreaRect() const;

    virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    // The frame took a new size (a window resized, maximised, made fullscreen): the design keeps
    // its size and is fitted to the frame by the policy's scale, centred, with bands where the
    // shapes differ; a fixed width or height fits the whole design.
    virtual void resizeFrame(float width, float height);
    virtual const Size& getDesignResolutionSize() const;
    virtual void setViewPortInPoints(float x, float y, float w, float h);
    virtual void setScissorInPoints(float x, float y, float w, float h);
    virtual bool isScissorEnabled();
    virtual Rect getScissorRect() const;
    virtual void setViewName(const std::string& viewname) { _viewName = viewname; }
    const std::string& getViewName() const { return _viewName; }

    virtual void handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[], float fs[], float ms[]);
    virtual void handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesCancel(int num, intptr_t ids[], float xs[], float ys[]);
    // A wheel turn at a point in pixels of the view, as touches come.
    virtual void handleMouseScroll(float x, float y, float scrollX, float scrollY);

    const Rect& getViewPortRect() const { return _viewPortRect; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    ResolutionPolicy getResolutionPolicy() const { return _resolutionPolicy; }

    static void setGLContextAttrs(GLContextAttrs& glContextAttrs);
    static GLContextAttrs getGLContextAttrs();

    void renderScene(Scene* scene, Renderer* renderer);

    // The touch bookkeeping, for inspection.
    static Touch* getTouchInSlot(int slot);
    static unsigned int getIndexBitsUsed();
    static size_t getTouchIdCount();

protected:
    enum class EventCode { BEGAN = 0, MOVED = 1, ENDED = 2, CANCELLED = 3 };

    void updateDesignResolutionSize();
    // Each axis's scale from the screen over the design size; false, and nothing set, while
    // either size is unknown.
    bool setStretchScales();
    // The viewport of the current scales, then the director's size and GL's viewport.
    void applyViewport();
    void handleTouchesOfEndOrCancel(EventCode eventCode, int num, intptr_t ids[], float xs[], float ys[]);

    Size _screenSize;
    Size _designResolutionSize;
    Rect _viewPortRect;
    std::string _viewName;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    ResolutionPolicy _resolutionPolicy = ResolutionPolicy::UNSET;

    static GLContextAttrs _glContextAttrs;
};

} // namespace ember
