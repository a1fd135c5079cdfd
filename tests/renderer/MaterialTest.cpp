/*
 * Exercises state blocks, which record render settings, apply them to GL and undo them, and the
 * materials, techniques and passes that own such blocks. A typical test fills a block, binds it,
 * reads GL back and compares it with the shared default block, which stands for what the engine
 * believes GL holds. Binding decides by that belief and not by asking GL, so the fixture rebuilds
 * the default block and sets GL to match it before each test. The last tests look at override
 * order along material, technique and pass, and at cloning.
 */
#include <GLES2/gl2.h>

#include <functional>

#include "RendererFixture.h"
#include "ember/core/math/Mat4.h"
#include "ember/renderer/MeshIndexData.h"
#include "ember/renderer/MeshVertexData.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Material.h"
#include "ember/renderer/Pass.h"
#include "ember/renderer/RenderState.h"
#include "ember/renderer/Technique.h"
#include "ember/renderer/VertexAttribBinding.h"
#include "ember/renderer/VertexIndexBuffer.h"

using namespace ember;
using Block = RenderState::StateBlock;

namespace {

bool glFlag(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }

// A rejected query writes nothing to its output, so the initial zero is what comes back when GL
// does not know the name.
GLint glInt(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// The depth write mask is a value and not a capability, so glIsEnabled cannot report it and it
// needs its own query.
bool depthMask() {
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    return mask == GL_TRUE;
}

// One triangle of positions only: enough for a real attribute binding.
MeshIndexData* trianglePart() {
    const float vertices[9] = {};
    const uint16_t indices[3] = {0, 1, 2};
    // The stride of 12 is three floats of 4 bytes, and it has to agree with the attribute size
    // given to the vertex data below. The zero positions do no harm because the triangle is not
    // drawn; the cloning test compares just the binding built from it.
    VertexBuffer* buffer = VertexBuffer::create(12, 3);
    buffer->updateVertices(vertices, 3, 0);
    IndexBuffer* indexBuffer = IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16, 3);
    indexBuffer->updateIndices(indices, 3, 0);
    MeshVertexData* vertexData =
        MeshVertexData::create(buffer, {MeshVertexAttribute{3, GL_FLOAT, GLProgram::VERTEX_ATTRIB_POSITION, 12}});
    MeshIndexData* part = MeshIndexData::create("part", vertexData, indexBuffer);
    vertexData->addMeshIndexData(part);
    return part;
}

// The remaining values are GL's own initial ones. SetUp asks for depth test on and writes off to
// match the default block, while TearDown passes the opposite pair, which is how a new context
// starts.
void putGLToDefaults(bool depthTest, bool depthWrite) {
    glStateEnableDepthTest(depthTest);
    glStateDepthMask(depthWrite);
    glStateDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
}

} // namespace

// GL set to what a fresh default block records: depth test on, depth writes off,
// blending on with (GL_ONE, GL_ZERO).
class MaterialTest : public RendererFixture {
protected:
    // The base SetUp makes the context current, so a fatal failure there has to end this one
    // before any GL call. Finalizing and initializing afterwards gives the test a default block
    // without settings left by an earlier test.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(RendererFixture::SetUp());
        RenderState::finalize();
        RenderState::initialize();
        putGLToDefaults(true, false);
        // The blend function that goes with this, GL_ONE and GL_ZERO, was already set by the base
        // SetUp.
        glEnable(GL_BLEND);
    }
    void TearDown() override {
        putGLToDefaults(false, true);
        RenderState::finalize();
        RenderState::initialize();
        RendererFixture::TearDown();
    }

    static Block* defaults() { return Block::defaultState; }

    // Gives null when the cache has no program of this name, instead of building a state around a
    // null program.
    static GLProgramState* programState() {
        GLProgram* program = GLProgramCache::getInstance()->getGLProgram("ShaderPositionTextureColor");
        return program ? GLProgramState::create(program) : nullptr;
    }
};

TEST_F(MaterialTest, SettersRecordOnlyWhatDiffersFromTheDefaults) {
    struct Case {
        const char* what;
        std::function<void(Block*)> differ;
        std::function<void(Block*)> back;
        uint64_t bit;
    };
    // In each row the first setter moves away from the default and the second returns to it.
    // Blending and depth test start on, so switching them off is what gets recorded; culling and
    // depth writes start off. Source and destination factors share one bit, which clears once both
    // equal the default again.
    const Case cases[] = {
        {"blend", [](Block* b) { b->setBlend(false); }, [](Block* b) { b->setBlend(true); }, Block::RS_BLEND},
        {"blend func", [](Block* b) { b->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); },
         [](Block* b) { b->setBlendFunc(GL_ONE, GL_ZERO); }, Block::RS_BLEND_FUNC},
        {"blend src only", [](Block* b) { b->setBlendSrc(GL_SRC_ALPHA); }, [](Block* b) { b->setBlendSrc(GL_ONE); },
         Block::RS_BLEND_FUNC},
        {"blend dst only", [](Block* b) { b->setBlendDst(GL_ONE); }, [](Block* b) { b->setBlendDst(GL_ZERO); },
         Block::RS_BLEND_FUNC},
        {"cull", [](Block* b) { b->setCullFace(true); }, [](Block* b) { b->setCullFace(false); }, Block::RS_CULL_FACE},
        {"cull side", [](Block* b) { b->setCullFaceSide(GL_FRONT); }, [](Block* b) { b->setCullFaceSide(GL_BACK); },
         Block::RS_CULL_FACE_SIDE},
        {"depth test", [](Block* b) { b->setDepthTest(false); }, [](Block* b) { b->setDepthTest(true); },
         Block::RS_DEPTH_TEST},
        {"depth write", [](Block* b) { b->setDepthWrite(true); }, [](Block* b) { b->setDepthWrite(false); },
         Block::RS_DEPTH_WRITE},
        {"depth func", [](Block* b) { b->setDepthFunction(GL_ALWAYS); }, [](Block* b) { b->setDepthFunction(GL_LESS); },
         Block::RS_DEPTH_FUNC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block* block = Block::create();
        EXPECT_EQ(block->getBits(), 0u);
        c.differ(block);
        // Comparing the whole mask, not one bit of it, also proves that the setter marked nothing
        // else as changed.
        EXPECT_EQ(block->getBits(), c.bit);
        c.back(block);
        EXPECT_EQ(block->getBits(), 0u);
    }
}

TEST_F(MaterialTest, ABlockChangesGLOverTheDefaultsAndRestoringPutsEveryChangeBack) {
    Block* block = Block::create();
    block->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    block->setCullFace(true);
    block->setCullFaceSide(GL_FRONT);
    block->setDepthTest(false);
    block->setDepthWrite(true);
    block->setDepthFunction(GL_GEQUAL);

    block->bind();
    // The block says nothing about blending, so it stays on from SetUp.
    EXPECT_TRUE(glFlag(GL_BLEND));
    EXPECT_EQ(glInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(glInt(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(glFlag(GL_CULL_FACE));
    EXPECT_EQ(glInt(GL_CULL_FACE_MODE), GL_FRONT);
    EXPECT_FALSE(glFlag(GL_DEPTH_TEST));
    EXPECT_TRUE(depthMask());
    EXPECT_EQ(glInt(GL_DEPTH_FUNC), GL_GEQUAL);
    // Binding also writes the applied values and their bits into the default block; that record is
    // what the restore below works from.
    EXPECT_TRUE(defaults()->isDepthWrite());
    EXPECT_EQ(defaults()->getBits() & block->getBits(), block->getBits());

    // The argument is a mask of settings to leave alone, so zero asks for everything to be put
    // back.
    Block::restoreGlobalState(0);
    EXPECT_FALSE(glFlag(GL_CULL_FACE));
    EXPECT_EQ(glInt(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_TRUE(glFlag(GL_DEPTH_TEST));
    EXPECT_FALSE(depthMask());
    EXPECT_EQ(glInt(GL_DEPTH_FUNC), GL_LESS);
    EXPECT_FALSE(defaults()->isDepthWrite());
    EXPECT_EQ(defaults()->getBlendSrc(), static_cast<uint32_t>(GL_ONE));
    EXPECT_EQ(defaults()->getBlendDst(), static_cast<uint32_t>(GL_ZERO));
    EXPECT_EQ(defaults()->getBits() & ~Block::RS_BLEND, 0u);
}

// Blending is on by default, so here restoring has to enable something, the reverse of what it
// does for culling.
TEST_F(MaterialTest, DisablingBlendIsUndoneWhenRestored) {
    Block* block = Block::create();
    block->setBlend(false);
    block->bind();
    EXPECT_FALSE(glFlag(GL_BLEND));
    EXPECT_FALSE(defaults()->isBlend());

    Block::restoreGlobalState(0);
    EXPECT_TRUE(glFlag(GL_BLEND));
    EXPECT_TRUE(defaults()->isBlend());
    EXPECT_EQ(defaults()->getBits(), 0u);
}

TEST_F(MaterialTest, OverriddenSettingsAreLeftForTheCallerToApply) {
    Block* block = Block::create();
    block->setDepthWrite(true);
    block->setCullFace(true);
    block->bind();

    // The mask names what the next block will set itself. Of the two changed settings, culling is
    // undone while depth writing stays on in GL and keeps its bit in the default block.
    Block::restoreGlobalState(Block::RS_DEPTH_WRITE);
    EXPECT_TRUE(depthMask());
    EXPECT_FALSE(glFlag(GL_CULL_FACE));
    EXPECT_EQ(defaults()->getBits(), Block::RS_DEPTH_WRITE);
}

TEST_F(MaterialTest, APassOverridesItsMaterialAndUnbindRestoresTheDefaults) {
    Material* material = Material::createWithProgramState(programState());
    ASSERT_NE(material, nullptr);
    Technique* technique = material->getTechnique();
    ASSERT_NE(technique, nullptr);
    ASSERT_EQ(technique->getPassCount(), 1u);
    Pass* pass = technique->getPassByIndex(0);
    EXPECT_EQ(pass->getParent(), technique);
    EXPECT_EQ(technique->getParent(), material);

    // Three levels compete here. Culling is off in the material and on in the pass, so it ends on;
    // depth writing is set by the material alone and still applies; the depth function is
    // GL_LEQUAL in the technique but GL_ALWAYS in the pass, which wins.
    material->getStateBlock()->setCullFace(false);
    material->getStateBlock()->setDepthWrite(true);
    technique->getStateBlock()->setDepthFunction(GL_LEQUAL);
    pass->getStateBlock()->setCullFace(true);
    pass->getStateBlock()->setDepthFunction(GL_ALWAYS);

    pass->bind(Mat4::IDENTITY);
    EXPECT_TRUE(glFlag(GL_CULL_FACE));
    EXPECT_TRUE(depthMask());
    EXPECT_EQ(glInt(GL_DEPTH_FUNC), GL_ALWAYS);
    EXPECT_EQ(glInt(GL_CURRENT_PROGRAM), static_cast<GLint>(pass->getGLProgramState()->getGLProgram()->getProgram()));

    pass->unbind();
    EXPECT_FALSE(glFlag(GL_CULL_FACE));
    EXPECT_FALSE(depthMask());
    EXPECT_EQ(glInt(GL_DEPTH_FUNC), GL_LESS);
}

TEST_F(MaterialTest, ABlockSettingGLAlreadyHasCostsNoGLCall) {
    // Both the default block and GL say culling is on at this point, so the new block asks for
    // nothing new.
    defaults()->setCullFace(true);
    glEnable(GL_CULL_FACE);
    Block* block = Block::create();
    block->setCullFace(true);
    // A changed GL behind the default block's back shows whether the block called GL.
    glDisable(GL_CULL_FACE);
    block->bind();
    EXPECT_FALSE(glFlag(GL_CULL_FACE));
}

TEST_F(MaterialTest, CloningKeepsTheCurrentTechniqueByNameAndSharesTheBinding) {
    Material* material = Material::createWithProgramState(programState());
    ASSERT_NE(material, nullptr);
    material->getTechnique()->setName("plain");
    // With a second technique made current, a clone that merely took the first one in its list
    // would end up on "plain" and fail.
    Technique* lit = Technique::createWithGLProgramState(material, programState());
    lit->setName("lit");
    lit->getStateBlock()->setDepthWrite(true);
    material->addTechnique(lit);
    material->setTechnique("lit");
    material->setName("rock");
    material->getStateBlock()->setCullFace(true);

    Pass* pass = lit->getPassByIndex(0);
    VertexAttribBinding* binding = VertexAttribBinding::create(trianglePart(), pass->getGLProgramState());
    ASSERT_NE(binding, nullptr);
    pass->setVertexAttribBinding(binding);

    Material* copy = material->clone();
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->getTechniques().size(), 2u);
    // The current technique has to be the clone's own object found under the same name, not a
    // pointer to the original's technique. The material's name, in contrast, is not carried over.
    EXPECT_EQ(copy->getTechnique(), copy->getTechniqueByName("lit"));
    EXPECT_NE(copy->getTechnique(), lit);
    EXPECT_EQ(copy->getName(), "");
    EXPECT_TRUE(copy->getStateBlock()->isCullFace());
    EXPECT_NE(copy->getStateBlock(), material->getStateBlock());
    EXPECT_EQ(copy->getTechnique()->getParent(), copy);
    EXPECT_TRUE(copy->getTechnique()->getStateBlock()->isDepthWrite());

    Pass* clonedPass = copy->getTechnique()->getPassByIndex(0);
    ASSERT_NE(clonedPass, nullptr);
    EXPECT_EQ(clonedPass->getParent(), copy->getTechnique());
    // Sharing stops at different depths: the clone gets its own program state, while the compiled
    // program behind it and the vertex attribute binding are the same objects as in the original.
    EXPECT_NE(clonedPass->getGLProgramState(), pass->getGLProgramState());
    EXPECT_EQ(clonedPass->getGLProgramState()->getGLProgram(), pass->getGLProgramState()->getGLProgram());
    EXPECT_EQ(clonedPass->getVertexAttribBinding(), binding);
    EXPECT_EQ(copy->getTechniqueByName("missing"), nullptr);
}
