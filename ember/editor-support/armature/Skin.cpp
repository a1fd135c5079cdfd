/*
 * Places a sprite by combining its own fixed offset with the moving transform of its bone.
 * setSkinData computes the offset once, and updateFromBone multiplies it with the bone's
 * transform, which has to be repeated whenever the bone moves. updateTransform then writes the
 * resulting corners into the quad and the atlas, and draw submits that quad to the renderer.
 */
#include "ember/editor-support/armature/Skin.h"

#include <new>
#include <utility>

#include "ember/editor-support/armature/Armature.h"
#include "ember/editor-support/armature/Bone.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/TextureAtlas.h"
#include "ember/scene/SpriteFrameCache.h"

namespace studio {

namespace {

constexpr float kRadiansToDegrees = 57.29578f;

} // namespace

Skin* Skin::create() {
    auto* skin = new (std::nothrow) Skin();
    if (skin && skin->init()) {
        skin->autorelease();
        return skin;
    }
    delete skin;
    return nullptr;
}

Skin* Skin::createFromFrame(const std::string& frameName) {
    auto* skin = new (std::nothrow) Skin();
    if (skin && skin->initWithSpriteFrameName(frameName)) {
        skin->autorelease();
        return skin;
    }
    delete skin;
    return nullptr;
}

bool Skin::initWithSpriteFrameName(const std::string& spriteFrameName) {
    // Recorded before the lookup, so the name is kept even when no such frame exists and the init
    // fails.
    _displayName = spriteFrameName;
    ember::SpriteFrame* frame = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName);
    return frame && Sprite::initWithSpriteFrame(frame);
}

bool Skin::initWithFile(const std::string& filename) {
    _displayName = filename;
    return Sprite::initWithFile(filename);
}

void Skin::setBone(Bone* bone) {
    _bone = bone;
    // The last armature found is kept when the bone is cleared or has none, and
    // getNodeToWorldTransform falls back to it.
    if (bone && bone->getArmature()) _armature = bone->getArmature();
}

void Skin::setSkinData(const BaseData& data) {
    _skinData.copy(&data);
    setScaleX(data.scaleX);
    setScaleY(data.scaleY);
    // Skin data holds radians and the node takes degrees, with the opposite sign for Y: a skewY of
    // 0.5 becomes about -28.65.
    setRotationSkewX(data.skewX * kRadiansToDegrees);
    setRotationSkewY(-data.skewY * kRadiansToDegrees);
    setPosition(ember::Vec2(data.x, data.y));
    // The base version is named on purpose: the override in this class returns the armature space
    // transform, which already contains the bone.
    _ownTransform = Node::getNodeToParentTransform();
    updateFromBone();
}

void Skin::updateFromBone() {
    const ember::Mat4 boneTransform = _bone ? _bone->getArmatureSpaceTransform() : ember::Mat4::IDENTITY;
    // The skin's own offset is applied first and the bone's transform after it; swapping the
    // factors would place the skin wrongly. Without a bone the offset alone remains.
    _armatureSpaceTransform = boneTransform * _ownTransform;
}

ember::Mat4 Skin::getNodeToWorldTransform() const {
    Armature* armature = _bone ? _bone->getArmature() : _armature;
    if (!armature) return _armatureSpaceTransform;
    return armature->getNodeToWorldTransform() * _armatureSpaceTransform;
}

void Skin::updateTransform() {
    if (!isVisible()) {
        // A hidden skin shrinks to a single point, so its quad covers no area although it is still
        // written to the atlas.
        spriteState().quad.bottomLeft.position = spriteState().quad.bottomRight.position =
            spriteState().quad.topLeft.position = spriteState().quad.topRight.position = ember::Vec3(0, 0, 0);
    } else {
        const float* t = _armatureSpaceTransform.m;
        float left = getOffsetPosition().x;
        float right = left + _rect.size.width;
        float bottom = getOffsetPosition().y;
        float top = bottom + _rect.size.height;
        // Swapping the edges while the texture coordinates stay put mirrors the image.
        if (isFlippedX()) std::swap(left, right);
        if (isFlippedY()) std::swap(bottom, top);
        const float z = getPositionZ();
        auto at = [&](float u, float v) {
            // Column-major matrix: entries 0, 1 and 4, 5 are the axes, 12 and 13 the shift. With
            // unit axes and a shift of (10, 20), the corner (5, 0) lands on (15, 20).
            return ember::Vec3(u * t[0] + v * t[4] + t[12], u * t[1] + v * t[5] + t[13], z);
        };
        spriteState().quad.bottomLeft.position = at(left, bottom);
        spriteState().quad.bottomRight.position = at(right, bottom);
        spriteState().quad.topLeft.position = at(left, top);
        spriteState().quad.topRight.position = at(right, top);
    }
    // The total count is the index just past the last quad in use, so the quad is appended.
    if (ember::TextureAtlas* atlas = getTextureAtlas()) atlas->updateQuad(&spriteState().quad, atlas->getTotalQuads());
}

void Skin::draw(ember::Renderer* renderer, const ember::Mat4& transform, uint32_t flags) {
    if (!spriteState().texture || !renderer) return;
    _quadCommand.init(nodeState().globalZOrder, spriteState().texture, getGLProgramState(), spriteState().blendFunc,
                      &spriteState().quad, 1, transform, flags);
    // The renderer gets a pointer to a member, which in turn points at this skin's quad, so the
    // skin must stay alive until the command has been carried out.
    renderer->addCommand(&_quadCommand);
}

} // namespace studio
