#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ember/core/Types.h"

namespace ember {

class Mat4;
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
    static void transformVertices(const TexturedVertex* src, int32_t count, const Mat4& modelView, TexturedVertex* dst);
    // Two triangles per quad, the quads' corners numbered from base.
    static void writeQuadIndices(unsigned short* out, int32_t quads, unsigned short base);

    // commandIndex is the command's place in its list; a gap in the places ends the run.
    void add(TrianglesCommand* command, size_t commandIndex);
    // One quad of the command's material (its four corners before modelView moves them), staged
    // as a sprite's indexed quad is: the command stands for every quad it is given in a row.
    void addQuad(TrianglesCommand* command, size_t commandIndex, const TexturedVertex* corners,
                 const Mat4& modelView);
    void clear();

    size_t getRunCount() const { return _runs.size(); }
    const Run& getRun(size_t index) const { return _runs[index]; }
    const TexturedVertex* getVertices() const { return _vertices.data(); }
    const unsigned short* getIndices() const { return _indices.data(); }
    const Batch* getBatches() const { return _batches.data(); }

private:
    // Where a piece's indices come from: its own list, the fixed quad pattern, or none given (zeros).
    enum class Indices { Own, Pattern, Zeros };
    void addPiece(TrianglesCommand* command, const TexturedVertex* vertices, Indices kind, const unsigned short* indices,
                  int32_t count, int32_t vertexCount, int32_t indexCount, size_t commandIndex, const Mat4& modelView);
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
