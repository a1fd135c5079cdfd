/*
 * Collects a frame's commands into queues and draws them, merging neighbouring triangles of one
 * material into shared draw calls. Plain 2D triangles are transformed as they are added and drawn
 * later as staged runs; other triangles are copied into batch arrays while their list is drawn.
 * Both paths end in drawBatches, which writes to a ring of GL buffers. Pending triangles and an
 * open mesh batch must be flushed before anything else draws or changes state. render sorts, draws
 * from queue 0 through nested groups, and empties all queues.
 */
#include "ember/renderer/Renderer.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "ember/platform/Configuration.h"
#include "ember/core/EngineBootstrap.h"
#include "ember/renderer/CameraPass.h"
#include "ember/core/Geometry.h"
#include "ember/core/math/Mat4.h"
#include "ember/platform/GLExtensions.h"
#include "ember/renderer/BatchCommand.h"
#include "ember/renderer/CustomCommand.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/GroupCommand.h"
#include "ember/renderer/MeshCommand.h"
#include "ember/renderer/PrimitiveCommand.h"
#include "ember/renderer/RenderState.h"
#include "ember/renderer/TrianglesCommand.h"

namespace ember {

namespace {
Renderer* s_currentRenderer = nullptr;
} // namespace

Renderer* Renderer::getCurrent() {
    // The first caller may thus start the whole engine. The result can still be null if that sets
    // no renderer.
    if (!s_currentRenderer) runEngineBootstrap();
    return s_currentRenderer;
}

void Renderer::setCurrent(Renderer* instance) { s_currentRenderer = instance; }

namespace {

constexpr int32_t kInitialBatchCapacity = 500;
// Quads that fill the batch arrays exactly: 4 vertices and 6 indices each.
constexpr int32_t kMaxQuadsPerDraw = Renderer::VBO_SIZE / 4;
static_assert(StagedTriangles::kMaxVertices == Renderer::VBO_SIZE, "staged runs fill the batch buffers exactly");
constexpr GLsizei kVertexStride = sizeof(TexturedVertex);
constexpr GLsizeiptr kVertexRoom = sizeof(TexturedVertex) * Renderer::VBO_SIZE;
constexpr GLsizeiptr kIndexRoom = sizeof(unsigned short) * Renderer::INDEX_VBO_SIZE;

// Mesa's threaded no-op driver crashes on a write into part of a buffer that a draw has read
// (its staging copy); it runs no draw, so there a write maps the range without waiting.
bool s_unsynchronisedStreamWrites = false;

// Writes the data at the start of the bound buffer. A buffer with less storage than that
// (one made again under another context, which only knows the name) gets its whole room first.
void writeStreamBuffer(GLenum target, GLsizeiptr room, GLsizeiptr bytes, const void* data) {
    GLint size = 0;
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    if (size < bytes) glBufferData(target, room, nullptr, GL_DYNAMIC_DRAW);
    if (s_unsynchronisedStreamWrites && bytes > 0) {
        void* out =
            GLExtensions::mapBufferRange(target, 0, bytes, GL_MAP_WRITE_BIT_EXT | GL_MAP_UNSYNCHRONIZED_BIT_EXT);
        // A failed mapping falls through to the ordinary upload below.
        if (out) {
            std::memcpy(out, data, static_cast<size_t>(bytes));
            GLExtensions::unmapBuffer(target);
            return;
        }
    }
    glBufferSubData(target, 0, bytes, data);
}

bool vertexArraysUsable() {
    // Both are needed: the configuration must allow vertex arrays and the entry points must have
    // been loaded.
    return Configuration::getInstance()->supportsVertexArrayObject() && GLExtensions::hasVertexArrays();
}

void setBatchVertexPointers() {
    // The offsets refer to the buffer bound to GL_ARRAY_BUFFER at the time of the call, so the
    // vertex buffer must be bound first. Colours are normalised: a byte of 255 reaches the shader
    // as 1.0.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, kVertexStride,
                          reinterpret_cast<const void*>(offsetof(TexturedVertex, position)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, kVertexStride,
                          reinterpret_cast<const void*>(offsetof(TexturedVertex, color)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, kVertexStride,
                          reinterpret_cast<const void*>(offsetof(TexturedVertex, texCoord)));
}

} // namespace

Renderer::Renderer() : _verts(new TexturedVertex[VBO_SIZE]()), _indices(new unsigned short[INDEX_VBO_SIZE]()) {
    _groupCommandManager = new GroupCommandManager(this);
    // Queue 0 is the root that render starts from. _renderGroups and _staged are indexed by the
    // same queue id, so they have to grow together.
    _commandGroupStack.push(0);
    _renderGroups.emplace_back();
    _staged.emplace_back();
    _triBatchesToDrawCapacity = kInitialBatchCapacity;
    _triBatchesToDraw = static_cast<TriBatchToDraw*>(std::malloc(sizeof(TriBatchToDraw) * _triBatchesToDrawCapacity));
}

Renderer::~Renderer() {
    _renderGroups.clear();
    // The manager is reference counted and may outlive this release, so it is detached from the
    // renderer beforehand.
    _groupCommandManager->detachRenderer();
    _groupCommandManager->release();
    // The GL names exist only after initGLView has run.
    if (_glViewAssigned) {
        for (StreamBuffer& buffer : _stream) {
            glDeleteBuffers(1, &buffer.vertices);
            glDeleteBuffers(1, &buffer.indices);
            if (buffer.vao && GLExtensions::deleteVertexArrays) {
                // Unbound through the state cache first, so that the cache does not go on
                // recording an array that is about to be deleted.
                glStateBindVAO(0);
                GLExtensions::deleteVertexArrays(1, &buffer.vao);
            }
        }
        glDeleteBuffers(1, &_quadIndexBuffer);
    }
    std::free(_triBatchesToDraw);
}

void Renderer::initGLView() {
    // A second call does nothing. The flag set below also gates staging, drawing and the deletion
    // of the buffers.
    if (_glViewAssigned) return;
    createBuffers();
    _glViewAssigned = true;
}

void Renderer::createBuffers() {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    s_unsynchronisedStreamWrites =
        name && std::strcmp(name, "NOOP") == 0 && GLExtensions::mapBufferRange && GLExtensions::unmapBuffer;
    _stream.reserve(kMostStreamBuffers);
    for (size_t i = 0; i < kStreamBuffers; ++i) _stream.push_back(makeStreamBuffer());
    glGenBuffers(1, &_quadIndexBuffer);
    bindQuadIndices();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void Renderer::bindQuadIndices() {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _quadIndexBuffer);
    // Every quad's indices follow one pattern: drawn from one buffer, filled when it is made and
    // again in a context made since, which knows only the buffer's name (as the stream's buffers).
    GLint size = 0;
    glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    if (size >= kIndexRoom) return;
    std::unique_ptr<unsigned short[]> pattern(new unsigned short[INDEX_VBO_SIZE]);
    // Quad n uses vertices 4n to 4n + 3, so this one pattern serves any draw whose vertices are
    // laid out quad after quad from the start of its buffer.
    StagedTriangles::writeQuadIndices(pattern.get(), VBO_SIZE / 4, 0);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, kIndexRoom, pattern.get(), GL_STATIC_DRAW);
}

Renderer::StreamBuffer Renderer::makeStreamBuffer() const {
    // Every buffer gets its whole storage once; uploads only ever write into it.
    StreamBuffer buffer;
    const bool useVAO = vertexArraysUsable();
    glGenBuffers(1, &buffer.vertices);
    glGenBuffers(1, &buffer.indices);
    if (useVAO) {
        GLExtensions::genVertexArrays(1, &buffer.vao);
        glStateBindVAO(buffer.vao);
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffer.vertices);
    glBufferData(GL_ARRAY_BUFFER, kVertexRoom, nullptr, GL_DYNAMIC_DRAW);
    // Bound while the vertex array is current, which makes this index buffer part of the array's
    // own state.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, kIndexRoom, nullptr, GL_DYNAMIC_DRAW);
    if (useVAO) {
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
        setBatchVertexPointers();
        // The vertex array must be unbound before the index buffer is: the other way round,
        // binding 0 would remove the index buffer from the array.
        glStateBindVAO(0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return buffer;
}

Renderer::StreamBuffer Renderer::nextStreamBuffer() {
    // Each buffer has been written once this frame, so the next one in the ring may still be
    // needed by a draw of this frame.
    if (_streamWritesThisFrame >= _stream.size()) {
        if (_stream.size() < kMostStreamBuffers) {
            // The new buffer goes where the ring stands, so it is the one written next.
            _stream.insert(_stream.begin() + static_cast<ptrdiff_t>(_nextStream), makeStreamBuffer());
        } else {
            // The frame's draws go to the driver before a buffer they read is written again.
            glFlush();
            _streamWritesThisFrame = 0;
        }
    }
    ++_streamWritesThisFrame;
    // Taken by value, because a later insertion into the ring shifts its elements.
    const StreamBuffer buffer = _stream[_nextStream];
    _nextStream = (_nextStream + 1) % _stream.size();
    return buffer;
}

void Renderer::addCommand(RenderCommand* command) { addCommand(command, _commandGroupStack.top()); }

void Renderer::addCommand(RenderCommand* command, int renderQueueID) {
    // A queue id this renderer never made (a group of another renderer) would index past the list.
    if (!command || !_drawing || renderQueueID < 0 || renderQueueID >= static_cast<int>(_renderGroups.size())) return;
    _renderGroups[renderQueueID].push(command);
    // Triangles in the unsorted 2D list are drawn in the order they come: transform them now.
    const float z = command->getGlobalOrder();
    // These conditions repeat the choice made in RenderQueue::push and must change with it. The
    // negated comparisons, unlike z == 0, treat a NaN order as push does.
    if (_glViewAssigned && command->getType() == RenderCommand::Type::Triangles && !(z < 0) && !(z > 0) &&
        !command->is3D() && static_cast<TrianglesCommand*>(command)->isTransformedWhenAdded()) {
        // push has just appended the command, so it is the last entry of that list.
        const size_t index = _renderGroups[renderQueueID].getSubQueueSize(RenderQueue::GlobalZZero) - 1;
        _staged[renderQueueID].add(static_cast<TrianglesCommand*>(command), index);
    }
}

bool Renderer::addQuadToNewCommand(const TexturedVertex* corners, const Mat4& modelView, Texture2D* texture,
                                   GLProgramState* programState, const BlendFunc& blend, uint32_t flags) {
    // False means that nothing was queued and the caller has to draw the quad some other way.
    if (!_glViewAssigned || (flags & RenderCommand::FLAGS_RENDER_AS_3D)) return false;
    const int queueID = _currentQueueID;
    RenderQueue& queue = _renderGroups[queueID];
    const size_t listSize = queue.getSubQueueSize(RenderQueue::GlobalZZero);
    // The last command takes the quad unless something was queued after it or the material
    // differs: then the quad starts a command of its own. A full run goes on in the next one.
    if (!_quadRun.command || _quadRun.queueID != queueID || _quadRun.index + 1 != listSize ||
        !_quadRun.command->hasMaterial(texture, programState, blend)) {
        endQuadRun();
        TrianglesCommand* command = nextFrameTrianglesCommand();
        command->init(0.f, texture, programState, blend, TrianglesCommand::Triangles(), modelView, flags);
        command->setTransformWhenAdded(true);
        // Pushed directly, since addCommand would stage the command's still empty triangles; the
        // quads are staged one by one below.
        queue.push(command);
        // listSize was read before the push, so it is the index of the new command.
        _quadRun = {command, queueID, listSize, nullptr};
    }
    // Only the address is kept and endQuadRun reads through it, so the matrix has to live until
    // the run ends or resetQueues drops it.
    _quadRun.modelView = &modelView;
    _staged[queueID].addQuad(_quadRun.command, _quadRun.index, corners, modelView);
    return true;
}

void Renderer::endQuadRun() {
    // The command ends up with the matrix of the last quad added to the run.
    if (_quadRun.command && _quadRun.modelView) _quadRun.command->setModelView(*_quadRun.modelView);
    _quadRun = QuadRun();
}

void Renderer::pushGroup(int renderQueueID) {
    _commandGroupStack.push(renderQueueID);
    // Repeats the top of the stack for addQuadToNewCommand; addCommand reads the stack itself, so
    // the two have to agree.
    _currentQueueID = renderQueueID;
}

void Renderer::popGroup() {
    // The main queue stays at the bottom whatever the callers do.
    if (_commandGroupStack.size() > 1) _commandGroupStack.pop();
    _currentQueueID = _commandGroupStack.top();
}

int Renderer::createRenderQueue() {
    // Both lists grow by one, and the new index is the queue's id. The first id handed out is 1,
    // as the constructor made queue 0.
    _renderGroups.emplace_back();
    _staged.emplace_back();
    return static_cast<int>(_renderGroups.size()) - 1;
}

void Renderer::render() {
    // Ends the open run before any drawing, so that its command has its final matrix.
    endQuadRun();
    if (_glViewAssigned && _drawing) {
        for (RenderQueue& queue : _renderGroups) queue.sort();
        _groupDepth = 0;
        drawRenderQueue(0);
    }
    // Runs even if nothing was drawn: the queues hold bare pointers to commands owned elsewhere,
    // which must not be carried into the next frame.
    resetQueues();
}

TrianglesCommand* Renderer::nextFrameTrianglesCommand() {
    const size_t block = _frameCommandsUsed / kFrameCommandBlock;
    // Commands live in fixed blocks, so the pointers already queued stay valid when another block
    // is added. Blocks are kept and their commands handed out again after resetQueues.
    if (block == _frameCommands.size()) _frameCommands.emplace_back(new TrianglesCommand[kFrameCommandBlock]);
    return &_frameCommands[block][_frameCommandsUsed++ % kFrameCommandBlock];
}

void Renderer::resetQueues() {
    _frameCommandsUsed = 0;
    // Drops the run without reading its matrix pointer.
    _quadRun = QuadRun();
    for (RenderQueue& queue : _renderGroups) queue.clear();
    for (StagedTriangles& staged : _staged) staged.clear();
    _batchCount = 0;
    _filledVertex = 0;
    _filledIndex = 0;
    _lastBatchedMeshCommand = nullptr;
}

void Renderer::apply2DState() {
    // Depth writes follow the depth test in 2D: both on or both off, as last chosen in
    // setDepthTest.
    glStateEnableDepthTest(_isDepthTestFor2D);
    glStateDepthMask(_isDepthTestFor2D);
    glEnable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    // The default block has to repeat what was just sent to GL. A later material compares against
    // it and would otherwise skip a call that it needs.
    if (RenderState::StateBlock* state = RenderState::StateBlock::defaultState) {
        state->setDepthTest(_isDepthTestFor2D);
        state->setDepthWrite(_isDepthTestFor2D);
        state->setBlend(true);
        state->setCullFace(false);
    }
}

void Renderer::drawCommandList(int queueID, RenderQueue::Group group) {
    // Indexed: a callback may add commands or queues while the list is drawn.
    size_t run = 0;
    for (size_t i = 0; i < _renderGroups[queueID].getSubQueueSize(group);) {
        if (group == RenderQueue::GlobalZZero && run < _staged[queueID].getRunCount() &&
            _staged[queueID].getRun(run).firstCommand <= i) {
            // A command split over several runs is drawn by all of them.
            size_t end = i;
            do {
                // endCommand is exclusive. If one run covers commands 3 to 5 and the next begins
                // within command 5 and ends at 9, both are drawn here and the loop goes on at
                // command 9.
                end = std::max(end, _staged[queueID].getRun(run).endCommand);
                drawStagedRun(queueID, run++);
            } while (run < _staged[queueID].getRunCount() && _staged[queueID].getRun(run).firstCommand < end);
            i = end;
            continue;
        }
        drawCommand(_renderGroups[queueID].getSubQueue(group)[i]);
        ++i;
    }
    // Work left pending would otherwise be drawn under the GL state of the next list.
    flushPending();
}

void Renderer::drawStagedRun(int queueID, size_t runIndex) {
    // Triangles queued earlier come before this run in the list and have to be drawn first.
    flushPending();
    const StagedTriangles& staged = _staged[queueID];
    const StagedTriangles::Run run = staged.getRun(runIndex);
    // Passing null indices makes drawBatches use the shared quad index buffer, so these runs
    // upload vertices only.
    drawBatches(staged.getVertices() + run.vertexBegin, run.vertexCount,
                run.quads || run.pattern ? nullptr : staged.getIndices() + run.indexBegin, run.indexCount,
                staged.getBatches() + run.batchBegin, run.batchEnd - run.batchBegin);
}

void Renderer::drawRenderQueue(int queueID) {
    // Groups draw through this method recursively. Each queue stores the state that it found, so
    // returning from a nested group gives the outer list its settings back.
    _renderGroups[queueID].saveGLState();
    RenderState::StateBlock* state = RenderState::StateBlock::defaultState;

    if (_renderGroups[queueID].getSubQueueSize(RenderQueue::GlobalZNegative) > 0) {
        apply2DState();
        drawCommandList(queueID, RenderQueue::GlobalZNegative);
    }
    if (_renderGroups[queueID].getSubQueueSize(RenderQueue::Opaque3D) > 0) {
        glStateEnableDepthTest(true);
        glStateDepthMask(true);
        glDisable(GL_BLEND);
        glEnable(GL_CULL_FACE);
        if (state) {
            state->setDepthTest(true);
            state->setDepthWrite(true);
            state->setBlend(false);
            state->setCullFace(true);
        }
        drawCommandList(queueID, RenderQueue::Opaque3D);
    }
    if (_renderGroups[queueID].getSubQueueSize(RenderQueue::Transparent3D) > 0) {
        glStateEnableDepthTest(true);
        // Transparent surfaces are tested against the opaque ones but write no depth, so they do
        // not hide one another; sort has put the farthest first.
        glStateDepthMask(false);
        glEnable(GL_BLEND);
        glEnable(GL_CULL_FACE);
        if (state) {
            state->setDepthTest(true);
            state->setDepthWrite(false);
            state->setBlend(true);
            state->setCullFace(true);
        }
        drawCommandList(queueID, RenderQueue::Transparent3D);
    }
    if (_renderGroups[queueID].getSubQueueSize(RenderQueue::GlobalZZero) > 0) {
        apply2DState();
        drawCommandList(queueID, RenderQueue::GlobalZZero);
    }
    if (_renderGroups[queueID].getSubQueueSize(RenderQueue::GlobalZPositive) > 0) {
        apply2DState();
        drawCommandList(queueID, RenderQueue::GlobalZPositive);
    }

    _renderGroups[queueID].restoreGLState();
}

void Renderer::drawCommand(RenderCommand* command) {
    switch (command->getType()) {
        case RenderCommand::Type::Triangles:
            drawTrianglesCommand(static_cast<TrianglesCommand*>(command));
            break;
        case RenderCommand::Type::Custom:
            // Keeps the drawing order, and the callback may change GL state that pending triangles
            // rely on.
            flushPending();
            static_cast<CustomCommand*>(command)->invoke();
            break;
        case RenderCommand::Type::Batch:
            flushPending();
            static_cast<BatchCommand*>(command)->draw();
            break;
        case RenderCommand::Type::Group: {
            flushPending();
            const int id = static_cast<GroupCommand*>(command)->getRenderQueueID();
            // Queue 0 is the root, and a group can only nest as deep as there are queues:
            // anything else is a cycle that would never end.
            if (id <= 0 || id >= static_cast<int>(_renderGroups.size())) break;
            if (_groupDepth >= _renderGroups.size()) break;
            ++_groupDepth;
            drawRenderQueue(id);
            --_groupDepth;
            break;
        }
        case RenderCommand::Type::Primitive:
            flushPending();
            static_cast<PrimitiveCommand*>(command)->draw();
            break;
        case RenderCommand::Type::Mesh: {
            // Not flushPending: the open mesh batch has to survive here, since this mesh may join
            // it.
            drawQueuedTriangles();
            auto* mesh = static_cast<MeshCommand*>(command);
            // The same material continues the open batch, which needs no new beginBatch. A mesh
            // that skips batching closes the batch and is drawn by itself.
            if (!mesh->isSkipBatching() && _lastBatchedMeshCommand &&
                _lastBatchedMeshCommand->getMaterialID() == mesh->getMaterialID()) {
                mesh->drawBatched();
                break;
            }
            endPendingMesh();
            if (mesh->isSkipBatching()) {
                mesh->drawAlone();
            } else {
                mesh->beginBatch();
                mesh->drawBatched();
                // The batch stays open until endPendingMesh, which is called by the next mesh that
                // cannot join or by any other kind of drawing.
                _lastBatchedMeshCommand = mesh;
            }
            break;
        }
        default:
            break;
    }
}

void Renderer::endPendingMesh() {
    if (!_lastBatchedMeshCommand) return;
    _lastBatchedMeshCommand->endBatch();
    _lastBatchedMeshCommand = nullptr;
}

void Renderer::flushPending() {
    drawQueuedTriangles();
    endPendingMesh();
}

void Renderer::drawTrianglesCommand(TrianglesCommand* command) {
    // Only the mesh batch is closed; queued triangles stay, so that this command can merge with
    // them.
    endPendingMesh();
    if (command->hasQuadIndices()) {
        const int32_t quads = command->getVertexCount() / 4;
        // 16-bit indices reach 16,384 quads per draw: larger commands go out in pieces.
        for (int32_t first = 0; first < quads; first += kMaxQuadsPerDraw) {
            // 20,000 quads go out as pieces of 16,384 and 3,616.
            const int32_t count = std::min(kMaxQuadsPerDraw, quads - first);
            // The second field counts quads for a quad command and indices for the others;
            // appendTriangles reads it accordingly.
            queueTriangles({command, first, count, count * 4, count * 6});
        }
        return;
    }
    // Indices cannot reach past vertex 65,535, so no more vertices are ever needed;
    // index lists longer than the arrays are drawn in pieces over the same vertices.
    const int32_t vertices = std::min(command->getVertexCount(), VBO_SIZE);
    const int32_t indices = command->getIndexCount();
    if (indices <= INDEX_VBO_SIZE) {
        queueTriangles({command, 0, indices, vertices, indices});
        return;
    }
    for (int32_t first = 0; first < indices; first += INDEX_VBO_SIZE) {
        const int32_t count = std::min(INDEX_VBO_SIZE, indices - first);
        // Each piece brings its own copy of the vertices, because its indices are shifted to where
        // that copy lands.
        queueTriangles({command, first, count, vertices, count});
    }
}

// Geometry is copied while the command is hot in the cache; the batches grow with it.
void Renderer::queueTriangles(const QueuedTriangles& piece) {
    // Checked before copying: drawing what is queued sets the fill counts back to zero, so the
    // piece then starts at vertex 0 of empty arrays.
    if (_filledVertex + piece.vertexCount > VBO_SIZE || _filledIndex + piece.indexCount > INDEX_VBO_SIZE) {
        drawQueuedTriangles();
    }
    appendTriangles(piece);

    TrianglesCommand* command = piece.cmd;
    const uint32_t material = command->getMaterialID();
    const bool skip = command->isSkipBatching();
    const bool first = _batchCount == 0;
    // Three pieces of 6 indices with materials A, A, B give two batches: 12 indices at offset 0,
    // then 6 at offset 12.
    if (!skip && (first || (_previousBatches && material == _previousMaterial))) {
        if (first) {
            _triBatchesToDraw[0] = {command, 0, 0};
            _batchCount = 1;
        }
        TriBatchToDraw& batch = _triBatchesToDraw[_batchCount - 1];
        batch.indexCount += piece.indexCount;
        batch.cmd = command;
    } else {
        // Batches lie end to end in the index array, so a new one starts where the last one stops.
        const int32_t offset =
            first ? 0 : _triBatchesToDraw[_batchCount - 1].indexOffset + _triBatchesToDraw[_batchCount - 1].indexCount;
        _triBatchesToDraw[_batchCount] = {command, piece.indexCount, offset};
        ++_batchCount;
    }
    // Tracked apart from the id so that no material id can join a skip-batching command.
    _previousBatches = !skip;
    _previousMaterial = material;

    // Grown ahead of need, because the next piece writes at _batchCount without a check: at 499
    // batches the capacity goes from 500 to 700.
    if (_batchCount + 1 >= _triBatchesToDrawCapacity) {
        _triBatchesToDrawCapacity = static_cast<int32_t>(_triBatchesToDrawCapacity * 1.4);
        _triBatchesToDraw = static_cast<TriBatchToDraw*>(
            std::realloc(_triBatchesToDraw, sizeof(TriBatchToDraw) * _triBatchesToDrawCapacity));
    }
}

void Renderer::appendTriangles(const QueuedTriangles& piece) {
    const TrianglesCommand* command = piece.cmd;
    const TexturedVertex* src = command->getVertices();
    if (command->hasQuadIndices()) src += piece.first * 4;
    if (src)
        StagedTriangles::transformVertices(src, piece.vertexCount, command->getModelView(),
                                           _verts.get() + _filledVertex);

    unsigned short* out = _indices.get() + _filledIndex;
    // Indices in a command count from its own first vertex. If 8 vertices are already filled, its
    // index 2 has to become 10.
    const auto base = static_cast<unsigned short>(_filledVertex);
    if (command->hasQuadIndices()) {
        StagedTriangles::writeQuadIndices(out, piece.count, base);
    } else if (const unsigned short* indices = command->getIndices()) {
        indices += piece.first;
        for (int32_t i = 0; i < piece.count; ++i) out[i] = static_cast<unsigned short>(indices[i] + base);
    } else {
        // Without indices, every triangle becomes vertex 0 three times and covers no pixels, while
        // the counts still match the arrays.
        std::memset(out, 0, sizeof(unsigned short) * piece.count);
    }

    _filledVertex += piece.vertexCount;
    _filledIndex += piece.indexCount;
}

void Renderer::drawQueuedTriangles() {
    if (_batchCount == 0) return;
    drawBatches(_verts.get(), _filledVertex, _indices.get(), _filledIndex, _triBatchesToDraw,
                static_cast<size_t>(_batchCount));
    _batchCount = 0;
    _filledVertex = 0;
    _filledIndex = 0;
}

void Renderer::drawBatches(const TexturedVertex* vertices, int32_t vertexCount, const unsigned short* indices,
                           int32_t indexCount, const TriBatchToDraw* batches, size_t batchCount) {
    // Each call uses up one buffer of the ring, so fewer, larger calls keep the ring small.
    const StreamBuffer buffer = nextStreamBuffer();
    const bool useVAO = buffer.vao != 0 && vertexArraysUsable();
    const GLsizeiptr vertexBytes = static_cast<GLsizeiptr>(sizeof(TexturedVertex)) * vertexCount;
    if (useVAO) {
        glStateBindVAO(buffer.vao);
        glBindBuffer(GL_ARRAY_BUFFER, buffer.vertices);
        writeStreamBuffer(GL_ARRAY_BUFFER, kVertexRoom, vertexBytes, vertices);
        // The vertex array keeps the buffer in its attribute pointers, so this binding is no
        // longer needed.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    } else {
        glStateBindVAO(0);
        glBindBuffer(GL_ARRAY_BUFFER, buffer.vertices);
        writeStreamBuffer(GL_ARRAY_BUFFER, kVertexRoom, vertexBytes, vertices);
        glStateEnableVertexAttribs(VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
        setBatchVertexPointers();
    }
    // A vertex array remembers the last index buffer bound to it, which may be the quad buffer
    // from an earlier draw. Both branches therefore bind their own again, after the array is
    // current.
    if (indices) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer.indices);
        writeStreamBuffer(GL_ELEMENT_ARRAY_BUFFER, kIndexRoom,
                          static_cast<GLsizeiptr>(sizeof(unsigned short)) * indexCount, indices);
    } else {
        bindQuadIndices();
    }

    for (size_t i = 0; i < batchCount; ++i) {
        const TriBatchToDraw& draw = batches[i];
        if (draw.indexCount <= 0) continue;
        draw.cmd->applyMaterial();
        // GL takes the offset in bytes: an indexOffset of 12 becomes 24.
        glDrawElements(GL_TRIANGLES, draw.indexCount, GL_UNSIGNED_SHORT,
                       reinterpret_cast<const void*>(static_cast<intptr_t>(draw.indexOffset) * sizeof(unsigned short)));
        _drawnBatches += 1;
        // Counts indices, so a quad adds 6 and not 4.
        _drawnVertices += draw.indexCount;
    }

    if (useVAO) {
        glStateBindVAO(0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
}

void Renderer::clear() {
    // A new frame: the last one's draws were handed over when its buffers were swapped.
    _streamWritesThisFrame = 0;
    if (!_drawing) return;
    // glClear obeys the depth mask, so with depth writes off the depth buffer would keep the last
    // frame's values.
    glStateDepthMask(true);
    glClearColor(_clearColor.r, _clearColor.g, _clearColor.b, _clearColor.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glStateDepthMask(false);
    if (RenderState::StateBlock::defaultState) RenderState::StateBlock::defaultState->setDepthWrite(false);
}

void Renderer::setDepthTest(bool enable) {
    RenderState::StateBlock* state = RenderState::StateBlock::defaultState;
    if (enable) {
        glClearDepthf(1.0f);
        glStateEnableDepthTest(true);
        // GL_LEQUAL lets a later draw at equal depth cover an earlier one, which the default
        // GL_LESS would reject.
        glStateDepthFunc(GL_LEQUAL);
        if (state) {
            state->setDepthTest(true);
            state->setDepthFunction(GL_LEQUAL);
        }
    } else {
        glStateEnableDepthTest(false);
        if (state) state->setDepthTest(false);
    }
    // Read by apply2DState, so the choice also holds for the 2D lists of later frames.
    _isDepthTestFor2D = enable;
}

bool Renderer::checkVisibility(const Mat4& transform, const Size& size) {
    const CameraPass* pass = CameraPass::getCurrent();
    // Without a current pass, or with one that does not cull, everything counts as visible.
    return !pass || !pass->culls() || pass->shows(transform, size);
}

} // namespace ember
