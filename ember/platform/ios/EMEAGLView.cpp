/*
 * Implements the view between the host and the engine: it owns the renderer and its surface, and
 * turns host touches, keys, text and keyboard frames into calls on GLView, EventDispatcher and
 * IMEDispatcher. A view is made by viewWithFrame(), attached with addToWindow(), then sized by
 * layoutSubviews(), which also resizes the GLView and draws a frame. Three units meet here: view
 * points, surface pixels (points times contentScaleFactor_) and the design units of GLView. Most
 * input handlers convert between them before passing data on.
 */
#include "ember/platform/ios/EMEAGLView.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "ember/core/EngineLoop.h"
#include "ember/core/EventDispatcher.h"
#include "ember/core/EventKeyboard.h"
#include "ember/core/IMEDispatcher.h"
#include "ember/core/Log.h"
#include "ember/platform/GLExtensions.h"
#include "ember/platform/GLView.h"
#include "ember/platform/ios/EMES2Renderer.h"

namespace ember {

namespace {
// interfaceOrientation() casts the host's enum straight to int, so these numbers have to match the
// enum's values.
constexpr int kPortrait = 1;
constexpr int kUpsideDown = 2;
constexpr int kLandscapeRight = 3;
constexpr int kLandscapeLeft = 4;

int interfaceOrientation() {
    host::Host* platform = host::Host::get();
    return platform ? static_cast<int>(platform->getInterfaceOrientation()) : kPortrait;
}

// With no host the answer is 13.0, which selects the newer behaviour in the version checks below.
double systemVersion() {
    host::Host* platform = host::Host::get();
    return platform ? platform->getSystemVersion() : 13.0;
}

GLView* directorGLView() { return GLView::getCurrent(); }

Rect toRect(const host::HostRect& r) {
    return Rect(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                static_cast<float>(r.height));
}
} // namespace

EMEAGLView* EMEAGLView::viewWithFrame(const Rect& frame) {
    return viewWithFrame(frame, kEAGLColorFormatRGB565, 0, false, nullptr, false, 0);
}

EMEAGLView* EMEAGLView::viewWithFrame(const Rect& frame, const std::string& format) {
    return viewWithFrame(frame, format, 0, false, nullptr, false, 0);
}

EMEAGLView* EMEAGLView::viewWithFrame(const Rect& frame, const std::string& format, unsigned depth) {
    return viewWithFrame(frame, format, depth, false, nullptr, false, 0);
}

// The shorter overloads end up here. Returns null when allocation or surface setup fails, and a
// half-built view is deleted first; otherwise the caller receives a heap object that
// removeFromSuperview() later deletes.
EMEAGLView* EMEAGLView::viewWithFrame(const Rect& frame, const std::string& format, unsigned depth, bool retained,
                                      host::HostGLContext* sharegroup, bool multisampling, unsigned samples) {
    EMEAGLView* view = new (std::nothrow) EMEAGLView();
    if (!view) return nullptr;
    if (!view->initWithFrame(frame, format, depth, retained, sharegroup, multisampling, samples)) {
        delete view;
        return nullptr;
    }
    return view;
}

bool EMEAGLView::initWithFrame(const Rect& frame, const std::string& format, unsigned depth, bool retained,
                               host::HostGLContext* sharegroup, bool multisampling, unsigned samples) {
    frame_ = frame;
    isUseUITextField_ = true;
    pixelformat_ = format;
    depthFormat_ = depth;
    multiSampling_ = multisampling;
    requestedSamples_ = samples;
    preserveBackbuffer_ = retained;
    markedText_.reset();
    // Format, depth and sample settings must be stored before this call, because the renderer is
    // created from those fields.
    if (!setupSurfaceWithSharegroup(sharegroup)) return false;
    // Kept as the resting position from which doAnimationWhenKeyboardMoveWithDuration() computes
    // each shift.
    originalRect_ = frame;
    keyboardShowNotification_.reset();
    autocorrectionType_ = 1;
    if (host::Host* platform = host::Host::get()) contentScaleFactor_ = platform->getScreenScale();
    return true;
}

EMEAGLView::~EMEAGLView() {
    if (inWindow_) {
        if (host::Host* platform = host::Host::get()) {
            // Another view may have become the client since addToWindow(); only this view's own
            // registration is withdrawn.
            if (platform->getViewClient() == this) platform->setViewClient(nullptr);
        }
    }
    renderer_.reset();
    keyboardShowNotification_.reset();
}

void EMEAGLView::addToWindow() {
    host::Host* platform = host::Host::get();
    if (!platform) return;
    // The client is set before the layout request, so the layout finds this view. Without a host,
    // inWindow_ stays false and the destructor has nothing to undo.
    platform->setViewClient(this);
    inWindow_ = true;
    setNeedsLayout();
}

// The view destroys itself, so it must come from new and no pointer to it may be used after this
// call.
void EMEAGLView::removeFromSuperview() { delete this; }

unsigned EMEAGLView::convertPixelFormat(const std::string& pixelFormat) {
    // Any format string other than the RGB565 one selects 32-bit RGBA.
    return pixelFormat == kEAGLColorFormatRGB565 ? GL_RGB565 : GL_RGBA8_OES;
}

// Describes the surface that the renderer should allocate, in pixels; layoutSubviews() builds a
// new one on each pass, so it reflects the current frame and scale.
host::HostLayer EMEAGLView::layer() const {
    host::HostLayer layer;
    layer.pixelWidth = getWidth();
    layer.pixelHeight = getHeight();
    layer.colorFormat = pixelformat_;
    layer.retainedBacking = preserveBackbuffer_;
    return layer;
}

bool EMEAGLView::setupSurfaceWithSharegroup(host::HostGLContext* sharegroup) {
    renderer_ = EMES2Renderer::initWithDepthFormat(depthFormat_, convertPixelFormat(pixelformat_), sharegroup,
                                                   multiSampling_, requestedSamples_);
    if (!renderer_) {
        ember::log("Assert failed: OpenGL ES 2.O is required.");
        return false;
    }
    context_ = renderer_->context();
    discardFramebufferSupported_ = true;
    GLenum error = glGetError();
    // A GL error at this point is only printed; setup still counts as successful.
    if (error) std::fprintf(stderr, "OpenGL error 0x%04X in %s %d\n", error, __func__, __LINE__);
    return true;
}

// The point size is cut to a whole number before scaling: a width of 320.7 at scale 2 gives 640
// pixels, not 641.
int EMEAGLView::getWidth() const { return static_cast<int>(static_cast<int>(frame_.size.width) * contentScaleFactor_); }

int EMEAGLView::getHeight() const {
    return static_cast<int>(static_cast<int>(frame_.size.height) * contentScaleFactor_);
}

void EMEAGLView::setNeedsLayout() {
    if (host::Host* platform = host::Host::get()) platform->setNeedsLayout();
}

// Brings frame, surface and GLView into step, in that order, since each size is derived from the
// one before. Does nothing until the engine loop is valid and a renderer exists.
void EMEAGLView::layoutSubviews() {
    EngineLoop* loop = EngineLoop::get();
    if (!loop || !loop->isValid() || !renderer_) return;
    // The view fills the host's screen (a window follows its size).
    if (host::Host* platform = host::Host::get()) {
        const host::HostRect bounds = platform->getScreenBounds();
        // An empty screen size is ignored, so the view keeps its last usable frame.
        if (bounds.width > 0 && bounds.height > 0)
            frame_.size = Size(static_cast<float>(bounds.width), static_cast<float>(bounds.height));
    }
    renderer_->resizeFromLayer(layer());
    // Takes the size the renderer actually allocated rather than the one requested;
    // touch-independent conversions and the multisample copy rely on it.
    size_ = renderer_->backingSize();
    GLView* glview = directorGLView();
    // Only the view that the current GLView belongs to may resize it, and only when the pixel size
    // has really changed.
    if (glview && glview->getEAGLView() == this && !glview->getFrameSize().equals(size_)) {
        glview->resizeFrame(size_.width, size_.height);
        const Size& design = glview->getDesignResolutionSize();
        ember::log("view: %dx%d pixels show the design as %gx%g points at scale %g", static_cast<int>(size_.width),
                   static_cast<int>(size_.height), static_cast<double>(design.width),
                   static_cast<double>(design.height), static_cast<double>(glview->getScaleX()));
    }
    // Never show the resized surface empty.
    if (std::this_thread::get_id() == mainThread_) loop->drawScene();
}

// Finishes a frame in a fixed order: resolve the multisample buffer, discard what is no longer
// needed, present, then restore the drawing target. Discarding before the resolve would lose the
// picture.
void EMEAGLView::swapBuffers() {
    if (multiSampling_ && GLExtensions::blitFramebuffer) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER_ANGLE, renderer_->msaaFrameBuffer());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER_ANGLE, renderer_->defaultFrameBuffer());
        int w = static_cast<int>(size_.width), h = static_cast<int>(size_.height);
        // Copies the multisampled colour into the framebuffer that is presented. Source and target
        // rectangles are equal, so nothing is scaled.
        GLExtensions::blitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    if (discardFramebufferSupported_ && GLExtensions::discardFramebuffer) {
        // After the resolve, the multisample colour is no longer needed and can be discarded,
        // together with depth if there is any. Without multisampling the colour is the image about
        // to be shown, so only depth may go.
        if (multiSampling_) {
            if (depthFormat_) {
                GLenum attachments[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
                GLExtensions::discardFramebuffer(GL_READ_FRAMEBUFFER_ANGLE, 2, attachments);
            } else {
                GLenum attachments[] = {GL_COLOR_ATTACHMENT0};
                GLExtensions::discardFramebuffer(GL_READ_FRAMEBUFFER_ANGLE, 1, attachments);
            }
            // presentRenderbuffer() works on the renderbuffer bound to GL_RENDERBUFFER, so the
            // resolved colour buffer has to be bound.
            glBindRenderbuffer(GL_RENDERBUFFER, renderer_->colorRenderBuffer());
        } else if (depthFormat_) {
            GLenum attachments[] = {GL_DEPTH_ATTACHMENT};
            GLExtensions::discardFramebuffer(GL_FRAMEBUFFER, 1, attachments);
        }
    }
    if (!context_->presentRenderbuffer(GL_RENDERBUFFER)) ember::log("Failed to swap renderbuffer in swapBuffers");
    // The next frame must again draw into the multisample buffer, not the one just presented.
    if (multiSampling_) glBindFramebuffer(GL_FRAMEBUFFER, renderer_->msaaFrameBuffer());
}

void EMEAGLView::touches(host::TouchPhase phase, const host::HostTouch* list, int count) {
    switch (phase) {
        case host::TouchPhase::BEGAN:
            touchesBegan(list, count);
            break;
        case host::TouchPhase::MOVED:
            touchesMoved(list, count);
            break;
        case host::TouchPhase::ENDED:
            touchesEnded(list, count);
            break;
        case host::TouchPhase::CANCELLED:
            touchesCancelled(list, count);
            break;
    }
}

namespace {
// Splits host touches into the parallel arrays that GLView's handlers take, and scales positions
// from points to pixels: a touch at (100, 50) with scale 2 becomes (200, 100). The storage lives
// on the caller's stack, so the pointers are good only for the duration of the call.
struct TouchArrays {
    intptr_t ids[EMEAGLView::kMaxTouchesPerCall] = {};
    float xs[EMEAGLView::kMaxTouchesPerCall] = {};
    float ys[EMEAGLView::kMaxTouchesPerCall] = {};
    float fs[EMEAGLView::kMaxTouchesPerCall] = {};
    float ms[EMEAGLView::kMaxTouchesPerCall] = {};
    int count = 0;

    TouchArrays(const host::HostTouch* touches, int n, float scale, bool withForce) {
        // A negative count becomes 0, and touches beyond kMaxTouchesPerCall are dropped so the
        // fixed arrays cannot overflow.
        count = std::min(std::max(n, 0), EMEAGLView::kMaxTouchesPerCall);
        for (int i = 0; i < count; ++i) {
            ids[i] = touches[i].id;
            xs[i] = touches[i].x * scale;
            ys[i] = touches[i].y * scale;
            // Without force, fs and ms keep their zeros.
            if (withForce) {
                fs[i] = touches[i].force;
                ms[i] = touches[i].maxForce;
            }
        }
    }
};
} // namespace

void EMEAGLView::touchesBegan(const host::HostTouch* list, int count) {
    // No native text field lives inside this view, so a shown keyboard has no other editor to close.
    TouchArrays arrays(list, count, contentScaleFactor_, false);
    if (GLView* glview = directorGLView()) glview->handleTouchesBegin(arrays.count, arrays.ids, arrays.xs, arrays.ys);
}

void EMEAGLView::touchesMoved(const host::HostTouch* list, int count) {
    // Force values are passed on only from system version 9.0; below that the move handler
    // receives zeros.
    TouchArrays arrays(list, count, contentScaleFactor_, systemVersion() >= 9.0);
    if (GLView* glview = directorGLView())
        glview->handleTouchesMove(arrays.count, arrays.ids, arrays.xs, arrays.ys, arrays.fs, arrays.ms);
}

void EMEAGLView::touchesEnded(const host::HostTouch* list, int count) {
    TouchArrays arrays(list, count, contentScaleFactor_, false);
    if (GLView* glview = directorGLView()) glview->handleTouchesEnd(arrays.count, arrays.ids, arrays.xs, arrays.ys);
}

void EMEAGLView::touchesCancelled(const host::HostTouch* list, int count) {
    TouchArrays arrays(list, count, contentScaleFactor_, false);
    if (GLView* glview = directorGLView()) glview->handleTouchesCancel(arrays.count, arrays.ids, arrays.xs, arrays.ys);
}

// More than a query: it also drops any marked text without inserting it.
bool EMEAGLView::canBecomeFirstResponder() {
    markedText_.reset();
    return !isUseUITextField_;
}

bool EMEAGLView::becomeFirstResponder() {
    // Must be cleared before the check below, which refuses while the flag is set.
    isUseUITextField_ = false;
    if (!canBecomeFirstResponder()) return false;
    isFirstResponder_ = true;
    if (host::Host* platform = host::Host::get()) platform->setTextInputActive(true);
    return true;
}

bool EMEAGLView::resignFirstResponder() {
    isUseUITextField_ = true;
    // The host is told to stop text input only if this view had started it, so repeated calls are
    // harmless.
    if (!isFirstResponder_) return true;
    isFirstResponder_ = false;
    if (host::Host* platform = host::Host::get()) platform->setTextInputActive(false);
    return true;
}

void EMEAGLView::insertText(const std::string& text) {
    // The inserted text takes the place of the composition, so the marked text is discarded rather
    // than sent as well.
    markedText_.reset();
    IMEDispatcher::getInstance()->dispatchInsertText(text.data(), text.size());
}

void EMEAGLView::deleteBackward() {
    markedText_.reset();
    IMEDispatcher::getInstance()->dispatchDeleteBackward();
}

void EMEAGLView::keyEvent(int keyCode, bool pressed) {
    // The event lives on the stack and is dispatched by address, so listeners must not keep a
    // pointer to it.
    EventKeyboard event(keyCode, pressed);
    if (EventDispatcher* dispatcher = EventDispatcher::getCurrent()) dispatcher->dispatchEvent(&event);
}

void EMEAGLView::mouseScroll(float x, float y, float scrollX, float scrollY) {
    if (GLView* glview = directorGLView())
        glview->handleMouseScroll(x * contentScaleFactor_, y * contentScaleFactor_, scrollX, scrollY);
}

void EMEAGLView::setMarkedText(const std::string& markedText) {
    // Held back here until unmarkText() sends it, or until other input discards it.
    markedText_ = std::make_unique<std::string>(markedText);
}

void EMEAGLView::unmarkText() {
    if (!markedText_) return;
    // Moved out before dispatching, so markedText_ is already empty if the receiver calls back
    // into this view.
    std::unique_ptr<std::string> text = std::move(markedText_);
    IMEDispatcher::getInstance()->dispatchInsertText(text->data(), text->size());
}

// Converts the keyboard's frames in three steps, then tells the IME dispatcher: turn them upright
// with y counted from the bottom, scale points to pixels, and divide by the GLView scale to reach
// design units. At content scale 2 and view scale 4, a height of 216 points becomes 432 pixels and
// then 108 units.
void EMEAGLView::keyboardNotification(host::KeyboardNotification which, const host::HostRect& beginFrame,
                                      const host::HostRect& endFrame, double duration) {
    Rect begin = toRect(beginFrame);
    Rect end = toRect(endFrame);
    Size viewSize = frame_.size;

    // From version 8.0 the frames are treated as already following the interface, so only the
    // portrait flip applies; older versions need the case for the actual orientation.
    int orientation = systemVersion() >= 8.0 ? kPortrait : interfaceOrientation();
    switch (orientation) {
        case kPortrait:
            // Flips y from top-based to bottom-based. In a view 568 high, a keyboard at y 352 with
            // height 216 gets y 0, while one waiting off screen at y 568 gets -216.
            begin.origin.y = viewSize.height - begin.origin.y - begin.size.height;
            end.origin.y = viewSize.height - end.origin.y - end.size.height;
            break;
        case kUpsideDown:
            begin.origin.x = viewSize.width - (begin.origin.x + begin.size.width);
            end.origin.x = viewSize.width - (end.origin.x + end.size.width);
            break;
        case kLandscapeRight:
            std::swap(begin.size.width, begin.size.height);
            std::swap(end.size.width, end.size.height);
            std::swap(viewSize.width, viewSize.height);
            std::swap(begin.origin.x, begin.origin.y);
            std::swap(end.origin.x, end.origin.y);
            break;
        // Width and height trade places, and the old x becomes a distance from the bottom. In a
        // 320 by 568 view, a keyboard at x 158 with width 162 gets y = 320 - 158 - 162 = 0. The
        // old x is saved in a local because it is overwritten first.
        case kLandscapeLeft: {
            std::swap(begin.size.width, begin.size.height);
            std::swap(end.size.width, end.size.height);
            std::swap(viewSize.width, viewSize.height);
            float x = begin.origin.x;
            begin.origin.x = begin.origin.y;
            begin.origin.y = viewSize.height - x - begin.size.height;
            x = end.origin.x;
            end.origin.x = end.origin.y;
            end.origin.y = viewSize.height - x - end.size.height;
            break;
        }
        default:
            break;
    }

    float scale = contentScaleFactor_;
    begin = Rect(begin.origin.x * scale, begin.origin.y * scale, begin.size.width * scale, begin.size.height * scale);
    end = Rect(end.origin.x * scale, end.origin.y * scale, end.size.width * scale, end.size.height * scale);

    GLView* glview = directorGLView();
    float scaleX = glview ? glview->getScaleX() : 1.0f;
    float scaleY = glview ? glview->getScaleY() : 1.0f;
    float offsetY = glview ? glview->getViewPortRect().origin.y : 0.0f;
    // A negative viewport offset means the viewport reaches below the surface. Subtracting it
    // makes both frames taller: an offset of -20 turns a height of 432 pixels into 452.
    if (offsetY < 0.0f) {
        begin.origin.y += offsetY;
        begin.size.height -= offsetY;
        end.size.height -= offsetY;
    }

    IMEKeyboardNotificationInfo info;
    info.begin =
        Rect(begin.origin.x / scaleX, begin.origin.y / scaleY, begin.size.width / scaleX, begin.size.height / scaleY);
    info.end = Rect(end.origin.x / scaleX, end.origin.y / scaleY, end.size.width / scaleX, end.size.height / scaleY);
    info.duration = static_cast<float>(duration);

    IMEDispatcher* dispatcher = IMEDispatcher::getInstance();
    switch (which) {
        case host::KeyboardNotification::WILL_SHOW:
            // Stores the host's frames as they arrived, not the converted ones, because a replay
            // passes through this whole method again and would otherwise be converted twice.
            keyboardShowNotification_ = std::make_unique<StoredKeyboardNotification>(
                StoredKeyboardNotification{beginFrame, endFrame, duration});
            dispatcher->dispatchKeyboardWillShow(info);
            break;
        case host::KeyboardNotification::DID_SHOW:
            dispatcher->dispatchKeyboardDidShow(info);
            caretRect_ = info.end;
            // Turns the bottom-based y back into a top-based one. viewSize has had its sides
            // swapped by now if a landscape case ran above.
            caretRect_.origin.y = viewSize.height - (caretRect_.origin.y + caretRect_.size.height +
                                                     static_cast<int>(kSmallSystemFontSize));
            caretRect_.size.height = 0;
            isKeyboardShown_ = true;
            break;
        case host::KeyboardNotification::WILL_HIDE:
            dispatcher->dispatchKeyboardWillHide(info);
            break;
        case host::KeyboardNotification::DID_HIDE:
            caretRect_ = Rect::ZERO;
            dispatcher->dispatchKeyboardDidHide(info);
            isKeyboardShown_ = false;
            break;
    }
}

void EMEAGLView::doAnimationWhenKeyboardMoveWithDuration(float duration, float distance) {
    GLView* glview = directorGLView();
    float scaleY = glview ? glview->getScaleY() : 1.0f;
    // Design units become pixels, then points: a distance of 100 at view scale 3 and content scale
    // 2 moves the view by 150. Negative distances count as 0.
    float d = std::max(distance, 0.0f) * scaleY / contentScaleFactor_;
    // The host's view does not animate: the frame takes its end position at once.
    Rect frame = originalRect_;
    switch (systemVersion() >= 8.0 ? kPortrait : interfaceOrientation()) {
        case kPortrait:
            frame.origin.y -= d;
            break;
        case kUpsideDown:
            frame.origin.y += d;
            break;
        case kLandscapeRight:
            frame.origin.x += d;
            break;
        case kLandscapeLeft:
            frame.origin.x -= d;
            break;
        default:
            return;
    }
    frame_ = frame;
}

void EMEAGLView::doAnimationWhenAnotherEditBeClicked() {
    if (!keyboardShowNotification_) return;
    // A copy is needed because the WILL_SHOW case replaces keyboardShowNotification_, and the
    // references passed below must not point into the object it frees.
    StoredKeyboardNotification stored = *keyboardShowNotification_;
    keyboardNotification(host::KeyboardNotification::WILL_SHOW, stored.begin, stored.end, stored.duration);
}

// Scales by the ratio of surface to bounds, not by contentScaleFactor_, so it follows the
// allocated size. With bounds 320 wide from 0 and a surface of 640, x 80 maps to 160.
Vec2 EMEAGLView::convertPointFromViewToSurface(const Vec2& point) const {
    Rect b = bounds();
    return Vec2((point.x - b.origin.x) / b.size.width * size_.width,
                (point.y - b.origin.y) / b.size.height * size_.height);
}

Rect EMEAGLView::convertRectFromViewToSurface(const Rect& rect) const {
    Rect b = bounds();
    // The origin is shifted by the bounds' origin before scaling; the size is a length, so it is
    // only scaled.
    return Rect((rect.origin.x - b.origin.x) / b.size.width * size_.width,
                (rect.origin.y - b.origin.y) / b.size.height * size_.height,
                rect.size.width * size_.width / b.size.width, rect.size.height * size_.height / b.size.height);
}

} // namespace ember
