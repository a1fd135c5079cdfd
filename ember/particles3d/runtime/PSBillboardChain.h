/*
 * Declares the chain container that beam drawing writes its points to. Callers size it, add or
 * overwrite elements by chain and position, then call render. Setters do no GPU work themselves
 * but raise flags that the protected update methods clear. The size setters discard all elements,
 * so sizing comes before filling.
 */
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "ember/core/math/Mat4.h"
#include "ember/core/math/Quaternion.h"
#include "ember/core/math/Vec3.h"
#include "ember/core/math/Vec4.h"
#include "ember/particles3d/runtime/PSParticle3DEntityRender.h"
#include "ember/renderer/RenderState.h"

namespace ember {

class GLProgramState;
class IndexBuffer;
class MeshCommand;
class ParticleSystem3D;
class Renderer;
class Texture2D;
class VertexBuffer;

// Strips of camera-facing quads through ordered points; each chain is a ring buffer of
// elements, new ones entering at the head. Chains that together need more vertices than
// 16-bit indices address are drawn in batches of whole chains.
class PSBillboardChain {
public:
    struct Element {
        Element() = default;
        Element(const Vec3& position, float width, float texCoord, const Vec4& colour, const Quaternion& orientation)
            : position(position), width(width), texCoord(texCoord), color(colour), orientation(orientation) {}

        Vec3 position;
        float width = 0.0f;
        float texCoord = 0.0f;
        Vec4 color{0.0f, 0.0f, 0.0f, 0.0f};
        Quaternion orientation;
    };
    enum TexCoordDirection { TCD_U, TCD_V };
    // A chain needs two elements to have any area; smaller counts are raised to this.
    static constexpr size_t kMinElementsPerChain = 2;
    // The largest size_t, which no slot index reaches. Head and tail take it together, so testing
    // the head is enough.
    static constexpr size_t SEGMENT_EMPTY = static_cast<size_t>(-1);

    PSBillboardChain(const std::string& name, const std::string& texFile = "", size_t maxElements = 20,
                     size_t numberOfChains = 1, bool useTextureCoords = true, bool useColours = true,
                     bool dynamic = true);
    // Batches, program state and state block are released in the destructor, and a copy would
    // release them a second time.
    PSBillboardChain(const PSBillboardChain&) = delete;
    PSBillboardChain& operator=(const PSBillboardChain&) = delete;
    virtual ~PSBillboardChain();

    // Empties all chains, as does setNumberOfChains, even if the value stays the same.
    virtual void setMaxChainElements(size_t maxElements);
    virtual size_t getMaxChainElements() const { return _maxElementsPerChain; }
    virtual void setNumberOfChains(size_t numChains);
    virtual size_t getNumberOfChains() const { return _chainCount; }
    virtual void setUseTextureCoords(bool use);
    virtual bool getUseTextureCoords() const { return _useTexCoords; }
    virtual void setTextureCoordDirection(TexCoordDirection dir);
    virtual TexCoordDirection getTextureCoordDirection() const { return _texCoordDir; }
    // Range across the strip's width; the coordinate along its length comes from each element's
    // texCoord.
    virtual void setOtherTextureCoordRange(float start, float end);
    virtual const float* getOtherTextureCoordRange() const { return _otherTexCoordRange; }
    virtual void setUseVertexColours(bool use);
    virtual bool getUseVertexColours() const { return _useVertexColour; }
    virtual void setDynamic(bool dyn);
    virtual bool getDynamic() const { return _dynamic; }
    // The new element becomes index 0 and shifts the others up by one; a full chain loses its
    // oldest.
    virtual void addChainElement(size_t chainIndex, const Element& billboardChainElement);
    virtual void removeChainElement(size_t chainIndex);
    // The element must already have been added. An unknown chain index is ignored.
    virtual void updateChainElement(size_t chainIndex, size_t elementIndex, const Element& billboardChainElement);
    // The reference points into the chain's storage, so take a copy before changing sizes.
    virtual const Element& getChainElement(size_t chainIndex, size_t elementIndex) const;
    virtual size_t getNumChainElements(size_t chainIndex) const;
    virtual void clearChain(size_t chainIndex);
    // Empties the chains but keeps their storage and buffers.
    virtual void clearAllChains();

    void setDepthTest(bool isDepthTest);
    void setDepthWrite(bool isDepthWrite);
    void render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem);

    // Contents as of the last render, for all batches together.
    const std::vector<VertexInfo>& getVertices() const { return _vertices; }
    const std::vector<unsigned short>& getIndices() const { return _indices; }
    size_t getBatchCount() const { return _batches.size(); }
    RenderState::StateBlock* getStateBlock() const { return _stateBlock; }

protected:
    struct ChainSegment {
        // First slot of the chain in _chainElementList; it changes only when the containers are
        // set up again.
        size_t start = 0;
        // Newest element, counted from start. The chain runs from here upwards to the tail,
        // wrapping at _maxElementsPerChain.
        size_t head = SEGMENT_EMPTY;
        size_t tail = SEGMENT_EMPTY;
    };
    // One draw: the chains [firstChain, firstChain + chains) in their own buffers.
    struct Batch {
        size_t firstChain = 0;
        size_t chains = 0;
        // The batch holds a reference to both buffers until releaseBatches.
        VertexBuffer* vertexBuffer = nullptr;
        IndexBuffer* indexBuffer = nullptr;
        // Created at the first draw and deleted whenever the program state changes.
        MeshCommand* command = nullptr;
    };

    virtual void setupChainContainers();
    virtual void setupBuffers();
    virtual void updateVertexBuffer(const Mat4& camMat);
    virtual void updateIndexBuffer();

    void init(const std::string& texFile);
    void releaseBatches();
    unsigned int getTextureName();
    size_t chainsPerBatch() const;

    size_t _maxElementsPerChain;
    size_t _chainCount;
    bool _useTexCoords;
    bool _useVertexColour;
    bool _dynamic;
    // Stays set when buffer creation fails, which also holds back both content updates.
    bool _buffersNeedRecreating = true;
    // Raised when a head or tail moves.
    bool _indexContentDirty = true;
    // Raised by any change to elements or texture ranges as well.
    bool _vertexContentDirty = true;
    // Chooses which texture axis follows the strip's length: TCD_U puts texCoord in u, TCD_V in v.
    TexCoordDirection _texCoordDir = TCD_U;
    float _otherTexCoordRange[2] = {0.0f, 1.0f};
    std::vector<Element> _chainElementList;
    std::vector<ChainSegment> _chainSegmentList;
    std::vector<Batch> _batches;
    RenderState::StateBlock* _stateBlock = nullptr;
    // Not released by this class; getTextureName checks it against the cache before use.
    Texture2D* _texture = nullptr;
    GLProgramState* _glProgramState = nullptr;
    // CPU copy with two vertices per slot, in the same order as _chainElementList.
    std::vector<VertexInfo> _vertices;
    // Six per slot, numbered from the start of the batch they belong to.
    std::vector<unsigned short> _indices;
    std::string _texFile;
};

} // namespace ember
