/*
 * Runs the engine on a headless host whose clock and display refreshes move only when a test moves
 * them, then checks the pixels, the frames drawn, the delta time and the native formats that
 * result. The FrameLoop tests call launch() first, then host.stepRefreshes(), and read the outcome
 * from framesDrawn(), the Director or the native view. The two plain tests start no engine: one
 * sets up a host of its own, the other works on static GLView and GLViewImpl state. The
 * environment, the current host and those statics are shared by the whole process, so their order
 * and clean-up matter.
 */
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/HeadlessEngine.h"
#include "ember/platform/host/HostPixels.h"
#include "ember/platform/ios/EMDirectorCaller.h"
#include "ember/platform/ios/EMES2Renderer.h"
#include "ember/platform/ios/EMEAGLView.h"
#include "ember/platform/ios/GLViewImpl.h"

using namespace ember;

namespace {
// Gives null while the Director has no GL view. The cast is unchecked, so callers test the result
// before using it.
EMEAGLView* nativeView() {
    GLView* view = Director::getInstance()->getOpenGLView();
    return view ? static_cast<EMEAGLView*>(view->getEAGLView()) : nullptr;
}
} // namespace

using FrameLoop = HeadlessEngine;

TEST_F(FrameLoop, DirectorLoopClearsTheFrameToTheClearColour) {
    ASSERT_TRUE(launch());
    host.stepRefreshes(3);
    EMEAGLView* view = nativeView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->surfaceSize().width, kWidth);
    EXPECT_EQ(view->surfaceSize().height, kHeight);
    EXPECT_GE(host.getPresentedFrames(), 3);

    // The read takes only a size, so the framebuffer bound here decides whose pixels come back.
    glBindFramebuffer(GL_FRAMEBUFFER, view->renderer()->defaultFrameBuffer());
    std::vector<uint8_t> pixels = host::readFramebufferPixels(kWidth, kHeight);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
    // Samples the first, a middle and the last pixel. At four bytes a pixel, each i must be a
    // multiple of 4 to start on red, which holds for the middle one as long as the pixel count is
    // even. The expected 51, 102 and 153 are 0.2, 0.4 and 0.6 of 255, with one step left for
    // rounding.
    for (size_t i : {size_t(0), pixels.size() / 2, pixels.size() - 4}) {
        EXPECT_NEAR(pixels[i + 0], 51, 1);
        EXPECT_NEAR(pixels[i + 1], 102, 1);
        EXPECT_NEAR(pixels[i + 2], 153, 1);
        EXPECT_EQ(pixels[i + 3], 255);
    }
}

TEST_F(FrameLoop, FrameIntervalFollowsTheRequestedAnimationInterval) {
    ASSERT_TRUE(launch());
    EMDirectorCaller* caller = EMDirectorCaller::sharedDirectorCaller();
    EXPECT_EQ(caller->interval(), 1);
    host.stepRefreshes(2);

    struct Step {
        float seconds;
        int interval;
    };
    // The interval is the requested time counted in refreshes of 1/60 s: 1/30 s gives 2, 0.25 s
    // gives 15, 1/60 s gives 1.
    for (Step step : {Step{1.0f / 30, 2}, Step{0.25f, 15}, Step{1.0f / 60, 1}}) {
        Director::getInstance()->setAnimationInterval(step.seconds);
        EXPECT_EQ(caller->interval(), step.interval) << step.seconds;
        host.stepRefreshes(step.interval); // the restart frame has dt 0
        unsigned before = framesDrawn();
        // stepRefreshes() returns how many times the display link fired, not how many refreshes
        // passed: at interval 15, 45 refreshes give 3.
        EXPECT_EQ(host.stepRefreshes(3 * step.interval), 3);
        EXPECT_EQ(framesDrawn() - before, 3u);
        EXPECT_NEAR(Director::getInstance()->getDeltaTime(), step.interval / 60.0, 1e-4);
    }
}

// The first frame has no earlier one to measure from. If its time were taken from the clock's
// start, the delta would be some 3320 s instead of 1/60 to 2/60 s.
TEST_F(FrameLoop, FirstFrameTakesOneIntervalHoweverLongTheClockHasRun) {
    host.advance(3320.0); // a machine up for an hour before the game starts
    ASSERT_TRUE(launch());
    ASSERT_EQ(host.stepRefreshes(1), 1);
    EXPECT_GE(Director::getInstance()->getDeltaTime(), 1.0 / 60 - 1e-4);
    EXPECT_LE(Director::getInstance()->getDeltaTime(), 2.0 / 60 + 1e-4);
}

TEST_F(FrameLoop, PausedDirectorDrawsFourTimesASecond) {
    ASSERT_TRUE(launch());
    host.stepRefreshes(2);
    Director::getInstance()->pause();
    // Pausing stretches the interval to 15 refreshes, so the 60 stepped below draw 60 / 15 = 4
    // frames. Resuming must bring back the interval of 1 that was set before.
    EXPECT_EQ(EMDirectorCaller::sharedDirectorCaller()->interval(), 15);
    unsigned before = framesDrawn();
    host.stepRefreshes(60);
    EXPECT_EQ(framesDrawn() - before, 4u);
    Director::getInstance()->resume();
    EXPECT_EQ(EMDirectorCaller::sharedDirectorCaller()->interval(), 1);
}

// Refreshes and clock both move on while the app is inactive, yet nothing may be drawn, and the
// first frame afterwards must not count the gap in its delta.
TEST_F(FrameLoop, InactivePeriodIsNotReportedAsFrameTime) {
    ASSERT_TRUE(launch());
    host.stepRefreshes(2);
    host.deliverAppNotification(host::AppNotification::WILL_RESIGN_ACTIVE);
    unsigned before = framesDrawn();
    host.stepRefreshes(10);
    host.advance(5.0);
    EXPECT_EQ(framesDrawn(), before);

    host.deliverAppNotification(host::AppNotification::DID_BECOME_ACTIVE);
    host.stepRefreshes(1);
    EXPECT_EQ(framesDrawn(), before + 1);
    // About one frame interval (up to the refresh that follows), never the five seconds away.
    EXPECT_GE(Director::getInstance()->getDeltaTime(), 1.0 / 60 - 1e-4);
    EXPECT_LE(Director::getInstance()->getDeltaTime(), 2.0 / 60 + 1e-4);
}

// The hooks are compared as a whole list, so a hook that is called twice or out of order fails as
// well. After the return, five refreshes must draw five frames: none is lost to restarting.
TEST_F(FrameLoop, BackgroundAndForegroundReachTheApplicationHooks) {
    ASSERT_TRUE(launch());
    host.stepRefreshes(2);
    host.deliverAppNotification(host::AppNotification::DID_ENTER_BACKGROUND);
    unsigned before = framesDrawn();
    host.stepRefreshes(5);
    EXPECT_EQ(framesDrawn(), before); // the game stopped the animation
    host.deliverAppNotification(host::AppNotification::WILL_ENTER_FOREGROUND);
    host.stepRefreshes(5);
    EXPECT_EQ(framesDrawn(), before + 5);
    EXPECT_EQ(app.hooks, (std::vector<std::string>{"background", "foreground"}));
}

// run() returns 0 here too, so the missing display link is what shows that no loop was started.
TEST_F(FrameLoop, FailedLaunchGetsNoDisplayLink) {
    app.launchSucceeds = false;
    EXPECT_EQ(app.run(), 0);
    EXPECT_FALSE(host.hasScheduledDisplayLink());
}

TEST(Application, LanguageComesFromThePreferredLocale) {
    struct Case {
        const char* locale;
        const char* code;
        LanguageType language;
    };
    host::HeadlessHost host;
    host::Host::set(&host);
    TestApplication app;
    // A later setenv may invalidate the pointer getenv returned, so the value is copied at once;
    // afterwards the pointer only tells whether the variable was set.
    const char* saved = std::getenv("LANGUAGE");
    std::string restore = saved ? saved : "";
    // The code is the part before the underscore, or the whole string when there is none, as with
    // "ru". "sv" keeps its own code while its language falls back to ENGLISH.
    for (Case c : {Case{"pt_BR", "pt", LanguageType::PORTUGUESE}, Case{"nb_NO", "nb", LanguageType::NORWEGIAN},
                   Case{"sv_SE", "sv", LanguageType::ENGLISH}, Case{"zh_CN", "zh", LanguageType::CHINESE},
                   Case{"ru", "ru", LanguageType::RUSSIAN}}) {
        setenv("LANGUAGE", c.locale, 1);
        EXPECT_STREQ(app.getCurrentLanguageCode(), c.code) << c.locale;
        EXPECT_EQ(app.getCurrentLanguage(), c.language) << c.locale;
    }
    // An unset variable differs from an empty one, so each is put back in its own way.
    if (saved)
        setenv("LANGUAGE", restore.c_str(), 1);
    else
        unsetenv("LANGUAGE");
    EXPECT_EQ(app.getTargetPlatform(), ApplicationProtocol::Platform::IPHONE);
    EXPECT_FALSE(app.openURL("file:///etc/passwd"));
    // The current host is a local of this test and must be withdrawn before it is destroyed.
    host::Host::set(nullptr);
}

TEST(GLViewImpl, ContextAttributesChooseTheNativeFormats) {
    struct Case {
        GLContextAttrs attrs;
        const char* pixelFormat;
        unsigned depthFormat;
    };
    // These are starting values that the first case is expected to keep: 8, 8, 8, 0 colour bits
    // and 16 depth bits without stencil change neither format. The last case shows the same from
    // the other side: its 16 depth bits leave the 0 of the case before.
    GLViewImpl::nativePixelFormat = EMEAGLView::kEAGLColorFormatRGB565;
    GLViewImpl::nativeDepthFormat = GL_DEPTH_COMPONENT16;
    // Each case starts from the formats the one before left.
    for (Case c : {Case{{8, 8, 8, 0, 16, 0, 0}, EMEAGLView::kEAGLColorFormatRGB565, GL_DEPTH_COMPONENT16},
                   Case{{8, 8, 8, 8, 24, 8, 0}, EMEAGLView::kEAGLColorFormatRGBA8, GL_DEPTH24_STENCIL8_OES},
                   Case{{5, 6, 5, 0, 0, 0, 0}, EMEAGLView::kEAGLColorFormatRGB565, 0},
                   Case{{4, 4, 4, 4, 16, 0, 2}, EMEAGLView::kEAGLColorFormatRGB565, 0}}) {
        GLView::setGLContextAttrs(c.attrs);
        GLViewImpl::convertAttrs();
        EXPECT_EQ(GLViewImpl::nativePixelFormat, c.pixelFormat);
        EXPECT_EQ(GLViewImpl::nativeDepthFormat, c.depthFormat);
        EXPECT_EQ(GLViewImpl::nativeSampleCount, c.attrs.multisamplingCount);
    }
    // The attributes are static, so the last case's 4, 4, 4, 4, 16, 0, 2 would otherwise stay set
    // for tests that run later.
    GLContextAttrs defaults = {8, 8, 8, 8, 24, 8, 0};
    GLView::setGLContextAttrs(defaults);
}

TEST_F(FrameLoop, DefaultAttributesGiveAPackedDepthStencilBuffer) {
    ASSERT_TRUE(launch());
    host.stepRefreshes(1);
    EMEAGLView* view = nativeView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->pixelFormat(), EMEAGLView::kEAGLColorFormatRGBA8);
    // The attachment queries below answer for the bound framebuffer, so the view's own has to be
    // bound first.
    glBindFramebuffer(GL_FRAMEBUFFER, view->renderer()->defaultFrameBuffer());
    GLint depth = 0, stencil = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &depth);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &stencil);
    // Zero would mean nothing is attached. Without this check, two missing attachments would pass
    // as one shared buffer in the last comparison, where equal names prove the buffer is packed.
    EXPECT_NE(depth, 0);
    EXPECT_EQ(static_cast<unsigned>(depth), view->renderer()->depthBuffer());
    EXPECT_EQ(depth, stencil);
}
