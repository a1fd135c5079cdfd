/*
 * Turns chains of points into textured triangle strips that face the camera and queues them for
 * drawing. Elements live in one array, where each chain owns a fixed range used as a ring. Changes
 * to them only set dirty flags. render then rebuilds what is marked, first the buffers, then
 * vertices and indices, checks the texture and adds a mesh command per batch. Vertex and index
 * code share one slot layout of two vertices and six indices per element, so the two must be
 * changed together.
 */
#include "ember/particles3d/runtime/PSBillboardChain.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdint>

#include "ember/director/Director.h"
#include "ember/particles3d/runtime/internal/PSMath.h"
#include "ember/particles3d/runtime/ParticleSystem3D.h"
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
const VertexInfo kBlankVertex{Vec3(), Vec2(0.0f, 0.0f), Vec4(1.0f, 1.0f, 1.0f, 1.0f)};
// Element slots one batch can address: two vertices each within 16-bit indices.
constexpr size_t kSlotsPerBatch = 32768;
} // namespace

PSBillboardChain::PSBillboardChain(const std::string& name, const std::string& texFile, size_t maxElements,
                                   size_t numberOfChains, bool useTextureCoords, bool useColours, bool dynamic)
    : _maxElementsPerChain(std::max(maxElements, kMinElementsPerChain)),
      _chainCount(numberOfChains),
      _useTexCoords(useTextureCoords),
      _useVertexColour(useColours),
      _dynamic(dynamic) {
    _stateBlock = RenderState::StateBlock::create();
    // Balanced by the release in the destructor.
    _stateBlock->retain();
    _stateBlock->setCullFace(false);
    _stateBlock->setCullFaceSide(GL_BACK);
    _stateBlock->setDepthTest(false);
    _stateBlock->setDepthWrite(false);
    _stateBlock->setBlend(true);
    setupChainContainers();
    // init sets depth test and culling again, so its values, not the ones above, hold when the
    // constructor ends. Callers set their own depth options afterwards.
    init(texFile);
    _texFile = texFile;
}

PSBillboardChain::~PSBillboardChain() {
    releaseBatches();
    if (_glProgramState) _glProgramState->release();
    _stateBlock->release();
}

// Drops the references that setupBuffers took and deletes the commands. A batch whose buffers were
// only partly created is handled too, hence the null checks.
void PSBillboardChain::releaseBatches() {
    for (Batch& batch : _batches) {
        if (batch.vertexBuffer) batch.vertexBuffer->release();
        if (batch.indexBuffer) batch.indexBuffer->release();
        delete batch.command;
    }
    _batches.clear();
}

// Swaps in a program state for the given texture. It leaves _texFile alone, so getTextureName can
// load another texture for a while and still find its way back to the original file.
void PSBillboardChain::init(const std::string& texFile) {
    GLProgramState* state = psCreateVertexProgramState(texFile, &_texture);
    if (_glProgramState) _glProgramState->release();
    _glProgramState = state;
    // The commands' vertex arrays captured the old program state.
    for (Batch& batch : _batches) {
        delete batch.command;
        // render creates a command where it finds null, so the next draw gets one bound to the new
        // state.
        batch.command = nullptr;
    }
    _stateBlock->setDepthTest(true);
    _stateBlock->setDepthWrite(false);
    _stateBlock->setCullFaceSide(GL_BACK);
    _stateBlock->setCullFace(true);
}

// Gives each chain its own range and empties it: with 20 elements per chain, chain 2 starts at
// slot 40. Existing elements are lost.
void PSBillboardChain::setupChainContainers() {
    _chainElementList.assign(_chainCount * _maxElementsPerChain, Element());
    _chainSegmentList.resize(_chainCount);
    for (size_t i = 0; i < _chainCount; ++i) {
        _chainSegmentList[i].start = i * _maxElementsPerChain;
        _chainSegmentList[i].head = _chainSegmentList[i].tail = SEGMENT_EMPTY;
    }
}

void PSBillboardChain::setMaxChainElements(size_t maxElements) {
    _maxElementsPerChain = std::max(maxElements, kMinElementsPerChain);
    setupChainContainers();
    // Wherever the buffers are marked for recreation, both content flags are set as well. New
    // buffers would otherwise stay unfilled, because the update methods return early on clean
    // content.
    _buffersNeedRecreating = _indexContentDirty = _vertexContentDirty = true;
}

void PSBillboardChain::setNumberOfChains(size_t numChains) {
    _chainCount = numChains;
    setupChainContainers();
    _buffersNeedRecreating = _indexContentDirty = _vertexContentDirty = true;
}

void PSBillboardChain::setUseTextureCoords(bool use) {
    _useTexCoords = use;
    _buffersNeedRecreating = _indexContentDirty = _vertexContentDirty = true;
}

void PSBillboardChain::setTextureCoordDirection(TexCoordDirection dir) {
    _texCoordDir = dir;
    _vertexContentDirty = true;
}

void PSBillboardChain::setOtherTextureCoordRange(float start, float end) {
    _otherTexCoordRange[0] = start;
    _otherTexCoordRange[1] = end;
    _vertexContentDirty = true;
}

void PSBillboardChain::setUseVertexColours(bool use) {
    _useVertexColour = use;
    _buffersNeedRecreating = _indexContentDirty = _vertexContentDirty = true;
}

void PSBillboardChain::setDynamic(bool dyn) {
    _dynamic = dyn;
    _buffersNeedRecreating = _indexContentDirty = _vertexContentDirty = true;
}

// Puts an element in front of the head, moving backwards through the ring. With room for 4, the
// first goes to slot 3 and the next three to 2, 1 and 0.
void PSBillboardChain::addChainElement(size_t chainIndex, const Element& element) {
    if (chainIndex >= _chainCount) return;
    ChainSegment& seg = _chainSegmentList[chainIndex];
    if (seg.head == SEGMENT_EMPTY) {
        seg.tail = _maxElementsPerChain - 1;
        seg.head = seg.tail;
    } else {
        seg.head = seg.head == 0 ? _maxElementsPerChain - 1 : seg.head - 1;
        // The ring is full once the head reaches the tail, so the oldest element is dropped. In
        // the ring of 4, a fifth element wraps to slot 3 and the tail retreats to 2.
        if (seg.head == seg.tail) seg.tail = seg.tail == 0 ? _maxElementsPerChain - 1 : seg.tail - 1;
    }
    _chainElementList[seg.start + seg.head] = element;
    _indexContentDirty = _vertexContentDirty = true;
}

// Removes the oldest element, at the tail. Taking the last one marks the chain as empty, since
// equal head and tail mean one element.
void PSBillboardChain::removeChainElement(size_t chainIndex) {
    if (chainIndex >= _chainCount) return;
    ChainSegment& seg = _chainSegmentList[chainIndex];
    if (seg.head == SEGMENT_EMPTY) return;
    if (seg.tail == seg.head)
        seg.head = seg.tail = SEGMENT_EMPTY;
    else
        seg.tail = seg.tail == 0 ? _maxElementsPerChain - 1 : seg.tail - 1;
    _indexContentDirty = _vertexContentDirty = true;
}

void PSBillboardChain::updateChainElement(size_t chainIndex, size_t elementIndex, const Element& element) {
    if (chainIndex >= _chainCount) return;
    const ChainSegment& seg = _chainSegmentList[chainIndex];
    // elementIndex counts from the newest element, and the modulo carries it over the end of the
    // range: in a ring of 4 with head 3, index 1 is slot 0.
    size_t idx = (seg.head + elementIndex) % _maxElementsPerChain;
    _chainElementList[seg.start + idx] = element;
    // The indices depend on head and tail alone, which an overwrite does not move.
    _vertexContentDirty = true;
}

const PSBillboardChain::Element& PSBillboardChain::getChainElement(size_t chainIndex, size_t elementIndex) const {
    // Stands in for a chain index out of range, so the returned reference is valid in that case
    // too.
    static const Element kNone;
    if (chainIndex >= _chainCount) return kNone;
    const ChainSegment& seg = _chainSegmentList[chainIndex];
    size_t idx = (seg.head + elementIndex) % _maxElementsPerChain;
    return _chainElementList[seg.start + idx];
}

size_t PSBillboardChain::getNumChainElements(size_t chainIndex) const {
    if (chainIndex >= _chainCount) return 0;
    const ChainSegment& seg = _chainSegmentList[chainIndex];
    if (seg.head == SEGMENT_EMPTY) return 0;
    // A tail below the head means the ring has wrapped: head 3 and tail 1 in a ring of 4 give 1 -
    // 3 + 1 + 4 = 3. The unsigned subtraction passes below zero and the additions bring it back.
    return seg.tail < seg.head ? seg.tail - seg.head + 1 + _maxElementsPerChain : seg.tail - seg.head + 1;
}

void PSBillboardChain::clearChain(size_t chainIndex) {
    if (chainIndex >= _chainCount) return;
    ChainSegment& seg = _chainSegmentList[chainIndex];
    seg.head = seg.tail = SEGMENT_EMPTY;
    _indexContentDirty = _vertexContentDirty = true;
}

void PSBillboardChain::clearAllChains() {
    for (size_t i = 0; i < _chainCount; ++i) clearChain(i);
}

void PSBillboardChain::setDepthTest(bool isDepthTest) { _stateBlock->setDepthTest(isDepthTest); }
void PSBillboardChain::setDepthWrite(bool isDepthWrite) { _stateBlock->setDepthWrite(isDepthWrite); }

// Whole chains that fit one batch: at 10 elements per chain 3276, using 65520 vertices. The result
// is at least 1, as setupBuffers steps by it and would not advance with 0.
size_t PSBillboardChain::chainsPerBatch() const { return std::max<size_t>(1, kSlotsPerBatch / _maxElementsPerChain); }

void PSBillboardChain::setupBuffers() {
    if (!_buffersNeedRecreating) return;
    releaseBatches();
    const size_t perBatch = chainsPerBatch();
    bool failed = false;
    // 4000 chains of 10 elements make two batches, one of 3276 chains and one of 724.
    for (size_t first = 0; first < _chainCount && !failed; first += perBatch) {
        Batch batch;
        batch.firstChain = first;
        batch.chains = std::min(perBatch, _chainCount - first);
        size_t slots = batch.chains * _maxElementsPerChain;
        batch.vertexBuffer = VertexBuffer::create(sizeof(VertexInfo), static_cast<int32_t>(slots * 2), GL_DYNAMIC_DRAW);
        batch.indexBuffer = IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16,
                                                static_cast<int32_t>(slots * 6), GL_DYNAMIC_DRAW);
        if (batch.vertexBuffer) batch.vertexBuffer->retain();
        if (batch.indexBuffer) batch.indexBuffer->retain();
        // The batch is stored even when a buffer is missing, so releaseBatches can give back the
        // one that was created.
        failed = !batch.vertexBuffer || !batch.indexBuffer;
        _batches.push_back(batch);
    }
    if (failed) {
        // Tried again at the next update.
        releaseBatches();
        return;
    }
    // The CPU arrays span all batches, while each GPU buffer holds just its own part. New index
    // slots are 0, and three equal indices make a triangle without area.
    _vertices.resize(_chainCount * _maxElementsPerChain * 2, kBlankVertex);
    _indices.resize(_chainCount * _maxElementsPerChain * 6, 0);
    _buffersNeedRecreating = false;
}

void PSBillboardChain::updateVertexBuffer(const Mat4& camMat) {
    setupBuffers();
    // After a failed setup the recreate flag is still set. Returning here keeps the content dirty,
    // so it is written once the buffers exist.
    if (!_vertexContentDirty || _buffersNeedRecreating) return;
    // Slots outside the live elements return to the blank vertex instead of keeping old positions.
    std::fill(_vertices.begin(), _vertices.end(), kBlankVertex);
    Vec3 eyePos = ps::translationOf(camMat);
    const size_t m = _maxElementsPerChain;
    for (const ChainSegment& seg : _chainSegmentList) {
        // A single element has no direction to build a strip along.
        if (seg.head == SEGMENT_EMPTY || seg.head == seg.tail) continue;
        size_t laste = seg.head;
        // The loop has no end condition because it must handle the tail element before it stops;
        // comparing with the tail up front would leave that one out.
        for (size_t e = seg.head;; e = (e + 1) % m) {
            size_t nexte = (e + 1) % m;
            const Element& elem = _chainElementList[seg.start + e];
            Vec3 chainTangent;
            // The ends have one neighbour and use the line to it; inner elements use the line
            // between both neighbours, which smooths the bends. laste is not read at the head,
            // where it has no real value yet.
            if (e == seg.head)
                chainTangent = _chainElementList[seg.start + nexte].position - elem.position;
            else if (e == seg.tail)
                chainTangent = elem.position - _chainElementList[seg.start + laste].position;
            else
                chainTangent =
                    _chainElementList[seg.start + nexte].position - _chainElementList[seg.start + laste].position;
            // The cross product is at right angles to both the strip and the line to the eye,
            // which turns the strip towards the camera. Half the width goes to either side, so a
            // width of 4 moves each vertex by 2.
            Vec3 perpendicular = ps::normalized(ps::cross(chainTangent, eyePos - elem.position)) * (elem.width * 0.5f);
            size_t s = seg.start + e;
            VertexInfo& left = _vertices[s * 2];
            VertexInfo& right = _vertices[s * 2 + 1];
            left.position = elem.position - perpendicular;
            right.position = elem.position + perpendicular;
            if (_useVertexColour) left.color = right.color = elem.color;
            if (_useTexCoords) {
                if (_texCoordDir == TCD_U) {
                    left.uv = Vec2(elem.texCoord, _otherTexCoordRange[0]);
                    right.uv = Vec2(elem.texCoord, _otherTexCoordRange[1]);
                } else {
                    left.uv = Vec2(_otherTexCoordRange[0], elem.texCoord);
                    right.uv = Vec2(_otherTexCoordRange[1], elem.texCoord);
                }
            }
            if (e == seg.tail) break;
            laste = e;
        }
    }
    for (const Batch& batch : _batches) {
        // Converts the batch's first chain to a position in the shared array; the upload itself
        // starts at 0 in the batch's own buffer.
        size_t first = batch.firstChain * m * 2;
        batch.vertexBuffer->updateVertices(&_vertices[first], static_cast<int>(batch.chains * m * 2), 0);
    }
    _vertexContentDirty = false;
}

void PSBillboardChain::updateIndexBuffer() {
    setupBuffers();
    if (!_indexContentDirty || _buffersNeedRecreating) return;
    const size_t m = _maxElementsPerChain;
    for (const Batch& batch : _batches) {
        size_t batchStart = batch.firstChain * m * 6;
        size_t p = batchStart;
        for (size_t c = batch.firstChain; c < batch.firstChain + batch.chains; ++c) {
            const ChainSegment& seg = _chainSegmentList[c];
            if (seg.head == SEGMENT_EMPTY || seg.head == seg.tail) continue;
            // Indices count from the start of the batch, not of the whole array, which keeps them
            // within 16 bits.
            size_t localStart = (c - batch.firstChain) * m;
            // Stops before the tail because each step joins an element to the next: k elements
            // give k - 1 quads.
            for (size_t e = seg.head; e != seg.tail; e = (e + 1) % m) {
                size_t n = (e + 1) % m;
                auto a = static_cast<unsigned short>((localStart + e) * 2);
                auto b = static_cast<unsigned short>((localStart + n) * 2);
                // Two triangles per quad sharing the edge from a + 1 to b. For slot 3 of a batch's
                // second chain at 10 elements each, a is 26 and b is 28, giving 26, 27, 28 and 27,
                // 29, 28.
                _indices[p++] = a;
                _indices[p++] = static_cast<unsigned short>(a + 1);
                _indices[p++] = b;
                _indices[p++] = static_cast<unsigned short>(a + 1);
                _indices[p++] = static_cast<unsigned short>(b + 1);
                _indices[p++] = b;
            }
        }
        batch.indexBuffer->updateIndices(&_indices[batchStart], static_cast<int>(batch.chains * m * 6), 0);
    }
    _indexContentDirty = false;
}

// Asks the cache on each draw, since the texture may have been removed there and _texture would
// then point to something gone. When the file is cached again and _texture is null, the original
// is loaded back. Returns 0 if no texture is set.
unsigned int PSBillboardChain::getTextureName() {
    TextureCache* cache = Director::getInstance()->getTextureCache();
    Texture2D* texture = cache ? cache->getTextureForKey(_texFile) : nullptr;
    if (!texture) {
        _texture = nullptr;
        init("");
    } else if (!_texture) {
        init(_texFile);
    }
    return _texture ? _texture->getName() : 0;
}

void PSBillboardChain::render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem) {
    Camera* camera = Camera::getVisitingCamera();
    Mat4 cameraMat = camera ? camera->getNodeToWorldTransform() : Mat4::IDENTITY;
    if (_chainSegmentList.empty()) return;
    // Vertices go before indices, though either call creates missing buffers. If that fails,
    // _batches is empty and the check below ends the draw.
    updateVertexBuffer(cameraMat);
    updateIndexBuffer();
    if (_vertices.empty() || _indices.empty() || _batches.empty() || !renderer) return;
    // This may call init, which replaces the program state and deletes the commands, so it must
    // run before both are used.
    unsigned int textureName = getTextureName();
    if (!_glProgramState) return;
    _stateBlock->setBlendFunc(particleSystem->getBlendFunc().src, particleSystem->getBlendFunc().dst);
    _glProgramState->setUniformVec4("u_color", Vec4(1.0f, 1.0f, 1.0f, 1.0f));
    for (Batch& batch : _batches) {
        // The batch keeps its command from draw to draw, and init refills it each time with the
        // current buffers, texture and transform.
        if (!batch.command) batch.command = new MeshCommand();
        batch.command->init(0.0f, textureName, _glProgramState, _stateBlock, batch.vertexBuffer->getVBO(),
                            batch.indexBuffer->getVBO(), GL_TRIANGLES, GL_UNSIGNED_SHORT,
                            static_cast<int64_t>(batch.chains * _maxElementsPerChain * 6), transform,
                            RenderCommand::FLAGS_RENDER_AS_3D);
        batch.command->setTransparent(true);
        batch.command->setSkipBatching(true);
        renderer->addCommand(batch.command);
    }
}

} // namespace ember
