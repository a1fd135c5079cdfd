#pragma once

#include <cstdint>
#include <memory>
#include <stack>
#include <vector>

#include "ember/core/Types.h"
#include "ember/renderer/MatrixStack.h"
#include "ember/renderer/RenderQueue.h"
#include "ember/renderer/StagedTriangles.h"
#include "ember/renderer/TrianglesCommand.h"

namespace ember {

class GroupCommandManager;
class Mat4;
class MeshCommand;
class RenderCommand;
class GLProgramState;
class Size;
class Texture2D;

// Collects what nodes queue during a visit and draws it when the director asks: sorts
// each queue, merges consecutive triangles of equal material into one draw call and
// restores the GL state after every queue. Nothing is sent to GL before initGLView.
// Main thread only.
class Renderer {
public:
    // The renderer of the running engine (the director's).
    static Renderer* getCurrent();
    static void setCurrent(Renderer* instance);

    // Room of the batch arrays: 16-bit indices address at most this many vertices.
    static constexpr int32_t VBO_SIZE = 65536;
    static constexpr int32_t INDEX_VBO_SIZE = VBO_SIZE * 6 / 4;

    Renderer();
    ~Renderer();

    void initGLView();
    bool isGLViewAssigned() const { return _glViewAssigned; }
    // Buffers of the vertex stream's ring.
    size_t getStreamBufferCount() const { return _stream.size(); }

    // Queues the command in the render queue on top of the group stack.
    void addCommand(RenderCommand* command);
    void addCommand(RenderCommand* command, int renderQueueID);
    void pushGroup(int renderQueueID);
    void popGroup();
    int createRenderQueue();

    void clear();
    void render();
    // Off: a frame's commands are dropped as they come, without reaching GL (the screen keeps
    // the last frame drawn). A long offscreen run that looks at few of its frames skips the
    // others; their nodes are still visited, moved and culled as in a drawn frame.
    void setDrawing(bool drawing) { _drawing = drawing; }
    bool isDrawing() const { return _drawing; }

    void setClearColor(const Color4F& color) { _clearColor = color; }
    const Color4F& getClearColor() const { return _clearColor; }
    void setDepthTest(bool enable);
    bool getDepthTest() const { return _isDepthTestFor2D; }

    // Per-frame draw counters; the director zeroes them before each scene render.
    void addDrawnBatches(int64_t number) { _drawnBatches += number; }
    void addDrawnVertices(int64_t number) { _drawnVertices += number; }
    void clearDrawStats() {
        _drawnBatches = 0;
        _drawnVertices = 0;
    }
    int64_t getDrawnBatches() const { return _drawnBatches; }
    int64_t getDrawnVertices() const { return _drawnVertices; }

    GroupCommandManager* getGroupCommandManager() const { return _groupCommandManager; }
    size_t getRenderQueueCount() const { return _renderGroups.size(); }
    const RenderQueue& getRenderQueue(int renderQueueID) const { return _renderGroups[renderQueueID]; }
    int getCurrentRenderQueueID() const { return _commandGroupStack.top(); }

    // A triangles command that stays valid until the queues are next drawn or emptied: a
    // node that queues one a frame takes it here instead of keeping one of its own.
    TrianglesCommand* nextFrameTrianglesCommand();

    // A quad (four corners, before modelView moves them) for the unsorted 2D list of the queue
    // on top of the group stack, staged at once; the quads queued one after another with one
    // material share one command. False, and nothing queued, without a GL view or in 3D: the
    // caller then queues a command of its own. True, and nothing queued, on an undrawn frame.
    bool addQuad(const TexturedVertex* corners, const Mat4& modelView, Texture2D* texture, GLProgramState* programState,
                 const BlendFunc& blend, uint32_t flags) {
        if (!_drawing) return true;
        // Most quads join the command the last one joined: nothing queued since, same material.
        if (_quadRun.command && _quadRun.queueID == _currentQueueID && !(flags & RenderCommand::FLAGS_RENDER_AS_3D) &&
            _quadRun.index + 1 == _renderGroups[_currentQueueID].getSubQueueSize(RenderQueue::GlobalZZero) &&
            _quadRun.command->hasMaterial(texture, programState, blend) &&
            _staged[_currentQueueID].appendQuad(corners, modelView)) {
            _quadRun.modelView = &modelView;
            return true;
        }
        return addQuadToNewCommand(corners, modelView, texture, programState, blend, flags);
    }

    // Whether a node of that size under that transform can be seen by the default camera.
    bool checkVisibility(const Mat4& transform, const Size& size);

    // The matrix stacks that nodes push while they are visited.
    MatrixStack& getMatrixStack() { return _matrixStack; }
    const MatrixStack& getMatrixStack() const { return _matrixStack; }

    // Seconds the programs' built-in time uniforms show (the director's frame clock).
    void setProgramTime(float seconds) { _programTime = seconds; }
    float getProgramTime() const { return _programTime; }

protected:
    using TriBatchToDraw = StagedTriangles::Batch;
    // A queued triangles command, or a piece of one too large for the batch arrays:
    // [first, first + count) counts quads for quad commands and indices otherwise.
    struct QueuedTriangles {
        TrianglesCommand* cmd;
        int32_t first;
        int32_t count;
        int32_t vertexCount;
        int32_t indexCount;
    };

    bool addQuadToNewCommand(const TexturedVertex* corners, const Mat4& modelView, Texture2D* texture,
                             GLProgramState* programState, const BlendFunc& blend, uint32_t flags);
    // The run's command applies its material with the model view of its last quad, as the
    // last of several commands of one batch does: given to it once the run is over.
    void endQuadRun();
    void createBuffers();
    void bindQuadIndices();
    void drawRenderQueue(int queueID);
    void drawCommandList(int queueID, RenderQueue::Group group);
    void drawCommand(RenderCommand* command);
    void drawTrianglesCommand(TrianglesCommand* command);
    void queueTriangles(const QueuedTriangles& piece);
    void drawQueuedTriangles();
    void drawStagedRun(int queueID, size_t runIndex);
    // Uploads the vertices and indices and draws the batches over them; no indices: the quad pattern.
    void drawBatches(const TexturedVertex* vertices, int32_t vertexCount, const unsigned short* indices,
                     int32_t indexCount, const TriBatchToDraw* batches, size_t batchCount);
    void flushPending();
    void endPendingMesh();
    void appendTriangles(const QueuedTriangles& piece);
    void apply2DState();
    void resetQueues();

    Color4F _clearColor{0, 0, 0, 1};
    std::stack<int> _commandGroupStack;
    int _currentQueueID = 0; // the stack's top
    std::vector<RenderQueue> _renderGroups;
    std::vector<StagedTriangles> _staged; // one per queue, for its unsorted 2D list
    MeshCommand* _lastBatchedMeshCommand = nullptr;
    std::unique_ptr<TexturedVertex[]> _verts;
    std::unique_ptr<unsigned short[]> _indices;
    // The vertex stream: each upload takes the next buffer of the ring and overwrites it in
    // place, so the driver neither waits for the draw that last read it nor allocates new storage.
    // A frame with more uploads than the ring holds adds buffers (once, up to the most below):
    // a buffer rewritten while a draw of the same frame may still read it makes the driver wait
    // or copy, and Mesa's threaded no-op driver crashes on that write.
    static constexpr size_t kStreamBuffers = 4;
    static constexpr size_t kMostStreamBuffers = 16;
    struct StreamBuffer {
        uint32_t vao = 0;
        uint32_t vertices = 0;
        uint32_t indices = 0;
    };
    StreamBuffer makeStreamBuffer() const;
    StreamBuffer nextStreamBuffer();
    std::vector<StreamBuffer> _stream;
    size_t _nextStream = 0;
    size_t _streamWritesThisFrame = 0;
    uint32_t _quadIndexBuffer = 0;
    // The frame's commands, in blocks that never move once made; reused from the first every frame.
    static constexpr size_t kFrameCommandBlock = 1024;
    std::vector<std::unique_ptr<TrianglesCommand[]>> _frameCommands;
    size_t _frameCommandsUsed = 0;
    // The command the last quads given to addQuad joined, its place in its queue's 2D list and
    // the model view of the last of them (in the node's slot, which outlives the frame).
    struct QuadRun {
        TrianglesCommand* command = nullptr;
        int queueID = 0;
        size_t index = 0;
        const Mat4* modelView = nullptr;
    };
    QuadRun _quadRun;
    TriBatchToDraw* _triBatchesToDraw = nullptr;
    int32_t _triBatchesToDrawCapacity = 0;
    int32_t _batchCount = 0;
    bool _previousBatches = false;
    uint32_t _previousMaterial = 0;
    int32_t _filledVertex = 0;
    int32_t _filledIndex = 0;
    bool _glViewAssigned = false;
    bool _drawing = true;
    int64_t _drawnBatches = 0;
    int64_t _drawnVertices = 0;
    bool _isDepthTestFor2D = false;
    GroupCommandManager* _groupCommandManager = nullptr;
    size_t _groupDepth = 0;
    MatrixStack _matrixStack;
    float _programTime = 0.0f;
};

} // namespace ember
