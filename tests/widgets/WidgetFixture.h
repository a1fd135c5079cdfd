/*
 * Gives the widget tests a running scene in an offscreen GL context, together with comparison
 * helpers that explain a mismatch and a widget that logs what happens to it. Tests inject touches
 * through the view, let frame() run the director's main loop, and then read pixels or the journal.
 * The GL context is made once for a suite, while the director's view, the scene and the image
 * folder are set up for each test. A fixture that overrides SetUp or TearDown has to call the base
 * one: first in SetUp, because the folder and scene come from there, and last in TearDown, because
 * it ends the director.
 */
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include <fstream>

#include "ember/core/AutoreleasePool.h"
#include "ember/platform/Configuration.h"
#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/GLView.h"
#include "ember/renderer/TextureCache.h"
#include "ember/scene/Scene.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/widgets/Widget.h"
#include "support/Colours.h"
#include "support/HeadlessGL.h"
#include "support/ImageFixtures.h"
#include "support/TestPaths.h"

namespace widget_test {

using Journal = std::vector<std::string>;

using Colour = testing_support::Rgba;
using testing_support::kBlack;
using testing_support::kBlue;
using testing_support::kGreen;
using testing_support::kRed;

// Every channel within 8 of the expected one: the driver's blending rounds.
inline ::testing::AssertionResult sameColour(const Colour& actual, const Colour& expected) {
    // The differences are taken as absolute values: against 255, a channel of 248 passes (7 off)
    // and one of 246 fails (9 off).
    for (int i = 0; i < 4; ++i)
        if (std::abs(actual[i] - expected[i]) > 8)
            return ::testing::AssertionFailure() << "colour " << int(actual[0]) << "," << int(actual[1]) << ","
                                                 << int(actual[2]) << "," << int(actual[3]);
    return ::testing::AssertionSuccess();
}

// Red, green and blue within 8; alpha is not compared.
inline ::testing::AssertionResult near(const Colour& actual, const Colour& expected) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(actual[i] - expected[i]) > 8)
            return ::testing::AssertionFailure()
                   << "colour " << int(actual[0]) << "," << int(actual[1]) << "," << int(actual[2]);
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult near(float actual, float expected, float tolerance = 0.01f) {
    // The tolerance is absolute, not relative. A NaN fails, because comparing it with the
    // tolerance is false.
    if (std::fabs(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << ", expected " << expected;
}

inline ::testing::AssertionResult sameRect(const ember::Rect& actual, const ember::Rect& expected) {
    // Position and size must each agree to less than a thousandth, so small rounding in layout
    // sums is accepted.
    auto close = [](float a, float b) { return std::fabs(a - b) < 1e-3f; };
    if (close(actual.origin.x, expected.origin.x) && close(actual.origin.y, expected.origin.y) &&
        close(actual.size.width, expected.size.width) && close(actual.size.height, expected.size.height))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rect (" << actual.origin.x << ", " << actual.origin.y << ", "
                                         << actual.size.width << ", " << actual.size.height << ")";
}

// One touch step: a point in GL coordinates and the time (ms) it happens at.
struct Step {
    float x, y;
    int64_t ms;
};

inline ::testing::AssertionResult sameSize(const ember::Size& actual, const ember::Size& expected) {
    // An exact comparison with no tolerance, meant for sizes that are copied or are whole numbers;
    // 20 and 20.001 differ here.
    if (actual.width == expected.width && actual.height == expected.height) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "size " << actual.width << " x " << actual.height << ", expected "
                                         << expected.width << " x " << expected.height;
}

// A view drawing into the frame buffer of the test's headless context.
class OffscreenView : public ember::GLView {
public:
    // There is no window to close, so ending the view just gives up one reference.
    void end() override { release(); }
    bool isOpenGLReady() override { return true; }
    // Nothing is swapped, so the frame stays where pixelAt() reads it.
    void swapBuffers() override {}
    // Only remembers the last request, which lets a test see whether a field asked for the
    // keyboard.
    void setIMEKeyboardState(bool open) override { keyboardOpen = open; }

    bool keyboardOpen = false;
};

// A widget that writes its looks, its intercepted phases and its callbacks to a journal.
class RecordingWidget : public ember::ui::Widget {
public:
    static RecordingWidget* create(const std::string& name, Journal* journal,
                                   ember::Size rendererSize = ember::Size(-1, -1)) {
        auto* widget = new RecordingWidget();
        // The fields are filled before init(), so overrides reached from there find them set. The
        // journal is borrowed and must outlive the widget; the widget itself is autoreleased, so
        // add it to a parent or retain it before the next frame.
        widget->_journal = journal;
        widget->_rendererSize = rendererSize;
        widget->setName(name);
        widget->init();
        widget->autorelease();
        return widget;
    }

    // Records touch and click callbacks too.
    void recordCallbacks() {
        addTouchEventListener([this](ember::Ref* sender, TouchEventType type) {
            // Entries read as owner, phase and sender: a widget "a" that gets type 0 from itself
            // writes "a.touch0:a".
            note("touch" + std::to_string(static_cast<int>(type)) + sender_(sender));
        });
        addClickEventListener([this](ember::Ref* sender) { note("click" + sender_(sender)); });
    }

    ember::Size getVirtualRendererSize() const override {
        // A negative width means that no size was given, and the base class then decides.
        return _rendererSize.width < 0 ? ember::ui::Widget::getVirtualRendererSize() : _rendererSize;
    }
    void interceptTouchEvent(TouchEventType type, ember::ui::Widget* sender, ember::Touch* touch) override {
        // Noted before the base class handles the event, so this entry comes ahead of those the
        // base handling may cause in other widgets.
        note("intercept" + std::to_string(static_cast<int>(type)) + sender_(sender));
        ember::ui::Widget::interceptTouchEvent(type, sender, touch);
    }

    int sizeChanges = 0;

protected:
    void onSizeChanged() override {
        ++sizeChanges;
        ember::ui::Widget::onSizeChanged();
    }
    void onPressStateChangedToNormal() override { note("normal"); }
    void onPressStateChangedToPressed() override { note("pressed"); }
    void onPressStateChangedToDisabled() override { note("disabled"); }
    // The copy of "a" is created as "a'" and shares the journal and the renderer size of its
    // model.
    ember::ui::Widget* createCloneInstance() override { return create(getName() + "'", _journal, _rendererSize); }

private:
    std::string sender_(ember::Ref* sender) const {
        // A sender that is null or is not a widget appears as "?".
        auto* widget = dynamic_cast<ember::ui::Widget*>(sender);
        return ":" + (widget ? widget->getName() : std::string("?"));
    }
    void note(const std::string& what) {
        // A widget without a journal works as usual and records nothing.
        if (_journal) _journal->push_back(getName() + "." + what);
    }

    Journal* _journal = nullptr;
    ember::Size _rendererSize;
};

// A running scene of kSize x kSize design points drawn into a headless context
// shared by the suite, with touches injected through the GL view as a device
// would deliver them, and a fresh folder of image files per test.
class WidgetSceneFixture : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    static void SetUpTestSuite() {
        s_gl = new testing_support::HeadlessGL(kSize, kSize);
        // Querying the GPU needs a live context. If there is none, the suite goes on and each
        // SetUp reports the failure.
        if (s_gl->isReady()) ember::Configuration::getInstance()->gatherGPUInfo();
    }
    static void TearDownTestSuite() {
        delete s_gl;
        s_gl = nullptr;
    }

    void SetUp() override {
        // On failure this returns with the view still null, which is how TearDown knows that there
        // is nothing to undo.
        ASSERT_TRUE(s_gl && s_gl->isReady()) << "no headless GL context";
        s_gl->bind();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = testing_support::makeTempDir(std::string("widgets_") + info->test_suite_name() + "_" + info->name());
        // File names repeat from test to test in different folders, so a cached lookup could lead
        // to the file of an earlier test.
        ember::FileUtils::getInstance()->purgeCachedEntries();
        ember::FileUtils::getInstance()->addSearchPath(dir, true);
        director = ember::Director::getInstance();
        view = new OffscreenView();
        // The frame and the design size are equal, so one design point is one pixel and touches
        // need no scaling.
        view->setFrameSize(kSize, kSize);
        view->setDesignResolutionSize(kSize, kSize, ember::ResolutionPolicy::SHOW_ALL);
        director->setOpenGLView(view);
        // The director keeps the view from here on; the pointer in the fixture is borrowed and is
        // valid until TearDown ends the director.
        view->release();
        scene = ember::Scene::create();
        // The fixture's own reference keeps the pointer valid even if a test replaces the scene.
        scene->retain();
        director->runWithScene(scene);
        frame();
    }

    void TearDown() override {
        if (!view) return;
        // Touch slots are process-wide: leave none taken for the next test.
        std::vector<intptr_t> ids;
        std::vector<float> zeros;
        // Cancels ids 1 to 20, so a test may use any of these and leave a touch unfinished.
        for (intptr_t id = 1; id <= 20; ++id) ids.push_back(id), zeros.push_back(0);
        view->handleTouchesCancel(static_cast<int>(ids.size()), ids.data(), zeros.data(), zeros.data());
        scene->release();
        ember::SpriteFrameCache::destroyInstance();
        // Textures are dropped while the director and the GL context still exist; end() only asks
        // for the shutdown, which the next main loop carries out.
        if (auto* textures = director->getTextureCache()) textures->removeAllTextures();
        director->end();
        director->mainLoop(); // purges the director with its scene and view
        // Comes last, to free objects autoreleased since the last cleared frame, such as widgets
        // that were never added to the scene.
        ember::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // An RGBA PNG whose pixel colour comes from the callable (x, y from the top-left).
    template <class Colour>
    std::string writePng(const std::string& name, int width, int height, Colour colourAt) const {
        image_fixtures::Bytes pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The callable may return any type that converts to four bytes, so both colour
                // constants and plain arrays work.
                std::array<uint8_t, 4> c = colourAt(x, y);
                pixels.insert(pixels.end(), c.begin(), c.end());
            }
        const auto bytes = image_fixtures::png(width, height, 6, 8, pixels);
        const std::string path = dir + "/" + name;
        // The stream is a temporary, so the file is closed and complete when the path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Draws one frame of the given length; the autorelease pool is cleared after it.
    void frame(float seconds = 1.f / 60) {
        // The context is bound again before each frame, in case something else was made current in
        // between.
        s_gl->bind();
        director->mainLoop(seconds);
    }

    // GL coordinates (origin bottom-left), as the widgets see them.
    void touch(char phase, float x, float y, intptr_t id = 1) {
        // The view expects y from the top, so a touch at y = 2 is passed on as 62. Pixel rows are
        // flipped with kSize - 1 - y instead, since they are indices: row 0 becomes 63.
        float vx = x, vy = kSize - y;
        switch (phase) {
            case 'b':
                view->handleTouchesBegin(1, &id, &vx, &vy);
                break;
            case 'm':
                view->handleTouchesMove(1, &id, &vx, &vy);
                break;
            case 'e':
                view->handleTouchesEnd(1, &id, &vx, &vy);
                break;
            case 'c':
                view->handleTouchesCancel(1, &id, &vx, &vy);
                break;
        }
    }
    void tap(float x, float y) {
        // Both phases arrive without a frame between them, so what the tap causes is seen before
        // any drawing.
        touch('b', x, y);
        touch('e', x, y);
    }

    // Pixel in GL coordinates (origin bottom-left).
    std::array<uint8_t, 4> pixelAt(int x, int y) const { return s_gl->pixel(x, kSize - 1 - y); }

    std::string dir;
    ember::Director* director = nullptr;
    OffscreenView* view = nullptr;
    ember::Scene* scene = nullptr;
    Journal journal;

private:
    // Shared by the fixtures derived from this class and set back to null after each suite, so the
    // next suite makes its own.
    static inline testing_support::HeadlessGL* s_gl = nullptr;
};

} // namespace widget_test
