/*
 * Draws one mesh from its buffers, using either a material's passes or a program state with
 * texture and state block. In a batch, beginBatch binds the shared vertex setup, drawBatched
 * issues each command's draw and endBatch undoes the bindings, in that order. With a material,
 * beginBatch and endBatch do nothing and the passes do the binding. drawAlone does the whole job
 * in one call, without a vertex array object.
 */
#include "ember/renderer/MeshCommand.h"

#include <GLES2/gl2.h>
#include <xxhash.h>

#include <cstring>

#include "ember/platform/Configuration.h"
#include "ember/platform/GLExtensions.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Material.h"
#include "ember/renderer/Pass.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/Technique.h"
#include "ember/renderer/internal/VertexArrays.h"

namespace ember {

namespace {

void countDraw(int64_t indexCount) {
    if (Renderer* renderer = Renderer::getCurrent()) {
        renderer->addDrawnBatches(1);
        // Counts indices, not distinct vertices: a quad of two triangles adds 6, and 12 if two
        // passes draw it.
        renderer->addDrawnVertices(indexCount);
    }
}

} // namespace

MeshCommand::MeshCommand() { _type = Type::Mesh; }

MeshCommand::~MeshCommand() {
    // Vertex array names belong to one context. After a context change the same number may name a
    // different array, so it is only forgotten, not deleted.
    if (_vao && _context.isCurrent()) {
        glStateBindVAO(0);
        if (GLExtensions::deleteVertexArrays) GLExtensions::deleteVertexArrays(1, &_vao);
    }
    _vao = 0;
}

// The program state and state block are stored here without a retain, so they have to stay alive
// until the command has been drawn.
void MeshCommand::init(float globalOrder, uint32_t textureID, GLProgramState* glProgramState,
                       RenderState::StateBlock* stateBlock, uint32_t vertexBuffer, uint32_t indexBuffer,
                       uint32_t primitive, uint32_t indexFormat, int64_t indexCount, const Mat4& mv, uint32_t flags) {
    RenderCommand::init(globalOrder, mv, flags);
    _textureID = textureID;
    _glProgramState = glProgramState;
    _stateBlock = stateBlock;
    _vertexBuffer = vertexBuffer;
    _indexBuffer = indexBuffer;
    _primitive = primitive;
    _indexFormat = indexFormat;
    _indexCount = indexCount;
    _mv = mv;
    _is3D = true;
}

void MeshCommand::init(float globalOrder, Material* material, uint32_t vertexBuffer, uint32_t indexBuffer,
                       uint32_t primitive, uint32_t indexFormat, int64_t indexCount, const Mat4& mv, uint32_t flags) {
    RenderCommand::init(globalOrder, mv, flags);
    // A non-null material selects the pass-based path in the draw methods; it is not retained
    // here.
    _material = material;
    _vertexBuffer = vertexBuffer;
    _indexBuffer = indexBuffer;
    _primitive = primitive;
    _indexFormat = indexFormat;
    _indexCount = indexCount;
    _mv = mv;
    _is3D = true;
}

// Hashes what commands in a batch must have in common. The model-view matrix is left out because
// drawBatched applies it for each command.
void MeshCommand::computeMaterialId(uint32_t texture, GLProgramState* glProgramState, uint32_t vertexBuffer,
                                    uint32_t indexBuffer, const BlendFunc& blend) {
    unsigned char key[28];
    // Widening the pointer to 64 bits keeps the layout equal on 32-bit and 64-bit builds: 4 + 8 +
    // 4 + 4 + 4 + 4 = 28 bytes, with no padding that could bring undefined bytes into the hash.
    const uint64_t state = reinterpret_cast<uintptr_t>(glProgramState);
    std::memcpy(key, &texture, 4);
    std::memcpy(key + 4, &state, 8);
    std::memcpy(key + 12, &vertexBuffer, 4);
    std::memcpy(key + 16, &indexBuffer, 4);
    std::memcpy(key + 20, &blend.src, 4);
    std::memcpy(key + 24, &blend.dst, 4);
    _materialID = XXH32(key, sizeof key, 0);
}

void MeshCommand::createVertexArray() {
    if (_vao && _context.isCurrent()) {
        glStateBindVAO(0);
        GLExtensions::deleteVertexArrays(1, &_vao);
    }
    _vao = 0;
    GLExtensions::genVertexArrays(1, &_vao);
    // Ties the new name to the present context; beginBatch and the destructor test this before
    // they use or delete it.
    _context.markCurrent();
    glStateBindVAO(_vao);
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    // A new vertex array object starts with every attribute disabled, whatever the cache holds.
    const uint32_t flags = _glProgramState ? _glProgramState->getVertexAttribsFlags() : 0u;
    // Bit i stands for attribute location i: flags of 5 (binary 101) enable locations 0 and 2.
    for (GLuint i = 0; i < 16; ++i) {
        if (flags & (1u << i)) glEnableVertexAttribArray(i);
    }
    if (_glProgramState) _glProgramState->applyAttributes(false);
    // The index buffer binding is part of the vertex array's state. It is made while the array is
    // bound and cleared only after the array is unbound; clearing it earlier would detach the
    // index buffer from the array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    glStateBindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void MeshCommand::drawElements() {
    // With an index buffer bound, the null pointer means byte offset 0, so the draw starts at the
    // first index.
    glDrawElements(_primitive, static_cast<GLsizei>(_indexCount), _indexFormat, nullptr);
    countDraw(_indexCount);
}

void MeshCommand::beginBatch() {
    if (_material) return;
    if (useVertexArrays()) {
        // One made in a context that has gone is made again in this one.
        if (!_vao || !_context.isCurrent()) createVertexArray();
        glStateBindVAO(_vao);
    } else {
        // Attribute pointers refer to the array buffer bound when they are set, so this bind has
        // to come before applyAttributes.
        glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
        if (_glProgramState) _glProgramState->applyAttributes(true);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    }
}

void MeshCommand::drawBatched() {
    if (_material) {
        Technique* technique = _material->getTechnique();
        if (!technique) return;
        for (Pass* pass : technique->getPasses()) {
            pass->bind(_mv);
            drawElements();
            // Undone after each pass, so one pass's render state does not carry over into the
            // next.
            pass->unbind();
        }
        return;
    }
    // beginBatch has already set up the attributes; only the program and uniforms are applied for
    // each command.
    if (_glProgramState) {
        _glProgramState->applyProgram(_mv);
        _glProgramState->applyUniforms();
    }
    glStateBindTexture2D(_textureID);
    if (_stateBlock) _stateBlock->bind();
    drawElements();
}

void MeshCommand::endBatch() {
    if (_material) return;
    if (_vao) {
        glStateBindVAO(0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    // State blocks bound by drawBatched are not undone between draws; the global state is restored
    // once for the batch.
    RenderState::StateBlock::restoreGlobalState(0);
}

void MeshCommand::drawAlone() {
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    if (_material) {
        if (Technique* technique = _material->getTechnique()) {
            for (Pass* pass : technique->getPasses()) {
                pass->bind(_mv, true);
                drawElements();
                pass->unbind();
            }
        }
    } else {
        if (_glProgramState) _glProgramState->apply(_mv);
        glStateBindTexture2D(_textureID);
        if (_stateBlock) _stateBlock->bind();
        drawElements();
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

} // namespace ember
