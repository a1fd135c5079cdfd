/*
 * Checks what camera background brushes leave behind in the colour buffer, the depth buffer and
 * the GL state. OpenGL ES 2 cannot read depth back directly, so the fixture draws a red probe over
 * the whole view at a chosen depth: red means the probe was nearer than the stored depth, blue
 * means it was not. Each round clears to blue and a known depth, draws a brush, and then probes or
 * reads a pixel. The sky box test instead gives each face its own colour and watches the centre of
 * the view.
 */
#include "ember/scene/CameraBackgroundBrush.h"

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <fstream>
#include <set>

#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/renderer/GLCallCounter.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/scene/Camera.h"
#include "support/ImageFixtures.h"
#include "support/OffscreenStage.h"
#include "support/TestPaths.h"
#include "support/Colours.h"

using namespace ember;
using testing_support::rgbaNear;

namespace {

using testing_support::kBlue;
using testing_support::kRed;

class CameraBackgroundBrushTest : public testing_support::OffscreenStage {
protected:
    // Fills the view with red at clip depth z, passing only where it is nearer than the stored depth.
    void probeDepth(float z) {
        // No matrix is applied and w is 1, so u_z is the clip depth itself. Window depth is (z +
        // 1) / 2, so a probe at 0.9 lands at 0.95.
        static const char* vert =
            "attribute vec4 a_position; uniform float u_z;\n"
            "void main() { gl_Position = vec4(a_position.xy, u_z, 1.0); }\n";
        static const char* frag = "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
        // Compiled on first use and retained, because later calls in the same test use it again.
        if (!probe) {
            probe = GLProgram::createWithByteArrays(vert, frag);
            probe->retain();
        }
        static const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        probe->use();
        // Must follow use(), since glUniform1f acts on the current program.
        glUniform1f(glGetUniformLocation(probe->getProgram(), "u_z"), z);
        glStateEnableDepthTest(true);
        glStateDepthFunc(GL_LESS);
        // The probe must not write depth, or it would alter the very value it measures.
        glStateDepthMask(false);
        // Replaces the colour outright, so a passing probe gives pure red.
        glStateBlendFunc(GL_ONE, GL_ZERO);
        glStateEnableVertexAttribs(VERTEX_ATTRIB_FLAG_POSITION);
        // With no buffer bound, the last argument below is read as a pointer to the array;
        // otherwise it would be an offset into the bound buffer.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, corners);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glStateEnableDepthTest(false);
    }
    void clearTo(float depth) {
        gl->bind();
        glClearColor(0, 0, 1, 1);
        glClearDepthf(depth);
        // glClear obeys the depth mask, and the probe turns depth writes off. Without this line a
        // later clear would keep the old depth.
        glStateDepthMask(true);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override {
        // Still null in a test that never probes.
        if (probe) probe->release();
        OffscreenStage::TearDown();
    }

    GLProgram* probe = nullptr;
};

} // namespace

TEST_F(CameraBackgroundBrushTest, DepthBrushResetsDepthOnlyAndRestoresState) {
    struct Case {
        bool depthTest;
        GLenum func;
        bool depthWrite;
    };
    const Case cases[] = {
        {false, GL_LESS, false}, {true, GL_LEQUAL, true}, {true, GL_GREATER, false}, {false, GL_EQUAL, true}};
    Camera* camera = Camera::create();
    for (const Case& c : cases) {
        // Starts at 0.25, which would reject the probe at window depth 0.95 unless the brush
        // overwrites it.
        clearTo(0.25f);
        // Goes through the state cache rather than raw GL, so the brush can learn from the cache
        // which values to put back.
        glStateEnableDepthTest(c.depthTest);
        glStateDepthFunc(c.func);
        glStateDepthMask(c.depthWrite);
        glStencilMask(0x3);

        // Reset just before the call, and read before the glGet queries below, so only the brush's
        // own work is counted.
        GLCallCounter::reset();
        camera->clearBackground();
        EXPECT_EQ(GLCallCounter::get(GLCallCounter::GET_STATE), 0u) << "the brush reads depth from the state cache";

        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), c.depthTest ? GL_TRUE : GL_FALSE);
        GLint func = 0, stencilMask = 0;
        glGetIntegerv(GL_DEPTH_FUNC, &func);
        EXPECT_EQ(static_cast<GLenum>(func), c.func);
        GLboolean write = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &write);
        EXPECT_EQ(write, c.depthWrite ? GL_TRUE : GL_FALSE);
        glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
        // Unlike the depth state, the stencil write mask does not return to its earlier value: the
        // 0x3 set above ends as 0xFFFFF.
        EXPECT_EQ(stencilMask, 0xFFFFF);
        GLboolean colorMask[4] = {};
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
        // All four channels must be writable again, or later drawing would lose colour.
        EXPECT_TRUE(colorMask[0] && colorMask[1] && colorMask[2] && colorMask[3]);

        // Colours untouched; depth now at the far plane, so a far probe passes.
        EXPECT_TRUE(rgbaNear(pixelAt(3, 3), kBlue));
        probeDepth(0.9f);
        EXPECT_TRUE(rgbaNear(pixelAt(3, 3), kRed)) << "depth not reset, case func " << c.func;
        // A second point near the opposite corner shows that the brush covers the view and not
        // just one part.
        EXPECT_TRUE(rgbaNear(pixelAt(width() - 2, height() - 2), kRed));
    }
}

TEST_F(CameraBackgroundBrushTest, DepthBrushWritesItsOwnDepth) {
    // A brush at clip depth 0 (window depth 0.5): probes behind it fail, in front pass.
    auto* brush = CameraBackgroundBrush::createDepthBrush(0.0f);
    ASSERT_NE(brush, nullptr);
    // Clip depth 0.2 is window depth 0.6, behind 0.5, so blue stays. Clip depth -0.2 is 0.4, in
    // front, so red appears.
    for (auto [z, expected] : {std::pair{0.2f, kBlue}, std::pair{-0.2f, kRed}}) {
        clearTo(1.0f);
        brush->drawBackground(nullptr);
        probeDepth(z);
        EXPECT_TRUE(rgbaNear(pixelAt(10, 10), expected)) << z;
    }
}

TEST_F(CameraBackgroundBrushTest, SkyBoxShowsOnlyTheCamerasRotation) {
    const std::string dir = testing_support::makeTempDir("skybox_faces");
    const std::array<std::array<uint8_t, 3>, 6> colours = {
        {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}}};
    std::vector<std::string> faces;
    for (size_t i = 0; i < colours.size(); ++i) {
        image_fixtures::Bytes pixels;
        // Sixteen pixels of three bytes each fill one 4 x 4 face with a single colour.
        for (int p = 0; p < 4 * 4; ++p) pixels.insert(pixels.end(), colours[i].begin(), colours[i].end());
        const auto png = image_fixtures::png(4, 4, 2, 8, pixels);
        faces.push_back(dir + "/face" + std::to_string(i) + ".png");
        std::ofstream(faces.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    // One unreadable face is enough for creation to return null.
    EXPECT_EQ(CameraBackgroundSkyBoxBrush::create(faces[0], faces[1], faces[2], faces[3], faces[4], dir + "/none.png"),
              nullptr);

    auto* sky = CameraBackgroundSkyBoxBrush::create(faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->getBrushType(), CameraBackgroundBrush::BrushType::SKYBOX);
    Camera* camera = Camera::createPerspective(60, 1, 1, 100);
    auto centreAfterDrawing = [&]() {
        clearTo(1.0f);
        sky->drawBackground(camera);
        return pixelAt(width() / 2, height() / 2);
    };

    const auto ahead = centreAfterDrawing();
    std::set<std::array<uint8_t, 3>> known(colours.begin(), colours.end());
    // Which face lies ahead is left open; the centre only has to show one of the six exactly.
    EXPECT_TRUE(known.count({ahead[0], ahead[1], ahead[2]}))
        << int(ahead[0]) << "," << int(ahead[1]) << "," << int(ahead[2]);
    // Far outside the camera's 100 unit range, so the picture could not stay the same if the
    // position counted.
    camera->setPosition3D(Vec3(500, -300, 40));
    EXPECT_EQ(centreAfterDrawing(), ahead);
    // A quarter turn brings a different face to the centre.
    camera->setRotation3D(Vec3(0, 90, 0));
    EXPECT_NE(centreAfterDrawing(), ahead);

    sky->setActived(false);
    EXPECT_FALSE(sky->isValid());
    // An inactive sky box draws nothing, so the clear colour remains.
    EXPECT_TRUE(rgbaNear(centreAfterDrawing(), kBlue));
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
}
