/*
 * Gathers coloured vertices into one shared array and replays them later through OpenGL. Each
 * begin()/end() pair becomes a range of that array with its own primitive type, line size and
 * depth-write setting. draw() only queues a command; the GL work happens when the command's
 * callback runs onDraw(), which first has prepare() obtain the program, state block and buffer.
 * The callback captures this and the command is a member, so the object has to stay alive until
 * the queued command has run.
 */
#include "ember/models3d/NavMeshDebugDraw.h"

#include <GLES2/gl2.h>

#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Renderer.h"

namespace ember {

NavMeshDebugDraw::NavMeshDebugDraw() = default;

// The buffer name means something only in the context that made it, so it is deleted only while
// that context is current. The two releases balance the retains in prepare().
NavMeshDebugDraw::~NavMeshDebugDraw() {
    if (_vbo && _context.isCurrent()) glDeleteBuffers(1, &_vbo);
    if (_stateBlock) _stateBlock->release();
    if (_program) _program->release();
}

// The value is copied into a primitive by begin(), so a change between begin() and end() affects
// the next primitive, not the open one.
void NavMeshDebugDraw::depthMask(bool state) { _currentDepthMask = state; }

void NavMeshDebugDraw::texture(bool state) {}

void NavMeshDebugDraw::begin(duDebugDrawPrimitives prim, float size) {
    // A nested begin() is ignored: later vertices keep joining the primitive already open.
    if (_currentPrimitive) return;
    _currentPrimitive = std::make_unique<Primitive>();
    switch (prim) {
        case DU_DRAW_TRIS:
            _currentPrimitive->type = GL_TRIANGLES;
            break;
        case DU_DRAW_LINES:
            _currentPrimitive->type = GL_LINES;
            break;
        default:
            _currentPrimitive->type = GL_POINTS;
            break;
    }
    _currentPrimitive->depthMask = _currentDepthMask;
    // The range is half open. With 6 vertices already stored, one triangle gets start 6 and end 9,
    // so onDraw() draws 3 vertices from index 6.
    _currentPrimitive->start = static_cast<uint32_t>(_vertices.size());
    _currentPrimitive->size = size;
}

void NavMeshDebugDraw::vertex(const float* pos, unsigned int color) { vertex(pos[0], pos[1], pos[2], color); }

void NavMeshDebugDraw::vertex(const float x, const float y, const float z, unsigned int color) {
    // Vertices outside a begin()/end() pair are dropped, as no range would cover them.
    if (!_currentPrimitive) return;
    // The colour is packed with red in the lowest byte and alpha in the highest. 0x80FF0000 gives
    // red 0, green 0, blue 1 and alpha 128 / 255, about 0.5.
    Vertex v = {{x, y, z},
                {(color & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, ((color >> 16) & 0xFF) / 255.0f,
                 ((color >> 24) & 0xFF) / 255.0f}};
    _vertices.push_back(v);
    _dirtyBuffer = true;
}

void NavMeshDebugDraw::vertex(const float* pos, unsigned int color, const float* uv) { vertex(pos, color); }

void NavMeshDebugDraw::vertex(const float x, const float y, const float z, unsigned int color, const float u,
                              const float v) {
    vertex(x, y, z, color);
}

void NavMeshDebugDraw::end() {
    if (!_currentPrimitive) return;
    _currentPrimitive->end = static_cast<uint32_t>(_vertices.size());
    // The move leaves _currentPrimitive null, which is what lets the next begin() open a new
    // primitive.
    _primitives.push_back(std::move(_currentPrimitive));
}

unsigned int NavMeshDebugDraw::areaToCol(unsigned int area) { return duDebugDraw::areaToCol(area); }

void NavMeshDebugDraw::clear() {
    _vertices.clear();
    _primitives.clear();
}

void NavMeshDebugDraw::draw(Renderer* renderer) {
    _customCommand.init(0, Mat4::IDENTITY, 8);
    _customCommand.func = [this] { onDraw(Mat4::IDENTITY, 0); };
    renderer->addCommand(&_customCommand);
}

// Needs a current GL context, so it is called from onDraw() and not from draw(). Returns false
// when the program is unavailable; the next draw then tries again.
bool NavMeshDebugDraw::prepare() {
    if (_vbo && !_context.isCurrent()) {
        // Made in a context that has gone: its buffer is forgotten, and the program of that
        // director's cache is given up for the current one's.
        _vbo = 0;
        _dirtyBuffer = true;
        safeRelease(_program);
    }
    if (!_program) {
        _program = GLProgramCache::getInstance()->getGLProgram(GLProgramCache::SHADER_NAME_POSITION_COLOR);
        if (!_program) return false;
        _program->retain();
    }
    if (!_stateBlock) {
        _stateBlock = RenderState::StateBlock::create();
        _stateBlock->retain();
        _stateBlock->setDepthTest(true);
    }
    if (!_vbo) {
        glGenBuffers(1, &_vbo);
        // Ties _vbo to this context; the check at the top of prepare() and the one in the
        // destructor depend on it.
        _context.markCurrent();
    }
    return true;
}

void NavMeshDebugDraw::onDraw(const Mat4& transform, uint32_t flags) {
    if (!prepare()) return;
    _program->use();
    _program->setUniformsForBuiltins(transform);
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    glStateEnableVertexAttribs(VERTEX_ATTRIB_FLAG_POSITION | VERTEX_ATTRIB_FLAG_COLOR);
    // GL records the buffer bound at this moment, so the bind has to come first. The colour offset
    // of 12 is the size of the three position floats, and the stride is 28 bytes.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(0));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(12));
    // Uploading after the attribute setup works because glBufferData replaces the storage of the
    // same buffer name.
    if (_dirtyBuffer) {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(Vertex) * _vertices.size()), _vertices.data(),
                     GL_STATIC_DRAW);
        _dirtyBuffer = false;
    }
    Renderer* renderer = Renderer::getCurrent();
    for (const auto& primitive : _primitives) {
        // Points are collected but never drawn.
        if (primitive->type == GL_POINTS) continue;
        // The block is bound again for each drawn primitive, since the depth-write setting can
        // differ from one to the next.
        _stateBlock->setDepthWrite(primitive->depthMask);
        _stateBlock->bind();
        if (primitive->type == GL_LINES) glLineWidth(primitive->size);
        const GLsizei count = static_cast<GLsizei>(primitive->end - primitive->start);
        glDrawArrays(primitive->type, static_cast<GLint>(primitive->start), count);
        if (renderer) {
            renderer->addDrawnBatches(1);
            renderer->addDrawnVertices(count);
        }
    }
    // While a buffer stays bound, GL reads attribute pointers as offsets into it, which would
    // break later code that passes client memory.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

} // namespace ember
