/*
 * Connects the engine's GL view to one native EMEAGLView, held as an untyped pointer. The
 * factories either wrap a view the caller already has or make one: create asks the host for the
 * screen bounds and goes on through initWithRect, which converts the context attributes, makes the
 * view and adds it to the window. Later calls are forwarded to that view and tolerate its absence.
 * end() cuts the link and gives up a reference, so the object must not be used after it.
 */
#include "ember/platform/ios/GLViewImpl.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <new>

#include "ember/platform/host/Host.h"
#include "ember/platform/ios/EMDirectorCaller.h"
#include "ember/platform/ios/EMEAGLView.h"

namespace ember {

// These defaults also serve as the fallback when convertAttrs meets a combination it does not
// know.
std::string GLViewImpl::nativePixelFormat = EMEAGLView::kEAGLColorFormatRGB565;
unsigned GLViewImpl::nativeDepthFormat = GL_DEPTH_COMPONENT16;
int GLViewImpl::nativeSampleCount = 0;

// The new object is autoreleased, so a caller that wants to keep it must retain it. A failed init
// deletes it and returns null.
GLViewImpl* GLViewImpl::createWithEAGLView(void* eaglview) {
    auto* ret = new (std::nothrow) GLViewImpl();
    if (ret && ret->initWithEAGLView(eaglview)) {
        ret->autorelease();
        return ret;
    }
    delete ret;
    return nullptr;
}

GLViewImpl* GLViewImpl::create(const std::string& viewName) {
    auto* ret = new (std::nothrow) GLViewImpl();
    if (ret && ret->initWithFullScreen(viewName)) {
        ret->autorelease();
        return ret;
    }
    delete ret;
    return nullptr;
}

GLViewImpl* GLViewImpl::createWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor) {
    auto* ret = new (std::nothrow) GLViewImpl();
    if (ret && ret->initWithRect(viewName, rect, frameZoomFactor)) {
        ret->autorelease();
        return ret;
    }
    delete ret;
    return nullptr;
}

GLViewImpl* GLViewImpl::createWithFullScreen(const std::string& viewName) { return create(viewName); }

// Unmatched attributes leave the earlier value in place: 24 depth bits with 0 stencil bits match
// neither case, so nativeDepthFormat stays at GL_DEPTH_COMPONENT16 if nothing has changed it.
void GLViewImpl::convertAttrs() {
    GLContextAttrs attrs = GLView::getGLContextAttrs();
    if (attrs.redBits == 8 && attrs.greenBits == 8 && attrs.blueBits == 8 && attrs.alphaBits == 8)
        nativePixelFormat = EMEAGLView::kEAGLColorFormatRGBA8;
    else if (attrs.redBits == 5 && attrs.greenBits == 6 && attrs.blueBits == 5 && attrs.alphaBits == 0)
        nativePixelFormat = EMEAGLView::kEAGLColorFormatRGB565;

    if (attrs.depthBits == 24 && attrs.stencilBits == 8)
        nativeDepthFormat = GL_DEPTH24_STENCIL8_OES;
    else if (attrs.depthBits == 0 && attrs.stencilBits == 0)
        nativeDepthFormat = 0;

    nativeSampleCount = attrs.multisamplingCount;
}

bool GLViewImpl::initWithEAGLView(void* eaglview) {
    _eaglview = eaglview;
    auto* view = static_cast<EMEAGLView*>(eaglview);
    if (!view) return false;
    // The design resolution starts out equal to the surface size.
    _screenSize.width = _designResolutionSize.width = static_cast<float>(view->getWidth());
    _screenSize.height = _designResolutionSize.height = static_cast<float>(view->getHeight());
    return true;
}

bool GLViewImpl::initWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor) {
    // Has to run first, since the next line reads the static formats it sets.
    convertAttrs();
    EMEAGLView* view = EMEAGLView::viewWithFrame(rect, nativePixelFormat, nativeDepthFormat, false, nullptr, false, 0);
    if (!view) return false;
    // Multiple touch is always on for the host's view.
    view->addToWindow();
    _eaglview = view;
    _screenSize.width = _designResolutionSize.width = static_cast<float>(view->getWidth());
    _screenSize.height = _designResolutionSize.height = static_cast<float>(view->getHeight());
    return true;
}

bool GLViewImpl::initWithFullScreen(const std::string& viewName) {
    host::Host* platform = host::Host::get();
    if (!platform) return false;
    host::HostRect bounds = platform->getScreenBounds();
    Rect rect(static_cast<float>(bounds.x), static_cast<float>(bounds.y), static_cast<float>(bounds.width),
              static_cast<float>(bounds.height));
    return initWithRect(viewName, rect, 1.0f);
}

bool GLViewImpl::setContentScaleFactor(float contentScaleFactor) {
    auto* view = static_cast<EMEAGLView*>(_eaglview);
    _scaleX = _scaleY = contentScaleFactor;
    // Asks for a layout pass, in which the view lays its surface out again.
    if (view) view->setNeedsLayout();
    return true;
}

float GLViewImpl::getContentScaleFactor() const {
    auto* view = static_cast<EMEAGLView*>(_eaglview);
    // With no view the factor is 1, so isRetinaDisplay answers false.
    return view ? view->contentScaleFactor() : 1.0f;
}

void GLViewImpl::end() {
    EMDirectorCaller::destroy();
    // Removal destroys the native view, so the pointer is cleared at once and isOpenGLReady turns
    // false.
    if (auto* view = static_cast<EMEAGLView*>(_eaglview)) view->removeFromSuperview();
    _eaglview = nullptr;
    // Last, because it may delete this object.
    release();
}

bool GLViewImpl::isOpenGLReady() { return _eaglview != nullptr; }

void GLViewImpl::swapBuffers() {
    if (auto* view = static_cast<EMEAGLView*>(_eaglview)) view->swapBuffers();
}

void GLViewImpl::setIMEKeyboardState(bool open) {
    auto* view = static_cast<EMEAGLView*>(_eaglview);
    if (!view) return;
    // The keyboard follows the first responder: gaining that status opens it, resigning closes it.
    if (open)
        view->becomeFirstResponder();
    else
        view->resignFirstResponder();
}

Rect GLViewImpl::getSafeAreaRect() const {
    // The host's screen has no notch or rounded corners: all of it is safe.
    return GLView::getSafeAreaRect();
}

} // namespace ember
