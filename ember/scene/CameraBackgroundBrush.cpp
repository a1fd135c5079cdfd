/*
 * Draws what a camera puts down before its scene: either a quad that writes one depth value, or a
 * cube-mapped sky. The factories return autoreleased brushes, and each drawBackground override
 * sets the GL state it needs, passes uniforms through the program state and draws from the brush's
 * own geometry buffer. A geometry buffer without indices means it has yet to be made, so both
 * overrides build it on demand and draw nothing if that fails. The depth brush also fetches its
 * program at that point, while the sky box asks for one only in init.
 */
#include "ember/scene/CameraBackgroundBrush.h"

#include <GLES2/gl2.h>

#include <new>

#include "ember/core/Log.h"
#include "ember/core/math/Mat4.h"
#include "ember/core/math/Vec4.h"
#include "ember/platform/FileUtils.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/RenderState.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/TextureCube.h"
#include "ember/scene/Camera.h"

namespace ember {

namespace {

// The offsets must match TexturedVertex: three position floats take 12 bytes, four colour bytes
// bring it to 16, and the texture coordinates follow.
const std::vector<VertexAttribute>& quadLayout() {
    static const std::vector<VertexAttribute> layout = {
        {GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, false, 0},
        {GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, true, 12},
        {GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, false, 16},
    };
    return layout;
}

} // namespace

// ---- Base brush ----

CameraBackgroundBrush::~CameraBackgroundBrush() { safeRelease(_glProgramState); }

// The result is autoreleased, so a caller that keeps it must retain it. No GL work happens here:
// init fills only the CPU-side quad.
CameraBackgroundDepthBrush* CameraBackgroundBrush::createDepthBrush(float depth) {
    auto* brush = new (std::nothrow) CameraBackgroundDepthBrush();
    if (!brush) return nullptr;
    if (!brush->init()) {
        delete brush;
        return nullptr;
    }
    brush->_depth = depth;
    brush->autorelease();
    return brush;
}

// ---- Depth brush ----

CameraBackgroundDepthBrush::~CameraBackgroundDepthBrush() = default;

bool CameraBackgroundDepthBrush::init() {
    // Corners at -1 and 1 span clip space, and drawBackground applies the identity matrix, so the
    // quad needs no camera matrices.
    _quad.bottomLeft.position = Vec3(-1, -1, 0);
    _quad.bottomRight.position = Vec3(1, -1, 0);
    _quad.topLeft.position = Vec3(-1, 1, 0);
    _quad.topRight.position = Vec3(1, 1, 0);
    _quad.bottomLeft.color = _quad.bottomRight.color = _quad.topLeft.color = _quad.topRight.color = Color4B(0, 0, 0, 1);
    _quad.bottomLeft.texCoord = TexCoord(0, 0);
    _quad.bottomRight.texCoord = TexCoord(1, 0);
    _quad.topLeft.texCoord = TexCoord(0, 1);
    _quad.topRight.texCoord = TexCoord(1, 1);
    return true;
}

// Every camera makes a depth brush, and scenes are built before a GL context
// exists (at start-up, in tools); so the program and buffers are made when
// the brush first draws, with the context current.
bool CameraBackgroundDepthBrush::setupGL() {
    if (!_glProgramState) {
        GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgramCache::SHADER_CAMERA_CLEAR);
        _glProgramState = program ? GLProgramState::getOrCreateWithGLProgram(program) : nullptr;
        safeRetain(_glProgramState);
        if (!_glProgramState) return false;
    }

    // Two triangles share the edge between vertices 1 and 2. Listing the second as 3, 2, 1 gives
    // both the same winding.
    static const GLushort indices[6] = {0, 1, 2, 3, 2, 1};
    return _geometry.create(quadLayout(), sizeof(TexturedVertex), &_quad, sizeof(_quad), GL_STATIC_DRAW, indices,
                            sizeof(indices));
}

void CameraBackgroundDepthBrush::drawBackground(Camera* camera) {
    // Drawing through buffer 0 would read client memory at the attribute offsets. Without
    // geometry (first draw, or the brush outlived its context) the program goes too: it
    // belongs to the same context.
    if (!_geometry.hasIndices()) {
        safeRelease(_glProgramState);
        if (!setupGL()) return;
    }

    // With _clearColor at its default of false, colour writes are off and the quad changes depth
    // only.
    glStateSetColorWrite(_clearColor);
    glStateSetStencilWriteMask(0);
    const GLDepthState oldDepth = glStateGetDepth();
    // GL writes no depth while the depth test is disabled, so the test stays on and GL_ALWAYS lets
    // each fragment replace whatever depth is there.
    glStateSetDepth(GLDepthState{true, GL_ALWAYS, true});

    _glProgramState->setUniformFloat("depth", _depth);
    _glProgramState->apply(Mat4::IDENTITY);

    _geometry.drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT);

    // Depth goes back to the saved state, but the stencil mask and colour write go to fixed
    // values, not to those found on entry.
    glStateSetDepth(oldDepth);
    glStateSetStencilWriteMask(0xFFFFF);
    glStateSetColorWrite(true);
}

// ---- Sky box ----

CameraBackgroundSkyBoxBrush* CameraBackgroundSkyBoxBrush::create(
    const std::string& positiveX, const std::string& negativeX, const std::string& positiveY,
    const std::string& negativeY, const std::string& positiveZ, const std::string& negativeZ) {
    // The cube texture reports success with a face missing; a sky box with a
    // hole in it is refused here instead.
    for (const std::string* face : {&positiveX, &negativeX, &positiveY, &negativeY, &positiveZ, &negativeZ}) {
        if (!FileUtils::getInstance()->isFileExist(*face)) {
            log("CameraBackgroundSkyBoxBrush: missing face image %s", face->c_str());
            return nullptr;
        }
    }
    TextureCube* texture = TextureCube::create(positiveX, negativeX, positiveY, negativeY, positiveZ, negativeZ);
    if (!texture) return nullptr;
    // Clamping keeps linear filtering from wrapping to a face's opposite edge, which would show as
    // seams.
    texture->setTexParameters({GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE});

    auto* brush = new (std::nothrow) CameraBackgroundSkyBoxBrush();
    if (!brush) return nullptr;
    // Must come before setTexture, which can store the cube map only in a program state that init
    // has already made.
    brush->init();
    brush->setTexture(texture);
    brush->autorelease();
    return brush;
}

CameraBackgroundSkyBoxBrush::~CameraBackgroundSkyBoxBrush() { safeRelease(_texture); }

// Succeeds even without a program or geometry. drawBackground copes with both: it retries the
// geometry and skips drawing when there is no program.
bool CameraBackgroundSkyBoxBrush::init() {
    if (!_glProgramState) {
        GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgramCache::SHADER_3D_SKYBOX);
        _glProgramState = program ? GLProgramState::create(program) : nullptr;
        safeRetain(_glProgramState);
    }
    if (_glProgramState) {
        // Tightly packed positions from offset 0, the same arrangement that initBuffer uploads.
        _glProgramState->setVertexAttribPointer(GLProgram::ATTRIBUTE_NAME_POSITION, 3, GL_FLOAT, GL_FALSE, sizeof(Vec3),
                                                nullptr);
    }
    initBuffer();
    return true;
}

// Builds a cube of eight shared corners and twelve triangles, wound so that their normals point
// inwards. The first, 2, 1, 0, lies on the z = 1 face and has its normal towards -z. A camera
// inside therefore sees front faces, which the GL_BACK culling in drawBackground keeps.
void CameraBackgroundSkyBoxBrush::initBuffer() {
    static const Vec3 corners[8] = {Vec3(1, -1, 1),  Vec3(1, 1, 1),  Vec3(-1, 1, 1),  Vec3(-1, -1, 1),
                                    Vec3(1, -1, -1), Vec3(1, 1, -1), Vec3(-1, 1, -1), Vec3(-1, -1, -1)};
    static const GLubyte indices[36] = {2, 1, 0, 3, 2, 0, 1, 5, 4, 1, 4, 0, 4, 5, 6, 4, 6, 7,
                                        7, 6, 2, 7, 2, 3, 2, 6, 5, 2, 5, 1, 3, 0, 4, 3, 4, 7};
    static const std::vector<VertexAttribute> layout = {{GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, false, 0}};
    _geometry.create(layout, sizeof(Vec3), corners, sizeof(corners), GL_STATIC_DRAW, indices, sizeof(indices));
}

void CameraBackgroundSkyBoxBrush::setTexture(TextureCube* texture) {
    assignRetained(_texture, texture);
    if (_glProgramState) _glProgramState->setUniformTexture("u_Env", _texture);
}

void CameraBackgroundSkyBoxBrush::drawBackground(Camera* camera) {
    if (!_actived || !camera) return;
    if (!_geometry.hasIndices()) {
        initBuffer();
        if (!_geometry.hasIndices()) return;
    }
    if (!_glProgramState) return;

    Mat4 cameraModelMat = camera->getNodeToWorldTransform();
    // Elements 12 to 14 hold the translation. Zeroing them leaves the camera's rotation, so a
    // camera at (5, 0, 3) sees the same sky as one at the origin.
    cameraModelMat.m[12] = cameraModelMat.m[13] = cameraModelMat.m[14] = 0.f;

    _glProgramState->setUniformVec4("u_color", Vec4(1, 1, 1, 1));
    _glProgramState->setUniformMat4("u_cameraRot", cameraModelMat);
    _glProgramState->apply(Mat4::IDENTITY);

    RenderState::StateBlock* defaults = RenderState::StateBlock::defaultState;
    glStateSetDepth(GLDepthState{true, GL_ALWAYS, true});
    glStateSetCullFace(true, GL_BACK);
    glStateSetBlendEnabled(false);
    // The default state block, when there is one, is given the same settings as the GL state cache
    // above.
    if (defaults) {
        defaults->setDepthTest(true);
        defaults->setDepthWrite(true);
        defaults->setDepthFunction(GL_ALWAYS);
        defaults->setCullFace(true);
        defaults->setCullFaceSide(GL_BACK);
        defaults->setBlend(false);
    }

    // The count and type must match the 36 GLubyte indices of initBuffer.
    _geometry.drawElements(GL_TRIANGLES, 36, GL_UNSIGNED_BYTE);

    if (Renderer* renderer = Renderer::getCurrent()) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(8);
    }
}

} // namespace ember
