/*
 * Builds a map object and keeps its parts in step. The sprite shows either the unit's picture or,
 * when there is a skeleton, its shadow; the skeleton is then a sibling in the world's unit layer,
 * so position and facing must be passed on to it. updateMovement works out motionPosition without
 * moving the sprite, and the collision and body rectangles read that value, so they depend on it
 * having run first.
 */
#include "game/battle/Movable.h"

#include <algorithm>

#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/scene/ActionManager.h"
#include "ember/scene/PointArray.h"
#include "ember/scene/SpriteFrameCache.h"
#include "game/battle/HelloWorld.h"
#include "game/shell/GameManager.h"

Movable* Movable::create(int32_t type, int32_t hp, const std::string& frameName, float speed) {
    auto* unit = new Movable();
    unit->init(type, hp, frameName, speed);
    return unit;
}

Movable::Movable() {
    if (!path) {
        path = ember::PointArray::create(200);
        path->retain();
    }
}

// The link is made on first request and shared by later handles, so clearing its unit in
// leaveWorld empties them together. A unit that has left gets no new link.
std::shared_ptr<UnitLink> linkOf(Movable* unit) {
    if (!unit || unit->_leftWorld) return nullptr;
    if (!unit->_link) unit->_link = std::make_shared<UnitLink>(UnitLink{unit});
    return unit->_link;
}

void Movable::leaveWorld() {
    _leftWorld = true;
    if (_link) _link->unit = nullptr;
    _link.reset();
}

Movable::~Movable() {
    // Harmless after an earlier leaveWorld: the link is already gone, and the flag just stays set.
    leaveWorld();
    if (path) path->release();
    if (_heldSite) _heldSite->release();
    // Held so that a unit made without a world never leaves its skeleton dangling.
    if (skeleton) {
        skeleton->removeFromParent();
        skeleton->release();
    }
}

bool Movable::init(int32_t type, int32_t hpValue, const std::string& frame, float speedValue) {
    // From the default of -1 this gives 49.
    if (type == 82) energyBarOffsetY += 50.0f;
    HelloWorld* world = GameManager::getInstance()->getWorld();
    if (!GameManager::getSkeletonFileName(type).empty())
        skeleton = GameManager::getInstance()->createSkeletonForUnit(type);
    if (skeleton) {
        skeleton->retain();
        skeleton->setAnimation(0, "idle", true);
        skeleton->setScale(0.5f);
        ember::SpriteFrame* shadow = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName("shadow.png");
        if (!shadow || !initWithSpriteFrame(shadow)) ember::Sprite::init();
        if (world && world->unitNode) world->unitNode->addChild(skeleton, 1);
    } else {
        ember::SpriteFrame* picture = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame);
        // A frame the cache lacks leaves the sprite without picture.
        if (!picture || !initWithSpriteFrame(picture)) ember::Sprite::init();
    }
    float height = getBoundingBox().size.height;
    // The anchor is a fraction of the height: a box 70 points high with scale 0.5 gives 14 / 70 *
    // 0.5 = 0.1, near the feet.
    float scale = world ? world->unitScale : 0.5f;
    // A sprite without picture has no height; its anchor stays centred rather than infinite.
    setAnchorPoint(ember::Vec2(0.5f, height > 0.0f ? 14.0f / height * scale : 0.5f));
    frameName = frame;
    hp = maxHp = hpValue;
    setTag(type);
    // The fraction is cut off: 7.9 becomes 7.
    speed = static_cast<int32_t>(speedValue);
    unitType = type;
    return true;
}

void Movable::setPosition(const ember::Vec2& position) {
    ember::Sprite::setPosition(position);
    if (skeleton) skeleton->setPosition(position);
    // The bar and the ring hang in the world's layers, not under the unit: they follow every move.
    placeOverlays();
}

void Movable::setVisible(bool visible) {
    ember::Sprite::setVisible(visible);
    if (energyBarFrame) energyBarFrame->setVisible(visible);
    if (energyBarFill) energyBarFill->setVisible(visible);
    if (energyBarBack) energyBarBack->setVisible(visible);
}

// The artwork looks left, so facing right mirrors it. The skeleton is mirrored by a negative x
// scale whose size must match the 0.5 set in init, or turning would change its width.
void Movable::setFacingRight(bool right) {
    setFlippedX(right);
    facingLeft = !right;
    if (skeleton) skeleton->setScaleX(right ? -0.5f : 0.5f);
}

void Movable::updateMovement(float dt) {
    if (moveLeft && !facingLeft) setFacingRight(false);
    if (moveRight && facingLeft) setFacingRight(true);
    if (!frozen) {
        float v = climbing ? climbSpeed : static_cast<float>(speed) * 100.0f;
        float vx = moveLeft ? -v : (moveRight ? v : 0.0f);
        float vy = moveDown ? -v : (moveUp ? v : 0.0f);
        vx *= dt;
        vy *= dt;
        float limitX = climbing ? climbLimitX : 280.0f;
        float limitY = climbing ? climbLimitY : 280.0f;
        velocity = ember::Vec2(std::clamp(vx, -limitX, limitX), std::clamp(vy, -limitY, limitY));
    }
    motionPosition = getPosition() + velocity * dt;
}

void Movable::onLanded() {
    onGround = true;
    stopActionByTag(1);
    setRotation(0.0f);
}

ember::Rect Movable::getHitRect() {
    ember::Rect box = getBoundingBox();
    return ember::Rect(box.origin.x + 3.0f, box.origin.y + 3.0f, box.size.width - 6.0f, box.size.height - 6.0f);
}

// A strip 25 points high that starts at the bottom of the scaled sprite. Without a picture the
// height is zero, and 12.5 centres the strip on motionPosition.
ember::Rect Movable::getCollisionRect() {
    float w = std::max(25.0f, getContentSize().width / 2.0f);
    float product = getContentSize().height * getScaleY();
    float hh = product > 0.0f ? product / 2.0f : 12.5f;
    return ember::Rect(motionPosition.x - w / 2.0f, motionPosition.y - hh, w, 25.0f);
}

ember::Rect Movable::getBodyRect() {
    return ember::Rect(motionPosition.x - 25.0f, motionPosition.y - getContentSize().height / 2.0f, 50.0f, 100.0f);
}

ember::Vec2 Movable::getFootPoint() {
    return ember::Vec2(getPositionX(), getPositionY() - getContentSize().height / 2.0f + 25.0f);
}
