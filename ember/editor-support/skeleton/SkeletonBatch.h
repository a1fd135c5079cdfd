#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ember/core/Types.h"
#include "ember/renderer/TrianglesCommand.h"

namespace ember {
class EventDispatcher;
class GLProgramState;
class Mat4;
class Renderer;
class Texture2D;
} // namespace ember

namespace skel {

struct UnsignedShortArray;

// Process-wide per-frame pool of vertices, indices and triangles commands for the
// skeleton nodes. Everything handed out is valid until "director_after_draw".
// A triangles command whose geometry pointers can follow the pool when it moves.
class SkeletonTrianglesCommand : public ember::TrianglesCommand {
public:
    void moveVertices(std::ptrdiff_t delta) { _triangles.verts += delta; }
    void moveIndices(std::ptrdiff_t delta) { _triangles.indices += delta; }
};

class SkeletonBatch {
public:
    static SkeletonBatch* getInstance();

    ember::TexturedVertex* allocateVertices(int count);
    void deallocateVertices(int count);
    unsigned short* allocateIndices(int count);

    ember::TrianglesCommand* addCommand(ember::Renderer* renderer, float globalOrder, ember::Texture2D* texture,
                                        ember::GLProgramState* glProgramState, ember::BlendFunc blendFunc,
                                        const ember::TrianglesCommand::Triangles& triangles,
                                        const ember::Mat4& modelView, uint32_t flags);
    void reset();

    int getNumVertices() const { return _numVertices; }
    int getNumIndices() const;
    int getNextFreeCommand() const { return _nextFreeCommand; }
    size_t getCommandPoolSize() const { return _commandsPool.size(); }

protected:
    SkeletonBatch();
    virtual ~SkeletonBatch();

private:
    void listenToDirector();
    SkeletonTrianglesCommand* nextFreeCommand();

    std::vector<SkeletonTrianglesCommand*> _commandsPool;
    int _nextFreeCommand = 0;
    std::vector<ember::TexturedVertex> _vertices;
    int _numVertices = 0;
    UnsignedShortArray* _indices = nullptr;
    ember::EventDispatcher* _dispatcher = nullptr;
};

} // namespace skel
