/*
 * Runs the engine's main loop from a display link and measures the time between ticks. Starting
 * the loop or changing the interval replaces the link and resets the time base; each tick then
 * goes through doCaller(), which makes the view's GL context current and passes the elapsed
 * seconds to EngineLoop. Host notifications pause and resume the ticks without touching the link.
 */
#include "ember/platform/ios/EMDirectorCaller.h"

#include <GLES2/gl2.h>

#include "ember/core/EngineLoop.h"
#include "ember/platform/GLView.h"
#include "ember/platform/ios/EMEAGLView.h"

namespace ember {

namespace {
EMDirectorCaller* s_sharedDirectorCaller = nullptr;
}

EMDirectorCaller* EMDirectorCaller::sharedDirectorCaller() {
    if (!s_sharedDirectorCaller) s_sharedDirectorCaller = new EMDirectorCaller();
    return s_sharedDirectorCaller;
}

void EMDirectorCaller::destroy() {
    if (!s_sharedDirectorCaller) return;
    s_sharedDirectorCaller->stopMainLoop();
    delete s_sharedDirectorCaller;
    s_sharedDirectorCaller = nullptr;
}

EMDirectorCaller::EMDirectorCaller() {
    // A host starts active; it reports resigning and becoming active again.
    isAppActive_ = true;
    if (host::Host* platform = host::Host::get()) platform->addAppObserver(this);
    interval_ = 1;
}

EMDirectorCaller::~EMDirectorCaller() {
    if (host::Host* platform = host::Host::get()) platform->removeAppObserver(this);
    if (displayLink_) displayLink_->invalidate();
}

void EMDirectorCaller::appNotification(host::AppNotification which) {
    if (which == host::AppNotification::DID_BECOME_ACTIVE)
        appDidBecomeActive();
    else if (which == host::AppNotification::WILL_RESIGN_ACTIVE)
        appDidBecomeInactive();
}

void EMDirectorCaller::appDidBecomeActive() {
    // Ticks skipped while inactive do not update lastDisplayTime_, so without this reset the first
    // frame back would be given the whole pause as its time step.
    initLastDisplayTime();
    isAppActive_ = true;
}

void EMDirectorCaller::appDidBecomeInactive() { isAppActive_ = false; }

void EMDirectorCaller::startMainLoop() {
    // Drops any earlier link first, so two links never drive the loop at once.
    stopMainLoop();
    displayLink_ = std::make_unique<host::HostDisplayLink>([this](host::HostDisplayLink& link) { doCaller(link); });
    displayLink_->setFrameInterval(interval_);
    displayLink_->addToRunLoop();
    // The first tick measures from here, not from the clock's origin.
    initLastDisplayTime();
}

void EMDirectorCaller::stopMainLoop() {
    if (displayLink_) displayLink_->invalidate();
    displayLink_.reset();
}

// Also starts the loop if it was stopped. An interval of 1/30 second gives 2, a tick on every
// second refresh at 60 Hz.
void EMDirectorCaller::setAnimationInterval(double intervalNew) {
    stopMainLoop();
    interval_ = static_cast<int>(intervalNew * 60.0);
    displayLink_ = std::make_unique<host::HostDisplayLink>([this](host::HostDisplayLink& link) { doCaller(link); });
    displayLink_->setFrameInterval(interval_);
    displayLink_->addToRunLoop();
    // The first tick measures from here, not from the clock's origin.
    initLastDisplayTime();
}

void EMDirectorCaller::doCaller(host::HostDisplayLink& sender) {
    if (!isAppActive_) return;
    EngineLoop* loop = EngineLoop::get();
    GLView* glview = GLView::getCurrent();
    auto* view = glview ? static_cast<EMEAGLView*>(glview->getEAGLView()) : nullptr;
    host::HostGLContext* context = view ? view->context() : nullptr;
    if (context && !context->isCurrent()) {
        // Submits the commands pending in the context that is current now, before another one
        // takes its place.
        glFlush();
        context->makeCurrent();
    }
    double dt = sender.getTimestamp() - lastDisplayTime_;
    lastDisplayTime_ = sender.getTimestamp();
    if (loop) loop->mainLoop(static_cast<float>(dt));
}

void EMDirectorCaller::initLastDisplayTime() {
    host::Host* platform = host::Host::get();
    double now = platform ? platform->getMonotonicTime() : 0.0;
    // Sets the base one frame back, so the first tick does not see a step near zero. With
    // interval_ 2 and the clock at 10.0, the base is about 9.967.
    lastDisplayTime_ = now - interval_ * (1.0 / 60.0);
}

} // namespace ember
