/*
 * Declares an emitter that starts particles on mesh triangles, together with the structures it
 * samples from. The emitter owns a PSMeshInfo, which picks a triangle by index and asks that
 * PSTriangle for a point on its face, at a corner or along an edge. The distribution set on the
 * emitter reaches the PSMeshInfo when build() runs.
 */
#pragma once

#include <string>
#include <vector>

#include "ember/particles3d/runtime/PSEmitter.h"

namespace ember {

enum PSMeshSurfaceDistribution {
    MSD_HOMOGENEOUS = 0,
    MSD_HETEROGENEOUS_1 = 1,
    MSD_HETEROGENEOUS_2 = 2,
    MSD_VERTEX = 3,
    MSD_EDGE = 4,
};

struct PSPositionAndNormal {
    Vec3 position;
    Vec3 normal;
};

struct PSTriangle {
    float squareSurface = 0.0f;
    Vec3 surfaceNormal;
    Vec3 v1, v2, v3;
    Vec3 vn1, vn2, vn3;
    // Edge normals follow the corner order: en1 belongs to the edge between v1 and v2, en2 to v2
    // and v3, en3 to v3 and v1.
    Vec3 en1, en2, en3;

    PSPositionAndNormal getRandomTrianglePosition() const;
    PSPositionAndNormal getRandomVertexAndNormal() const;
    PSPositionAndNormal getRandomEdgePositionAndNormal() const;
};

struct PSMeshInfo {
    std::vector<PSTriangle> triangles;
    PSMeshSurfaceDistribution distribution = MSD_HOMOGENEOUS;

    size_t getTriangleIndex() const;
    PSPositionAndNormal getRandomPositionAndNormal(size_t triangleIndex) const;
};

// Emits on the triangles of a named mesh; no mesh data is read into it here.
class PSMeshSurfaceEmitter : public PSEmitter {
public:
    static PSMeshSurfaceEmitter* create();
    ~PSMeshSurfaceEmitter() override;

    PSMeshSurfaceEmitter* clone() override;
    void copyAttributesTo(PSEmitter* emitter) override;
    void prepare() override;
    unsigned int calculateRequestedParticles(float timeElapsed) override;
    void initParticlePosition(PSParticle3D* particle) override;
    void initParticleDirection(PSParticle3D* particle) override;

    // Building replaces the triangle store, so a pointer obtained earlier from getMeshInfo() is
    // dangling afterwards. prepare() has the same effect when a name is set.
    void setMeshName(const std::string& meshName, bool doBuild = true);
    const std::string& getMeshName() const { return _meshName; }
    void setDistribution(PSMeshSurfaceDistribution distribution) { _distribution = distribution; }
    PSMeshSurfaceDistribution getDistribution() const { return _distribution; }
    void setScale(const Vec3& scale) { _scale = scale; }
    const Vec3& getScale() const { return _scale; }
    void build();
    PSMeshInfo* getMeshInfo() const { return _meshInfo; }

public:
    PSMeshSurfaceEmitter() = default;

protected:
    std::string _meshName;
    Quaternion _orientation;
    Vec3 _scale{1.0f, 1.0f, 1.0f};
    PSMeshSurfaceDistribution _distribution = MSD_HOMOGENEOUS;
    // Owned; null before the first build() or when its allocation fails, and then no particles are
    // requested.
    PSMeshInfo* _meshInfo = nullptr;
    size_t _triangleIndex = 0;
    bool _directionSet = false;
};

} // namespace ember
