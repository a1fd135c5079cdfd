// The engine ends and starts again in one process, each time with a new GL context.
#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ember/director/Director.h"
#include "ember/platform/host/HostPixels.h"
#include "ember/platform/host/headless/HeadlessHost.h"
#include "ember/platform/ios/EMDirectorCaller.h"
#include "ember/renderer/GeometryBuffer.h"
#include "support/HeadlessEngine.h"

using namespace ember;

namespace {

std::unique_ptr<GeometryBuffer> makeQuad() {
    static const float corners[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    static const unsigned short indices[] = {0, 1, 2, 3, 2, 1};
    auto quad = std::make_unique<GeometryBuffer>();
    quad->create({{0, 3, GL_FLOAT, false, 0}}, 12, corners, sizeof(corners), GL_STATIC_DRAW, indices, sizeof(indices));
    return quad;
}

} // namespace

TEST(DirectorRestartTest, EachStartDrawsAndNothingOfAnEarlierContextIsTouched) {
    constexpr int kWidth = HeadlessEngine::kWidth, kHeight = HeadlessEngine::kHeight;
    // A node's buffer kept past its engine: made at the same point of each start, so its
    // names are those the next start's buffer gets.
    std::unique_ptr<GeometryBuffer> kept;
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        host::HeadlessHost host{host::HeadlessHost::Clock::MANUAL};
        host::Host::set(&host);
        ASSERT_TRUE(host.openScreen(kWidth, kHeight));
        TestApplication app;
        app.clearColor = Color4F(start / 2.0f, 0.5f, 1.0f - start / 2.0f, 1.0f);
        app.run();
        Director* director = Director::getInstance();
        ASSERT_NE(director->getOpenGLView(), nullptr);

        std::unique_ptr<GeometryBuffer> fresh = makeQuad();
        ASSERT_TRUE(fresh->isValid());
        if (kept) {
            EXPECT_FALSE(kept->isValid()) << "a buffer of the last context is empty";
            kept.reset();
        }
        EXPECT_TRUE(glIsBuffer(fresh->getVertexBufferId())) << "giving up an old buffer left this one alone";
        EXPECT_TRUE(glIsBuffer(fresh->getIndexBufferId()));
        kept = std::move(fresh);

        for (int i = 0; i < 3; ++i) host.advance(1.0 / 60);
        const std::vector<uint8_t> pixels = host::readFramebufferPixels(kWidth, kHeight);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
        const size_t middle = (static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2) * 4;
        EXPECT_NEAR(pixels[middle], start * 255 / 2, 2);
        EXPECT_NEAR(pixels[middle + 1], 128, 2);
        EXPECT_NEAR(pixels[middle + 2], 255 - start * 255 / 2, 2);

        director->end();
        director->mainLoop();
        EMDirectorCaller::destroy();
        host::Host::set(nullptr);
    }
    kept.reset();
}
