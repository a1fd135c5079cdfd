/*
 * Draws through StencilStateManager into a real GL context and checks the result by reading pixels
 * and GL state back. Each clip follows one order: beginStencilWrite(), draw the shape,
 * beginClippedContent(), draw the children, endClipping(). The fixture's fill() stands in for both
 * the shape and the children, and expectQuadrants() compares four sample points with red or black.
 * The layer from getLayer() is static and so shared by the clippers: it is -1 when none is open
 * and goes up with nesting, so begin and end calls must balance.
 */
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <array>
#include <vector>

#include "RendererFixture.h"
#include "ember/core/math/Mat4.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/StencilStateManager.h"
#include "support/Colours.h"

using namespace ember;

namespace {

struct Rect2 {
    float left, bottom, right, top;
};

// Clip space runs from -1 to 1, so the halves meet at 0 and their edges stay well away from the
// quadrant centres that are sampled.
constexpr Rect2 kFull{-1, -1, 1, 1};
constexpr Rect2 kLeftHalf{-1, -1, 0, 1};
constexpr Rect2 kTopHalf{-1, 0, 1, 1};
using testing_support::kBlack;
using testing_support::kRed;

} // namespace

class StencilStateManagerTest : public RendererFixture {
protected:
    void SetUp() override {
        // A fatal failure in the base SetUp only returns from that function; the macro makes this
        // one stop too, before any GL call.
        ASSERT_NO_FATAL_FAILURE(RendererFixture::SetUp());
        program = GLProgramCache::getInstance()->getGLProgram(GLProgramCache::SHADER_NAME_POSITION_COLOR_NO_MVP);
        ASSERT_NE(program, nullptr);
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
        clear(0, 0, 0, 255);
        // A clipper left open earlier would shift the layers that the tests expect.
        ASSERT_EQ(StencilStateManager::getLayer(), -1);
    }

    // A solid rectangle in clip space, as a stencil node or a child would draw it.
    void fill(const Rect2& r, std::array<uint8_t, 4> color) {
        // The corners go bottom-left, bottom-right, top-left, top-right, the order in which a
        // four-vertex strip forms two triangles covering the rectangle.
        const float positions[] = {r.left, r.bottom, r.right, r.bottom, r.left, r.top, r.right, r.top};
        uint8_t colors[16];
        for (int v = 0; v < 4; ++v)
            for (int c = 0; c < 4; ++c) colors[v * 4 + c] = color[c];
        program->use();
        program->setUniformsForBuiltins(Mat4::IDENTITY);
        glStateEnableVertexAttribs(VERTEX_ATTRIB_FLAG_POSITION | VERTEX_ATTRIB_FLAG_COLOR);
        // With no buffer bound, the attribute pointers below are read as client memory. Both
        // arrays live on the stack, so the draw must happen before this function returns.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, positions);
        glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colors);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    // Pixel at the centre of a quadrant: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
    static std::array<uint8_t, 4> quadrant(int index) {
        // The remainder picks the column and the quotient the row: index 2 gives 0 and 1, so left
        // column, lower row. Rows are counted from the top here.
        return s_gl->pixel(index % 2 ? kSize * 3 / 4 : kSize / 4, index / 2 ? kSize * 3 / 4 : kSize / 4);
    }
    void expectQuadrants(const std::array<bool, 4>& drawn, const char* what) {
        for (int q = 0; q < 4; ++q)
            EXPECT_TRUE(pixelNear(quadrant(q), drawn[q] ? kRed : kBlack)) << what << ", quadrant " << q;
    }

    GLProgram* program = nullptr;
};

TEST_F(StencilStateManagerTest, ChildrenAppearOnlyWhereTheStencilDrew) {
    const struct {
        bool inverted;
        std::array<bool, 4> drawn;
    } cases[] = {{false, {true, false, true, false}}, {true, {false, true, false, true}}};
    for (const auto& c : cases) {
        clear(0, 0, 0, 255);
        StencilStateManager clipper;
        clipper.setInverted(c.inverted);
        clipper.beginStencilWrite();
        EXPECT_EQ(StencilStateManager::getLayer(), 0);
        // The shape is green so that any colour it leaked would show: in the inverted case the
        // left half must stay black.
        fill(kLeftHalf, {0, 255, 0, 255});
        clipper.beginClippedContent();
        fill(kFull, kRed);
        clipper.endClipping();
        expectQuadrants(c.drawn, c.inverted ? "inverted" : "plain");
        EXPECT_EQ(StencilStateManager::getLayer(), -1);
    }
}

TEST_F(StencilStateManagerTest, NestedClipperDrawsOnlyWhereBothShapesOverlap) {
    StencilStateManager outer, inner;
    outer.beginStencilWrite();
    fill(kLeftHalf, kRed);
    outer.beginClippedContent();

    inner.beginStencilWrite();
    // The inner clip opens while the outer one is still active, so it takes the next layer, 1.
    EXPECT_EQ(StencilStateManager::getLayer(), 1);
    fill(kTopHalf, kRed);
    inner.beginClippedContent();
    fill(kFull, kRed);
    inner.endClipping();
    // Left half and top half share only the top-left quadrant. The shapes are red too, so a shape
    // that wrote colour would fail here, for instance at bottom-left.
    expectQuadrants({true, false, false, false}, "inner children");

    // Back in the outer clipper: its children see the left half again.
    fill(kFull, kRed);
    // The full fill before this turns bottom-left from black to red, which shows that the inner
    // clip no longer applies.
    outer.endClipping();
    expectQuadrants({true, false, true, false}, "outer children");
    EXPECT_EQ(StencilStateManager::getLayer(), -1);
}

TEST_F(StencilStateManagerTest, EndClippingPutsBackTheStencilStateFound) {
    // The first row has the test disabled with plain keep operations; the second changes every
    // field, so a value that was reset instead of restored is noticed.
    const struct {
        bool enabled;
        GLenum func;
        GLint ref;
        GLuint valueMask, writeMask;
        GLenum fail, depthFail, depthPass;
    } cases[] = {
        {false, GL_ALWAYS, 0, 0xFF, 0xFF, GL_KEEP, GL_KEEP, GL_KEEP},
        {true, GL_LEQUAL, 3, 0x0F, 0xF0, GL_INCR, GL_DECR, GL_INVERT},
    };
    for (const auto& c : cases) {
        c.enabled ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
        glStencilFunc(c.func, c.ref, c.valueMask);
        glStencilMask(c.writeMask);
        glStencilOp(c.fail, c.depthFail, c.depthPass);
        glStateDepthMask(true);

        StencilStateManager clipper;
        clipper.beginStencilWrite();
        // Starts as the opposite of the expected value, so a query that wrote nothing would fail
        // the check.
        GLboolean depthWrite = GL_TRUE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
        EXPECT_EQ(depthWrite, GL_FALSE) << "the stencil shape writes no depth";
        clipper.beginClippedContent();
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
        EXPECT_EQ(depthWrite, GL_TRUE) << "children get the depth write mask back";
        clipper.endClipping();

        GLint value = 0;
        EXPECT_EQ(glIsEnabled(GL_STENCIL_TEST) == GL_TRUE, c.enabled);
        glGetIntegerv(GL_STENCIL_FUNC, &value);
        EXPECT_EQ(static_cast<GLenum>(value), c.func);
        glGetIntegerv(GL_STENCIL_REF, &value);
        EXPECT_EQ(value, c.ref);
        glGetIntegerv(GL_STENCIL_VALUE_MASK, &value);
        // Only the low eight bits are compared, as a mask may be reported with higher bits set.
        EXPECT_EQ(static_cast<GLuint>(value) & 0xFF, c.valueMask);
        glGetIntegerv(GL_STENCIL_WRITEMASK, &value);
        EXPECT_EQ(static_cast<GLuint>(value) & 0xFF, c.writeMask);
        glGetIntegerv(GL_STENCIL_FAIL, &value);
        EXPECT_EQ(static_cast<GLenum>(value), c.fail);
        glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &value);
        EXPECT_EQ(static_cast<GLenum>(value), c.depthFail);
        glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &value);
        EXPECT_EQ(static_cast<GLenum>(value), c.depthPass);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    glDisable(GL_STENCIL_TEST);
    // glClear obeys the stencil write mask: with 0xF0 left from the last case, a later clear would
    // leave the low four bits untouched.
    glStencilMask(0xFF);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glStateDepthMask(false);
}
