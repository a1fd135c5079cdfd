/*
 * Draws ribbons behind moving nodes and ties such nodes to particles. The trail gives a followed
 * node one chain, a ring of elements whose head moves with the node while older elements stay
 * where they were laid. The renderer's prepare() builds one chain, node and record per particle of
 * the quota. On render, active particles take a record, move its node and switch its trail on,
 * while updateRender() makes the trails follow. Expiry switches a trail off but leaves the record
 * bound to the particle, so the bindings must be cleared before the records are freed.
 */
#include "ember/particles3d/runtime/PSRibbonTrail.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ember/particles3d/runtime/internal/PSMath.h"
#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/scene/Node.h"

namespace ember {

namespace {
// One fade clock shared by every ribbon trail of the process.
float s_timeUpdateAccumulator = 0.0f;
} // namespace

// The base is built with 0 chains so that setNumberOfChains() below sees them all as new, and
// sizes the colour and width arrays and the free list together with the chains.
PSRibbonTrail::PSRibbonTrail(const std::string& name, const std::string& texFile, size_t maxElements,
                             size_t numberOfChains, bool useTextureCoords, bool useColours)
    : PSBillboardChain(name, texFile, maxElements, 0, useTextureCoords, useColours, true) {
    _elemLength = _trailLength / static_cast<float>(_maxElementsPerChain);
    _squaredElemLength = _elemLength * _elemLength;
    setNumberOfChains(numberOfChains);
    setTextureCoordDirection(TCD_V);
}

// The spacing depends on the element count: a length of 100 over 20 elements gives 5. The trails
// restart because their elements were laid out for the old ring size.
void PSRibbonTrail::setMaxChainElements(size_t maxElements) {
    PSBillboardChain::setMaxChainElements(maxElements);
    _elemLength = _trailLength / static_cast<float>(_maxElementsPerChain);
    _squaredElemLength = _elemLength * _elemLength;
    resetAllTrails();
}

void PSRibbonTrail::setNumberOfChains(size_t numChains) {
    size_t oldChains = getNumberOfChains();
    PSBillboardChain::setNumberOfChains(numChains);
    // resize() keeps the settings of chains that already exist; new ones start white, 10 wide and
    // without fading.
    _initialColour.resize(numChains, Vec4(1.0f, 1.0f, 1.0f, 1.0f));
    _deltaColour.resize(numChains, Vec4(0.0f, 0.0f, 0.0f, 0.0f));
    _initialWidth.resize(numChains, 10.0f);
    _deltaWidth.resize(numChains, 0.0f);
    if (numChains < oldChains) {
        _freeChains.erase(std::remove_if(_freeChains.begin(), _freeChains.end(),
                                         [numChains](size_t chain) { return chain >= numChains; }),
                          _freeChains.end());
    } else {
        // Inserting at the front makes addNode(), which takes from the back, hand out low indexes
        // first: adding chains 0, 1 and 2 gives the list 2, 1, 0, and chain 0 goes first.
        for (size_t i = oldChains; i < numChains; ++i) _freeChains.insert(_freeChains.begin(), i);
    }
    resetAllTrails();
}

// A chain that still has a node is seeded again at once from that node's position. The search
// stops at the first match because a chain follows one node at a time.
void PSRibbonTrail::clearChain(size_t chainIndex) {
    PSBillboardChain::clearChain(chainIndex);
    for (size_t i = 0; i < _nodeList.size(); ++i) {
        if (_nodeToChainSegment[i] == chainIndex) {
            resetTrail(chainIndex, _nodeList[i]);
            break;
        }
    }
}

void PSRibbonTrail::addNode(Node* n) {
    // The request is silently dropped when no chain is free or the node is already followed.
    if (_freeChains.empty() || _nodeToSegMap.count(n)) return;
    size_t chainIndex = _freeChains.back();
    _freeChains.pop_back();
    // _nodeToChainSegment and _nodeList run in parallel, so an entry added to or removed from one
    // must be matched at the same position in the other.
    _nodeToChainSegment.push_back(chainIndex);
    _nodeToSegMap[n] = chainIndex;
    resetTrail(chainIndex, n);
    _nodeList.push_back(n);
}

void PSRibbonTrail::removeNode(Node* n) {
    auto it = std::find(_nodeList.begin(), _nodeList.end(), n);
    if (it == _nodeList.end()) return;
    size_t position = static_cast<size_t>(it - _nodeList.begin());
    size_t chainIndex = _nodeToChainSegment[position];
    // Calls the base version on purpose: the override would find the node still listed and start
    // its trail again.
    PSBillboardChain::clearChain(chainIndex);
    _freeChains.push_back(chainIndex);
    _nodeList.erase(it);
    _nodeToChainSegment.erase(_nodeToChainSegment.begin() + static_cast<std::ptrdiff_t>(position));
    _nodeToSegMap.erase(n);
}

// SEGMENT_EMPTY is also the answer for a node that is not followed, so test for it before using
// the result as an index.
size_t PSRibbonTrail::getChainIndexForNode(const Node* n) {
    auto it = _nodeToSegMap.find(n);
    return it == _nodeToSegMap.end() ? SEGMENT_EMPTY : it->second;
}

// Elements already laid stay where they are; the new spacing applies from the next update.
void PSRibbonTrail::setTrailLength(float len) {
    _trailLength = len;
    _elemLength = _trailLength / static_cast<float>(_maxElementsPerChain);
    _squaredElemLength = _elemLength * _elemLength;
}

void PSRibbonTrail::setInitialColour(size_t chainIndex, const Vec4& col) {
    if (chainIndex < _initialColour.size()) _initialColour[chainIndex] = col;
}

void PSRibbonTrail::setInitialColour(size_t chainIndex, float r, float g, float b, float a) {
    setInitialColour(chainIndex, Vec4(r, g, b, a));
}

void PSRibbonTrail::setColourChange(size_t chainIndex, const Vec4& valuePerSecond) {
    if (chainIndex >= _deltaColour.size()) return;
    _deltaColour[chainIndex] = valuePerSecond;
    updateNeedTimeUpdate();
}

void PSRibbonTrail::setColourChange(size_t chainIndex, float r, float g, float b, float a) {
    setColourChange(chainIndex, Vec4(r, g, b, a));
}

void PSRibbonTrail::setInitialWidth(size_t chainIndex, float width) {
    if (chainIndex < _initialWidth.size()) _initialWidth[chainIndex] = width;
}

void PSRibbonTrail::setWidthChange(size_t chainIndex, float widthDeltaPerSecond) {
    if (chainIndex >= _deltaWidth.size()) return;
    _deltaWidth[chainIndex] = widthDeltaPerSecond;
    updateNeedTimeUpdate();
}

// Scans all chains again, so the flag also goes back to false when the last non-zero change is set
// to zero.
void PSRibbonTrail::updateNeedTimeUpdate() {
    _needTimeUpdate = false;
    for (size_t i = 0; i < _deltaWidth.size(); ++i) {
        if (_deltaWidth[i] != 0.0f || _deltaColour[i] != Vec4(0.0f, 0.0f, 0.0f, 0.0f)) {
            _needTimeUpdate = true;
            return;
        }
    }
}

Vec3 PSRibbonTrail::nodePosition(const Node* node) const {
    Vec3 position = node->getPosition3D();
    // Brings the position into the space of _parentNode, so that the elements of a chain can be
    // compared with one another.
    if (_parentNode) position = ps::transformPoint(_parentNode->getWorldToNodeTransform(), position);
    return position;
}

void PSRibbonTrail::update(float deltaTime) {
    if (_needTimeUpdate) {
        if (s_timeUpdateAccumulator > 0.5f) {
            timeUpdate(deltaTime);
            s_timeUpdateAccumulator = 0.0f;
        }
        s_timeUpdateAccumulator += deltaTime;
    }
    for (const auto& entry : _nodeToSegMap) updateTrail(entry.second, entry.first);
}

// Lays as many elements as the node's movement calls for. With an element length of 5 and the node
// 12 away from the fixed neighbour, the first pass pins the head at 5 and adds a new one at the
// node; 7 remain, so a second pass pins at 10, and the remaining 2 end the loop.
void PSRibbonTrail::updateTrail(size_t index, const Node* node) {
    const size_t m = _maxElementsPerChain;
    if (_chainSegmentList[index].head == SEGMENT_EMPTY) resetTrail(index, node);
    bool done = false;
    while (!done) {
        ChainSegment& seg = _chainSegmentList[index];
        Element& headElem = _chainElementList[seg.start + seg.head];
        // Older elements follow the head in the ring, with wrap-around: for 20 elements and the
        // head at 19, the neighbour is element 0.
        const Element& nextElem = _chainElementList[seg.start + (seg.head + 1) % m];
        Vec3 newPos = nodePosition(node);
        Vec3 diff = newPos - nextElem.position;
        float sqlen = ps::lengthSquared(diff);
        // Without a positive element length the head can only follow the node.
        if (_elemLength > 0.0f && sqlen >= _squaredElemLength) {
            headElem.position = nextElem.position + diff * (_elemLength / std::sqrt(sqlen));
            Element newElem(newPos, _initialWidth[index], 0.0f, _initialColour[index], node->getRotationQuat());
            addChainElement(index, newElem);
            // From here diff is the stretch between the pinned element and the node, which both
            // the loop test and the tail adjustment below need.
            diff = newPos - headElem.position;
            if (ps::lengthSquared(diff) <= _squaredElemLength) done = true;
        } else {
            headElem.position = newPos;
            done = true;
        }
        // True when the ring is full. The tail stretch then shrinks as the head stretch grows,
        // which keeps the ribbon's length steady: with elements of 5 and the head 2 past its
        // neighbour, the tail is left 3 long.
        if ((seg.tail + 1) % m == seg.head) {
            Element& tailElem = _chainElementList[seg.start + seg.tail];
            size_t preTailIdx = seg.tail == 0 ? m - 1 : seg.tail - 1;
            const Element& preTailElem = _chainElementList[seg.start + preTailIdx];
            Vec3 taildiff = tailElem.position - preTailElem.position;
            float taillen = ps::length(taildiff);
            // Coinciding elements give no direction to shorten along, and would lead to a division
            // by zero.
            if (taillen > 1e-06f) {
                float tailsize = _elemLength - ps::length(diff);
                taildiff *= tailsize / taillen;
                tailElem.position = preTailElem.position + taildiff;
            }
        }
    }
    _vertexContentDirty = true;
}

void PSRibbonTrail::timeUpdate(float deltaTime) {
    const size_t m = _maxElementsPerChain;
    for (size_t s = 0; s < _chainSegmentList.size(); ++s) {
        const ChainSegment& seg = _chainSegmentList[s];
        // An empty chain, or one with a single element, has nothing behind the head to fade.
        if (seg.head == SEGMENT_EMPTY || seg.head == seg.tail) continue;
        // Starts behind the head, which keeps its width and colour, and stops after the tail. With
        // 20 elements, head 18 and tail 1, it visits 19, 0 and 1.
        for (size_t e = seg.head + 1;; ++e) {
            e = e % m;
            Element& elem = _chainElementList[seg.start + e];
            // The change is subtracted, so positive values shrink the ribbon: width 10, change 2
            // and a step of 0.5 give 9. Width stops at 0.
            elem.width = std::max(elem.width - _deltaWidth[s] * deltaTime, 0.0f);
            elem.color = elem.color - _deltaColour[s] * deltaTime;
            elem.color.clamp(Vec4(0.0f, 0.0f, 0.0f, 0.0f), Vec4(1.0f, 1.0f, 1.0f, 1.0f));
            if (e == seg.tail) break;
        }
    }
    _vertexContentDirty = true;
}

void PSRibbonTrail::resetTrail(size_t index, const Node* node) {
    ChainSegment& seg = _chainSegmentList[index];
    seg.head = seg.tail = SEGMENT_EMPTY;
    Vec3 position = nodePosition(node);
    Element e(position, _initialWidth[index], 0.0f, _initialColour[index], node->getRotationQuat());
    // Two equal elements are needed: one becomes the head that moves with the node, the other the
    // fixed neighbour that updateTrail() measures from.
    addChainElement(index, e);
    addChainElement(index, e);
}

void PSRibbonTrail::resetAllTrails() {
    for (size_t i = 0; i < _nodeList.size(); ++i) resetTrail(_nodeToChainSegment[i], _nodeList[i]);
}

// addedToTrail makes repeated calls harmless, so updateParticles() can ask for visibility on every
// render without restarting the trail.
void PSRibbonTrailVisualData::setVisible(bool visible) {
    if (visible && !addedToTrail) {
        trail->addNode(node);
        addedToTrail = true;
    } else if (!visible && addedToTrail) {
        trail->removeNode(node);
        addedToTrail = false;
    }
}

// Render

PSRibbonTrailRender::PSRibbonTrailRender() { _skipRotationOffset = false; }

PSRibbonTrailRender* PSRibbonTrailRender::create(const std::string& texFile) {
    auto* render = new (std::nothrow) PSRibbonTrailRender();
    if (!render) return nullptr;
    render->_texFile = texFile;
    render->autorelease();
    return render;
}

PSRibbonTrailRender::~PSRibbonTrailRender() {
    // destroyAll() returns early when the trail or child node is missing, so the two steps below
    // cover what it left; after a full teardown they find nothing to do.
    if (_particleSystem) destroyAll();
    if (_registeredWith) _registeredWith->removeListener(this);
    releaseOwned();
}

void PSRibbonTrailRender::releaseOwned() {
    delete _trail;
    _trail = nullptr;
    for (PSRibbonTrailVisualData* data : _allVisualData) delete data;
    _allVisualData.clear();
    // This list merely borrows the records not yet bound to a particle; _allVisualData owns them
    // all, so deletion goes through that one.
    _visualData.clear();
    if (_childNode) {
        _childNode->removeAllChildren();
        _childNode->removeFromParentAndCleanup(true);
        _childNode->release();
        _childNode = nullptr;
    }
}

void PSRibbonTrailRender::prepare() {
    PSParticleSystem3D* system = getTechnique();
    if (!system) return;
    // A second prepare() tears down the old trail first, which also unbinds the particles from the
    // old records.
    if (_trail) destroyAll();
    system->addListener(this);
    _registeredWith = system;
    _quota = system->getParticleQuota();
    if (!_childNode) {
        Node* parent = system->getParent();
        // Without a parent node no trail is made, and render() and updateRender() then do nothing.
        if (!parent) return;
        _childNode = Node::create();
        // Matched by the release() in releaseOwned(); it keeps the node alive even if the parent
        // drops it first.
        _childNode->retain();
        parent->addChild(_childNode);
    }
    _trail = new (std::nothrow) PSRibbonTrail("", _texFile, 20, 1, true, true);
    if (!_trail) return;
    // Must come before the per-chain settings in the loop, since the setters ignore an index
    // beyond the current chain count.
    _trail->setNumberOfChains(_quota);
    _trail->setMaxChainElements(_maxChainElements);
    // With a vertical scale of 2, no length set and a default height of 50, the trail is 100 long.
    _trail->setTrailLength(_rendererScale.y * (_setLength ? _trailLength : system->getDefaultHeight()));
    _trail->setUseVertexColours(_useVertexColours);
    for (size_t i = 0; i < _quota; ++i) {
        Node* node = Node::create();
        _childNode->addChild(node);
        auto* visualData = new PSRibbonTrailVisualData(node, _trail, i);
        _allVisualData.push_back(visualData);
        _visualData.push_back(visualData);
        if (_randomInitialColor) {
            float r = ps::randFraction();
            float g = ps::randFraction();
            float b = ps::randFraction();
            _trail->setInitialColour(i, r, g, b, 1.0f);
        } else {
            _trail->setInitialColour(i, _initialColor);
        }
        _trail->setColourChange(i, _colorChange);
        _trail->setInitialWidth(i, _rendererScale.x * (_setWidth ? _trailWidth : system->getDefaultWidth()));
    }
    _trail->setAttachedNode(_childNode);
    _trail->setDepthTest(_depthTest);
    _trail->setDepthWrite(_depthWrite);
}

void PSRibbonTrailRender::destroyAll() {
    PSParticleSystem3D* system = getTechnique();
    if (!system || !_trail || !_childNode) return;
    system->removeListener(this);
    _registeredWith = nullptr;
    // Pooled particles keep their binding across lives; the records are about to go.
    system->clearParticleVisualData();
    _trail->setAttachedNode(nullptr);
    releaseOwned();
}

void PSRibbonTrailRender::listenedSystemDestroyed(PSParticleSystem3D* particleSystem) {
    // The system is going away, so the destructor must not call removeListener() on it later.
    if (particleSystem == _registeredWith) _registeredWith = nullptr;
}

void PSRibbonTrailRender::particleExpired(PSParticleSystem3D* particleSystem, PSParticle3D* particle) {
    // Hiding the trail returns its chain to the free list, while the record stays bound for the
    // particle's next life. The pointer is null if the particle never received a record.
    if (particle->visualData) static_cast<PSRibbonTrailVisualData*>(particle->visualData)->setVisible(false);
}

void PSRibbonTrailRender::updateRender(PSParticle3D* particle, float deltaTime, bool firstParticle) {
    // Advances all trails whichever particle is passed, so a second call in the same step would
    // also count the fade time twice.
    if (_trail) _trail->update(deltaTime);
}

void PSRibbonTrailRender::updateParticles(const ParticlePool& pool) {
    for (Particle3D* base : pool.getActiveDataList()) {
        auto* particle = static_cast<PSParticle3D*>(base);
        // Records are handed out on first sight and shared among all pools. Once they run out,
        // further particles are skipped and get no trail.
        if (!particle->visualData && !_visualData.empty()) {
            particle->visualData = _visualData.back();
            _visualData.pop_back();
        }
        if (!particle->visualData) continue;
        auto* visualData = static_cast<PSRibbonTrailVisualData*>(particle->visualData);
        // The node must move before setVisible(), because switching the trail on seeds it at the
        // node's position; the other way round, it would start at the old place and draw a streak
        // to the new one.
        visualData->node->setPosition3D(particle->position);
        if (particle->particleType == PSParticle3D::PT_VISUAL && particle->ownDimensions)
            _trail->setInitialWidth(visualData->index, particle->width);
        visualData->setVisible(true);
    }
}

void PSRibbonTrailRender::render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem) {
    if (!_isVisible || !_trail) return;
    auto* system = static_cast<PSParticleSystem3D*>(particleSystem);
    bool sources = false;
    if (!system->getParticlePool().empty()) {
        updateParticles(system->getParticlePool());
        sources = true;
    }
    for (auto& entry : system->getEmittedEmitterParticlePool()) {
        updateParticles(entry.second);
        // An entry counts as a source even if its pool has no active particle.
        sources = true;
    }
    for (auto& entry : system->getEmittedSystemParticlePool()) {
        updateParticles(entry.second);
        sources = true;
    }
    if (sources) _trail->render(renderer, transform, particleSystem);
}

void PSRibbonTrailRender::notifyRescaled(const Vec3& scale) {
    Particle3DRender::notifyRescaled(scale);
    if (!_trail) return;
    // Works from the stored length, so calls do not compound: a length of 100 scaled by 2 and
    // later by 3 gives 200, then 300. The widths below apply to elements added from now on.
    _trail->setTrailLength(scale.y * _trailLength);
    for (size_t i = 0; i < _trail->getNumberOfChains(); ++i) _trail->setInitialWidth(i, scale.x * _trailWidth);
}

// Copies settings alone; the clone has no trail, nodes or records until its own prepare() runs.
PSRibbonTrailRender* PSRibbonTrailRender::clone() {
    PSRibbonTrailRender* render = create(_texFile);
    if (!render) return nullptr;
    PSRender::copyAttributesTo(render);
    render->setUseVertexColors(_useVertexColours);
    render->setMaxChainElements(_maxChainElements);
    render->setTrailLength(_trailLength);
    render->setTrailWidth(_trailWidth);
    render->setRandomInitialColor(_randomInitialColor);
    render->setInitialColor(_initialColor);
    render->setColorChange(_colorChange);
    return render;
}

} // namespace ember
