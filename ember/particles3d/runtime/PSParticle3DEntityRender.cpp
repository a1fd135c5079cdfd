/*
 * Provides the shared drawing path for particles rendered as geometry, and the camera-facing or
 * fixed quads built on it. A renderer fills _vertices for its live particles and _indices for one
 * batch, and drawEntities uploads both and queues one mesh command per batch. Batches exist
 * because indices are 16 bits wide, so each vertex buffer holds at most 65536 vertices while one
 * index buffer serves them all. initRender must run before drawing, as it supplies the program
 * state, and createBuffers must succeed first too.
 */
#include "ember/particles3d/runtime/PSParticle3DEntityRender.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "ember/director/Director.h"
#include "ember/particles3d/runtime/internal/PSMath.h"
#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/MeshCommand.h"
#include "ember/renderer/RenderCommand.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"
#include "ember/renderer/VertexIndexBuffer.h"
#include "ember/scene/Camera.h"

namespace ember {

namespace {
// Attribute pointers take a byte offset in the form of a pointer when a vertex buffer is bound.
void* offsetOf(size_t bytes) { return reinterpret_cast<void*>(static_cast<uintptr_t>(bytes)); }
} // namespace

PSParticle3DEntityRender::PSParticle3DEntityRender() {
    _ownStateBlock = RenderState::StateBlock::create();
    // Held until the destructor, since the mesh commands refer to this block on every draw.
    _ownStateBlock->retain();
    _ownStateBlock->setCullFace(false);
    _ownStateBlock->setCullFaceSide(GL_BACK);
    _ownStateBlock->setDepthTest(false);
    _ownStateBlock->setDepthWrite(false);
    _ownStateBlock->setBlend(true);
}

PSParticle3DEntityRender::~PSParticle3DEntityRender() {
    // Commands are plain heap objects owned here and are deleted, while the buffers and states are
    // reference counted and released.
    for (MeshCommand* command : _meshCommands) delete command;
    for (VertexBuffer* buffer : _vertexBuffers) buffer->release();
    if (_indexBuffer) _indexBuffer->release();
    if (_glProgramState) _glProgramState->release();
    _ownStateBlock->release();
}

// Picks the particle shader and binds the VertexInfo layout to its attributes. The returned state
// carries a reference that the caller must release; it is null when no program is available. The
// texture output is null when the name is empty or loading fails.
GLProgramState* psCreateVertexProgramState(const std::string& texFile, Texture2D** texture) {
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgramCache::SHADER_3D_PARTICLE_COLOR);
    *texture = nullptr;
    if (!texFile.empty()) {
        TextureCache* cache = Director::getInstance()->getTextureCache();
        *texture = cache ? cache->addImage(texFile) : nullptr;
        // The textured shader is chosen only once the image has loaded, so a missing file falls
        // back to plain vertex colours.
        if (*texture) program = GLProgramCache::getInstance()->getGLProgram(GLProgramCache::SHADER_3D_PARTICLE_TEXTURE);
    }
    GLProgramState* state = program ? GLProgramState::create(program) : nullptr;
    if (state) {
        state->retain();
        // Stride and offsets come from VertexInfo itself, so reordering its fields is harmless,
        // but changing a component count or type means changing these calls.
        state->setVertexAttribPointer(GLProgram::ATTRIBUTE_NAME_POSITION, 3, GL_FLOAT, false, sizeof(VertexInfo),
                                      offsetOf(offsetof(VertexInfo, position)));
        state->setVertexAttribPointer(GLProgram::ATTRIBUTE_NAME_TEX_COORD, 2, GL_FLOAT, false, sizeof(VertexInfo),
                                      offsetOf(offsetof(VertexInfo, uv)));
        state->setVertexAttribPointer(GLProgram::ATTRIBUTE_NAME_COLOR, 4, GL_FLOAT, false, sizeof(VertexInfo),
                                      offsetOf(offsetof(VertexInfo, color)));
    }
    return state;
}

// Can be called again to switch texture: it replaces the program state and drops the cached
// commands, while the vertex and index buffers stay because their layout does not depend on the
// texture.
bool PSParticle3DEntityRender::initRender(const std::string& texFile) {
    GLProgramState* state = psCreateVertexProgramState(texFile, &_texture);
    if (_glProgramState) _glProgramState->release();
    _glProgramState = state;
    // The commands' vertex arrays captured the old program state's attributes.
    for (MeshCommand* command : _meshCommands) delete command;
    _meshCommands.clear();
    _ownStateBlock->setDepthTest(_depthTest);
    _ownStateBlock->setDepthWrite(_depthWrite);
    _ownStateBlock->setCullFaceSide(GL_BACK);
    // Culling is switched back on here, so a quad type that needs two sides has to be set after
    // this call.
    _ownStateBlock->setCullFace(true);
    return true;
}

// Whole entities that 16-bit indices can address in one buffer: 16384 quads of 4 vertices, or 226
// spheres of 289. Rounding down keeps an entity from straddling two buffers. Zero vertices give
// zero, which callers treat as nothing to draw.
unsigned int PSParticle3DEntityRender::entitiesPerBatch(unsigned int verticesPerEntity) {
    return verticesPerEntity ? 65536u / verticesPerEntity : 0u;
}

// Creates all the buffers for quota entities or none. New buffers are gathered in a local list and
// the members are assigned only after every creation has worked, so a failure leaves the renderer
// as it was.
bool PSParticle3DEntityRender::createBuffers(unsigned int quota, unsigned int verticesPerEntity,
                                             unsigned int indicesPerEntity) {
    unsigned int perBatch = entitiesPerBatch(verticesPerEntity);
    if (quota == 0 || perBatch == 0) return false;
    std::vector<VertexBuffer*> vertexBuffers;
    // For 20000 quads this makes two buffers, one for 16384 and one for the remaining 3616.
    for (unsigned int first = 0; first < quota; first += perBatch) {
        unsigned int entities = std::min(perBatch, quota - first);
        VertexBuffer* buffer = VertexBuffer::create(
            sizeof(VertexInfo), static_cast<int32_t>(entities * verticesPerEntity), GL_DYNAMIC_DRAW);
        if (!buffer) break;
        buffer->retain();
        vertexBuffers.push_back(buffer);
    }
    // Sized for the fullest batch only; smaller batches draw a leading part of the same indices.
    IndexBuffer* indexBuffer =
        IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16,
                            static_cast<int32_t>(std::min(perBatch, quota) * indicesPerEntity), GL_DYNAMIC_DRAW);
    unsigned int batches = (quota + perBatch - 1) / perBatch;
    // A short list means the loop stopped at a failed creation, so the buffers already retained
    // are given back.
    if (!indexBuffer || vertexBuffers.size() != batches) {
        for (VertexBuffer* buffer : vertexBuffers) buffer->release();
        return false;
    }
    indexBuffer->retain();
    _vertexBuffers = std::move(vertexBuffers);
    _indexBuffer = indexBuffer;
    _bufferEntities = quota;
    return true;
}

// Uploads the first count entities and queues their draw commands. Before the call _vertices must
// hold count entities and _indices the triangles of the first batch. Without an index buffer,
// program state or renderer it does nothing.
void PSParticle3DEntityRender::drawEntities(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem,
                                            unsigned int count, unsigned int verticesPerEntity,
                                            unsigned int indicesPerEntity) {
    if (!_indexBuffer || !_glProgramState || !renderer) return;
    count = std::min(count, _bufferEntities);
    unsigned int perBatch = entitiesPerBatch(verticesPerEntity);
    if (count == 0 || perBatch == 0) return;
    unsigned int firstBatchEntities = std::min(count, perBatch);
    // The first batch is the fullest, so its indices cover every later one.
    _indexBuffer->updateIndices(_indices.data(), static_cast<int>(firstBatchEntities * indicesPerEntity), 0);
    // Read on each draw so that a changed blend function on the particle system takes effect at
    // once.
    _ownStateBlock->setBlendFunc(particleSystem->getBlendFunc().src, particleSystem->getBlendFunc().dst);
    uint32_t textureName = _texture ? _texture->getName() : 0;
    _glProgramState->setUniformVec4("u_color", Vec4(1.0f, 1.0f, 1.0f, 1.0f));
    size_t batch = 0;
    for (unsigned int first = 0; first < count; first += perBatch, ++batch) {
        unsigned int entities = std::min(perBatch, count - first);
        VertexBuffer* buffer = _vertexBuffers[batch];
        // Each batch is copied to the start of its own buffer, which is why indices can begin at
        // zero every time.
        buffer->updateVertices(&_vertices[static_cast<size_t>(first) * verticesPerEntity],
                               static_cast<int>(entities * verticesPerEntity), 0);
        // Commands are created on demand, one per batch, and reused on later frames. They are
        // members rather than locals because the renderer receives only a pointer to them.
        if (batch >= _meshCommands.size()) {
            auto* command = new MeshCommand();
            command->setTransparent(true);
            command->setSkipBatching(true);
            _meshCommands.push_back(command);
        }
        MeshCommand* command = _meshCommands[batch];
        // The index count follows the entities in this batch, so a partly filled buffer draws
        // nothing stale.
        command->init(0.0f, textureName, _glProgramState, _ownStateBlock, buffer->getVBO(), _indexBuffer->getVBO(),
                      GL_TRIANGLES, GL_UNSIGNED_SHORT, static_cast<int64_t>(entities) * indicesPerEntity, transform,
                      RenderCommand::FLAGS_RENDER_AS_3D);
        command->setTransparent(true);
        command->setSkipBatching(true);
        renderer->addCommand(command);
    }
}

// Returns one axis of the visiting camera in world space; callers use columns 0, 1 and 2 as right,
// up and look. Without a camera the identity matrix gives the world axes.
Vec3 PSParticle3DEntityRender::visitingCameraAxis(int column) const {
    Camera* camera = Camera::getVisitingCamera();
    Mat4 cameraTransform = camera ? camera->getNodeToWorldTransform() : Mat4::IDENTITY;
    return ps::column(cameraTransform, column);
}

// Billboards

PSParticle3DQuadRender* PSParticle3DQuadRender::create(const std::string& texFile) {
    auto* render = new (std::nothrow) PSParticle3DQuadRender();
    if (!render) return nullptr;
    render->initRender(texFile);
    render->_texFile = texFile;
    render->autorelease();
    return render;
}

void PSParticle3DQuadRender::setType(Type type) {
    _type = type;
    // Perpendicular quads do not turn to the camera and can be seen from behind, so culling is off
    // for them.
    _ownStateBlock->setCullFace(type != PERPENDICULAR_COMMON && type != PERPENDICULAR_SELF);
}

void PSParticle3DQuadRender::setTextureCoordsRows(unsigned short rows) {
    _textureCoordsRows = rows;
    _textureCoordsRowStep = 1.0f / rows;
}

void PSParticle3DQuadRender::setTextureCoordsColumns(unsigned short columns) {
    _textureCoordsColumns = columns;
    _textureCoordsColStep = 1.0f / columns;
}

// Converts the particle's cell number into the corners of its rectangle in the texture grid and
// stores them in the particle. A grid of one cell returns early and leaves the particle's own
// coordinates alone.
void PSParticle3DQuadRender::updateTextureCoords(PSParticle3D* particle) const {
    if (_textureCoordsRows == 1 && _textureCoordsColumns == 1) return;
    unsigned short cell = particle->textureCoordsCurrent;
    unsigned short row = _textureCoordsColumns ? static_cast<unsigned short>(cell / _textureCoordsColumns) : 0;
    auto column = static_cast<unsigned short>(cell - row * _textureCoordsColumns);
    particle->lb_uv.x = column * _textureCoordsColStep;
    // Rows are counted from the high v end. With 2 rows and 4 columns, cell 5 is row 1, column 1,
    // giving (0.25, 0) to (0.5, 0.5).
    particle->lb_uv.y = _textureCoordsRowStep * static_cast<unsigned short>(_textureCoordsRows - 1 - row);
    particle->rt_uv.x = particle->lb_uv.x + _textureCoordsColStep;
    particle->rt_uv.y = particle->lb_uv.y + _textureCoordsRowStep;
}

// Builds one quad per live particle from a right and an up vector, which are shared by the whole
// system or derived per particle depending on the type. Vertices and indices are rewritten each
// frame, then handed to drawEntities.
void PSParticle3DQuadRender::render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem) {
    const ParticlePool::List& live = particleSystem->getParticlePool().getActiveDataList();
    if (!_isVisible || live.empty()) return;
    if (!hasBuffers() && !createBuffers(particleSystem->getParticleQuota(), 4, 6)) return;
    size_t count = std::min<size_t>(live.size(), _bufferEntities);
    // The arrays were cut to the previous frame's count, so they must grow again before the loop
    // writes by index.
    if (_vertices.size() < count * 4) {
        _vertices.resize(count * 4);
        _indices.resize(std::min<size_t>(count, entitiesPerBatch(4)) * 6);
    }
    Vec3 right = visitingCameraAxis(0);
    Vec3 up = visitingCameraAxis(1);
    Vec3 look = visitingCameraAxis(2);
    // Shift of the quad centre in half sizes along right and up. The first entry, (1, -1), moves
    // it right and down, which leaves the particle's position at the top left corner.
    static const float kOrigin[9][2] = {{1, -1}, {0, -1}, {-1, -1}, {1, 0}, {0, 0}, {-1, 0}, {1, 1}, {0, 1}, {-1, 1}};
    // An origin outside the enum's range would index past the table, so it is treated as TOP_LEFT.
    int originIndex = _origin >= TOP_LEFT && _origin <= BOTTOM_RIGHT ? _origin : TOP_LEFT;
    float fr = kOrigin[originIndex][0];
    float fu = kOrigin[originIndex][1];
    if (_type == ORIENTED_COMMON) {
        // The quad's up side is fixed to the common direction, and right is made perpendicular to
        // both it and the camera's look axis, so the quad faces the camera as far as that
        // direction allows.
        up = ps::normalized(_commonDirection);
        right = ps::normalized(ps::cross(up, look));
    } else if (_type == PERPENDICULAR_COMMON) {
        up = ps::normalized(_commonUp);
        right = ps::normalized(ps::cross(up, _commonDirection));
        // Replaces the camera axis, so that the rotation further down spins the quad within its
        // own plane.
        look = _commonDirection;
    }
    unsigned int perBatch = entitiesPerBatch(4);
    size_t k = 0;
    for (auto it = live.begin(); it != live.end() && k < count; ++it, ++k) {
        auto* particle = static_cast<PSParticle3D*>(*it);
        updateTextureCoords(particle);
        // Each particle starts from the shared axes; the per-particle types override them below
        // without affecting the next particle.
        Vec3 pRight = right, pUp = up, pLook = look;
        if (_type == ORIENTED_SELF) {
            pUp = ps::normalized(particle->direction);
            pRight = ps::normalized(ps::cross(particle->direction, look));
        } else if (_type == ORIENTED_SHAPE) {
            // Only the x, y and z parts of the orientation are used, read as an up direction
            // rather than as a rotation.
            pUp = ps::normalized(Vec3(particle->orientation.x, particle->orientation.y, particle->orientation.z));
            pRight = ps::normalized(ps::cross(pUp, look));
        } else if (_type == PERPENDICULAR_SELF) {
            Vec3 d = ps::normalized(particle->direction);
            // Right comes from the common up and the direction, then up is recomputed from those
            // two, so the axes are perpendicular even when the common up is tilted towards the
            // direction.
            pRight = ps::normalized(ps::cross(_commonUp, d));
            pUp = ps::normalized(ps::cross(d, pRight));
            pLook = d;
        }
        Vec3 hr = pRight * (particle->width * 0.5f);
        Vec3 hu = pUp * (particle->height * 0.5f);
        Vec3 offset = hr * fr + hu * fu;
        const Vec3& p = particle->position;
        // Bottom left, bottom right, top left, top right. texCorners and the indices below depend
        // on this order.
        const Vec3 corners[4] = {-hr - hu, hr - hu, -hr + hu, hr + hu};
        const Vec2 texCorners[4] = {
            Vec2(particle->lb_uv.x, particle->lb_uv.y), Vec2(particle->rt_uv.x, particle->lb_uv.y),
            Vec2(particle->lb_uv.x, particle->rt_uv.y), Vec2(particle->rt_uv.x, particle->rt_uv.y)};
        VertexInfo* quad = &_vertices[k * 4];
        if (_rotateType == TEXTURE_COORDS) {
            float c = std::cos(particle->zRotation);
            float s = std::sin(particle->zRotation);
            // Turning about the centre of the particle's own rectangle, not of the whole texture,
            // keeps the pivot inside the current grid cell.
            float cu = (particle->lb_uv.x + particle->rt_uv.x) * 0.5f;
            float cv = (particle->lb_uv.y + particle->rt_uv.y) * 0.5f;
            for (int n = 0; n < 4; ++n) {
                float du = texCorners[n].x - cu;
                float dv = texCorners[n].y - cv;
                quad[n].position = p + offset + corners[n];
                // For a full texture and a quarter turn, corner (0, 0) has du = dv = -0.5 and
                // becomes (0, 1). The quad itself does not move.
                quad[n].uv = Vec2(cu + c * du + s * dv, cv + c * dv - s * du);
                quad[n].color = particle->color;
            }
        } else {
            Mat4 rotation;
            Mat4::createRotation(pLook, -particle->zRotation, &rotation);
            for (int n = 0; n < 4; ++n) {
                // The origin offset is turned together with the corner, so the quad swings about
                // the particle's position rather than about its own centre.
                quad[n].position = p + ps::turn(rotation, offset + corners[n]);
                quad[n].uv = texCorners[n];
                quad[n].color = particle->color;
            }
        }
        // Only the first batch needs indices, as later ones reuse them; the limit also keeps 4k +
        // 3 within 65535.
        if (k < perBatch) {
            auto base = static_cast<unsigned short>(4 * k);
            unsigned short* idx = &_indices[k * 6];
            // Two triangles, 0-1-3 and 0-3-2, wound the same way so that culling treats both
            // halves alike.
            idx[0] = base;
            idx[1] = static_cast<unsigned short>(base + 1);
            idx[2] = static_cast<unsigned short>(base + 3);
            idx[3] = base;
            idx[4] = static_cast<unsigned short>(base + 3);
            idx[5] = static_cast<unsigned short>(base + 2);
        }
    }
    // Trims what a busier frame left behind, so the arrays match the current count.
    _vertices.resize(count * 4);
    _indices.resize(std::min<size_t>(count, perBatch) * 6);
    if (!_vertices.empty() && !_indices.empty())
        drawEntities(renderer, transform, particleSystem, static_cast<unsigned int>(count), 4, 6);
}

void PSParticle3DQuadRender::copyAttributesTo(PSParticle3DQuadRender* render) {
    PSRender::copyAttributesTo(render);
    // Through the setter, so that a copied two-sided quad stays two-sided.
    render->setType(_type);
    render->_origin = _origin;
    render->_rotateType = _rotateType;
    render->_commonDirection = _commonDirection;
    render->_commonUp = _commonUp;
    render->_textureCoordsRows = _textureCoordsRows;
    render->_textureCoordsColumns = _textureCoordsColumns;
    // The steps are copied along with the row and column counts because assigning the fields
    // directly bypasses the setters that derive them.
    render->_textureCoordsRowStep = _textureCoordsRowStep;
    render->_textureCoordsColStep = _textureCoordsColStep;
}

PSParticle3DQuadRender* PSParticle3DQuadRender::clone() {
    // create runs initRender first, so the attributes copied next, culling included, are not
    // overwritten by it.
    PSParticle3DQuadRender* render = create(_texFile);
    if (render) copyAttributesTo(render);
    return render;
}

} // namespace ember
