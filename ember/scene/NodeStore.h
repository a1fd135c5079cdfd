#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ember/core/Geometry.h"
#include "ember/core/Types.h"
#include "ember/core/math/Mat4.h"
#include "ember/core/math/Quaternion.h"
#include "ember/core/math/Vec2.h"

namespace ember {

class GLProgramState;
class Texture2D;

// What moving, visiting and drawing read or write of every node, every frame: two cache lines,
// the first of them all that a frame reads of a node in the plane.
struct alignas(64) NodeState {
    NodeState()
        : transformDirty(true),
          transformUpdated(true),
          contentSizeDirty(true),
          inverseDirty(true),
          visible(true),
          ignoreAnchorPointForPosition(false),
          reorderChildDirty(false),
          hasAdditionalTransform(false),
          usingNormalizedPosition(false),
          normalizedPositionDirty(false),
          hasChildren(false),
          rotatesOrSkews(false),
          spriteDirty(false),
          spriteRecursiveDirty(false) {}

    Vec2 position;
    float positionZ = 0.f;
    float scaleX = 1.f;
    float scaleY = 1.f;
    float scaleZ = 1.f;
    float globalZOrder = 0.f;
    Vec2 anchorPointInPoints;
    Size contentSize;
    GLProgramState* glProgramState = nullptr; // retained
    unsigned short cameraMask = 1;
    bool transformDirty : 1;
    bool transformUpdated : 1;
    bool contentSizeDirty : 1;
    bool inverseDirty : 1;
    bool visible : 1;
    bool ignoreAnchorPointForPosition : 1;
    bool reorderChildDirty : 1;
    bool hasAdditionalTransform : 1;
    bool usingNormalizedPosition : 1;
    bool normalizedPositionDirty : 1;
    bool hasChildren : 1;
    // Some rotation or skew is set: the quaternion, the rotation skews and the skews below matter.
    bool rotatesOrSkews : 1;
    // A sprite's marks for its batch node, read by every move: here, so that a move writes one line.
    bool spriteDirty : 1;
    bool spriteRecursiveDirty : 1;
    // The second line.
    float rotationSkewX = 0.f;
    float rotationSkewY = 0.f;
    float skewX = 0.f;
    float skewY = 0.f;
    Quaternion rotationQuat;
    Vec2 anchorPoint;
    // High 32 bits: local z-order (signed); low 32 bits: order of arrival.
    int64_t localZOrderAndArrival = 0;
};

// How a sprite draws: one quad, a triangle mesh, nine slices, or a quad of a batch node's atlas.
enum class SpriteRenderMode : int32_t {
    QUAD = 0,
    POLYGON = 1,
    SLICE9 = 2,
    QUAD_BATCHNODE = 3,
};

// What drawing reads of every sprite, every frame: the quad (its four vertices with their
// colour), the texture, the blend and how it draws; two cache lines.
struct alignas(64) SpriteState {
    Texture2D* texture = nullptr;
    BlendFunc blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    SpriteRenderMode renderMode = SpriteRenderMode::QUAD;
    bool insideBounds = true;
    bool shouldBeHidden = false;
    TexturedQuad quad;
};

static_assert(sizeof(NodeState) == 128 && sizeof(SpriteState) == 128, "each record fills two cache lines");
static_assert(offsetof(NodeState, rotationSkewX) <= 64, "what a frame reads of a node in the plane is in one line");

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
