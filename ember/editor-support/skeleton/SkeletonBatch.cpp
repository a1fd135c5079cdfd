/*
 * Lends vertices, indices and triangles commands for one frame and takes them all back at once. A
 * caller asks for vertices and indices, fills them in and passes them to addCommand, which queues
 * a pooled command that points at them. Storage is kept between frames, and only the counters go
 * back to zero when the director's after-draw event fires. When a pool has to move, the commands
 * used so far in the frame are pointed at the new storage, but raw pointers still held by a caller
 * are not.
 */
#include "ember/editor-support/skeleton/SkeletonBatch.h"

#include "ember/director/Director.h"
#include "ember/core/EventDispatcher.h"
#include "ember/editor-support/skeleton/Array.h"
#include "ember/editor-support/skeleton/internal/SkelShared.h"
#include "ember/renderer/Renderer.h"

namespace skel {

SkeletonBatch* SkeletonBatch::getInstance() {
    // Lives for the whole process: commands handed out may still sit in the renderer's queues.
    static SkeletonBatch* instance = new SkeletonBatch();
    // Checked on each call, so a director restarted since the last one is picked up before
    // anything more is taken from the pools.
    instance->listenToDirector();
    return instance;
}

SkeletonBatch::SkeletonBatch() {
    _commandsPool.reserve(kInitialCommands);
    for (int i = 0; i < kInitialCommands; ++i) _commandsPool.push_back(new SkeletonTrianglesCommand());
    _indices = UnsignedShortArray::create(8);
    reset();
    listenToDirector();
}

void SkeletonBatch::listenToDirector() {
    // A restarted director brings a new dispatcher; the pools must still empty after each frame.
    // Holding the old one keeps its address from being reused by the next.
    ember::EventDispatcher* dispatcher = ember::Director::getInstance()->getEventDispatcher();
    if (!dispatcher || dispatcher == _dispatcher) return;
    if (_dispatcher) _dispatcher->release();
    _dispatcher = dispatcher;
    _dispatcher->retain();
    _dispatcher->addCustomEventListener(ember::Director::EVENT_AFTER_DRAW, [this](ember::EventCustom*) { reset(); });
    reset();
}

SkeletonBatch::~SkeletonBatch() {
    if (_dispatcher) {
        _dispatcher->removeCustomEventListeners(ember::Director::EVENT_AFTER_DRAW);
        _dispatcher->release();
    }
    UnsignedShortArray::dispose(_indices);
    for (auto* command : _commandsPool) delete command;
}

ember::TexturedVertex* SkeletonBatch::allocateVertices(int count) {
    if (count < 0) count = 0;
    // With 100 vertices stored, 90 in use and 20 wanted, the 10 free ones are too few and the pool
    // grows to (100 + 20) * 2 + 1 = 241.
    if (static_cast<int>(_vertices.size()) - _numVertices < count) {
        _vertices.resize((_vertices.size() + static_cast<size_t>(count)) * 2 + 1);
        // The commands of this frame that draw from the pool follow it to its new place.
        for (int i = 0; i < _nextFreeCommand; ++i)
            _commandsPool[static_cast<size_t>(i)]->rebaseVertices(_vertices.data());
    }
    ember::TexturedVertex* result = _vertices.data() + _numVertices;
    _numVertices += count;
    return result;
}

// Takes back the last count vertices handed out, so it suits only the newest allocation. The
// counter stops at zero if more are returned than were taken.
void SkeletonBatch::deallocateVertices(int count) {
    _numVertices -= count;
    if (_numVertices < 0) _numVertices = 0;
}

unsigned short* SkeletonBatch::allocateIndices(int count) {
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

SkeletonTrianglesCommand* SkeletonBatch::nextFreeCommand() {
    if (_nextFreeCommand >= static_cast<int>(_commandsPool.size())) {
        size_t newSize = _commandsPool.size() * 2 + 1;
        while (_commandsPool.size() < newSize) _commandsPool.push_back(new SkeletonTrianglesCommand());
    }
    return _commandsPool[static_cast<size_t>(_nextFreeCommand++)];
}

ember::TrianglesCommand* SkeletonBatch::addCommand(ember::Renderer* renderer, float globalOrder,
                                                   ember::Texture2D* texture, ember::GLProgramState* glProgramState,
                                                   ember::BlendFunc blendFunc,
                                                   const ember::TrianglesCommand::Triangles& triangles,
                                                   const ember::Mat4& modelView, uint32_t flags) {
    SkeletonTrianglesCommand* command = nextFreeCommand();
    command->init(globalOrder, texture, glProgramState, blendFunc, triangles, modelView, flags);
    // Geometry inside a pool is remembered by its position there, so that growth later in the
    // frame can move the command's pointers. Geometry from elsewhere keeps the pointers the caller
    // gave.
    command->setPoolPlaces(
        placeInPool<ember::TexturedVertex>(triangles.verts, _vertices.data(), _vertices.size()),
        placeInPool<unsigned short>(triangles.indices, _indices->items, static_cast<size_t>(_indices->size)));
    renderer->addCommand(command);
    return command;
}

int SkeletonBatch::getNumIndices() const { return _indices->size; }

// The storage stays and is merely marked free, so the next allocations overwrite what earlier
// pointers refer to.
void SkeletonBatch::reset() {
    _nextFreeCommand = 0;
    _numVertices = 0;
    _indices->size = 0;
}

} // namespace skel
