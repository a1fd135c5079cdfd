#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ember/core/math/Mat4.h"
#include "ember/core/math/Vec2.h"
#include "ember/core/math/Vec3.h"
#include "ember/core/math/Vec4.h"
#include "ember/particles3d/runtime/PSRender.h"

namespace ember {

class GLProgramState;
class IndexBuffer;
class MeshCommand;
class Texture2D;
class VertexBuffer;

// The particle vertex of the entity renders and the billboard chain.
struct VertexInfo {
    Vec3 position;
    Vec2 uv;
    Vec4 color;
};
static_assert(sizeof(VertexInfo) == 36, "particle vertices are 36 bytes");

// A retained program state over VertexInfo: textured when texFile loads (the texture goes to
// *texture, null otherwise), coloured when not; null when no program is at hand.
GLProgramState* psCreateVertexProgramState(const std::string& texFile, Texture2D** texture);

// Shared machinery of the renders that build their own geometry: one vertex and one
// 16-bit index buffer per technique and one mesh command. A quota whose vertices do not
// fit 16-bit indices is drawn in batches that each do, sharing the index buffer.
class PSParticle3DEntityRender : public PSRender {
public:
    ~PSParticle3DEntityRender() override;

    void reset() override { initRender(_texFile); }
    bool initRender(const std::string& texFile);

    RenderState::StateBlock* getOwnStateBlock() const { return _ownStateBlock; }
    Texture2D* getTexture() const { return _texture; }
    GLProgramState* getProgramState() const { return _glProgramState; }
    const std::vector<MeshCommand*>& getMeshCommands() const { return _meshCommands; }
    const std::vector<VertexBuffer*>& getVertexBuffers() const { return _vertexBuffers; }
    const std::string& getTextureFile() const { return _texFile; }

protected:
    PSParticle3DEntityRender();

    // Entities of verticesPerEntity vertices that one 16-bit index range can address.
    static unsigned int entitiesPerBatch(unsigned int verticesPerEntity);
    // Creates the buffers for `quota` entities; false (and nothing kept) when one fails.
    bool createBuffers(unsigned int quota, unsigned int verticesPerEntity, unsigned int indicesPerEntity);
    bool hasBuffers() const { return _indexBuffer != nullptr; }
    // Uploads and queues the first `count` entities of _vertices, using the indices
    // written for the first batch (_indices holds batch-local indices).
    void drawEntities(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem, unsigned int count,
                      unsigned int verticesPerEntity, unsigned int indicesPerEntity);
    Vec3 visitingCameraAxis(int column) const;

    std::vector<MeshCommand*> _meshCommands;
    RenderState::StateBlock* _ownStateBlock = nullptr;
    Texture2D* _texture = nullptr;
    GLProgramState* _glProgramState = nullptr;
    IndexBuffer* _indexBuffer = nullptr;
    std::vector<VertexBuffer*> _vertexBuffers;
    unsigned int _bufferEntities = 0;
    std::vector<VertexInfo> _vertices;
    std::vector<unsigned short> _indices;
    std::string _texFile;
};

// One camera- or direction-oriented quad per particle.
class PSParticle3DQuadRender : public PSParticle3DEntityRender {
public:
    enum Type { POINT, ORIENTED_COMMON, ORIENTED_SELF, ORIENTED_SHAPE, PERPENDICULAR_COMMON, PERPENDICULAR_SELF };
    enum Origin {
        TOP_LEFT,
        TOP_CENTER,
        TOP_RIGHT,
        CENTER_LEFT,
        CENTER,
        CENTER_RIGHT,
        BOTTOM_LEFT,
        BOTTOM_CENTER,
        BOTTOM_RIGHT
    };
    enum RotateType { TEXTURE_COORDS, VERTEX };

    static PSParticle3DQuadRender* create(const std::string& texFile = "");

    void render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem) override;
    PSParticle3DQuadRender* clone() override;
    void copyAttributesTo(PSParticle3DQuadRender* render);

    void setType(Type type);
    Type getType() const { return _type; }
    void setOrigin(Origin origin) { _origin = origin; }
    Origin getOrigin() const { return _origin; }
    void setRotateType(RotateType type) { _rotateType = type; }
    RotateType getRotateType() const { return _rotateType; }
    void setCommonDirection(const Vec3& direction) { _commonDirection = direction; }
    const Vec3& getCommonDirection() const { return _commonDirection; }
    void setCommonUp(const Vec3& up) { _commonUp = up; }
    const Vec3& getCommonUp() const { return _commonUp; }
    void setTextureCoordsRows(unsigned short rows);
    unsigned short getTextureCoordsRows() const { return _textureCoordsRows; }
    void setTextureCoordsColumns(unsigned short columns);
    unsigned short getTextureCoordsColumns() const { return _textureCoordsColumns; }
    void updateTextureCoords(PSParticle3D* particle) const;

    PSParticle3DQuadRender() = default;

protected:
    Type _type = POINT;
    Origin _origin = CENTER;
    RotateType _rotateType = TEXTURE_COORDS;
    Vec3 _commonDirection{0.0f, 0.0f, 1.0f};
    Vec3 _commonUp{0.0f, 1.0f, 0.0f};
    unsigned short _textureCoordsRows = 1;
    unsigned short _textureCoordsColumns = 1;
    float _textureCoordsRowStep = 1.0f;
    float _textureCoordsColStep = 1.0f;
};

} // namespace ember
