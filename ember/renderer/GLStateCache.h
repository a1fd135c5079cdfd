#pragma once

#include <cstdint>

namespace ember {

class Texture2D;

// Mirrors of GL state so that unchanged state is not sent to GL again, nor read back.
// Every change of the program, the texture per unit, the blend function, the enabled
// vertex attribute arrays, the vertex array object and the depth test, write mask and
// function goes through these functions.
enum {
    VERTEX_ATTRIB_FLAG_NONE = 0,
    VERTEX_ATTRIB_FLAG_POSITION = 1 << 0,
    VERTEX_ATTRIB_FLAG_COLOR = 1 << 1,
    VERTEX_ATTRIB_FLAG_TEX_COORD = 1 << 2,
    VERTEX_ATTRIB_FLAG_NORMAL = 1 << 6,
    VERTEX_ATTRIB_FLAG_POS_COLOR_TEX =
        VERTEX_ATTRIB_FLAG_POSITION | VERTEX_ATTRIB_FLAG_COLOR | VERTEX_ATTRIB_FLAG_TEX_COORD,
};

void glStateInvalidateCache();
void glStateDeleteProgram(uint32_t program);
void glStateUseProgram(uint32_t program);
void glStateBlendFunc(uint32_t source, uint32_t destination);
void glStateSetBlending(uint32_t source, uint32_t destination);
void glStateBindTexture2D(uint32_t textureId);
void glStateBindTexture2DN(uint32_t textureUnit, uint32_t textureId);
void glStateBindTextureN(uint32_t textureUnit, uint32_t textureId, uint32_t textureType);
void glStateBindTextureObject(Texture2D* texture);
void glStateDeleteTexture(uint32_t textureId);
void glStateBindVAO(uint32_t vaoId);
void glStateEnableVertexAttribs(uint32_t flags);
void glStateSetProjectionMatrixDirty();

struct GLDepthState {
    bool test;
    uint32_t func;
    bool write;
};
// From the mirror; GL is asked only for what is unknown since the last invalidation.
GLDepthState glStateGetDepth();
void glStateSetDepth(const GLDepthState& state);
void glStateEnableDepthTest(bool enabled);
void glStateDepthMask(bool write);
void glStateDepthFunc(uint32_t func);

// State the cache does not mirror, set and read through here so that code above the
// renderer makes no GL calls of its own.
void glStateSetColorWrite(bool write);
void glStateSetStencilWriteMask(uint32_t mask);
void glStateSetCullFace(bool enabled, uint32_t side);
void glStateSetBlendEnabled(bool enabled);
void glStateSetLineWidth(float width);
void glStateGetViewport(int32_t viewport[4]);
void glStateSetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void glStateSetScissorTest(bool enabled);

} // namespace ember
