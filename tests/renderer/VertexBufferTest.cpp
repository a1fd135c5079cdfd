/*
 * Checks the chain from GL buffers to a draw call: vertex and index buffers hold the bytes,
 * VertexData maps attribute semantics to places in them, and Primitive draws a range of the
 * result. SetUp puts a pass-through program in use with an identity matrix, so vertices are given
 * directly in clip space and carry their own colour. Tests that draw build their data with
 * interleaved() and compare pixels; the others query GL or look at return values and reference
 * counts.
 */
#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

#include "RendererFixture.h"
#include "ember/core/math/Mat4.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Primitive.h"
#include "ember/renderer/VertexIndexBuffer.h"
#include "ember/renderer/VertexIndexData.h"
#include "support/Colours.h"

using namespace ember;

namespace {

// gl_PointSize is undefined unless the shader writes it; 1.0 keeps a point to a single pixel.
const char* const kVertex =
    "attribute vec4 a_position; attribute vec4 a_color; varying lowp vec4 v_color;"
    "void main() { gl_Position = EM_MVPMatrix * a_position; gl_PointSize = 1.0; v_color = a_color; }";

// Twelve bytes with rgba at offset 8; interleaved() hard-codes these offsets, so change both
// together.
struct Vertex {
    float x, y;
    uint8_t rgba[4];
};

// Clip-space centre of a pixel column or row (rows counted from the bottom).
float pixelCentre(int i) { return (i + 0.5f) / RendererFixture::kSize * 2.0f - 1.0f; }

using testing_support::kBlack;
using testing_support::kRed;
using testing_support::kGreen;

GLint bufferSize(GLenum target, GLuint vbo) {
    GLint size = 0;
    glBindBuffer(target, vbo);
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    glBindBuffer(target, 0);
    return size;
}

} // namespace

class VertexBufferTest : public RendererFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(RendererFixture::SetUp());
        _program = GLProgram::createWithByteArrays(kVertex, kVertexColourFragment);
        ASSERT_NE(_program, nullptr);
        // OpenGL ES 2.0 sets uniforms on the program in use, so use() has to come first.
        _program->use();
        _program->setUniformsForBuiltins(Mat4::IDENTITY);
        clear(0, 0, 0, 255);
    }

    // Position (2 floats) and colour (4 normalised bytes) interleaved on one buffer.
    static VertexData* interleaved(VertexBuffer* buffer) {
        VertexData* data = VertexData::create();
        data->setStream(buffer, VertexStreamAttribute(0, GLProgram::VERTEX_ATTRIB_POSITION, GL_FLOAT, 2));
        // Offset 8 skips the two floats, and the final true scales bytes to 0..1, so 255 reaches
        // the shader as 1.0.
        data->setStream(buffer, VertexStreamAttribute(8, GLProgram::VERTEX_ATTRIB_COLOR, GL_UNSIGNED_BYTE, 4, true));
        return data;
    }

    // Two triangles covering the columns [x0, x1) of the whole view.
    static void appendQuad(std::vector<Vertex>& out, float x0, float x1, std::array<uint8_t, 4> c) {
        // Two separate triangles of three vertices each, so a second quad starts at vertex 6. The
        // colour is filled in on the copy below.
        const Vertex corners[6] = {{x0, -1, {}}, {x1, -1, {}}, {x0, 1, {}}, {x0, 1, {}}, {x1, -1, {}}, {x1, 1, {}}};
        for (Vertex v : corners) {
            for (int i = 0; i < 4; ++i) v.rgba[i] = c[i];
            out.push_back(v);
        }
    }

    GLProgram* _program = nullptr;
};

TEST_F(VertexBufferTest, CreationRejectsEmptyBuffersAndAllocatesTheFullSize) {
    EXPECT_EQ(VertexBuffer::create(0, 10), nullptr);
    EXPECT_EQ(VertexBuffer::create(12, 0), nullptr);
    EXPECT_EQ(IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16, 0), nullptr);
    EXPECT_EQ(IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_UINT_32, -1), nullptr);

    VertexBuffer* vertices = VertexBuffer::create(12, 10, GL_DYNAMIC_DRAW);
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, vertices->getVBO()), 120);

    struct Case {
        IndexBuffer::IndexType type;
        int sizePerIndex;
    } cases[] = {{IndexBuffer::IndexType::INDEX_TYPE_SHORT_16, 2}, {IndexBuffer::IndexType::INDEX_TYPE_UINT_32, 4}};
    for (const Case& c : cases) {
        IndexBuffer* indices = IndexBuffer::create(c.type, 6);
        ASSERT_NE(indices, nullptr);
        EXPECT_EQ(indices->getSizePerIndex(), c.sizePerIndex);
        EXPECT_EQ(indices->getIndexNumber(), 6);
        // Six indices need 12 bytes at 16 bits and 24 at 32 bits.
        EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER, indices->getVBO()), 6 * c.sizePerIndex);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VertexBufferTest, DestroyingABufferDeletesItsGLBuffer) {
    // Built with new rather than create(), so that the release() below drops the last reference
    // and destroys the buffer at once.
    auto* buffer = new VertexBuffer();
    ASSERT_TRUE(buffer->init(8, 4, GL_STATIC_DRAW));
    const GLuint vbo = buffer->getVBO();
    // glIsBuffer is true only after a generated name has been bound, so init() must have bound it.
    EXPECT_TRUE(glIsBuffer(vbo));
    buffer->release();
    EXPECT_FALSE(glIsBuffer(vbo));
}

// Each vertex is one point on its own pixel of row 8, so every written vertex shows up red.
TEST_F(VertexBufferTest, UpdatesAreClampedToTheBuffer) {
    // The buffer holds 10 vertices. Begin -3 is raised to 0 with the count still 2 and the source
    // read from its start; begin 8 with count 5 is cut to slots 8 and 9. A begin at the end or a
    // count of zero writes nothing and returns false.
    struct Case {
        int begin;
        int count;
        bool result;
        std::vector<int> redColumns;
    } cases[] = {
        {-3, 2, true, {0, 1}}, {8, 5, true, {8, 9}}, {3, 1, true, {3}}, {10, 1, false, {}}, {0, 0, false, {}},
    };
    const int kCount = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "begin " << c.begin << " count " << c.count);
        VertexBuffer* buffer = VertexBuffer::create(sizeof(Vertex), kCount, GL_DYNAMIC_DRAW);
        std::vector<Vertex> base(kCount);
        for (int i = 0; i < kCount; ++i) base[i] = {pixelCentre(i), pixelCentre(8), {0, 0, 255, 255}};
        ASSERT_TRUE(buffer->updateVertices(base.data(), kCount, 0));

        // Red vertices at the same positions the update is meant to overwrite, with slack past the end.
        std::vector<Vertex> red(c.count + 16);
        // Source vertex i sits on the column of the slot it should land in, counted from the
        // clamped begin. If the update skipped source vertices, the points would show up on other
        // columns.
        for (size_t i = 0; i < red.size(); ++i)
            red[i] = {pixelCentre(std::max(c.begin, 0) + int(i)), pixelCentre(8), {255, 0, 0, 255}};
        EXPECT_EQ(buffer->updateVertices(red.data(), c.count, c.begin), c.result);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        clear(0, 0, 0, 255);
        Primitive* points = Primitive::create(interleaved(buffer), nullptr, GL_POINTS);
        points->setCount(kCount);
        points->draw();
        for (int i = 0; i < kCount; ++i) {
            const bool isRed = std::find(c.redColumns.begin(), c.redColumns.end(), i) != c.redColumns.end();
            // Row 8 is counted from the bottom in clip space, so kSize - 1 - 8 names the same row
            // for pixel(), which counts from the top.
            EXPECT_TRUE(pixelNear(s_gl->pixel(i, kSize - 1 - 8), isRed ? kRed : std::array<uint8_t, 4>{0, 0, 255, 255}))
                << "column " << i;
        }
    }
    EXPECT_FALSE(VertexBuffer::create(4, 1)->updateVertices(nullptr, 1, 0));
    EXPECT_FALSE(IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16, 3)->updateIndices(nullptr, 1, 0));
}

TEST_F(VertexBufferTest, VertexDataEnablesExactlyItsStreamsAndSwitchesBuffers) {
    VertexBuffer* positions = VertexBuffer::create(8, 3);
    VertexBuffer* colours = VertexBuffer::create(4, 3);
    VertexData* data = VertexData::create();
    EXPECT_FALSE(data->setStream(nullptr, VertexStreamAttribute(0, 0, GL_FLOAT, 2)));
    // Puts the position on the colour buffer first, so that the next call replaces a stream
    // instead of adding one.
    ASSERT_TRUE(data->setStream(colours, VertexStreamAttribute(0, GLProgram::VERTEX_ATTRIB_POSITION, GL_FLOAT, 2)));
    const unsigned colourRefs = colours->getReferenceCount();
    // Replacing a semantic's stream lets go of the previous buffer.
    ASSERT_TRUE(data->setStream(positions, VertexStreamAttribute(0, GLProgram::VERTEX_ATTRIB_POSITION, GL_FLOAT, 2)));
    EXPECT_EQ(colours->getReferenceCount(), colourRefs - 1);
    ASSERT_TRUE(
        data->setStream(colours, VertexStreamAttribute(0, GLProgram::VERTEX_ATTRIB_NORMAL, GL_UNSIGNED_BYTE, 4, true)));
    EXPECT_EQ(data->getVertexStreamCount(), 2);

    // Colour and texture coordinates are switched on beforehand, so use() passes only if it also
    // turns off arrays it has no stream for.
    glStateEnableVertexAttribs(VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    data->use();
    // OpenGL ES 2.0 guarantees at least 8 vertex attributes, so these locations exist on any
    // driver. Locations 0 and 6 are position and normal.
    for (GLuint i = 0; i < 8; ++i) {
        GLint enabled = 0;
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled != 0, i == 0 || i == 6) << "attribute " << i;
    }
    // The stride is the vertex size of the stream's own buffer, 8 or 4 bytes, so the two streams
    // must be set up with different buffers bound.
    struct Expect {
        GLuint location;
        GLuint buffer;
        GLint stride;
        GLint normalized;
    } expects[] = {{0, positions->getVBO(), 8, GL_FALSE}, {6, colours->getVBO(), 4, GL_TRUE}};
    for (const Expect& e : expects) {
        GLint value = 0;
        glGetVertexAttribiv(e.location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &value);
        EXPECT_EQ(GLuint(value), e.buffer);
        glGetVertexAttribiv(e.location, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &value);
        EXPECT_EQ(value, e.stride);
        glGetVertexAttribiv(e.location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &value);
        EXPECT_EQ(value, e.normalized);
    }
    glStateEnableVertexAttribs(0);
}

TEST_F(VertexBufferTest, PrimitiveRequiresVertexData) {
    EXPECT_EQ(Primitive::create(nullptr, nullptr, GL_TRIANGLES), nullptr);
}

// Left half red, right half green; the range selects the right half only.
TEST_F(VertexBufferTest, PrimitiveDrawsTheSelectedRange) {
    std::vector<Vertex> quads;
    appendQuad(quads, -1, 0, kRed);
    appendQuad(quads, 0, 1, kGreen);
    VertexBuffer* buffer = VertexBuffer::create(sizeof(Vertex), int(quads.size()));
    ASSERT_TRUE(buffer->updateVertices(quads.data(), int(quads.size()), 0));
    VertexData* data = interleaved(buffer);

    struct Case {
        const char* name;
        bool indexed;
        IndexBuffer::IndexType type;
    } cases[] = {{"arrays", false, IndexBuffer::IndexType::INDEX_TYPE_SHORT_16},
                 {"16-bit", true, IndexBuffer::IndexType::INDEX_TYPE_SHORT_16},
                 {"32-bit", true, IndexBuffer::IndexType::INDEX_TYPE_UINT_32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IndexBuffer* indices = nullptr;
        if (c.indexed) {
            // Indices 0-5 reversed then 6-11: the draw starts at index 6.
            indices = IndexBuffer::create(c.type, 12);
            std::vector<uint16_t> shorts;
            std::vector<uint32_t> ints;
            for (int i = 0; i < 12; ++i) {
                // Entries 0 to 5 become 5 to 0 and still cover the red quad; entries 6 to 11 name
                // the green one.
                const int index = i < 6 ? 5 - i : i;
                shorts.push_back(uint16_t(index));
                ints.push_back(uint32_t(index));
            }
            // updateIndices takes an untyped pointer and a count, so the source array has to match
            // the buffer's index width.
            ASSERT_TRUE(indices->updateIndices(c.type == IndexBuffer::IndexType::INDEX_TYPE_UINT_32
                                                   ? static_cast<const void*>(ints.data())
                                                   : static_cast<const void*>(shorts.data()),
                                               12, 0));
        }
        Primitive* primitive = Primitive::create(data, indices, GL_TRIANGLES);
        ASSERT_NE(primitive, nullptr);
        // Start counts vertices or indices, not bytes. glDrawElements needs a byte offset, so
        // index 6 is byte 12 with 16-bit indices and byte 24 with 32-bit ones.
        primitive->setStart(6);
        primitive->setCount(6);
        clear(0, 0, 0, 255);
        primitive->draw();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_TRUE(pixelNear(s_gl->pixel(3, 8), kBlack));
        EXPECT_TRUE(pixelNear(s_gl->pixel(12, 8), kGreen));

        // Starts at -1 so that a query that writes nothing cannot pass for the expected 0. draw()
        // must leave both targets unbound.
        GLint bound = -1;
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0);
    }
    glStateEnableVertexAttribs(0);
}
