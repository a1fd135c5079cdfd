/*
 * Draws each live particle as a solid shape, either a box or a sphere, by writing its vertices on
 * the CPU every frame. The first render with live particles creates the GPU buffers from the
 * particle quota and builds the index list, which is then reused because the topology stays the
 * same. Later renders refill only positions, texture coordinates and colours, then pass the entity
 * count to the shared drawEntities, which splits it into batches. In both shapes the texture turns
 * about the camera's look axis by the particle's zRotation.
 */
#include "ember/particles3d/runtime/PSParticle3DBoxRender.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ember/particles3d/runtime/internal/PSMath.h"
#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"

namespace ember {

namespace {
// The texture point (u, v) turned about the view axis; its x and y are the coordinates.
Vec2 turnedUV(const Mat4& rotation, float u, float v) {
    Vec3 t = ps::turn(rotation, Vec3(u, v, 0.0f));
    return Vec2(t.x, t.y);
}
} // namespace

// Box

PSParticle3DBoxRender* PSParticle3DBoxRender::create(const std::string& texFile) {
    auto* render = new (std::nothrow) PSParticle3DBoxRender();
    if (!render) return nullptr;
    render->_texFile = texFile;
    render->initRender(texFile);
    // The caller receives an autoreleased object and must retain it to keep it.
    render->autorelease();
    return render;
}

void PSParticle3DBoxRender::buildIndices(unsigned int count) {
    // Twelve triangles over eight shared corners. Each triple runs counter-clockwise seen from
    // outside the box, and this order matters because initRender switches on back-face culling.
    static const unsigned short kTriangles[36] = {0, 2, 3, 0, 1, 2, 1, 7, 2, 1, 4, 7, 4, 6, 7, 4, 5, 6,
                                                  5, 3, 6, 5, 0, 3, 3, 7, 6, 3, 2, 7, 5, 1, 0, 5, 4, 1};
    _indices.resize(static_cast<size_t>(count) * 36);
    for (unsigned int k = 0; k < count; ++k) {
        // Box k owns vertices 8k to 8k + 7. With at most 8192 boxes in a batch the last index is 8
        // * 8191 + 7 = 65535, which still fits 16 bits.
        auto base = static_cast<unsigned short>(8 * k);
        for (int i = 0; i < 36; ++i) _indices[k * 36 + i] = static_cast<unsigned short>(base + kTriangles[i]);
    }
}

void PSParticle3DBoxRender::render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem) {
    const ParticlePool::List& live = particleSystem->getParticlePool().getActiveDataList();
    if (!_isVisible || live.empty()) return;
    Vec3 look = visitingCameraAxis(2);
    // Buffers wait for the first draw because the quota comes from the particle system. If
    // creation fails nothing is drawn.
    if (!hasBuffers()) {
        unsigned int quota = particleSystem->getParticleQuota();
        if (!createBuffers(quota, 8, 36)) return;
        _vertices.resize(static_cast<size_t>(quota) * 8);
        // Indices restart at zero in every vertex buffer, so the list needs no more than one full
        // batch.
        buildIndices(std::min(quota, entitiesPerBatch(8)));
    }
    static const float kCorners[8][3] = {{-1, -1, 1}, {1, -1, 1},   {1, 1, 1},   {-1, 1, 1},
                                         {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}};
    // One coordinate pair per corner, shared by the three faces that meet there; the order must
    // match kCorners.
    static const float kTexture[8][2] = {{0, 0.75f}, {0, 0.25f}, {0.5f, 0.25f}, {0.5f, 0.75f},
                                         {0, 0},     {0, 1},     {0.5f, 1},     {0.5f, 0}};
    // The buffers hold as many boxes as the quota allowed when they were created, so live
    // particles beyond that number are left out.
    unsigned int count = std::min<unsigned int>(static_cast<unsigned int>(live.size()), _bufferEntities);
    unsigned int k = 0;
    for (auto it = live.begin(); it != live.end() && k < count; ++it, ++k) {
        auto* particle = static_cast<PSParticle3D*>(*it);
        Vec3 half(particle->width * 0.5f, particle->height * 0.5f, particle->depth * 0.5f);
        Mat4 texRotation;
        Mat4::createRotation(look, particle->zRotation, &texRotation);
        for (int n = 0; n < 8; ++n) {
            VertexInfo& v = _vertices[k * 8 + n];
            // Corner signs scale the half extents: for a width of 4 the x coordinates lie 2 either
            // side of the position. The particle's orientation plays no part.
            v.position = particle->position + ps::mul(half, Vec3(kCorners[n][0], kCorners[n][1], kCorners[n][2]));
            v.uv = turnedUV(texRotation, kTexture[n][0], kTexture[n][1]);
            v.color = particle->color;
        }
    }
    drawEntities(renderer, transform, particleSystem, count, 8, 36);
}

PSParticle3DBoxRender* PSParticle3DBoxRender::clone() {
    PSParticle3DBoxRender* render = create(_texFile);
    if (render) PSRender::copyAttributesTo(render);
    return render;
}

// Sphere

PSSphereRender* PSSphereRender::create(const std::string& texFile) {
    auto* render = new (std::nothrow) PSSphereRender();
    if (!render) return nullptr;
    render->_texFile = texFile;
    render->initRender(texFile);
    render->autorelease();
    return render;
}

// Fills two things in one pass: a unit sphere in _vertexTemplate, which render transforms for each
// particle, and indices for count spheres. The caller keeps count within one batch so that vertex
// numbers fit 16 bits.
void PSSphereRender::buildSphereTemplate(unsigned int count) {
    const unsigned int rings = _numberOfRings;
    const unsigned int segments = _numberOfSegments;
    auto ringStep = static_cast<float>(M_PI / rings);
    auto segmentStep = static_cast<float>(2.0 * M_PI / segments);
    // Cleared first because the vertices are appended, and render expects exactly one sphere here.
    _vertexTemplate.clear();
    _vertexTemplate.reserve(static_cast<size_t>(verticesPerSphere()));
    _indices.resize(static_cast<size_t>(count) * indicesPerSphere());
    size_t index = 0;
    unsigned int vertex = 0;
    for (unsigned int copy = 0; copy < count; ++copy) {
        for (unsigned int ring = 0; ring <= rings; ++ring) {
            float r0 = std::sin(ring * ringStep);
            float y0 = std::cos(ring * ringStep);
            // The inclusive bound repeats the first column at the end of each ring, in the same
            // place but with u = 1 instead of 0, so the texture closes without running backwards.
            for (unsigned int segment = 0; segment <= segments; ++segment) {
                if (copy == 0) {
                    VertexInfo v;
                    // Rings go from the top pole down. With 16 rings and 16 segments, ring 8 and
                    // segment 4 give about (1, 0, 0) with texture coordinates (0.25, 0.5).
                    v.position = Vec3(r0 * std::sin(segment * segmentStep), y0, r0 * std::cos(segment * segmentStep));
                    v.uv = Vec2(static_cast<float>(segment) / segments, 1.0f - static_cast<float>(ring) / rings);
                    v.color = Vec4(1.0f, 1.0f, 1.0f, 1.0f);
                    _vertexTemplate.push_back(v);
                }
                // The last ring has no ring below it to join, so it adds vertices but no
                // triangles.
                if (ring != rings) {
                    // With 16 segments, vertex 18 yields (35, 18, 34) and (35, 19, 18): 35 lies
                    // directly below 18, 34 below its left neighbour, and 19 is its right
                    // neighbour.
                    _indices[index++] = static_cast<unsigned short>(vertex + segments + 1);
                    _indices[index++] = static_cast<unsigned short>(vertex);
                    _indices[index++] = static_cast<unsigned short>(vertex + segments);
                    _indices[index++] = static_cast<unsigned short>(vertex + segments + 1);
                    _indices[index++] = static_cast<unsigned short>(vertex + 1);
                    _indices[index++] = static_cast<unsigned short>(vertex);
                }
                // Advances on the last ring too, so the next sphere's indices start at its own
                // first vertex.
                ++vertex;
            }
        }
    }
}

void PSSphereRender::render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem) {
    const ParticlePool::List& live = particleSystem->getParticlePool().getActiveDataList();
    if (!_isVisible || live.empty()) return;
    Vec3 look = visitingCameraAxis(2);
    const unsigned int perSphere = verticesPerSphere();
    if (!hasBuffers()) {
        unsigned int quota = particleSystem->getParticleQuota();
        // Ring and segment counts must be final by now, since the buffers, template and indices
        // are sized from them once and not rebuilt here.
        if (!createBuffers(quota, perSphere, indicesPerSphere())) return;
        _vertices.resize(static_cast<size_t>(quota) * perSphere);
        // Indices are batch-local, so one batch's worth serves every batch.
        buildSphereTemplate(std::min(quota, entitiesPerBatch(perSphere)));
    }
    unsigned int count = std::min<unsigned int>(static_cast<unsigned int>(live.size()), _bufferEntities);
    unsigned int n = 0;
    for (auto it = live.begin(); it != live.end() && n < count; ++it, ++n) {
        auto* particle = static_cast<PSParticle3D*>(*it);
        Mat4 model = ps::rotationMatrix(particle->orientation);
        // Only the width sets the size, so a width of 3 gives a radius of 1.5; height and depth
        // are ignored.
        float radius = particle->width * 0.5f;
        model.scale(radius, radius, radius);
        // The translation is written straight into the fourth column after scaling, so the radius
        // does not affect it.
        model.m[12] = particle->position.x;
        model.m[13] = particle->position.y;
        model.m[14] = particle->position.z;
        Mat4 texRotation;
        Mat4::createRotation(look, particle->zRotation, &texRotation);
        VertexInfo* out = &_vertices[static_cast<size_t>(n) * perSphere];
        for (unsigned int j = 0; j < perSphere; ++j) {
            const VertexInfo& t = _vertexTemplate[j];
            out[j].position = ps::transformPoint(model, t.position);
            out[j].uv = turnedUV(texRotation, t.uv.x, t.uv.y);
            out[j].color = particle->color;
        }
    }
    drawEntities(renderer, transform, particleSystem, count, perSphere, indicesPerSphere());
}

PSSphereRender* PSSphereRender::clone() {
    PSSphereRender* render = create(_texFile);
    if (!render) return nullptr;
    PSRender::copyAttributesTo(render);
    // Copied before the clone's first render, which sizes its buffers and template from these two
    // counts.
    render->_numberOfRings = _numberOfRings;
    render->_numberOfSegments = _numberOfSegments;
    return render;
}

} // namespace ember
