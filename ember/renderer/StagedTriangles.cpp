/*
 * Turns triangles commands into shared vertex, index and batch arrays, split into runs that one
 * index range can address. Commands are cut into pieces that fit a draw, and each piece either
 * extends the last run or opens a new one. Inside a run, neighbouring pieces of equal material
 * share a batch. Standard quad indices stay unwritten until a run also takes in other indices.
 * Commands must arrive in list order, because only the last run can grow.
 */
#include "ember/renderer/StagedTriangles.h"

#include <algorithm>
#include <cstring>

#include "ember/renderer/TrianglesCommand.h"

namespace ember {

namespace {

constexpr int32_t kMaxQuads = StagedTriangles::kMaxVertices / 4;

// The vectors never shrink here, so their size is room and the separate counts say what is in use.
// Growth at least doubles: with 100 items, needing 101 gives 200, needing 350 gives 350. The
// pointer is good only until the next growth.
template <class T>
T* reserveTail(std::vector<T>& items, int32_t used, int32_t more) {
    const size_t needed = static_cast<size_t>(used) + static_cast<size_t>(more);
    if (items.size() < needed) items.resize(std::max(needed, items.size() * 2));
    return items.data() + used;
}

} // namespace

// The previous material may stay, since the next piece opens a run and a run's first piece never
// merges.
void StagedTriangles::clear() {
    _vertexCount = 0;
    _indexCount = 0;
    _batches.clear();
    _runs.clear();
}

namespace {

// The indices every sprite quad carries: the fixed pattern for one quad.
bool isPatternQuad(const unsigned short* indices, int32_t vertexCount, int32_t indexCount) {
    return vertexCount == 4 && indexCount == 6 && indices && indices[0] == 0 && indices[1] == 1 && indices[2] == 2 &&
           indices[3] == 3 && indices[4] == 2 && indices[5] == 1;
}

} // namespace

void StagedTriangles::add(TrianglesCommand* command, size_t commandIndex) {
    const TexturedVertex* vertices = command->getVertices();
    const Mat4& modelView = command->getModelView();
    if (command->hasQuadIndices()) {
        const int32_t quads = command->getVertexCount() / 4;
        // Counts whole quads: 7 vertices make one, fewer than 4 stage nothing. kMaxQuads + 1 quads
        // make two pieces, the second holding one quad.
        for (int32_t first = 0; first < quads; first += kMaxQuads) {
            const int32_t count = std::min(kMaxQuads, quads - first);
            addPiece(command, vertices ? vertices + first * 4 : nullptr, Indices::Pattern, nullptr, count, count * 4,
                     count * 6, commandIndex, modelView);
        }
        return;
    }
    // Indices cannot reach past vertex 65,535, so no more vertices are ever needed;
    // index lists longer than a draw are drawn in pieces over the same vertices.
    const int32_t vertexCount = std::min(command->getVertexCount(), kMaxVertices);
    const int32_t indexCount = command->getIndexCount();
    const unsigned short* own = command->getIndices();
    if (indexCount <= kMaxIndices) {
        const Indices kind = !own                                          ? Indices::Zeros
                             : isPatternQuad(own, vertexCount, indexCount) ? Indices::Pattern
                                                                           : Indices::Own;
        addPiece(command, vertices, kind, own, indexCount, vertexCount, indexCount, commandIndex, modelView);
        return;
    }
    // Each piece brings all the vertices again, as its indices may point at any of them.
    for (int32_t first = 0; first < indexCount; first += kMaxIndices) {
        const int32_t count = std::min(kMaxIndices, indexCount - first);
        addPiece(command, vertices, own ? Indices::Own : Indices::Zeros, own ? own + first : nullptr, count,
                 vertexCount, count, commandIndex, modelView);
    }
}

void StagedTriangles::addQuad(TrianglesCommand* command, size_t commandIndex, const TexturedVertex* corners,
                              const Mat4& modelView) {
    addPiece(command, corners, Indices::Pattern, nullptr, 6, 4, 6, commandIndex, modelView);
}

// Works only on the last run: while it is a pattern run _indexCount stays at indexBegin, so
// nothing is overwritten. Three quads, 12 vertices, give 18 indices.
void StagedTriangles::storePatternIndices(Run& run) {
    unsigned short* out = reserveTail(_indices, run.indexBegin, run.indexCount);
    writeQuadIndices(out, run.vertexCount / 4, 0);
    _indexCount = run.indexBegin + run.indexCount;
    run.pattern = false;
}

void StagedTriangles::addPiece(TrianglesCommand* command, const TexturedVertex* src, Indices kind,
                               const unsigned short* indices, int32_t count, int32_t vertexCount, int32_t indexCount,
                               size_t commandIndex, const Mat4& modelView) {
    Run* run = _runs.empty() ? nullptr : &_runs.back();
    // A run continues with the next command of the list (or the rest of the same one)
    // while one draw can still reach its vertices and indices.
    const bool quads = command->hasQuadIndices();
    const bool pattern = !quads && kind == Indices::Pattern;
    // With endCommand at 5, index 4 (the same command again) and 5 (the next) continue the run; 6
    // means something else sits between, so drawing order needs a new run.
    const bool continues = run && commandIndex + 1 >= run->endCommand && commandIndex <= run->endCommand &&
                           run->quads == quads && run->vertexCount + vertexCount <= kMaxVertices &&
                           run->indexCount + indexCount <= kMaxIndices;
    if (!continues) {
        _runs.push_back(Run{commandIndex, commandIndex + 1, _vertexCount, 0, _indexCount, 0, _batches.size(),
                            _batches.size(), quads, pattern});
        run = &_runs.back();
    }
    run->endCommand = commandIndex + 1;

    // Vertices go in already transformed by the command's model view.
    TexturedVertex* dst = reserveTail(_vertices, _vertexCount, vertexCount);
    if (src) transformVertices(src, vertexCount, modelView, dst);

    if (!quads) {
        // The earlier quads' indices must be written first, so that this piece's land behind them.
        if (run->pattern && !pattern) storePatternIndices(*run);
        if (!run->pattern) {
            unsigned short* out = reserveTail(_indices, _indexCount, indexCount);
            // Indices count from the run's first vertex: after 8 vertices, a command's index 2
            // becomes 10.
            const auto base = static_cast<unsigned short>(run->vertexCount);
            if (kind == Indices::Own) {
                for (int32_t i = 0; i < count; ++i) out[i] = static_cast<unsigned short>(indices[i] + base);
            } else if (kind == Indices::Pattern) {
                writeQuadIndices(out, 1, base);
            } else {
                // Without an index array every triangle collapses onto one vertex, but the index
                // count still matches the batches.
                std::memset(out, 0, sizeof(unsigned short) * count);
            }
            _indexCount += indexCount;
        }
    }

    const uint32_t material = command->getMaterialID();
    const bool skip = command->isSkipBatching();
    const bool firstInRun = run->batchEnd == run->batchBegin;
    if (!firstInRun && !skip && _previousBatches && material == _previousMaterial) {
        Batch& batch = _batches.back();
        batch.indexCount += indexCount;
        batch.cmd = command;
    } else {
        // The offset is relative to the run: after 12 indices, a new batch starts at 12.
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
