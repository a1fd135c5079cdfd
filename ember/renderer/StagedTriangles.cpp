#include "ember/renderer/StagedTriangles.h"

#include <algorithm>
#include <cstring>

#include "ember/renderer/TrianglesCommand.h"

namespace ember {

namespace {

constexpr int32_t kMaxQuads = StagedTriangles::kMaxVertices / 4;

template <class T>
T* reserveTail(std::vector<T>& items, int32_t used, int32_t more) {
    const size_t needed = static_cast<size_t>(used) + static_cast<size_t>(more);
    if (items.size() < needed) items.resize(std::max(needed, items.size() * 2));
    return items.data() + used;
}

} // namespace

void StagedTriangles::transformVertices(const TexturedVertex* src, int32_t count, const Mat4& modelView,
                                        TexturedVertex* dst) {
    const float* m = modelView.m;
    for (int32_t i = 0; i < count; ++i) {
        const Vec3& p = src[i].position;
        dst[i].position.x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
        dst[i].position.y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
        dst[i].position.z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
        dst[i].color = src[i].color;
        dst[i].texCoord = src[i].texCoord;
    }
}

void StagedTriangles::writeQuadIndices(unsigned short* out, int32_t quads, unsigned short base) {
    for (int32_t q = 0; q < quads; ++q, out += 6) {
        const auto corner = static_cast<unsigned short>(base + q * 4);
        out[0] = corner;
        out[1] = corner + 1;
        out[2] = corner + 2;
        out[3] = corner + 3;
        out[4] = corner + 2;
        out[5] = corner + 1;
    }
}

void StagedTriangles::clear() {
    _vertexCount = 0;
    _indexCount = 0;
    _batches.clear();
    _runs.clear();
}

void StagedTriangles::add(TrianglesCommand* command, size_t commandIndex) {
    if (command->hasQuadIndices()) {
        const int32_t quads = command->getVertexCount() / 4;
        for (int32_t first = 0; first < quads; first += kMaxQuads) {
            const int32_t count = std::min(kMaxQuads, quads - first);
            addPiece(command, first, count, count * 4, count * 6, commandIndex);
        }
        return;
    }
    // Indices cannot reach past vertex 65,535, so no more vertices are ever needed;
    // index lists longer than a draw are drawn in pieces over the same vertices.
    const int32_t vertices = std::min(command->getVertexCount(), kMaxVertices);
    const int32_t indices = command->getIndexCount();
    if (indices <= kMaxIndices) {
        addPiece(command, 0, indices, vertices, indices, commandIndex);
        return;
    }
    for (int32_t first = 0; first < indices; first += kMaxIndices) {
        const int32_t count = std::min(kMaxIndices, indices - first);
        addPiece(command, first, count, vertices, count, commandIndex);
    }
}

void StagedTriangles::addPiece(TrianglesCommand* command, int32_t first, int32_t count, int32_t vertexCount,
                               int32_t indexCount, size_t commandIndex) {
    Run* run = _runs.empty() ? nullptr : &_runs.back();
    // A run continues with the next command of the list (or the rest of the same one)
    // while one draw can still reach its vertices and indices.
    const bool quads = command->hasQuadIndices();
    const bool continues = run && commandIndex + 1 >= run->endCommand && commandIndex <= run->endCommand &&
                           run->quads == quads && run->vertexCount + vertexCount <= kMaxVertices &&
                           run->indexCount + indexCount <= kMaxIndices;
    if (!continues) {
        _runs.push_back(Run{commandIndex, commandIndex + 1, _vertexCount, 0, _indexCount, 0, _batches.size(),
                            _batches.size(), quads});
        run = &_runs.back();
    }
    run->endCommand = commandIndex + 1;

    // Vertices go in already transformed by the command's model view.
    const TexturedVertex* src = command->getVertices();
    if (command->hasQuadIndices() && src) src += first * 4;
    TexturedVertex* dst = reserveTail(_vertices, _vertexCount, vertexCount);
    if (src) transformVertices(src, vertexCount, command->getModelView(), dst);

    if (!quads) {
        unsigned short* out = reserveTail(_indices, _indexCount, indexCount);
        const auto base = static_cast<unsigned short>(run->vertexCount);
        if (const unsigned short* indices = command->getIndices()) {
            indices += first;
            for (int32_t i = 0; i < count; ++i) out[i] = static_cast<unsigned short>(indices[i] + base);
        } else {
            std::memset(out, 0, sizeof(unsigned short) * count);
        }
        _indexCount += indexCount;
    }

    const uint32_t material = command->getMaterialID();
    const bool skip = command->isSkipBatching();
    const bool firstInRun = run->batchEnd == run->batchBegin;
    if (!firstInRun && !skip && _previousBatches && material == _previousMaterial) {
        Batch& batch = _batches.back();
        batch.indexCount += indexCount;
        batch.cmd = command;
    } else {
        _batches.push_back(Batch{command, indexCount, run->indexCount});
        ++run->batchEnd;
    }
    // Tracked apart from the id so that no material id can join a skip-batching command.
    _previousBatches = !skip;
    _previousMaterial = material;

    run->vertexCount += vertexCount;
    run->indexCount += indexCount;
    _vertexCount += vertexCount;
}

} // namespace ember
