/*
 * Keeps the quads of a tree of sprites in one texture atlas and hands the renderer a single batch
 * command for them. Adding a sprite appends it and its sprite children to the atlas and marks the
 * order dirty; visit then sorts, moving quads until atlas order matches z order, before draw
 * queues the command. The state to protect is the pairing of _descendants, the quads and the
 * sprites' atlas indices, which sorting and removal change together.
 */
#include "ember/scene/SpriteBatchNode.h"

#include <algorithm>
#include <new>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/platform/FileUtils.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/MatrixStack.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureAtlas.h"
#include "ember/renderer/TextureCache.h"
#include "ember/scene/Sprite.h"

namespace ember {

namespace {

// Growth by a third plus one keeps appends amortised; 16-bit indices cap it.
int64_t grownCapacity(int64_t capacity) { return std::min<int64_t>((capacity + 1) * 4 / 3, TextureAtlas::kMaxQuads); }

} // namespace

// Ownership passes to the autorelease pool only once initialisation has succeeded; a failed node
// is deleted here and the caller gets null.
SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D* texture, int64_t capacity) {
    auto* node = new (std::nothrow) SpriteBatchNode();
    if (node && node->initWithTexture(texture, capacity)) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

SpriteBatchNode* SpriteBatchNode::create(const std::string& fileImage, int64_t capacity) {
    auto* node = new (std::nothrow) SpriteBatchNode();
    if (node && node->initWithFile(fileImage, capacity)) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

// Runs before the base class destructor, so the direct children are still held while _descendants,
// which owns nothing, is walked. The getBatchNode test spares a sprite that has since joined
// another batch node.
SpriteBatchNode::~SpriteBatchNode() {
    // Sprites may outlive us (someone else retains them): they must not keep
    // pointing at our atlas.
    for (Sprite* sprite : _descendants) {
        if (sprite->getBatchNode() == this) sprite->setBatchNode(nullptr);
    }
    safeRelease(_textureAtlas);
}

bool SpriteBatchNode::init() {
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) return false;
    texture->autorelease();
    return initWithTexture(texture, 0);
}

bool SpriteBatchNode::initWithFile(const std::string& fileImage, int64_t capacity) {
    Texture2D* texture = TextureCache::getCurrent()->addImage(fileImage);
    return initWithTexture(texture, capacity);
}

// Can run again on a live node. A null texture is refused before anything changes, but the old
// atlas is already released when creating the new one fails. A capacity of 0 or less becomes
// DEFAULT_CAPACITY, and one above TextureAtlas::kMaxQuads is cut to it.
bool SpriteBatchNode::initWithTexture(Texture2D* texture, int64_t capacity) {
    if (!texture) {
        // The picture that gave no texture was named where it was read.
        logDebug("SpriteBatchNode::initWithTexture: texture must be non-null");
        return false;
    }
    _blendFunc = texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    if (capacity <= 0) capacity = DEFAULT_CAPACITY;
    capacity = std::min<int64_t>(capacity, TextureAtlas::kMaxQuads);

    safeRelease(_textureAtlas);
    _textureAtlas = new (std::nothrow) TextureAtlas();
    if (!_textureAtlas || !_textureAtlas->initWithTexture(texture, capacity)) {
        log("SpriteBatchNode::initWithTexture: cannot create an atlas of %lld quads", static_cast<long long>(capacity));
        safeRelease(_textureAtlas);
        return false;
    }
    updateBlendFunc();
    _children.reserve(static_cast<size_t>(capacity));
    _descendants.reserve(static_cast<size_t>(capacity));
    setGLProgramState(
        GLProgramState::getOrCreateWithGLProgramName(GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR, texture));
    return true;
}

// Sets blending and opacity handling together, since colours premultiplied by alpha need both. A
// blend function given to setBlendFunc is overwritten, so after setTexture a custom one has to be
// set again.
void SpriteBatchNode::updateBlendFunc() {
    Texture2D* texture = _textureAtlas ? _textureAtlas->getTexture() : nullptr;
    if (texture && texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        setOpacityModifyRGB(true);
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        setOpacityModifyRGB(false);
    }
}

Texture2D* SpriteBatchNode::getTexture() const { return _textureAtlas ? _textureAtlas->getTexture() : nullptr; }

void SpriteBatchNode::setTexture(Texture2D* texture) {
    if (!_textureAtlas) return;
    _textureAtlas->setTexture(texture);
    updateBlendFunc();
}

void SpriteBatchNode::reserveCapacity(int64_t newCapacity) {
    if (_textureAtlas && _textureAtlas->getCapacity() < newCapacity && !_textureAtlas->resizeCapacity(newCapacity))
        log("SpriteBatchNode::reserveCapacity: cannot grow the atlas to %lld quads",
            static_cast<long long>(newCapacity));
}

// Reports failure only in the log, so callers compare the capacity afterwards. From 29 quads it
// goes to (29 + 1) * 4 / 3 = 40; at kMaxQuads the result is no larger and nothing is resized.
void SpriteBatchNode::growAtlas() {
    const int64_t capacity = _textureAtlas->getCapacity();
    const int64_t grown = grownCapacity(capacity);
    if (grown <= capacity || !_textureAtlas->resizeCapacity(grown))
        log("SpriteBatchNode: cannot grow the atlas beyond %lld quads", static_cast<long long>(capacity));
}

std::string SpriteBatchNode::getDescription() const {
    return StringUtils::formatString("<SpriteBatchNode | tag = %d>", _tag);
}

void SpriteBatchNode::addChild(Node* child, int localZOrder, int tag) {
    Node::addChild(child, localZOrder, tag);
    if (auto* sprite = dynamic_cast<Sprite*>(child)) appendChild(sprite);
}

void SpriteBatchNode::addChild(Node* child, int localZOrder, const std::string& name) {
    Node::addChild(child, localZOrder, name);
    if (auto* sprite = dynamic_cast<Sprite*>(child)) appendChild(sprite);
}

// Appends depth first, parent before children, whatever their z order; the dirty flag makes the
// next sortAllChildren put them right. When the atlas is full and cannot grow, the sprite's own
// children are not tried either.
void SpriteBatchNode::appendChild(Sprite* sprite) {
    if (!sprite || !_textureAtlas) return;
    nodeState().reorderChildDirty = true;
    if (_textureAtlas->getTotalQuads() == _textureAtlas->getCapacity()) growAtlas();
    if (_textureAtlas->getTotalQuads() >= _textureAtlas->getCapacity()) {
        // A full atlas would be written past its end: the sprite stays out of batch mode.
        log("SpriteBatchNode::appendChild: the atlas is full (%lld quads)",
            static_cast<long long>(_textureAtlas->getCapacity()));
        return;
    }
    sprite->setBatchNode(this);
    sprite->setDirty(true);

    _descendants.push_back(sprite);
    // The vector is extended first, so its last position is the new index: with 3 sprites present,
    // the fourth gets 3.
    const int64_t index = static_cast<int64_t>(_descendants.size()) - 1;
    sprite->setAtlasIndex(index);
    const TexturedQuad quad = sprite->getQuad();
    _textureAtlas->insertQuad(&quad, index);

    for (Node* child : sprite->getChildren()) {
        if (auto* childSprite = dynamic_cast<Sprite*>(child)) appendChild(childSprite);
    }
}

// The recursion reads a child's index afresh, because removing the parent may have shifted it.
// With sprites at 0 to 4, removing 2 moves 3 and 4 down to 2 and 3; a child that was at 3 is then
// removed at 2.
void SpriteBatchNode::removeSpriteFromAtlas(Sprite* sprite) {
    if (!sprite) return;
    const int64_t index = sprite->getAtlasIndex();
    if (_textureAtlas && index >= 0 && index < _textureAtlas->getTotalQuads()) _textureAtlas->removeQuadAtIndex(index);
    sprite->setBatchNode(nullptr);

    auto it = std::find(_descendants.begin(), _descendants.end(), sprite);
    if (it != _descendants.end()) {
        for (auto later = it + 1; later != _descendants.end(); ++later)
            (*later)->setAtlasIndex((*later)->getAtlasIndex() - 1);
        _descendants.erase(it);
    }

    for (Node* child : sprite->getChildren()) {
        if (auto* childSprite = dynamic_cast<Sprite*>(child)) removeSpriteFromAtlas(childSprite);
    }
}

// The sprite leaves the atlas first, while the pointer is still valid; Node::removeChild may let
// go of the last reference.
void SpriteBatchNode::removeChild(Node* child, bool cleanup) {
    if (!child) return;
    if (auto* sprite = dynamic_cast<Sprite*>(child)) removeSpriteFromAtlas(sprite);
    Node::removeChild(child, cleanup);
}

// Links are cut before the base class drops the children, since _descendants holds bare pointers
// that may dangle afterwards.
void SpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup) {
    for (Sprite* sprite : _descendants) sprite->setBatchNode(nullptr);
    Node::removeAllChildrenWithCleanup(cleanup);
    _descendants.clear();
    if (_textureAtlas) _textureAtlas->removeAllQuads();
}

void SpriteBatchNode::reorderChild(Node* child, int localZOrder) { Node::reorderChild(child, localZOrder); }

// Does nothing unless a reorder was flagged. The children's own lists are sorted before the index
// pass because updateAtlasIndex relies on their order; the pass then deals out indices from 0
// upwards.
void SpriteBatchNode::sortAllChildren() {
    if (!nodeState().reorderChildDirty) return;
    Node::sortAllChildren();
    for (Node* child : _children) child->sortAllChildren();
    int64_t index = 0;
    for (Node* child : _children) {
        if (auto* sprite = dynamic_cast<Sprite*>(child)) updateAtlasIndex(sprite, &index);
    }
    nodeState().reorderChildDirty = false;
}

// Walks a sprite's subtree in drawing order: children with negative z, the sprite itself, then the
// rest. With *curIndex at 5 and childless children at z -1 and 2, the first child takes 5, the
// sprite 6 and the second child 7. *curIndex ends one past the subtree, ready for the next
// sibling.
void SpriteBatchNode::updateAtlasIndex(Sprite* sprite, int64_t* curIndex) {
    auto takeIndex = [this, sprite, curIndex]() {
        const int64_t old = sprite->getAtlasIndex();
        sprite->setAtlasIndex(*curIndex);
        if (old != *curIndex) swap(old, *curIndex);
        ++*curIndex;
    };

    const auto& children = sprite->getChildren();
    if (children.empty()) {
        takeIndex();
        return;
    }
    bool taken = false;
    if (children.at(0)->getLocalZOrder() >= 0) {
        takeIndex();
        taken = true;
    }
    for (Node* child : children) {
        if (!taken && child->getLocalZOrder() >= 0) {
            takeIndex();
            taken = true;
        }
        if (auto* childSprite = dynamic_cast<Sprite*>(child)) updateAtlasIndex(childSprite, curIndex);
    }
    // Still untaken only when the children all have negative z, so the sprite is drawn above them.
    if (!taken) takeIndex();
}

// Exchanges two quads and their _descendants entries. The displaced sprite gets the old index
// before the entries change places, while newIndex still leads to it; takeIndex has already set
// the moving sprite's index. Indices out of range are ignored.
void SpriteBatchNode::swap(int64_t oldIndex, int64_t newIndex) {
    const auto count = static_cast<int64_t>(_descendants.size());
    if (oldIndex < 0 || newIndex < 0 || oldIndex >= count || newIndex >= count) return;
    TexturedQuad* quads = _textureAtlas->getQuads();
    std::swap(quads[oldIndex], quads[newIndex]);
    _descendants[static_cast<size_t>(newIndex)]->setAtlasIndex(oldIndex);
    std::swap(_descendants[static_cast<size_t>(oldIndex)], _descendants[static_cast<size_t>(newIndex)]);
}

// Grows until index fits and one slot is spare, giving up when a growth changes nothing, which
// keeps the loop finite. For index 45, a capacity of 29 becomes 40, then 54. _descendants is not
// touched.
void SpriteBatchNode::insertQuadFromSprite(Sprite* sprite, int64_t index) {
    if (!sprite || !_textureAtlas || index < 0) return;
    while (index >= _textureAtlas->getCapacity() || _textureAtlas->getTotalQuads() == _textureAtlas->getCapacity()) {
        const int64_t before = _textureAtlas->getCapacity();
        growAtlas();
        if (_textureAtlas->getCapacity() == before) {
            log("SpriteBatchNode::insertQuadFromSprite: no room for quad %lld", static_cast<long long>(index));
            return;
        }
    }
    sprite->setBatchNode(this);
    sprite->setAtlasIndex(index);
    const TexturedQuad quad = sprite->getQuad();
    // Past the last quad the atlas is only extended, never written beyond its count + 1.
    _textureAtlas->insertQuad(&quad, std::min(index, _textureAtlas->getTotalQuads()));
    sprite->setDirty(true);
    sprite->updateTransform();
}

// Here z is both atlas index and z order. The new entry goes before the first one with an index of
// z or more: with 2, 5 and 9 present, z 7 lands before 9. The base addChild is called directly
// because the override here would append another quad. Clearing the flag also drops a sort
// requested earlier.
SpriteBatchNode* SpriteBatchNode::addSpriteWithoutQuad(Sprite* child, int z, int tag) {
    if (!child) return this;
    child->setAtlasIndex(z);
    auto it = std::find_if(_descendants.begin(), _descendants.end(),
                           [z](const Sprite* s) { return s->getAtlasIndex() >= z; });
    _descendants.insert(it, child);
    Node::addChild(child, z, tag);
    nodeState().reorderChildDirty = false;
    return this;
}

// Draws the batch in one call and does not visit the children one by one. Sorting comes first so
// that the quads are in order when draw queues them; draw runs with this node's transform on the
// matrix stack.
void SpriteBatchNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!nodeState().visible) return;
    sortAllChildren();
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    if (isVisitableByVisitingCamera()) {
        MatrixStack* stack = MatrixStack::getCurrent();
        stack->push(MatrixStackType::MODELVIEW, modelViewTransform());
        draw(renderer, modelViewTransform(), flags);
        stack->pop(MatrixStackType::MODELVIEW);
    }
}

void SpriteBatchNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!_textureAtlas || _textureAtlas->getTotalQuads() == 0) return;
    for (Node* child : _children) child->updateTransform();
    // The command is a member, so the address given to the renderer stays valid after this call
    // returns.
    _batchCommand.init(nodeState().globalZOrder, getGLProgram(), _blendFunc, _textureAtlas, transform, flags);
    renderer->addCommand(&_batchCommand);
}

} // namespace ember
