#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ember/core/Types.h"
#include "ember/core/math/Mat4.h"
#include "ember/renderer/CustomCommand.h"
#include "ember/renderer/GeometryBuffer.h"

namespace ember {
class EventDispatcher;
class GLProgram;
class GLProgramState;
class Renderer;
} // namespace ember

namespace skel {

struct UnsignedShortArray;

// A vertex with a second, dark colour: the tint shader lerps from dark to light.
struct TwoColorVertex {
    ember::Vec3 position;
    ember::Color4B color;
    ember::Color4B color2;
    ember::TexCoord texCoords;
};

static_assert(sizeof(TwoColorVertex) == 28, "the tint shader reads 28-byte vertices");

struct TwoColorTriangles {
    TwoColorVertex* verts = nullptr;
    unsigned short* indices = nullptr;
    int vertCount = 0;
    int indexCount = 0;
};

// One slot's triangles in two-colour mode. Run by the renderer, it only hands itself to
// the two-colour batch, which draws runs of equal material in one call.
class TwoColorTrianglesCommand : public ember::CustomCommand {
public:
    TwoColorTrianglesCommand();

    void init(float globalOrder, uint32_t textureID, ember::GLProgramState* glProgramState, ember::BlendFunc blendType,
              const TwoColorTriangles& triangles, const ember::Mat4& modelView, uint32_t flags);
    void useMaterial() const;

    uint32_t getMaterialID() const { return _materialID; }
    uint32_t getTextureID() const { return _textureID; }
    const TwoColorTriangles& getTriangles() const { return _triangles; }
    const ember::Mat4& getModelView() const { return _modelView; }
    bool isForceFlush() const { return _forceFlush; }
    void setForceFlush(bool forceFlush) { _forceFlush = forceFlush; }
    // The batch's storage may move while the frame's commands are handed out: the command keeps
    // where its geometry sits in it as indices, -1 for geometry that is not pooled.
    void setPoolPlaces(std::ptrdiff_t vertexPlace, std::ptrdiff_t indexPlace) {
        _vertexPlace = vertexPlace;
        _indexPlace = indexPlace;
    }
    void rebaseVertices(TwoColorVertex* pool) {
        if (_vertexPlace >= 0) _triangles.verts = pool + _vertexPlace;
    }
    void rebaseIndices(unsigned short* pool) {
        if (_indexPlace >= 0) _triangles.indices = pool + _indexPlace;
    }

    void draw();

private:
    void generateMaterialID();

    uint32_t _materialID = 0;
    uint32_t _textureID = 0;
    ember::GLProgramState* _glProgramState = nullptr;
    ember::GLProgram* _glProgram = nullptr;
    ember::BlendFunc _blendType{1, 0}; // GL_ONE, GL_ZERO
    TwoColorTriangles _triangles;
    std::ptrdiff_t _vertexPlace = -1;
    std::ptrdiff_t _indexPlace = -1;
    ember::Mat4 _modelView;
    uint32_t _alphaTextureID = 0;
    bool _forceFlush = false;
};

// The per-frame pool of two-colour vertices, indices and commands, with the tint shader
// and the buffers it draws from. Everything handed out is valid until "director_after_draw".
class SkeletonTwoColorBatch {
public:
    static constexpr int kMaxVertices = 64000;
    static constexpr int kMaxIndices = 64000;

    static SkeletonTwoColorBatch* getInstance();

    TwoColorVertex* allocateVertices(int count);
    void deallocateVertices(int count);
    unsigned short* allocateIndices(int count);

    TwoColorTrianglesCommand* addCommand(ember::Renderer* renderer, float globalOrder, uint32_t textureID,
                                         ember::GLProgramState* glProgramState, ember::BlendFunc blendFunc,
                                         const TwoColorTriangles& triangles, const ember::Mat4& modelView,
                                         uint32_t flags);
    ember::GLProgramState* getTwoColorTintProgramState() const { return _twoColorTintShaderState; }

    void batch(TwoColorTrianglesCommand* command);
    void flush(TwoColorTrianglesCommand* materialCommand);
    void reset();

    int getNumVertices() const { return _numVertices; }
    size_t getVertexCapacity() const { return _vertices.size(); }
    int getNumBatches() const { return _numBatches; }

protected:
    SkeletonTwoColorBatch();
    virtual ~SkeletonTwoColorBatch();

private:
    void listenToDirector();
    TwoColorTrianglesCommand* nextFreeCommand();

    std::vector<TwoColorTrianglesCommand*> _commandsPool;
    int _nextFreeCommand = 0;
    std::vector<TwoColorVertex> _vertices;
    int _numVertices = 0;
    UnsignedShortArray* _indices = nullptr;
    ember::EventDispatcher* _dispatcher = nullptr;

    ember::GLProgram* _twoColorTintShader = nullptr;
    ember::GLProgramState* _twoColorTintShaderState = nullptr;
    ember::GeometryBuffer _geometry;
    std::vector<TwoColorVertex> _vertexBuffer;
    int _numVerticesBuffer = 0;
    std::vector<unsigned short> _indexBuffer;
    int _numIndicesBuffer = 0;
    int _positionAttributeLocation = -1;
    int _colorAttributeLocation = -1;
    int _color2AttributeLocation = -1;
    int _texCoordsAttributeLocation = -1;
    TwoColorTrianglesCommand* _lastCommand = nullptr;
    int _numBatches = 0;
};

} // namespace skel
