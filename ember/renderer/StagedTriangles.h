#pragma once

#include <cstddef>
#include <cstring>
#include <cstdint>
#include <vector>

#include "ember/core/Types.h"
#include "ember/core/math/Mat4.h"

namespace ember {

class TrianglesCommand;

// The triangles commands of one queue's unsorted 2D list, transformed into one vertex and
// index stream as they are added, while each command is still in the cache. Drawing then
// reads contiguous arrays instead of visiting every command a second time.
class StagedTriangles {
public:
    // What one draw call can reach with 16-bit indices.
    static constexpr int32_t kMaxVertices = 65536;
    static constexpr int32_t kMaxIndices = kMaxVertices * 6 / 4;

    struct Batch {
        TrianglesCommand* cmd; // the last command of the batch: its material is applied
        int32_t indexCount;
        int32_t indexOffset; // from the start of the run's indices
    };
    // Commands [firstCommand, endCommand) of the list, drawn with one upload. A command too
    // large for one run ends one run and starts the next.
    struct Run {
        size_t firstCommand;
        size_t endCommand;
        int32_t vertexBegin;
        int32_t vertexCount;
        int32_t indexBegin;
        int32_t indexCount;
        size_t batchBegin;
        size_t batchEnd;
        // Quad commands only: the indices are the fixed quad pattern and are not stored.
        bool quads;
        // Every piece so far is one quad whose own indices follow that pattern: they are not
        // stored either until a piece that does not joins the run.
        bool pattern;
    };

    // The vertices moved by the model view, as every batched draw uploads them.
    static void transformVertices(const TexturedVertex* src, int32_t count, const Mat4& modelView,
                                  TexturedVertex* dst) {
        // The columns of the matrix as four-float values: each position is three products and
        // three sums of them, and its x, y and z are stored with one write.
        using Column = float __attribute__((vector_size(16)));
        Column c[4];
        std::memcpy(c, modelView.m, sizeof c);
        for (int32_t i = 0; i < count; ++i) {
            const Vec3& p = src[i].position;
            const Column moved = c[0] * p.x + c[1] * p.y + c[2] * p.z + c[3];
            constexpr size_t kTail = sizeof(TexturedVertex) - offsetof(TexturedVertex, color);
            unsigned char tail[kTail];
            std::memcpy(tail, &src[i].color, kTail);
            // The fourth float lands on the colour, written right after with the texture place.
            auto* out = reinterpret_cast<unsigned char*>(dst + i);
            std::memcpy(out, &moved, sizeof moved);
            std::memcpy(out + offsetof(TexturedVertex, color), tail, kTail);
        }
    }
    // Two triangles per quad, the quads' corners numbered from base.
    static void writeQuadIndices(unsigned short* out, int32_t quads, unsigned short base) {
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

    // commandIndex is the command's place in its list; a gap in the places ends the run.
    void add(TrianglesCommand* command, size_t commandIndex);
    // One quad of the command's material (its four corners before modelView moves them), staged
    // as a sprite's indexed quad is: the command stands for every quad it is given in a row.
    void addQuad(TrianglesCommand* command, size_t commandIndex, const TexturedVertex* corners, const Mat4& modelView);
    // The next quad of the command the last addQuad staged, in the same run and batch: false,
    // with nothing staged, when the run is full.
    bool appendQuad(const TexturedVertex* corners, const Mat4& modelView) {
        Run& run = _runs.back();
        if (run.vertexCount + 4 > kMaxVertices || run.indexCount + 6 > kMaxIndices) return false;
        if (_vertices.size() < static_cast<size_t>(_vertexCount) + 4) return false;
        if (!run.pattern && _indices.size() < static_cast<size_t>(_indexCount) + 6) return false;
        transformVertices(corners, 4, modelView, _vertices.data() + _vertexCount);
        if (!run.pattern) {
            writeQuadIndices(_indices.data() + _indexCount, 1, static_cast<unsigned short>(run.vertexCount));
            _indexCount += 6;
        }
        _batches.back().indexCount += 6;
        run.vertexCount += 4;
        run.indexCount += 6;
        _vertexCount += 4;
        return true;
    }
    void clear();

    size_t getRunCount() const { return _runs.size(); }
    const Run& getRun(size_t index) const { return _runs[index]; }
    const TexturedVertex* getVertices() const { return _vertices.data(); }
    const unsigned short* getIndices() const { return _indices.data(); }
    const Batch* getBatches() const { return _batches.data(); }

private:
    // Where a piece's indices come from: its own list, the fixed quad pattern, or none given (zeros).
    enum class Indices { Own, Pattern, Zeros };
    void addPiece(TrianglesCommand* command, const TexturedVertex* vertices, Indices kind,
                  const unsigned short* indices, int32_t count, int32_t vertexCount, int32_t indexCount,
                  size_t commandIndex, const Mat4& modelView);
    // Writes the pattern's indices of a run that had none stored.
    void storePatternIndices(Run& run);

    // Sized up front and never shrunk, so a steady frame allocates nothing.
    std::vector<TexturedVertex> _vertices;
    std::vector<unsigned short> _indices;
    std::vector<Batch> _batches;
    std::vector<Run> _runs;
    int32_t _vertexCount = 0;
    int32_t _indexCount = 0;
    bool _previousBatches = false;
    uint32_t _previousMaterial = 0;
};

} // namespace ember
