/*
 * Turns an array of textured quads into a triangles command that points at index data shared by
 * the whole process. init grows that shared array first if this command has not yet reserved
 * enough, then passes the quads on as plain vertices.
 */
#include "ember/renderer/QuadCommand.h"

#include <algorithm>
#include <cstdint>

#include "ember/renderer/StagedTriangles.h"
#include "ember/renderer/Texture2D.h"

namespace ember {

namespace {

unsigned short* s_sharedIndices = nullptr;
int32_t s_sharedIndicesCapacity = -1;

} // namespace

QuadCommand::QuadCommand() { _quadIndices = true; }

QuadCommand::~QuadCommand() {
    for (unsigned short* indices : _ownedIndices) delete[] indices;
}

const unsigned short* QuadCommand::getSharedIndices() { return s_sharedIndices; }
int32_t QuadCommand::getSharedIndicesCapacity() { return s_sharedIndicesCapacity; }

void QuadCommand::growSharedIndices(int32_t count) {
    // Requests beyond the cap are served by the cap; comparing them uncapped would
    // replace the full array on every init and keep each old one alive.
    count = std::min(count, kMaxSharedIndices);
    if (s_sharedIndicesCapacity == -1) count = std::max(count, 2048);

    const bool grows = count > s_sharedIndicesCapacity;
    if (grows) {
        const int32_t capacity = std::min(static_cast<int32_t>(count * 1.25), kMaxSharedIndices);
        // The old array is not freed here, because commands initialised earlier may still point at
        // it. It passes to this command, whose destructor deletes it.
        if (s_sharedIndices) _ownedIndices.push_back(s_sharedIndices);
        s_sharedIndices = new unsigned short[capacity];
        s_sharedIndicesCapacity = capacity;
    }
    // Rounds down to whole quads: the first array, 2048 * 1.25 = 2560 indices, holds 426 of them.
    const int32_t quads = s_sharedIndicesCapacity / 6;
    StagedTriangles::writeQuadIndices(s_sharedIndices, quads, 0);
    _indexSize = grows ? s_sharedIndicesCapacity : count;
}

void QuadCommand::init(float globalOrder, uint32_t textureID, GLProgramState* shader, const BlendFunc& blendType,
                       TexturedQuad* quads, int32_t quadCount, const Mat4& mv, uint32_t flags) {
    // The upper bound keeps quadCount * 6 within 32 bits; a negative count becomes an empty
    // command.
    quadCount = std::clamp(quadCount, 0, INT32_MAX / 6);
    const int32_t needed = static_cast<int32_t>(std::min<int64_t>(int64_t(quadCount) * 6, kMaxSharedIndices));
    // _indexSize starts at -1, so even an empty first init makes sure that the shared array exists
    // before its address is taken.
    if (needed > _indexSize) growSharedIndices(needed);
    Triangles triangles;
    triangles.verts = reinterpret_cast<TexturedVertex*>(quads);
    triangles.indices = s_sharedIndices;
    triangles.vertCount = quadCount * 4;
    triangles.indexCount = quadCount * 6;
    TrianglesCommand::init(globalOrder, textureID, shader, blendType, triangles, mv, flags);
}

void QuadCommand::init(float globalOrder, Texture2D* texture, GLProgramState* shader, const BlendFunc& blendType,
                       TexturedQuad* quads, int32_t quadCount, const Mat4& mv, uint32_t flags) {
    init(globalOrder, texture ? texture->getName() : 0u, shader, blendType, quads, quadCount, mv, flags);
    _alphaTextureID = texture ? texture->getAlphaTextureName() : 0u;
}

} // namespace ember
