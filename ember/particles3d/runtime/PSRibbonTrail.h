/*
 * Declares a billboard chain whose strips follow scene nodes, and a particle render that holds one
 * such trail and ties particles to its nodes. Nodes enter the trail through addNode, and the
 * per-chain colours, widths and rates are indexed by chain number. PSRibbonTrailVisualData carries
 * a node, the trail and an index between the two classes. The render also listens to a particle
 * system, so it hears when a particle expires or the system is destroyed. Several of its setters
 * just store a value, while _trail starts null, so settings can be made before a trail exists.
 */
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "ember/particles3d/runtime/PSBehaviour.h"
#include "ember/particles3d/runtime/PSBillboardChain.h"
#include "ember/particles3d/runtime/PSRender.h"

namespace ember {

class Node;
class ParticlePool;

// A billboard chain whose chains follow nodes, keeping a fixed total length.
class PSRibbonTrail : public PSBillboardChain {
public:
    PSRibbonTrail(const std::string& name, const std::string& texFile = "", size_t maxElements = 20,
                  size_t numberOfChains = 1, bool useTextureCoords = true, bool useColours = true);
    ~PSRibbonTrail() override = default;

    // A different element count or chain count affects data kept in this class too, such as the
    // per-chain vectors below, so the base setters alone are not enough.
    void setMaxChainElements(size_t maxElements) override;
    void setNumberOfChains(size_t numChains) override;
    void clearChain(size_t chainIndex) override;

    virtual void addNode(Node* n);
    virtual void removeNode(Node* n);
    virtual size_t getChainIndexForNode(const Node* n);
    virtual void setTrailLength(float len);
    virtual float getTrailLength() const { return _trailLength; }
    virtual void setInitialColour(size_t chainIndex, const Vec4& col);
    virtual void setInitialColour(size_t chainIndex, float r, float g, float b, float a = 1.0f);
    // There is no range check: chainIndex must be below the number of chains. The reference points
    // into the vector and becomes invalid when that vector is resized.
    virtual const Vec4& getInitialColour(size_t chainIndex) const { return _initialColour[chainIndex]; }
    // The value is a rate. With 0.5 in a channel, two seconds add up to a change of 1.0, the full
    // range of that channel.
    virtual void setColourChange(size_t chainIndex, const Vec4& valuePerSecond);
    virtual void setInitialWidth(size_t chainIndex, float width);
    virtual float getInitialWidth(size_t chainIndex) const { return _initialWidth[chainIndex]; }
    virtual void setWidthChange(size_t chainIndex, float widthDeltaPerSecond);
    virtual float getWidthChange(size_t chainIndex) const { return _deltaWidth[chainIndex]; }
    virtual void setColourChange(size_t chainIndex, float r, float g, float b, float a);
    virtual const Vec4& getColourChange(size_t chainIndex) const { return _deltaColour[chainIndex]; }

    void update(float deltaTime);
    // Stores the bare pointer without retaining it, so the node must stay alive for as long as the
    // trail uses it.
    void setAttachedNode(Node* parent) { _parentNode = parent; }
    // Hands out the live list, not a copy. Adding or removing nodes while iterating over it can
    // invalidate the iteration.
    const std::vector<Node*>& getNodes() const { return _nodeList; }
    float getElementLength() const { return _elemLength; }

protected:
    void updateTrail(size_t index, const Node* node);
    void resetTrail(size_t index, const Node* node);
    void resetAllTrails();
    void updateNeedTimeUpdate();
    void timeUpdate(float deltaTime);
    Vec3 nodePosition(const Node* node) const;

    std::vector<Node*> _nodeList;
    std::vector<size_t> _nodeToChainSegment;
    std::vector<size_t> _freeChains;
    // Keyed by address, so an entry must go before its node is freed. Otherwise a new node at the
    // same address would find the old entry.
    std::unordered_map<const Node*, size_t> _nodeToSegMap;
    float _trailLength = 100.0f;
    // Neither this nor _squaredElemLength has an initializer here, so the constructor must set
    // both, and they have to change together.
    float _elemLength;
    float _squaredElemLength;
    std::vector<Vec4> _initialColour;
    std::vector<Vec4> _deltaColour;
    std::vector<float> _initialWidth;
    std::vector<float> _deltaWidth;
    Node* _parentNode = nullptr;
    bool _needTimeUpdate = false;
};

// Binds one node (and so one chain) of the ribbon trail to a particle.
class PSRibbonTrailVisualData {
public:
    PSRibbonTrailVisualData(Node* node, PSRibbonTrail* trail, size_t index) : node(node), trail(trail), index(index) {}
    virtual ~PSRibbonTrailVisualData() = default;
    virtual void setVisible(bool visible);

    Node* node;
    // Constructing the binding does not add the node to the trail, hence the false start value.
    bool addedToTrail = false;
    PSRibbonTrail* trail;
    size_t index;
};

// Draws a fading strip behind every live particle.
class PSRibbonTrailRender : public PSRender, public PSListener {
public:
    static PSRibbonTrailRender* create(const std::string& texFile = "");
    ~PSRibbonTrailRender() override;

    void render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem) override;
    // The birth of a particle needs no work at this point; expiry does, and has its own handler.
    void particleEmitted(PSParticleSystem3D* particleSystem, PSParticle3D* particle) override {}
    void particleExpired(PSParticleSystem3D* particleSystem, PSParticle3D* particle) override;
    void listenedSystemDestroyed(PSParticleSystem3D* particleSystem) override;
    void prepare() override;
    void unPrepare() override { destroyAll(); }
    void updateRender(PSParticle3D* particle, float deltaTime, bool firstParticle) override;
    void notifyRescaled(const Vec3& scale) override;
    PSRibbonTrailRender* clone() override;

    void setUseVertexColors(bool use) { _useVertexColours = use; }
    void setMaxChainElements(size_t n) { _maxChainElements = n; }
    // Records the length and raises _setLength, which tells an explicit value from the default. A
    // trail that already exists is not touched here.
    void setTrailLength(float length) {
        _trailLength = length;
        _setLength = true;
    }
    void setTrailWidth(float width) {
        _trailWidth = width;
        _setWidth = true;
    }
    void setRandomInitialColor(bool random) { _randomInitialColor = random; }
    // Leaves _randomInitialColor as it is, and that flag starts true.
    void setInitialColor(const Vec4& colour) { _initialColor = colour; }
    void setColorChange(const Vec4& change) { _colorChange = change; }
    // Null as long as no trail has been made.
    PSRibbonTrail* getTrail() const { return _trail; }
    Node* getContainerNode() const { return _childNode; }

    PSRibbonTrailRender();

protected:
    void destroyAll();
    void releaseOwned();
    void updateParticles(const ParticlePool& pool);

    // Bare pointers, as in _visualData. A binding reachable through both lists must be deleted
    // just once.
    std::vector<PSRibbonTrailVisualData*> _allVisualData;
    std::vector<PSRibbonTrailVisualData*> _visualData;
    size_t _quota = 0;
    PSRibbonTrail* _trail = nullptr;
    bool _useVertexColours = true;
    size_t _maxChainElements = 10;
    // Differs from the trail's own default of 100.
    float _trailLength = 400.0f;
    float _trailWidth = 5.0f;
    bool _randomInitialColor = true;
    bool _setLength = false;
    bool _setWidth = false;
    Vec4 _initialColor{1.0f, 1.0f, 1.0f, 1.0f};
    Vec4 _colorChange{0.5f, 0.5f, 0.5f, 0.5f};
    Node* _childNode = nullptr;
    std::string _texFile;
    // The technique this render listens to.
    PSParticleSystem3D* _registeredWith = nullptr;
};

} // namespace ember
