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
// A triangles command whose geometry follows the pools when they move. It keeps where its
// geometry sits in them as indices: two allocations' pointers cannot be subtracted.
class SkeletonTrianglesCommand : public ember::TrianglesCommand {
public:
    // -1 for geometry that is not pooled (an attachment's own indices).
    void setPoolPlaces(std::ptrdiff_t vertexPlace, std::ptrdiff_t indexPlace) {
        _vertexPlace = vertexPlace;
        _indexPlace = indexPlace;
    }
    void rebaseVertices(ember::TexturedVertex* pool) {
        if (_vertexPlace >= 0) _triangles.verts = pool + _vertexPlace;
    }
    void rebaseIndices(unsigned short* pool) {
        if (_indexPlace >= 0) _triangles.indices = pool + _indexPlace;
    }

private:
    std::ptrdiff_t _vertexPlace = -1;
    std::ptrdiff_t _indexPlace = -1;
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
    size_t getVertexCapacity() const { return _vertices.size(); }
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
