/*
 * Collects triangles that carry two colours per vertex during a frame and draws neighbouring ones
 * of equal material together. Callers take vertex and index storage from the allocators, fill it
 * and pass it to addCommand(), which wraps it in a pooled command and queues that with the
 * renderer. When the command runs, it goes back to batch(), which copies its geometry into the
 * shared CPU buffers; flush() uploads and draws them. The director's after-draw event calls
 * reset(), which makes pool and buffers reusable, so pointers from one frame must not be kept into
 * the next. Fetching the instance can compile the shader, so it needs a current GL context.
 */
#include "ember/editor-support/skeleton/SkeletonTwoColorBatch.h"

#include <GLES2/gl2.h>

#include <algorithm>

#include "ember/core/EventDispatcher.h"
#include "ember/core/math/Vec4.h"
#include "ember/director/Director.h"
#include "ember/editor-support/skeleton/Array.h"
#include "ember/editor-support/skeleton/internal/SkelShared.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Renderer.h"

namespace skel {

namespace {
const char* const kResetEvent = "director_reset";

// Applies only EM_PMatrix, because batch() has already put positions through each command's
// model-view matrix. That is what lets commands with different transforms share one draw.
const char* const kTwoColorVertexShader =
    "attribute vec4 a_position; attribute vec4 a_color; attribute vec4 a_color2; attribute vec2 a_texCoords; \n"
    "#ifdef GL_ES\n"
    " varying lowp vec4 v_light; varying lowp vec4 v_dark; varying mediump vec2 v_texCoord; \n"
    "#else\n"
    " varying vec4 v_light; varying vec4 v_dark; varying vec2 v_texCoord; \n"
    "#endif\n"
    " void main() { v_light = a_color; v_dark = a_color2; v_texCoord = a_texCoords; "
    "gl_Position = EM_PMatrix * a_position; }";

// Each channel blends from dark to light by the texel: with texel 0.5, light 1.0, dark 0.2 and
// alpha 1 the result is 0.5 * 0.2 + 0.5 * 1.0 = 0.6. The dark term is scaled by alpha, since a
// premultiplied transparent texel has rgb 0 and would otherwise show the full dark colour.
const char* const kTwoColorFragmentShader =
    "\n#ifdef GL_ES\n"
    " precision lowp float; \n"
    "#endif\n"
    " varying vec4 v_light; varying vec4 v_dark; varying vec2 v_texCoord; void main() { "
    "vec4 texColor = texture2D(EM_Texture0, v_texCoord); float alpha = texColor.a * v_light.a; "
    "gl_FragColor.a = alpha; gl_FragColor.rgb = (1.0 - texColor.rgb) * v_dark.rgb * alpha + "
    "texColor.rgb * v_light.rgb; }";
} // namespace

// ---- TwoColorTrianglesCommand ----

TwoColorTrianglesCommand::TwoColorTrianglesCommand() {
    // The callback captures this, so a command has to stay at its address; the batch therefore
    // pools pointers, not objects.
    func = [this]() { draw(); };
}

// Copies the triangle pointers and counts but not the geometry, which must stay alive until the
// command has run.
void TwoColorTrianglesCommand::init(float globalOrder, uint32_t textureID, ember::GLProgramState* glProgramState,
                                    ember::BlendFunc blendType, const TwoColorTriangles& triangles,
                                    const ember::Mat4& modelView, uint32_t flags) {
    ember::RenderCommand::init(globalOrder, modelView, flags);
    _triangles = triangles;
    // Drops a trailing partial triangle: 8 indices become 6.
    if (_triangles.indexCount % 3 != 0) _triangles.indexCount -= _triangles.indexCount % 3;
    _modelView = modelView;

    // The program is compared apart from its state, so a state that now holds another program also
    // gets a new material ID. A pooled command reused with the same material keeps its old one.
    ember::GLProgram* program = glProgramState ? glProgramState->getGLProgram() : nullptr;
    if (_textureID != textureID || _blendType != blendType || _glProgramState != glProgramState ||
        _glProgram != program) {
        _textureID = textureID;
        _blendType = blendType;
        _glProgramState = glProgramState;
        _glProgram = program;
        generateMaterialID();
    }
}

void TwoColorTrianglesCommand::generateMaterialID() {
    // A state with uniforms of its own cannot share a draw with another command.
    if (_glProgramState && _glProgramState->getUniformCount() > 0) {
        _materialID = 0;
        setSkipBatching(true);
        return;
    }
    setSkipBatching(false);
    const uint32_t program = _glProgram ? _glProgram->getProgram() : 0;
    // Equal program, texture and blend factors give equal sums, which batch() takes as leave to
    // merge: program 3, texture 7 and blend 1, 771 give 782.
    _materialID = program + _textureID + _blendType.src + _blendType.dst;
}

void TwoColorTrianglesCommand::useMaterial() const {
    ember::glStateBindTexture2D(_textureID);
    if (_alphaTextureID != 0) ember::glStateBindTexture2DN(1, _alphaTextureID);
    ember::glStateBlendFunc(_blendType.src, _blendType.dst);
    if (_glProgramState) _glProgramState->apply(_modelView);
}

void TwoColorTrianglesCommand::draw() { SkeletonTwoColorBatch::getInstance()->batch(this); }

// ---- SkeletonTwoColorBatch ----

SkeletonTwoColorBatch* SkeletonTwoColorBatch::getInstance() {
    // Lives for the whole process: commands handed out may still sit in the renderer's queues.
    static SkeletonTwoColorBatch* instance = new SkeletonTwoColorBatch();
    // Runs on each access, so a replaced dispatcher or a shader dropped on director reset is
    // noticed before the batch is used again.
    instance->listenToDirector();
    return instance;
}

SkeletonTwoColorBatch::SkeletonTwoColorBatch() {
    _commandsPool.reserve(kInitialCommands);
    for (int i = 0; i < kInitialCommands; ++i) _commandsPool.push_back(new TwoColorTrianglesCommand());
    // Must exist before reset(), which writes its size.
    _indices = UnsignedShortArray::create(8);
    // These two buffers keep this fixed size; batch() writes into them by index and relies on its
    // limit checks instead of growing them.
    _vertexBuffer.assign(kMaxVertices, TwoColorVertex{});
    _indexBuffer.assign(kMaxIndices, 0);
    reset();
    listenToDirector();
}

SkeletonTwoColorBatch::~SkeletonTwoColorBatch() {
    if (_dispatcher) {
        _dispatcher->removeCustomEventListeners(ember::Director::EVENT_AFTER_DRAW);
        _dispatcher->removeCustomEventListeners(kResetEvent);
        _dispatcher->release();
    }
    UnsignedShortArray::dispose(_indices);
    for (auto* command : _commandsPool) delete command;
    if (_twoColorTintShaderState) _twoColorTintShaderState->release();
    if (_twoColorTintShader) _twoColorTintShader->release();
}

void SkeletonTwoColorBatch::listenToDirector() {
    ember::EventDispatcher* dispatcher = ember::Director::getInstance()->getEventDispatcher();
    // Registers once per dispatcher. The retained reference keeps the old dispatcher's address
    // from being reused, so comparing pointers reliably detects a new one.
    if (dispatcher && dispatcher != _dispatcher) {
        if (_dispatcher) _dispatcher->release();
        _dispatcher = dispatcher;
        _dispatcher->retain();
        _dispatcher->addCustomEventListener(ember::Director::EVENT_AFTER_DRAW, [this](ember::EventCustom*) { reset(); });
        // The GL objects belong to the context of this director: they go with it, while it
        // is still current, and the next director's first draw makes new ones.
        _dispatcher->addCustomEventListener(kResetEvent, [this](ember::EventCustom*) {
            if (_twoColorTintShaderState) _twoColorTintShaderState->release();
            if (_twoColorTintShader) _twoColorTintShader->release();
            _twoColorTintShaderState = nullptr;
            _twoColorTintShader = nullptr;
            _geometry.release();
            reset();
        });
        reset();
    }
    // The shader doubles as the marker that the GL objects exist. If creating it fails it stays
    // null, and the next getInstance() tries again.
    if (_twoColorTintShader) return;
    _twoColorTintShader = ember::GLProgram::createWithByteArrays(kTwoColorVertexShader, kTwoColorFragmentShader);
    if (!_twoColorTintShader) return;
    _twoColorTintShader->retain();
    _twoColorTintShaderState = ember::GLProgramState::getOrCreateWithGLProgram(_twoColorTintShader);
    if (_twoColorTintShaderState) _twoColorTintShaderState->retain();
    _positionAttributeLocation = _twoColorTintShader->getAttribLocation("a_position");
    _colorAttributeLocation = _twoColorTintShader->getAttribLocation("a_color");
    _color2AttributeLocation = _twoColorTintShader->getAttribLocation("a_color2");
    _texCoordsAttributeLocation = _twoColorTintShader->getAttribLocation("a_texCoords");
    std::vector<ember::VertexAttribute> layout;
    const auto add = [&layout](int location, int32_t size, uint32_t type, bool normalized, size_t offset) {
        // An attribute the linked program does not use has location -1, which the unsigned cast
        // would turn into a huge index.
        if (location >= 0)
            layout.push_back({static_cast<uint32_t>(location), size, type, normalized, static_cast<uint32_t>(offset)});
    };
    add(_positionAttributeLocation, 3, GL_FLOAT, false, offsetof(TwoColorVertex, position));
    // Normalized bytes reach the shader as 0 to 1, so 255 becomes 1.0.
    add(_colorAttributeLocation, 4, GL_UNSIGNED_BYTE, true, offsetof(TwoColorVertex, color));
    add(_color2AttributeLocation, 4, GL_UNSIGNED_BYTE, true, offsetof(TwoColorVertex, color2));
    add(_texCoordsAttributeLocation, 2, GL_FLOAT, false, offsetof(TwoColorVertex, texCoords));
    // Starts without data; flush() fills both buffers before each draw.
    _geometry.create(layout, sizeof(TwoColorVertex), nullptr, 0, GL_DYNAMIC_DRAW, nullptr, sizeof(unsigned short));
}

TwoColorVertex* SkeletonTwoColorBatch::allocateVertices(int count) {
    if (count < 0) count = 0;
    if (static_cast<int>(_vertices.size()) - _numVertices < count) {
        // Grows past what is needed to keep moves rare: an empty pool asked for 4 vertices becomes
        // (0 + 4) * 2 + 1 = 9. Resizing can move the storage, so commands already handed out are
        // pointed at the new place. A raw pointer not yet passed to addCommand() is not updated.
        _vertices.resize((_vertices.size() + static_cast<size_t>(count)) * 2 + 1);
        for (int i = 0; i < _nextFreeCommand; ++i)
            _commandsPool[static_cast<size_t>(i)]->rebaseVertices(_vertices.data());
    }
    TwoColorVertex* result = _vertices.data() + _numVertices;
    _numVertices += count;
    return result;
}

// Only the tail can be given back: with 30 vertices in use, returning 10 makes the next allocation
// start at 20.
void SkeletonTwoColorBatch::deallocateVertices(int count) { _numVertices = std::max(0, _numVertices - count); }

unsigned short* SkeletonTwoColorBatch::allocateIndices(int count) {
    if (count < 0) count = 0;
    if (_indices->capacity - _indices->size < count) {
        UnsignedShortArray::ensureCapacity(_indices, _indices->size + count);
        // Only pooled indices move; attachments' own index arrays stay where they are.
        for (int i = 0; i < _nextFreeCommand; ++i)
            _commandsPool[static_cast<size_t>(i)]->rebaseIndices(_indices->items);
    }
    unsigned short* result = _indices->items + _indices->size;
    _indices->size += count;
    return result;
}

TwoColorTrianglesCommand* SkeletonTwoColorBatch::nextFreeCommand() {
    if (_nextFreeCommand >= static_cast<int>(_commandsPool.size())) {
        const size_t newSize = _commandsPool.size() * 2 + 1;
        while (_commandsPool.size() < newSize) _commandsPool.push_back(new TwoColorTrianglesCommand());
    }
    TwoColorTrianglesCommand* command = _commandsPool[static_cast<size_t>(_nextFreeCommand++)];
    // Pooled commands keep their fields between frames, so an earlier user's flag has to be
    // cleared.
    command->setForceFlush(false);
    return command;
}

TwoColorTrianglesCommand* SkeletonTwoColorBatch::addCommand(ember::Renderer* renderer, float globalOrder,
                                                            uint32_t textureID, ember::GLProgramState* glProgramState,
                                                            ember::BlendFunc blendFunc,
                                                            const TwoColorTriangles& triangles,
                                                            const ember::Mat4& modelView, uint32_t flags) {
    TwoColorTrianglesCommand* command = nextFreeCommand();
    command->init(globalOrder, textureID, glProgramState, blendFunc, triangles, modelView, flags);
    // Overwrites the places left from the command's previous use; they must match the current
    // pools, or a later growth would redirect the command to the wrong geometry.
    command->setPoolPlaces(
        placeInPool<TwoColorVertex>(triangles.verts, _vertices.data(), _vertices.size()),
        placeInPool<unsigned short>(triangles.indices, _indices->items, static_cast<size_t>(_indices->size)));
    renderer->addCommand(command);
    return command;
}

void SkeletonTwoColorBatch::batch(TwoColorTrianglesCommand* command) {
    const TwoColorTriangles& triangles = command->getTriangles();
    // A command larger than the buffers on its own cannot be drawn by them.
    if (triangles.vertCount > kMaxVertices || triangles.indexCount > kMaxIndices) return;
    if (_numVerticesBuffer + triangles.vertCount >= kMaxVertices ||
        _numIndicesBuffer + triangles.indexCount >= kMaxIndices)
        flush(_lastCommand);
    // The buffered geometry belongs to the previous material, so it is drawn with the previous
    // command before anything of this one is added.
    if (_lastCommand && _lastCommand->getMaterialID() != command->getMaterialID()) flush(_lastCommand);

    const ember::Mat4& modelView = command->getModelView();
    TwoColorVertex* out = _vertexBuffer.data() + _numVerticesBuffer;
    for (int i = 0; i < triangles.vertCount; ++i) {
        // Transforms the copy, leaving the command's own vertices untouched; w = 1 lets the
        // matrix's translation take effect.
        out[i] = triangles.verts[i];
        ember::Vec4 position(out[i].position.x, out[i].position.y, out[i].position.z, 1.f);
        modelView.transformVector(&position);
        out[i].position = ember::Vec3(position.x, position.y, position.z);
    }
    // Read after the possible flushes, which set the count back to 0. With 4 vertices buffered, a
    // quad's 0,1,2,2,3,0 becomes 4,5,6,6,7,4. The 64000-vertex limit keeps the sums for valid
    // indices within 16 bits.
    const auto base = static_cast<unsigned short>(_numVerticesBuffer);
    for (int i = 0; i < triangles.indexCount; ++i)
        _indexBuffer[static_cast<size_t>(_numIndicesBuffer + i)] =
            static_cast<unsigned short>(triangles.indices[i] + base);
    _numVerticesBuffer += triangles.vertCount;
    _numIndicesBuffer += triangles.indexCount;

    if (command->isForceFlush()) flush(command);
    _lastCommand = command;
}

void SkeletonTwoColorBatch::flush(TwoColorTrianglesCommand* materialCommand) {
    // With no command there is no material to draw with, as on the first batch after reset(); the
    // buffers are left as they are.
    if (!materialCommand) return;
    materialCommand->useMaterial();

    _geometry.setVertices(_vertexBuffer.data(), sizeof(TwoColorVertex) * static_cast<size_t>(_numVerticesBuffer));
    _geometry.setIndices(_indexBuffer.data(), sizeof(unsigned short) * static_cast<size_t>(_numIndicesBuffer));
    _geometry.drawElements(GL_TRIANGLES, _numIndicesBuffer, GL_UNSIGNED_SHORT);

    if (ember::Renderer* renderer = ember::Renderer::getCurrent()) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(_numVerticesBuffer);
    }
    _numVerticesBuffer = 0;
    _numIndicesBuffer = 0;
    ++_numBatches;
}

// Rewinds counters without freeing storage, so later frames reuse the grown pools. Geometry still
// waiting in the buffers is discarded, not drawn. The last command is forgotten because its pool
// slot is about to be reused.
void SkeletonTwoColorBatch::reset() {
    _nextFreeCommand = 0;
    _numVertices = 0;
    _indices->size = 0;
    _numVerticesBuffer = 0;
    _numIndicesBuffer = 0;
    _lastCommand = nullptr;
    _numBatches = 0;
}

} // namespace skel
