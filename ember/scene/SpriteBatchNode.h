#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ember/core/BlendProtocol.h"
#include "ember/renderer/BatchCommand.h"
#include "ember/scene/Node.h"

namespace ember {

class Sprite;
class Texture2D;
class TextureAtlas;

// Draws its descendant sprites, which must share its texture, with one
// command: each sprite keeps its quad in the node's atlas at its atlas index,
// and the atlas order is the drawing order.
class SpriteBatchNode : public Node, public TextureProtocol {
public:
    static constexpr int64_t DEFAULT_CAPACITY = 29;

    static SpriteBatchNode* createWithTexture(Texture2D* texture, int64_t capacity = DEFAULT_CAPACITY);
    static SpriteBatchNode* create(const std::string& fileImage, int64_t capacity = DEFAULT_CAPACITY);

    ~SpriteBatchNode() override;

    bool init() override;
    bool initWithTexture(Texture2D* texture, int64_t capacity = DEFAULT_CAPACITY);
    bool initWithFile(const std::string& fileImage, int64_t capacity = DEFAULT_CAPACITY);

    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    // Sprites with a quad in the atlas, in atlas-index order.
    const std::vector<Sprite*>& getDescendants() const { return _descendants; }
    void reserveCapacity(int64_t newCapacity);

    // TextureProtocol
    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    // Node
    std::string getDescription() const override;
    using Node::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(Node* child, int localZOrder) override;
    void sortAllChildren() override;
    using Node::draw;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    using Node::visit;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

    // Puts the sprite (and its children) into batch mode at the end of the atlas.
    void appendChild(Sprite* sprite);
    // Takes the sprite (and its children) out of the atlas and out of batch mode.
    void removeSpriteFromAtlas(Sprite* sprite);
    void reorderBatch(bool reorder) { nodeState().reorderChildDirty = reorder; }

    // For tile layers: a quad for a sprite that does not become a child.
    void insertQuadFromSprite(Sprite* sprite, int64_t index);
    // For tile layers: a child whose quad is already in the atlas at z. The
    // caller adds in order, so no sort is scheduled.
    SpriteBatchNode* addSpriteWithoutQuad(Sprite* child, int z, int tag);

protected:
    SpriteBatchNode() = default;

    void updateAtlasIndex(Sprite* sprite, int64_t* curIndex);
    void swap(int64_t oldIndex, int64_t newIndex);
    void updateBlendFunc();
    void growAtlas();

    TextureAtlas* _textureAtlas = nullptr;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    BatchCommand _batchCommand;
    std::vector<Sprite*> _descendants;
};

} // namespace ember
