// The engine ends and starts again in one process, each time with a new GL context.
#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ember/director/Director.h"
#include "ember/platform/host/HostPixels.h"
#include "ember/platform/host/headless/HeadlessHost.h"
#include "ember/platform/ios/EMDirectorCaller.h"
#include "ember/renderer/FrameBuffer.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/GeometryBuffer.h"
#include "ember/renderer/MeshCommand.h"
#include "ember/renderer/MeshIndexData.h"
#include "ember/renderer/MeshVertexData.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureAtlas.h"
#include "ember/renderer/TextureCube.h"
#include "ember/renderer/VertexAttribBinding.h"
#include "ember/renderer/VertexIndexBuffer.h"
#include "support/GLHolderRestart.h"
#include "support/HeadlessEngine.h"

using namespace ember;

namespace {

// Builds two triangles over four corners, with indices 0-1-2 and 3-2-1 sharing the edge between
// corners 1 and 2. A corner is three floats, which gives the stride of 12 bytes and 48 bytes in
// total.
std::unique_ptr<GeometryBuffer> makeQuad() {
    static const float corners[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    static const unsigned short indices[] = {0, 1, 2, 3, 2, 1};
    auto quad = std::make_unique<GeometryBuffer>();
    quad->create({{0, 3, GL_FLOAT, false, 0}}, 12, corners, sizeof(corners), GL_STATIC_DRAW, indices, sizeof(indices));
    return quad;
}

const unsigned char kWhite[4] = {255, 255, 255, 255};
const char* const kVertexShader = "attribute vec4 a_position; void main() { gl_Position = a_position; }";
const char* const kFragmentShader = "void main() { gl_FragColor = vec4(1.0); }";

// A frame buffer object of its own, as a render target would make.
class OwnFrameBuffer : public experimental::FrameBuffer {
public:
    // Generating only reserves a name. The frame buffer object comes into being at its first bind,
    // so it is bound once here and then unbound.
    OwnFrameBuffer() {
        glGenFramebuffers(1, &_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
};

// The size of the buffer's store, or -1 where the name is no buffer.
GLint bufferSize(GLuint name) {
    // A name that was generated but never bound counts as no buffer too. Index buffers can also be
    // measured through GL_ARRAY_BUFFER, because OpenGL ES 2 lets a buffer bind to either target.
    // Afterwards that target is left at 0, not at its earlier binding.
    if (!glIsBuffer(name)) return -1;
    GLint size = 0;
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return size;
}

} // namespace

// Each entry pairs a label with a function that makes one object and returns it as a holder plus a
// closure that uses the object again. The closures capture raw pointers, so they are valid only
// while the holder lives. Their checks, such as a name of 0, describe an object whose context has
// gone, so they would fail straight after creation.
TEST(DirectorRestartTest, HoldersKeptPastTheirContextNeverTouchTheNextOnesObjects) {
    const std::vector<GLHolderKind> kinds = {
        {"texture",
         [] {
             auto* texture = new Texture2D();
             texture->initWithData(kWhite, 4, PixelFormat::RGBA8888, 1, 1, Size(1, 1));
             // The holder is made before the creating reference is released. In the other order
             // the count would reach zero and the texture would be deleted here.
             std::shared_ptr<void> holder = holdRef(texture);
             texture->release();
             return GLHolderKind::Held{holder, [=] {
                                           // Name 0 is never a real texture, so the update has
                                           // nothing to write to and must report false. The last
                                           // call returns nothing to check; it is made because it
                                           // also sets state on a texture.
                                           EXPECT_EQ(texture->getName(), 0u);
                                           EXPECT_FALSE(texture->updateWithData(kWhite, 0, 0, 1, 1));
                                           texture->setAliasTexParameters();
                                       }};
         }},
        {"cube texture",
         [] {
             TextureCube* cube = TextureCube::create("", "", "", "", "", "");
             // Made again: the last texture is deleted only while its context lives.
             return GLHolderKind::Held{holdRef(cube), [=] { cube->init("", "", "", "", "", ""); }};
         }},
        {"program",
         [] {
             GLProgram* program = GLProgram::createWithByteArrays(kVertexShader, kFragmentShader);
             return GLHolderKind::Held{holdRef(program), [=] {
                                           // The name is read after use(), which shows that using
                                           // the old program did not quietly build a new one.
                                           // Linking then has no program to work on and must fail.
                                           program->use();
                                           EXPECT_EQ(program->getProgram(), 0u);
                                           EXPECT_FALSE(program->link());
                                       }};
         }},
        {"texture atlas",
         [] {
             auto* atlas = new TextureAtlas();
             // Room for four quads and no texture: the buffers are what this entry is about. The
             // closure later grows the same atlas from 4 to 8.
             atlas->initWithTexture(nullptr, 4);
             std::shared_ptr<void> holder = holdRef(atlas);
             atlas->release();
             return GLHolderKind::Held{holder, [=] {
                                           // Its buffers are made again from the quads it keeps.
                                           TexturedQuad quad{};
                                           atlas->updateQuad(&quad, 0);
                                           atlas->drawQuads();
                                           EXPECT_TRUE(atlas->resizeCapacity(8));
                                       }};
         }},
        {"vertex buffer",
         [] {
             // Four vertices of 16 bytes need a store of 64 bytes, the size the closure expects.
             VertexBuffer* buffer = VertexBuffer::create(16, 4);
             return GLHolderKind::Held{holdRef(buffer), [=] {
                                           // Just one vertex, 16 bytes, is written. A size of 64
                                           // afterwards shows that the whole store was made again,
                                           // not only the part that was updated.
                                           const float vertex[4] = {1, 2, 3, 4};
                                           EXPECT_TRUE(buffer->updateVertices(vertex, 1, 0));
                                           EXPECT_EQ(bufferSize(buffer->getVBO()), 64) << "a store of its own";
                                       }};
         }},
        {"index buffer",
         [] {
             // Six 16-bit indices take 12 bytes. The closure writes three of them, 6 bytes, and
             // still expects the full 12.
             IndexBuffer* buffer = IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16, 6);
             return GLHolderKind::Held{holdRef(buffer), [=] {
                                           const uint16_t indices[3] = {0, 1, 2};
                                           EXPECT_TRUE(buffer->updateIndices(indices, 3, 0));
                                           EXPECT_EQ(bufferSize(buffer->getVBO()), 12) << "a store of its own";
                                       }};
         }},
        {"frame buffer",
         [] {
             auto* fbo = new OwnFrameBuffer();
             std::shared_ptr<void> holder = holdRef(fbo);
             fbo->release();
             return GLHolderKind::Held{holder, [=] {
                                           // Binding and restoring run after the clear, so the
                                           // final check covers all three: none of them may give
                                           // the old object a frame buffer name again.
                                           experimental::FrameBuffer::clearAllFBOs();
                                           fbo->applyFBO();
                                           fbo->restoreFBO();
                                           EXPECT_EQ(fbo->getFBO(), 0u);
                                       }};
         }},
        {"default frame buffer",
         [] {
             GLView* view = Director::getInstance()->getOpenGLView();
             experimental::FrameBuffer* fbo = experimental::FrameBuffer::getOrCreateDefaultFBO(view);
             // The pointers can be compared because the holder keeps the old object alive. Were it
             // freed, the new default could land at the same address and the check would fail by
             // chance.
             return GLHolderKind::Held{holdRef(fbo), [=] {
                                           EXPECT_NE(experimental::FrameBuffer::getOrCreateDefaultFBO(
                                                         Director::getInstance()->getOpenGLView()),
                                                     fbo)
                                               << "the new view has a default of its own";
                                       }};
         }},
        {"vertex attribute binding",
         [] {
             GLProgram* program = GLProgram::createWithByteArrays(kVertexShader, kFragmentShader);
             VertexBuffer* vertices = VertexBuffer::create(12, 3);
             IndexBuffer* indices = IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16, 3);
             // The attribute is three floats, 12 bytes, which matches the vertex size given to the
             // vertex buffer above.
             MeshVertexData* vertexData = MeshVertexData::create(
                 vertices, {MeshVertexAttribute{3, GL_FLOAT, GLProgram::VERTEX_ATTRIB_POSITION, 12}});
             MeshIndexData* part = MeshIndexData::create("part", vertexData, indices);
             vertexData->addMeshIndexData(part);
             VertexAttribBinding* binding = VertexAttribBinding::create(part, GLProgramState::create(program));
             // The binding does not keep the vertex data alive.
             auto holder = std::make_shared<std::vector<std::shared_ptr<void>>>();
             // The entry can return just one holder, so a shared vector carries both references.
             // Without the second, bind() in the closure could reach vertex data that is already
             // deleted.
             holder->push_back(holdRef(binding));
             holder->push_back(holdRef(vertexData));
             return GLHolderKind::Held{holder, [=] {
                                           binding->bind();
                                           binding->unbind();
                                       }};
         }},
        {"mesh command",
         [] {
             auto command = std::make_shared<MeshCommand>();
             command->init(0, 0, nullptr, nullptr, 0, 0, GL_TRIANGLES, GL_UNSIGNED_SHORT, 0, Mat4::IDENTITY, 0);
             // One batch runs while the first context lives, so the closure repeats the pair on a
             // command that has already been used.
             command->beginBatch();
             command->endBatch();
             MeshCommand* used = command.get();
             return GLHolderKind::Held{command, [=] {
                                           used->beginBatch();
                                           used->endBatch();
                                       }};
         }},
        {"geometry buffer",
         [] {
             std::shared_ptr<GeometryBuffer> quad = makeQuad();
             // The closure takes the raw pointer, not the shared one. A captured shared pointer
             // would keep the buffer alive for as long as the closure exists, even after the
             // holder is dropped.
             GeometryBuffer* used = quad.get();
             return GLHolderKind::Held{quad, [=] {
                                           EXPECT_FALSE(used->isValid());
                                           used->updateVertices(kWhite, 4);
                                           used->drawArrays(GL_TRIANGLES, 0, 3);
                                       }};
         }},
    };
    expectHoldersLetGoAcrossRestart(kinds);
}

// Runs three complete starts, each with its own host, application and director, and passes one
// buffer from each start to the next. Every start must draw its own clear colour, and giving up
// the previous start's buffer must leave the new one intact.
TEST(DirectorRestartTest, EachStartDrawsAndNothingOfAnEarlierContextIsTouched) {
    constexpr int kWidth = HeadlessEngine::kWidth, kHeight = HeadlessEngine::kHeight;
    // A node's buffer kept past its engine: made at the same point of each start, so its
    // names are those the next start's buffer gets.
    std::unique_ptr<GeometryBuffer> kept;
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        // Declared before the application, so it is destroyed after it at the end of each pass.
        // The host is registered by address, which is why the registration is cleared before the
        // pass ends.
        host::HeadlessHost host{host::HeadlessHost::Clock::MANUAL};
        host::Host::set(&host);
        ASSERT_TRUE(host.openScreen(kWidth, kHeight));
        TestApplication app;
        // Each start gets its own colour, so a picture left from an earlier one would show: (0,
        // 0.5, 1), then (0.5, 0.5, 0.5), then (1, 0.5, 0).
        app.clearColor = Color4F(start / 2.0f, 0.5f, 1.0f - start / 2.0f, 1.0f);
        app.run();
        Director* director = Director::getInstance();
        ASSERT_NE(director->getOpenGLView(), nullptr);

        // Made before the old buffer is given up, so that both can carry the same names at that
        // moment. If the old one then deleted its names, the checks below would find these buffers
        // gone.
        std::unique_ptr<GeometryBuffer> fresh = makeQuad();
        ASSERT_TRUE(fresh->isValid());
        // Nothing is kept yet in the first start, so this part runs in the second and third.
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
        // Byte offset of the centre pixel: full rows above it, plus half a row, times four bytes
        // per pixel.
        const size_t middle = (static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2) * 4;
        // Integer division gives 0, 127 and 255 for red, and 255, 128 and 0 for blue. The
        // tolerance of 2 absorbs the rounding of 127.5.
        EXPECT_NEAR(pixels[middle], start * 255 / 2, 2);
        EXPECT_NEAR(pixels[middle + 1], 128, 2);
        EXPECT_NEAR(pixels[middle + 2], 255 - start * 255 / 2, 2);

        // end() only requests the shutdown and the following mainLoop() carries it out. Both need
        // the host, so it is unregistered last.
        director->end();
        director->mainLoop();
        EMDirectorCaller::destroy();
        host::Host::set(nullptr);
    }
    // The third start's buffer outlives its host, so it is released with no engine running.
    kept.reset();
}
