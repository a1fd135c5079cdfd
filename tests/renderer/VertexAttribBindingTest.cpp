/*
 * Checks that a mesh part's vertex layout reaches OpenGL ES as the right attribute pointers, that
 * equal requests share one binding, and that a bound mesh draws. A bool parameter runs the tests
 * once with vertex array objects and once without; SetUp turns it into loaded entry points or
 * substitute GPU information. mesh() builds a part, VertexAttribBinding::create ties it to a
 * program state, and the outcome is read back from GL queries, pixels and the live binding count.
 * Configuration and the GLExtensions pointers are process-wide, so TearDown undoes the changes.
 */
#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

#include "RendererFixture.h"
#include "ember/core/AutoreleasePool.h"
#include "ember/platform/Configuration.h"
#include "ember/core/math/Mat4.h"
#include "ember/renderer/MeshIndexData.h"
#include "ember/platform/GLExtensions.h"
#include "ember/renderer/MeshVertexData.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/VertexAttribBinding.h"
#include "ember/renderer/VertexIndexBuffer.h"
#include "ember/renderer/VertexIndexData.h"

using namespace ember;

namespace {

// Uses position, normal and texture coordinates; the colour it ignores.
const char* const kLitVertex =
    "attribute vec4 a_position; attribute vec3 a_normal; attribute vec2 a_texCoord; varying lowp vec4 v_color;"
    "void main() { gl_Position = EM_MVPMatrix * a_position; v_color = vec4(a_normal, 1.0) + vec4(a_texCoord, 0.0, "
    "0.0); }";

MeshVertexAttribute attrib(int semantic, int components) {
    return MeshVertexAttribute{components, GL_FLOAT, semantic, components * 4};
}

// Reads the vertex array state that is current, so with a VAO the call must come between bind()
// and unbind().
GLint attribInt(GLuint location, GLenum name) {
    GLint value = 0;
    glGetVertexAttribiv(location, name, &value);
    return value;
}

intptr_t attribOffset(GLuint location) {
    void* pointer = nullptr;
    glGetVertexAttribPointerv(location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    return reinterpret_cast<intptr_t>(pointer);
}

} // namespace

// Runs with vertex array objects (when the driver has them) and without.
class VertexAttribBindingTest : public RendererFixture, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(RendererFixture::SetUp());
        if (GetParam()) {
            // Asked first because eglGetProcAddress may return a non-null pointer even for a
            // function the driver does not support.
            if (!Configuration::getInstance()->supportsVertexArrayObject()) GTEST_SKIP() << "no vertex array objects";
            // The platform renderer loads the entry points; this suite loads them for itself and
            // puts the previous ones back so other suites see the process as they left it.
            _saved = {GLExtensions::genVertexArrays, GLExtensions::bindVertexArray, GLExtensions::deleteVertexArrays};
            GLExtensions::genVertexArrays =
                reinterpret_cast<PFNGLGENVERTEXARRAYSOESPROC>(eglGetProcAddress("glGenVertexArraysOES"));
            GLExtensions::bindVertexArray =
                reinterpret_cast<PFNGLBINDVERTEXARRAYOESPROC>(eglGetProcAddress("glBindVertexArrayOES"));
            GLExtensions::deleteVertexArrays =
                reinterpret_cast<PFNGLDELETEVERTEXARRAYSOESPROC>(eglGetProcAddress("glDeleteVertexArraysOES"));
            // Set before the next skip: gtest runs TearDown after a skip too, and the pointers
            // must go back even when loading them failed.
            _restore = true;
            if (!GLExtensions::hasVertexArrays()) GTEST_SKIP() << "no vertex array entry points";
        } else {
            // Replaces the detected GPU information with fixed values; the tests then expect
            // getVAO() to be 0. TearDown detects the real values again.
            Configuration::getInstance()->gatherGPUInfo("test", "test", "OpenGL ES 2.0", "", 2048, 16, 4);
        }
        _program = GLProgram::createWithByteArrays(kLitVertex, kVertexColourFragment);
        ASSERT_NE(_program, nullptr);
        _state = GLProgramState::create(_program);
    }

    void TearDown() override {
        RendererFixture::TearDown();
        glStateBindVAO(0);
        if (!GetParam()) Configuration::getInstance()->gatherGPUInfo();
        if (_restore) {
            GLExtensions::genVertexArrays = _saved.gen;
            GLExtensions::bindVertexArray = _saved.bind;
            GLExtensions::deleteVertexArrays = _saved.del;
        }
    }

    struct {
        PFNGLGENVERTEXARRAYSOESPROC gen;
        PFNGLBINDVERTEXARRAYOESPROC bind;
        PFNGLDELETEVERTEXARRAYSOESPROC del;
    } _saved = {};
    bool _restore = false;

    // A mesh of one part whose vertices follow the attribute list.
    static MeshIndexData* mesh(const std::vector<MeshVertexAttribute>& attribs, const std::vector<float>& vertices,
                               const std::vector<uint16_t>& indices) {
        // The stride is the sum of the attribute sizes: 3, 3 and 2 floats make 32 bytes, and 24
        // floats (96 bytes) then give 3 vertices. The attribute list must not be empty, or the
        // division below would be by zero.
        int size = 0;
        for (const auto& a : attribs) size += a.byteSize;
        const int count = int(vertices.size() * sizeof(float)) / size;
        VertexBuffer* buffer = VertexBuffer::create(size, count);
        buffer->updateVertices(vertices.data(), count, 0);
        IndexBuffer* indexBuffer =
            IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16, int(indices.size()));
        indexBuffer->updateIndices(indices.data(), int(indices.size()), 0);
        MeshVertexData* vertexData = MeshVertexData::create(buffer, attribs);
        MeshIndexData* part = MeshIndexData::create("part", vertexData, indexBuffer);
        vertexData->addMeshIndexData(part);
        return part;
    }

    GLProgram* _program = nullptr;
    GLProgramState* _state = nullptr;
};

// Expected offsets are the sizes of the preceding attributes added up. In the second case colour
// takes 16 bytes, so position starts at 16; position and semantic 9 take 12 each, so normal starts
// at 40 and the texture coordinates at 52; their 8 bytes complete the stride of 60.
TEST_P(VertexAttribBindingTest, PointersFollowTheMeshAttributeList) {
    using A = GLProgram;
    struct Case {
        const char* name;
        std::vector<MeshVertexAttribute> attribs;
        int stride;
        intptr_t position, normal, texCoord;
    } cases[] = {
        {"position normal uv",
         {attrib(A::VERTEX_ATTRIB_POSITION, 3), attrib(A::VERTEX_ATTRIB_NORMAL, 3),
          attrib(A::VERTEX_ATTRIB_TEX_COORD, 2)},
         32,
         0,
         12,
         24},
        // The program lacks a_color and a_tangent; their bytes still advance the offset.
        {"unused attributes in between",
         {attrib(A::VERTEX_ATTRIB_COLOR, 4), attrib(A::VERTEX_ATTRIB_POSITION, 3), attrib(9, 3),
          attrib(A::VERTEX_ATTRIB_NORMAL, 3), attrib(A::VERTEX_ATTRIB_TEX_COORD, 2)},
         60,
         16,
         40,
         52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three vertices of stride / 4 floats each: 24 floats for stride 32, 45 for 60. The values
        // are irrelevant because nothing is drawn.
        MeshIndexData* part = mesh(c.attribs, std::vector<float>(c.stride / 4 * 3, 0.0f), {0, 1, 2});
        VertexAttribBinding* binding = VertexAttribBinding::create(part, _state);
        ASSERT_NE(binding, nullptr);
        EXPECT_EQ(binding->getVAO() != 0, GetParam());
        EXPECT_EQ(binding->getVertexAttribsFlags(),
                  uint32_t(VERTEX_ATTRIB_FLAG_POSITION | VERTEX_ATTRIB_FLAG_NORMAL | VERTEX_ATTRIB_FLAG_TEX_COORD));
        // The mesh's own stream description packs the attributes the same way.
        const VertexData* streams = part->getMeshVertexData()->getVertexData();
        EXPECT_EQ(streams->getStreamAttribute(A::VERTEX_ATTRIB_NORMAL)->_offset, c.normal);
        EXPECT_EQ(streams->getStreamAttribute(A::VERTEX_ATTRIB_TEX_COORD)->_offset, c.texCoord);
        binding->bind();
        const GLuint vbo = part->getMeshVertexData()->getVertexBuffer()->getVBO();
        struct Expect {
            GLuint location;
            intptr_t offset;
        } expects[] = {{A::VERTEX_ATTRIB_POSITION, c.position},
                       {A::VERTEX_ATTRIB_NORMAL, c.normal},
                       {A::VERTEX_ATTRIB_TEX_COORD, c.texCoord}};
        // The semantic number doubles as the attribute location, so the program has to place its
        // attributes at those fixed locations.
        for (const Expect& e : expects) {
            EXPECT_EQ(attribOffset(e.location), e.offset) << "location " << e.location;
            EXPECT_EQ(attribInt(e.location, GL_VERTEX_ATTRIB_ARRAY_STRIDE), c.stride);
            EXPECT_EQ(GLuint(attribInt(e.location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING)), vbo);
            EXPECT_NE(attribInt(e.location, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 0);
        }
        EXPECT_EQ(attribInt(A::VERTEX_ATTRIB_COLOR, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 0);
        // The element buffer binding is part of a VAO's state. Whether it comes from there or from
        // a direct bind, the index buffer must be bound for glDrawElements to take an offset.
        GLint elements = 0;
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements);
        EXPECT_EQ(GLuint(elements), part->getIndexBuffer()->getVBO());
        binding->unbind();
    }
    glStateEnableVertexAttribs(0);
}

// A binding belongs to a pair of part and program state, compared as objects: otherPart has equal
// contents yet gets its own binding, and so does a second state made from the same program.
TEST_P(VertexAttribBindingTest, BindingsAreSharedPerMeshAndProgramStateWhileAlive) {
    const std::vector<MeshVertexAttribute> attribs = {attrib(GLProgram::VERTEX_ATTRIB_POSITION, 3)};
    MeshIndexData* part = mesh(attribs, std::vector<float>(9, 0.0f), {0, 1, 2});
    MeshIndexData* otherPart = mesh(attribs, std::vector<float>(9, 0.0f), {0, 1, 2});
    // Bindings from elsewhere may still be alive, so the test compares against this starting
    // count.
    const size_t before = VertexAttribBinding::getLiveBindingCount();

    VertexAttribBinding* first = VertexAttribBinding::create(part, _state);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(VertexAttribBinding::create(part, _state), first);
    EXPECT_NE(VertexAttribBinding::create(otherPart, _state), first);
    EXPECT_NE(VertexAttribBinding::create(part, GLProgramState::create(_program)), first);
    // Three, not four: the repeated request for the first pair returned the existing binding.
    EXPECT_EQ(VertexAttribBinding::getLiveBindingCount(), before + 3);
    EXPECT_EQ(VertexAttribBinding::create(nullptr, _state), nullptr);

    // The pool releases every binding; the list only observes them.
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(VertexAttribBinding::getLiveBindingCount(), before);
}

TEST_P(VertexAttribBindingTest, DrawsTheMeshThroughTheBinding) {
    // Position then normal; the normal is the colour the program outputs. A red left-half quad.
    const std::vector<float> vertices = {-1, -1, 0, 1, 0, 0, 0, -1, 0, 1, 0, 0, -1, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0};
    // At six floats per vertex, 24 floats make four vertices; the triangles share the edge between
    // vertices 1 and 2. The mesh has no texture coordinates, so the shader reads that attribute's
    // constant value, by default zero in x and y, and the normal alone sets the colour.
    MeshIndexData* part =
        mesh({attrib(GLProgram::VERTEX_ATTRIB_POSITION, 3), attrib(GLProgram::VERTEX_ATTRIB_NORMAL, 3)}, vertices,
             {0, 1, 2, 2, 1, 3});
    VertexAttribBinding* binding = VertexAttribBinding::create(part, _state);
    ASSERT_NE(binding, nullptr);
    clear(0, 0, 255, 255);
    _program->use();
    _program->setUniformsForBuiltins(Mat4::IDENTITY);
    // Whatever the cache left enabled must not leak into the binding.
    glStateEnableVertexAttribs(VERTEX_ATTRIB_FLAG_COLOR);
    binding->bind();
    // The null pointer is byte offset 0 in the index buffer that bind() left bound;
    // GL_UNSIGNED_SHORT matches the 16-bit indices mesh() creates.
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    binding->unbind();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The quad spans clip x from -1 to 0, so column 3 is red while column 12 keeps the blue of the
    // clear.
    EXPECT_TRUE(pixelNear(s_gl->pixel(3, 8), {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(s_gl->pixel(12, 8), {0, 0, 255, 255}));
    glStateEnableVertexAttribs(0);
}

INSTANTIATE_TEST_SUITE_P(VertexArrays, VertexAttribBindingTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithVAO" : "WithoutVAO";
                         });
