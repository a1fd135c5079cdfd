/*
 * Holds one batchable draw of indexed triangles and hashes its program state, texture and blend
 * function into the id by which neighbouring commands are merged. Both init overloads run through
 * the one that takes a texture id, which refreshes the hash only when one of those inputs changes.
 * applyMaterial later sends the stored values to GL.
 */
#include "ember/renderer/TrianglesCommand.h"

#include <xxhash.h>

#include <cstring>

#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Texture2D.h"

namespace ember {

TrianglesCommand::TrianglesCommand() { _type = Type::Triangles; }
TrianglesCommand::~TrianglesCommand() = default;

void TrianglesCommand::init(float globalOrder, uint32_t textureID, GLProgramState* glProgramState, BlendFunc blendType,
                            const Triangles& triangles, const Mat4& mv, uint32_t flags) {
    RenderCommand::init(globalOrder, mv, flags);
    // Cleared so that a command reused with a bare texture id no longer matches an earlier texture
    // in hasMaterial.
    _texture = nullptr;
    _triangles = triangles;
    if (_triangles.vertCount < 0) _triangles.vertCount = 0;
    if (_triangles.indexCount < 0) _triangles.indexCount = 0;
    // Only whole triangles are kept: 8 indices become 6.
    _triangles.indexCount -= _triangles.indexCount % 3;
    _mv = mv;
    // Hashing only on change keeps re-initialising an unchanged sprite free.
    if (_textureID != textureID || _glProgramState != glProgramState || _blendType.src != blendType.src ||
        _blendType.dst != blendType.dst) {
        _textureID = textureID;
        _glProgramState = glProgramState;
        _blendType = blendType;
        generateMaterialID();
    }
}

void TrianglesCommand::init(float globalOrder, Texture2D* texture, GLProgramState* glProgramState, BlendFunc blendType,
                            const Triangles& triangles, const Mat4& mv, uint32_t flags) {
    // This must run first, because it resets _texture, which is set again below.
    init(globalOrder, texture ? texture->getName() : 0u, glProgramState, blendType, triangles, mv, flags);
    _alphaTextureID = texture ? texture->getAlphaTextureName() : 0u;
    _texture = texture;
}

void TrianglesCommand::generateMaterialID() {
    // Program state identity, texture, blend source, blend destination, 4 zero bytes.
    unsigned char key[24] = {};
    // Widened to 64 bits so that the key layout is the same with 4-byte pointers.
    const uint64_t state = reinterpret_cast<uintptr_t>(_glProgramState);
    std::memcpy(key, &state, 8);
    std::memcpy(key + 8, &_textureID, 4);
    std::memcpy(key + 12, &_blendType.src, 4);
    std::memcpy(key + 16, &_blendType.dst, 4);
    _materialID = XXH32(key, sizeof key, 0);
}

void TrianglesCommand::applyMaterial() const {
    glStateBindTexture2D(_textureID);
    if (_alphaTextureID != 0) glStateBindTexture2DN(1, _alphaTextureID);
    glStateBlendFunc(_blendType.src, _blendType.dst);
    if (_glProgramState) _glProgramState->apply(_mv);
}

} // namespace ember
