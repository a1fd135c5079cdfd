#include "support/OffscreenStage.h"

#include <cstdlib>
#include <string>

#include "ember/core/AutoreleasePool.h"
#include "ember/platform/Configuration.h"
#include "ember/director/Director.h"
#include "ember/renderer/Renderer.h"
#include "ember/scene/Node.h"
#include "ember/platform/GLView.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramStateCache.h"
#include "ember/renderer/GLStateCache.h"

using namespace ember;

namespace testing_support {

namespace {

// A view presenting nothing: frames stay in the frame buffer the test bound.
class OffscreenView : public GLView {
public:
    void end() override { release(); }
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override { ++presented; }
    void setIMEKeyboardState(bool) override {}
    int presented = 0;
};

} // namespace

void OffscreenStage::SetUp() {
    gl = std::make_unique<HeadlessGL>(_width, _height);
    ASSERT_TRUE(gl->isReady()) << "no headless GL context";
    gl->bind();
    // Programs compiled by earlier tests belong to another context, or to none.
    GLProgramStateCache::destroyInstance();
    GLProgramCache::destroyInstance();
    glStateInvalidateCache();
    director = Director::getInstance();
    auto* offscreen = new OffscreenView();
    offscreen->setFrameSize(static_cast<float>(_width), static_cast<float>(_height));
    offscreen->setDesignResolutionSize(static_cast<float>(_width), static_cast<float>(_height),
                                       ResolutionPolicy::SHOW_ALL);
    director->setOpenGLView(offscreen);
    offscreen->release(); // the director holds it now
    view = offscreen;
}

void OffscreenStage::TearDown() {
    if (director && director->getOpenGLView()) {
        // What the test let go of goes first: a label still in the pool at the purge would keep
        // its font atlas cached past the font's end, and the next test would draw with it.
        PoolManager::getInstance()->getCurrentPool()->clear();
        director->end();
        director->mainLoop(); // purges the engine and ends the view
    }
    PoolManager::getInstance()->getCurrentPool()->clear();
    director = nullptr;
    view = nullptr;
    gl.reset();
}

void OffscreenStage::frame(float dt) { director->mainLoop(dt); }

void OffscreenStage::undrawnFrames(int count, float dt) {
    ember::Renderer* renderer = director->getRenderer();
    for (int i = 0; i < count; ++i) {
        renderer->setDrawing(i == count - 1);
        director->mainLoop(dt);
    }
    renderer->setDrawing(true);
}

std::array<uint8_t, 4> OffscreenStage::pixelAt(int x, int y) const { return gl->pixel(x, _height - 1 - y); }

int OffscreenStage::presentedFrames() const { return static_cast<OffscreenView*>(view)->presented; }

::testing::AssertionResult rgbaNear(const std::array<uint8_t, 4>& actual, const std::array<uint8_t, 4>& expected,
                                    int tolerance) {
    for (int i = 0; i < 4; ++i) {
        if (std::abs(actual[i] - expected[i]) > tolerance) {
            return ::testing::AssertionFailure()
                   << "pixel (" << int(actual[0]) << ", " << int(actual[1]) << ", " << int(actual[2]) << ", "
                   << int(actual[3]) << ") expected (" << int(expected[0]) << ", " << int(expected[1]) << ", "
                   << int(expected[2]) << ", " << int(expected[3]) << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

void OffscreenStage::tapDesignPoint(const ember::Vec2& point) {
    const ember::Size design = view->getDesignResolutionSize();
    intptr_t id = 1;
    float x = point.x * static_cast<float>(width()) / design.width;
    float y = static_cast<float>(height()) - point.y * static_cast<float>(height()) / design.height;
    view->handleTouchesBegin(1, &id, &x, &y);
    view->handleTouchesEnd(1, &id, &x, &y);
}

void OffscreenStage::tapCentreOf(const ember::Node* node) {
    ASSERT_NE(node, nullptr);
    tapDesignPoint(
        node->convertToWorldSpace(ember::Vec2(node->getContentSize().width / 2.0f, node->getContentSize().height / 2.0f)));
}

} // namespace testing_support
