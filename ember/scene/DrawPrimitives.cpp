/*
 * Draws point lists straight away as GL line strips or loops, with one colour program kept in
 * file-level state. drawPoly fetches that program on demand through initDrawPrimitives, so callers
 * need no setup step. setDrawColor4F only stores the colour, and the next drawPoly uploads it.
 * After freeDrawPrimitives a later draw starts over.
 */
#include "ember/scene/DrawPrimitives.h"

#include <GLES2/gl2.h>

#include "ember/renderer/GeometryBuffer.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Renderer.h"

namespace ember {

namespace {

GLProgram* s_shader = nullptr;
bool s_initialized = false;
int32_t s_colorLocation = -1;
int32_t s_pointSizeLocation = -1;
Color4F s_color(1.f, 1.f, 1.f, 1.f);

} // namespace

void initDrawPrimitives() {
    if (s_initialized) return;
    s_shader = GLProgramCache::getInstance()->getGLProgram(GLProgramCache::SHADER_NAME_POSITION_U_COLOR);
    // A failed lookup leaves s_initialized false, so the next draw tries again.
    if (!s_shader) return;
    s_shader->retain();
    s_colorLocation = s_shader->getUniformLocation("u_color");
    s_pointSizeLocation = s_shader->getUniformLocation("u_pointSize");
    s_initialized = true;
}

void drawPoly(const Vec2* points, unsigned int count, bool closed) {
    initDrawPrimitives();
    if (!s_shader || !points || count == 0) return;

    s_shader->use();
    s_shader->setUniformsForBuiltins();
    s_shader->setUniformLocationWith4fv(s_colorLocation, &s_color.r, 1);

    // Leaves any vertex array object first, so the client pointer below is not recorded in one.
    glStateBindVAO(0);
    glStateEnableVertexAttribs(VERTEX_ATTRIB_FLAG_POSITION);
    // Client-side positions: no array buffer may be bound while they are read.
    const ClientVertexAttribute position = {GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, false, 0, points};
    // A loop adds the segment from last point to first: four points give four segments closed,
    // three open.
    GeometryBuffer::drawClientArrays(closed ? GL_LINE_LOOP : GL_LINE_STRIP, 0, static_cast<int32_t>(count), &position,
                                     1);

    if (Renderer* renderer = Renderer::getCurrent()) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(count);
    }
}

void freeDrawPrimitives() {
    if (s_shader) s_shader->release();
    s_shader = nullptr;
    s_initialized = false;
}

void setDrawColor4F(float r, float g, float b, float a) { s_color = Color4F(r, g, b, a); }

Color4F getDrawColor4F() { return s_color; }

} // namespace ember
