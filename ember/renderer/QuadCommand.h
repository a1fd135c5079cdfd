#pragma once

#include <cstdint>
#include <vector>

#include "ember/renderer/TrianglesCommand.h"

namespace ember {

// Triangles made of textured quads. All quad commands share one process-wide index
// array (two triangles per quad), grown when a command needs more than it holds.
// The array stops at kMaxSharedIndices, so the renderer builds the indices of larger
// commands itself, splitting them at the 16-bit limit, and never reads the array for them.
class QuadCommand : public TrianglesCommand {
public:
    // The shared index array never grows past this many indices.
    static constexpr int32_t kMaxSharedIndices = 65536;

    QuadCommand();
    ~QuadCommand() override;

    void init(float globalOrder, uint32_t textureID, GLProgramState* shader, const BlendFunc& blendType,
              TexturedQuad* quads, int32_t quadCount, const Mat4& mv, uint32_t flags);
    void init(float globalOrder, Texture2D* texture, GLProgramState* shader, const BlendFunc& blendType,
              TexturedQuad* quads, int32_t quadCount, const Mat4& mv, uint32_t flags);

    int32_t getQuadCount() const { return _triangles.vertCount / 4; }

    static const unsigned short* getSharedIndices();
    static int32_t getSharedIndicesCapacity();

protected:
    void growSharedIndices(int32_t count);

    int32_t _indexSize = -1;
    std::vector<unsigned short*> _ownedIndices;
};

} // namespace ember
