/*
 * Puts a spinning ring, tinted by level, at a unit's base point and stores it as the unit's
 * marker, which also prevents a second one.
 */
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/Movable.h"
#include "game/shell/GameLinks.h"

void HelloWorld::addLevelBadge(Movable* unit) {
    if (!unit || unit->overheadMarker) return;
    ember::Node* badge = ember::Node::create();
    addChild(badge);
    ember::SpriteFrame* frame = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName("whiteCircleLine.png");
    ember::Sprite* ring = frame ? ember::Sprite::createWithSpriteFrame(frame) : ember::Sprite::create();
    badge->addChild(ring, -1);
    const float width = ring->getContentSize().width;
    // Makes the ring 1.2 times the unit's width: 100 against a 60 wide frame gives 2.
    if (width > 0.0f) ring->setScale(1.2f * unit->getContentSize().width / width);
    const auto& tint = GameLinks::get().tierColor;
    ring->setColor(tint ? tint(unit->level) : ember::Color3B(255, 255, 255));
    ring->runAction(ember::RepeatForever::create(ember::RotateBy::create(1.0f, 180.0f)));
    badge->setPosition(unit->getBasePoint());
    // Flattening the parent keeps the ellipse still while the ring spins inside it.
    badge->setScale(1.0f, 0.5f);
    unit->overheadMarker = badge;
}
