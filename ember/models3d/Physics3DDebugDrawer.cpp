/*
 * Buffers the line segments reported by the physics engine and draws them together in one GL call.
 * drawLine() appends vertex pairs, and draw() queues a command whose callback runs onDraw(), where
 * the GL resources are created and the data uploaded if it changed. Lines accumulate until clear()
 * is called, so they are repeated in each queued draw until then. The object has to outlive its
 * queued command.
 */
#include "ember/models3d/Physics3DDebugDrawer.h"

#include <GLES2/gl2.h>

#include "ember/core/Log.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/RenderState.h"
#include "ember/renderer/Renderer.h"

namespace ember {

Physics3DDebugDrawer::Physics3DDebugDrawer() = default;

// Deletes the buffer only if its own context is current, since the same number could name another
// buffer elsewhere.
Physics3DDebugDrawer::~Physics3DDebugDrawer() {
    if (_vbo && _context.isCurrent()) glDeleteBuffers(1, &_vbo);
    if (_program) _program->release();
}

void Physics3DDebugDrawer::drawLine(const btVector3& from, const btVector3& to, const btVector3& color) {
    // Two vertices per segment, both opaque and in the same colour, as GL_LINES reads the buffer
    // in pairs.
    _buffer.push_back({{from.x(), from.y(), from.z()}, {color.x(), color.y(), color.z(), 1.0f}});
    _buffer.push_back({{to.x(), to.y(), to.z()}, {color.x(), color.y(), color.z(), 1.0f}});
    _dirty = true;
}

void Physics3DDebugDrawer::drawContactPoint(const btVector3& pointOnB, const btVector3& normalOnB, btScalar distance,
                                            int lifeTime, const btVector3& color) {
    // Shows the contact as a segment along the normal, scaled by the distance: point (0, 0, 0),
    // normal (0, 1, 0) and distance 0.5 end at (0, 0.5, 0). The life time is not used.
    drawLine(pointOnB, pointOnB + normalOnB * distance, color);
}

void Physics3DDebugDrawer::reportErrorWarning(const char* warningString) { log("Physics3D: %s", warningString); }

void Physics3DDebugDrawer::draw3dText(const btVector3& location, const char* textString) {}

void Physics3DDebugDrawer::clear() {
    _buffer.clear();
    _dirty = true;
}

void Physics3DDebugDrawer::draw(Renderer* renderer) {
    _customCommand.init(0, Mat4::IDENTITY, 0);
    _customCommand.func = [this] { onDraw(Mat4::IDENTITY, 0); };
    renderer->addCommand(&_customCommand);
}

void Physics3DDebugDrawer::onDraw(const Mat4& transform, uint32_t flags) {
    if (_vbo && !_context.isCurrent()) {
        // Made in a context that has gone: its buffer is forgotten, and the program of that
        // director's cache is given up for the current one's.
        _vbo = 0;
        _dirty = true;
        safeRelease(_program);
    }
    if (!_program) {
        _program = GLProgramCache::getInstance()->getGLProgram(GLProgramCache::SHADER_NAME_POSITION_COLOR);
        // Nothing has been bound or changed at this point, so the draw is skipped cleanly and
        // tried again next time.
        if (!_program) return;
        _program->retain();
    }
    if (!_vbo) {
        glGenBuffers(1, &_vbo);
        _context.markCurrent();
    }
    _program->use();
    _program->setUniformsForBuiltins(transform);
    // Depth testing is turned on for the lines only and switched off again at the end.
    glStateEnableDepthTest(true);
    glStateBlendFunc(_blendFunc.src, _blendFunc.dst);
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    if (_dirty) {
        // Replaces the whole storage, so the buffer follows the vertex count as it grows or
        // shrinks.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(Vertex) * _buffer.size()), _buffer.data(),
                     GL_STREAM_DRAW);
        _dirty = false;
    }
    glStateEnableVertexAttribs(VERTEX_ATTRIB_FLAG_POSITION | VERTEX_ATTRIB_FLAG_COLOR);
    // Offsets 0 and 12 with a stride of 28 bytes mirror the Vertex struct: three position floats,
    // then four colour floats.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(0));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(12));
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(_buffer.size()));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (Renderer* renderer = Renderer::getCurrent()) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(static_cast<int64_t>(_buffer.size()));
    }
    glStateEnableDepthTest(false);
    // The default state block is told as well, so that its record agrees with the depth test just
    // switched off. It may not exist, hence the check.
    if (RenderState::StateBlock::defaultState) RenderState::StateBlock::defaultState->setDepthTest(false);
}

} // namespace ember
