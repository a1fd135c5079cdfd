#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ember/core/Geometry.h"
#include "ember/core/Types.h"
#include "ember/core/math/Mat4.h"
#include "ember/core/math/Quaternion.h"
#include "ember/core/math/Vec2.h"

namespace ember {

class Texture2D;

// What moving, visiting and drawing read or write of every node, every frame.
struct NodeState {
    Vec2 position;
    float positionZ = 0.f;
    float globalZOrder = 0.f;
    float scaleX = 1.f;
    float scaleY = 1.f;
    float scaleZ = 1.f;
    float rotationSkewX = 0.f;
    float rotationSkewY = 0.f;
    float skewX = 0.f;
    float skewY = 0.f;
    Vec2 anchorPoint;
    Vec2 anchorPointInPoints;
    Size contentSize;
    Quaternion rotationQuat;
    // High 32 bits: local z-order (signed); low 32 bits: order of arrival.
    int64_t localZOrderAndArrival = 0;
    unsigned short cameraMask = 1;
    bool transformDirty = true;
    bool transformUpdated = true;
    bool contentSizeDirty = true;
    bool inverseDirty = true;
    bool visible = true;
    bool ignoreAnchorPointForPosition = false;
    bool reorderChildDirty = false;
    bool hasAdditionalTransform = false;
    bool usingNormalizedPosition = false;
    bool normalizedPositionDirty = false;
};

// What drawing reads of every sprite, every frame: the quad (its four vertices with their
// colour), the texture and the blend, and the marks the draw and the batch pass keep.
struct SpriteState {
    TexturedQuad quad;
    Texture2D* texture = nullptr;
    BlendFunc blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    bool dirty = false;
    bool recursiveDirty = false;
    bool insideBounds = true;
    bool shouldBeHidden = false;
};

// The per-frame state of the scene graph: contiguous arrays in blocks that never move, one
// slot per node, so that a frame walks packed arrays instead of whole objects. A node takes a
// slot when it is made and gives it back when it goes; a sprite's state sits at the same slot
// of its block. Main thread only, like the nodes.
class NodeStore {
public:
    static constexpr uint32_t kBlockSlots = 256;

    struct Block {
        NodeState nodes[kBlockSlots];
        Mat4 toParent[kBlockSlots];
        Mat4 modelView[kBlockSlots];
        // Made when the first sprite takes a slot of the block.
        std::unique_ptr<SpriteState[]> sprites;
        // The store's number of the block's first slot.
        uint32_t firstSlot = 0;
    };

    struct Slot {
        Block* block = nullptr;
        uint32_t index = 0;
    };

    // The store every node of the process takes its slot from.
    static NodeStore& get();

    // A slot holding a new node's defaults.
    Slot acquire();
    // Gives a node's slot a sprite's state too, holding a new sprite's defaults.
    static void addSpriteState(Slot slot);
    void release(Slot slot);

    size_t getBlockCount() const { return _blocks.size(); }
    size_t getSlotsInUse() const { return _blocks.size() * kBlockSlots - _free.size(); }

private:
    NodeStore() = default;

    std::vector<std::unique_ptr<Block>> _blocks;
    // Slots given back, as block * kBlockSlots + index; the last given back is taken first.
    std::vector<uint32_t> _free;
};

} // namespace ember
