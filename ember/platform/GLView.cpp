/*
 * Fits a design resolution onto the frame and turns platform touches and wheel turns into engine
 * events in design units. The two sizes and the policy give the scales, and these give a centred
 * viewport; its origin and the scales then convert coordinates in both directions. A touch keeps
 * one slot from its begin to its end or cancel, found through a map from platform id to slot that
 * all views share. Scene drawing and viewport changes are passed to the listener.
 */
#include "ember/platform/GLView.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "ember/core/EngineBootstrap.h"
#include "ember/core/EventDispatcher.h"
#include "ember/core/EventMouse.h"
#include "ember/core/EventTouch.h"
#include "ember/core/Touch.h"

namespace ember {

namespace {
GLView* s_currentGLView = nullptr;
} // namespace

GLView* GLView::getCurrent() {
    // The pointer is read again after the bootstrap and is still null if that set no view.
    if (!s_currentGLView) runEngineBootstrap();
    return s_currentGLView;
}

// Stores a bare pointer without retaining it, so the view must be replaced or cleared here before
// it is destroyed.
void GLView::setCurrent(GLView* instance) { s_currentGLView = instance; }

namespace {
GLViewListener* s_listener = nullptr;
} // namespace

void GLView::setListener(GLViewListener* listener) { s_listener = listener; }

GLViewListener* GLView::getListener() {
    if (!s_listener) runEngineBootstrap();
    return s_listener;
}

// In field order: 8 bits each for red, green, blue and alpha, 24 for depth, 8 for stencil, and no
// multisampling.
GLContextAttrs GLView::_glContextAttrs = {8, 8, 8, 8, 24, 8, 0};

namespace {
// Process-wide: every view shares the 15 slots.
Touch* g_touches[GLView::MAX_TOUCHES] = {};
// Bit i is set while slot i is taken. The mask, the slot array and the id map must change
// together.
unsigned int g_indexBitsUsed = 0;
std::map<intptr_t, int> g_touchIdReorderMap;

// Claims the lowest free slot before returning it: with slots 0 and 2 taken the mask is 101 in
// binary, and the next touch gets slot 1.
int getUnUsedIndex() {
    for (int i = 0; i < GLView::MAX_TOUCHES; ++i) {
        if (!(g_indexBitsUsed & (1u << i))) {
            g_indexBitsUsed |= 1u << i;
            return i;
        }
    }
    return -1;
}

void removeUsedIndexBit(int index) {
    // Shifting by a negative or too large index would be undefined, so such an index is ignored.
    if (index < 0 || index >= GLView::MAX_TOUCHES) return;
    g_indexBitsUsed &= ~(1u << index);
}

void dispatchTouchEvent(EventTouch& event) {
    if (EventDispatcher* dispatcher = EventDispatcher::getCurrent()) dispatcher->dispatchEvent(&event);
}
} // namespace

GLView::GLView() = default;
GLView::~GLView() = default;

void GLView::setGLContextAttrs(GLContextAttrs& glContextAttrs) { _glContextAttrs = glContextAttrs; }

GLContextAttrs GLView::getGLContextAttrs() { return _glContextAttrs; }

Touch* GLView::getTouchInSlot(int slot) { return slot >= 0 && slot < MAX_TOUCHES ? g_touches[slot] : nullptr; }

unsigned int GLView::getIndexBitsUsed() { return g_indexBitsUsed; }

size_t GLView::getTouchIdCount() { return g_touchIdReorderMap.size(); }

bool GLView::setStretchScales() {
    if (_screenSize.width <= 0 || _screenSize.height <= 0 || _designResolutionSize.width <= 0 ||
        _designResolutionSize.height <= 0)
        return false;
    // A 1920x1080 frame over a 960x640 design gives 2.0 and 1.6875; the policies below start from
    // these two values.
    _scaleX = _screenSize.width / _designResolutionSize.width;
    _scaleY = _screenSize.height / _designResolutionSize.height;
    return true;
}

void GLView::updateDesignResolutionSize() {
    if (!setStretchScales()) return;

    switch (_resolutionPolicy) {
        case ResolutionPolicy::NO_BORDER:
            // The larger scale fills the frame and lets the design overhang: at 2.0, a 960x640
            // design is 1280 pixels high on a 1080 pixel frame.
            _scaleX = _scaleY = std::max(_scaleX, _scaleY);
            break;
        case ResolutionPolicy::SHOW_ALL:
            // The smaller scale shows the whole design and leaves bands: at 1.6875, a width of 960
            // takes 1620 of 1920 pixels.
            _scaleX = _scaleY = std::min(_scaleX, _scaleY);
            break;
        case ResolutionPolicy::FIXED_HEIGHT:
            _scaleX = _scaleY;
            // The free side follows the frame, replacing the width that was asked for. It is
            // rounded up so that no gap remains at the edge: 1920 / 1.6875 = 1137.8 becomes 1138.
            _designResolutionSize.width = std::ceil(_screenSize.width / _scaleX);
            break;
        case ResolutionPolicy::FIXED_WIDTH:
            _scaleY = _scaleX;
            _designResolutionSize.height = std::ceil(_screenSize.height / _scaleY);
            break;
        default:
            break;
    }

    applyViewport();
}

void GLView::applyViewport() {
    float viewPortW = _designResolutionSize.width * _scaleX;
    float viewPortH = _designResolutionSize.height * _scaleY;
    // Half the difference centres the viewport. The origin is negative where the design overhangs:
    // (1080 - 1280) / 2 = -100.
    _viewPortRect.setRect((_screenSize.width - viewPortW) / 2, (_screenSize.height - viewPortH) / 2, viewPortW,
                          viewPortH);

    // The scales and the viewport are already final here, so a listener that calls back into the
    // view works with the new mapping.
    if (GLViewListener* listener = getListener()) listener->onViewDesignResolutionChanged(getDesignResolutionSize());

    // Drawing outside a camera pass covers the whole frame.
    glViewport(0, 0, static_cast<GLsizei>(_screenSize.width), static_cast<GLsizei>(_screenSize.height));
}

void GLView::resizeFrame(float width, float height) {
    _screenSize = Size(width, height);
    if (!setStretchScales()) return;
    switch (_resolutionPolicy) {
        case ResolutionPolicy::NO_BORDER:
            _scaleX = _scaleY = std::max(_scaleX, _scaleY);
            break;
        case ResolutionPolicy::EXACT_FIT:
        // Both keep the separate axis scales, so the design is stretched to the frame's shape.
        case ResolutionPolicy::UNSET:
            break;
        default:
            // Scenes are laid out in the design size of the start: a fixed side would cut the
            // other one off on a frame of another shape, so the whole design shows, centred.
            _scaleX = _scaleY = std::min(_scaleX, _scaleY);
            break;
    }
    applyViewport();
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy resolutionPolicy) {
    if (width == 0.0f || height == 0.0f) return;
    _designResolutionSize.setSize(width, height);
    _resolutionPolicy = resolutionPolicy;
    updateDesignResolutionSize();
}

const Size& GLView::getDesignResolutionSize() const { return _designResolutionSize; }

// Only stores the size, and adopts it as the design size if none was set. Scales and viewport stay
// as they are until setDesignResolutionSize or resizeFrame computes them.
void GLView::setFrameSize(float width, float height) {
    _screenSize = Size(width, height);
    if (_designResolutionSize.equals(Size::ZERO)) _designResolutionSize = _screenSize;
}

Rect GLView::getVisibleRect() const {
    Rect rect;
    rect.origin = getVisibleOrigin();
    rect.size = getVisibleSize();
    return rect;
}

Rect GLView::getSafeAreaRect() const { return getVisibleRect(); }

Size GLView::getVisibleSize() const {
    // Only this policy hides part of the design: at scale 2.0, a 1920x1080 frame shows 960x540 of
    // a 960x640 design, and getVisibleOrigin gives (0, 50).
    if (_resolutionPolicy == ResolutionPolicy::NO_BORDER)
        return Size(_screenSize.width / _scaleX, _screenSize.height / _scaleY);
    return _designResolutionSize;
}

Vec2 GLView::getVisibleOrigin() const {
    if (_resolutionPolicy == ResolutionPolicy::NO_BORDER)
        return Vec2((_designResolutionSize.width - _screenSize.width / _scaleX) / 2,
                    (_designResolutionSize.height - _screenSize.height / _scaleY) / 2);
    return Vec2::ZERO;
}

void GLView::setViewPortInPoints(float x, float y, float w, float h) {
    // The position is scaled and then moved by the viewport's origin; width and height are only
    // scaled.
    if (GLViewListener* listener = getListener())
        listener->onViewportChanged(x * _scaleX + _viewPortRect.origin.x, y * _scaleY + _viewPortRect.origin.y,
                                    w * _scaleX, h * _scaleY);
}

void GLView::setScissorInPoints(float x, float y, float w, float h) {
    glScissor(static_cast<GLint>(x * _scaleX + _viewPortRect.origin.x),
              static_cast<GLint>(y * _scaleY + _viewPortRect.origin.y), static_cast<GLsizei>(w * _scaleX),
              static_cast<GLsizei>(h * _scaleY));
}

bool GLView::isScissorEnabled() { return glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE; }

// Reverses setScissorInPoints by removing the viewport's origin before dividing. The setter cuts
// to whole pixels, so the result can differ slightly from what was set.
Rect GLView::getScissorRect() const {
    GLfloat params[4] = {};
    glGetFloatv(GL_SCISSOR_BOX, params);
    float x = (params[0] - _viewPortRect.origin.x) / _scaleX;
    float y = (params[1] - _viewPortRect.origin.y) / _scaleY;
    float w = params[2] / _scaleX;
    float h = params[3] / _scaleY;
    return Rect(x, y, w, h);
}

void GLView::renderScene(Scene* scene, Renderer* renderer) {
    if (!scene) return;
    if (GLViewListener* listener = getListener()) listener->renderScene(scene, renderer);
}

namespace {
void updateTouch(Touch* touch, int slot, const GLView& view, float x, float y, float force, float maxForce) {
    const Rect& viewport = view.getViewPortRect();
    // With a viewport starting at x = 150 and scale 1.6875, pixel 960 becomes (960 - 150) / 1.6875
    // = 480. A touch in a band lands outside the design: pixel 0 gives about -89.
    touch->setTouchInfo(slot, (x - viewport.origin.x) / view.getScaleX(), (y - viewport.origin.y) / view.getScaleY(),
                        force, maxForce);
}
} // namespace

void GLView::handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[]) {
    EventTouch touchEvent;
    std::vector<Touch*> touches;
    for (int i = 0; i < num; ++i) {
        // An id that is already down is skipped, so a repeated begin cannot take a second slot.
        if (g_touchIdReorderMap.count(ids[i])) continue;
        int unusedIndex = getUnUsedIndex();
        // The sixteenth finger has no slot.
        if (unusedIndex == -1) continue;
        Touch* touch = g_touches[unusedIndex] = new (std::nothrow) Touch();
        if (!touch) {
            // The slot was claimed before the allocation and must be given back, or it would stay
            // taken with no touch in it.
            removeUsedIndexBit(unusedIndex);
            continue;
        }
        updateTouch(touch, unusedIndex, *this, xs[i], ys[i], 0.0f, 0.0f);
        g_touchIdReorderMap.emplace(ids[i], unusedIndex);
        touches.push_back(touch);
    }
    if (touches.empty()) return;
    touchEvent.setTouches(touches);
    touchEvent.setEventCode(EventTouch::EventCode::BEGAN);
    dispatchTouchEvent(touchEvent);
}

void GLView::handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[]) {
    handleTouchesMove(num, ids, xs, ys, nullptr, nullptr);
}

void GLView::handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[], float fs[], float ms[]) {
    EventTouch touchEvent;
    std::vector<Touch*> touches;
    for (int i = 0; i < num; ++i) {
        auto it = g_touchIdReorderMap.find(ids[i]);
        // Ids without a slot are passed over, such as a finger that found all slots taken when it
        // went down.
        if (it == g_touchIdReorderMap.end()) continue;
        Touch* touch = g_touches[it->second];
        if (!touch) continue;
        // Null force arrays mean that the platform reports no pressure, and zeros are passed
        // instead.
        updateTouch(touch, it->second, *this, xs[i], ys[i], fs ? fs[i] : 0.0f, ms ? ms[i] : 0.0f);
        touches.push_back(touch);
    }
    if (touches.empty()) return;
    touchEvent.setTouches(touches);
    touchEvent.setEventCode(EventTouch::EventCode::MOVED);
    dispatchTouchEvent(touchEvent);
}

// Frees the slots and ids before dispatching, so a handler that starts a new touch can already
// reuse them. The touch objects stay alive through the local vector until the event has been
// delivered.
void GLView::handleTouchesOfEndOrCancel(EventCode eventCode, int num, intptr_t ids[], float xs[], float ys[]) {
    EventTouch touchEvent;
    std::vector<Touch*> touches;
    for (int i = 0; i < num; ++i) {
        auto it = g_touchIdReorderMap.find(ids[i]);
        if (it == g_touchIdReorderMap.end()) continue;
        int slot = it->second;
        Touch* touch = g_touches[slot];
        if (touch) {
            updateTouch(touch, slot, *this, xs[i], ys[i], 0.0f, 0.0f);
            touches.push_back(touch);
        }
        g_touches[slot] = nullptr;
        removeUsedIndexBit(slot);
        g_touchIdReorderMap.erase(it);
    }
    if (touches.empty()) return;
    touchEvent.setTouches(touches);
    // The cast carries only the number across, so both enumerations must give the same values to
    // ended and cancelled.
    touchEvent.setEventCode(static_cast<EventTouch::EventCode>(eventCode));
    dispatchTouchEvent(touchEvent);
    // Gives up the reference held since handleTouchesBegin created the touch. It has to come after
    // the dispatch, because the event still points to these touches.
    for (Touch* touch : touches) touch->release();
}

void GLView::handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[]) {
    handleTouchesOfEndOrCancel(EventCode::ENDED, num, ids, xs, ys);
}

void GLView::handleTouchesCancel(int num, intptr_t ids[], float xs[], float ys[]) {
    handleTouchesOfEndOrCancel(EventCode::CANCELLED, num, ids, xs, ys);
}

void GLView::handleMouseScroll(float x, float y, float scrollX, float scrollY) {
    EventMouse event(EventMouse::MouseEventType::SCROLL);
    // The cursor takes the same path from pixels to design units as a touch; the scroll amounts
    // are passed on unscaled.
    event.setCursorPosition((x - _viewPortRect.origin.x) / _scaleX, (y - _viewPortRect.origin.y) / _scaleY);
    event.setScrollData(scrollX, scrollY);
    if (EventDispatcher* dispatcher = EventDispatcher::getCurrent()) dispatcher->dispatchEvent(&event);
}

} // namespace ember
