/*
 * Builds the short glow effects shown at a unit, and works out the point on the ground where a
 * unit stands. addWingEffect selects an effect by kind, creates its sprites up front through
 * glowSprite and gives them timed actions through play. The sprites are children of the world's
 * unitNode, placed from the unit's position at the time of the call, so they do not follow a unit
 * that moves on. They start fully transparent and remove themselves when their action ends.
 */
#include <cstdlib>

#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/Movable.h"
#include "game/shell/GameManager.h"

namespace {

// A frame that is not in the cache gives an empty sprite instead of null, so callers can use the
// result unchecked. Opacity 0 keeps the sprite unseen during the delay that play puts before the
// fade-in.
ember::Sprite* glowSprite(ember::Node* parent, const char* name, const ember::Vec2& at, int z = 0) {
    ember::SpriteFrame* frame = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    ember::Sprite* sprite = frame ? ember::Sprite::createWithSpriteFrame(frame) : ember::Sprite::create();
    sprite->setPosition(at);
    sprite->setOpacity(0);
    parent->addChild(sprite, z);
    return sprite;
}

ember::FiniteTimeAction* fadeInStayOut(float in, float stay, float out) {
    return ember::Sequence::create(ember::FadeIn::create(in), ember::DelayTime::create(stay),
                                   ember::FadeOut::create(out), nullptr);
}

// Returns an ActionInterval so that the result can itself be wrapped in EaseInOut. The group lasts
// as long as its longest part, so the fade, not the shorter move, often decides when play removes
// the sprite.
ember::ActionInterval* together(ember::FiniteTimeAction* a, ember::FiniteTimeAction* b,
                                ember::FiniteTimeAction* c = nullptr) {
    ember::Spawn* two = ember::Spawn::createWithTwoActions(a, b);
    return c ? ember::Spawn::createWithTwoActions(two, c) : two;
}

// Waits, plays, then takes the sprite out of the world.
void play(ember::Sprite* sprite, float delay, ember::FiniteTimeAction* body) {
    sprite->runAction(ember::Sequence::create(ember::DelayTime::create(delay), body,
                                              ember::CallFuncN::create([](ember::Node* n) { n->removeFromParent(); }),
                                              nullptr));
}

float randomUnit() { return static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX); }

} // namespace

// Units that are not buildings stand at their own position. Buildings are shifted by an offset
// scaled with unitScale, or 0.5 without a world: at that scale type 5 at y 200 gives 160, and an
// ordinary building 150 high is lowered by (25 - 75) * 0.5, which is 25.
ember::Vec2 Movable::getBasePoint() const {
    const ember::Vec2 at = getPosition();
    if (!isBuilding) return at;
    HelloWorld* world = GameManager::getInstance()->getWorld();
    const float z = world ? world->unitScale : 0.5f;
    if (unitType == 5 || unitType == 12) return ember::Vec2(at.x, at.y - 80.0f * z);
    if (unitType == 6) return ember::Vec2(at.x - 10.0f * z, at.y - 54.0f * z);
    return ember::Vec2(at.x, at.y + (25.0f - getContentSize().height / 2.0f) * z);
}

void Movable::addWingEffect(int kind, float delay) {
    HelloWorld* world = GameManager::getInstance()->getWorld();
    if (!world || !world->unitNode) return;
    ember::Node* node = world->unitNode;
    const ember::Vec2 at = getPosition();
    const ember::Size size = getContentSize();
    // The box of the unit's picture around its position.
    const ember::Vec2 corner = at - ember::Vec2(size.width * getAnchorPoint().x, size.height * getAnchorPoint().y);
    switch (kind) {
        case 11:
            // The two wings mirror each other: side 1 is anchored at its left edge, side -1 at its
            // right edge and flipped, so both grow outwards from the unit's middle. They are gone
            // 1.0 after the delay, from 0.1 + 0.6 + 0.3.
            for (float side : {1.0f, -1.0f}) {
                ember::Sprite* wing = glowSprite(node, "wing.png", at);
                wing->setAnchorPoint(ember::Vec2(side > 0.0f ? 0.0f : 1.0f, 0.0f));
                if (side < 0.0f) wing->setFlippedX(true);
                wing->setScale(0.5f);
                play(wing, delay,
                     together(
                         ember::EaseInOut::create(together(ember::MoveBy::create(0.2f, ember::Vec2(5.0f * side, 0.0f)),
                                                           ember::ScaleTo::create(0.2f, 1.0f)),
                                                  2.0f),
                         ember::EaseInOut::create(ember::MoveBy::create(0.2f, ember::Vec2(0.0f, 15.0f)), 2.0f),
                         fadeInStayOut(0.1f, 0.6f, 0.3f)));
            }
            break;
        case 12: {
            // Order -1 draws the glow behind siblings at the default 0.
            ember::Sprite* glow = glowSprite(node, "glowRect.png", at, -1);
            glow->setAnchorPoint(ember::Vec2(0.5f, 0.5f));
            play(glow, delay, together(ember::ScaleTo::create(0.2f, 2.5f), fadeInStayOut(0.1f, 1.0f, 0.3f)));
            break;
        }
        case 13:
            // Six waves of three particles at random points of the box, 0.2 apart. The last wave
            // starts 1.0 after the delay and lasts 0.4. The points take 36 draws from std::rand.
            for (int wave = 0; wave < 6; ++wave)
                for (int i = 0; i < 3; ++i) {
                    ember::Vec2 point = corner + ember::Vec2(randomUnit() * size.width, randomUnit() * size.height);
                    play(glowSprite(node, "glowParticle.png", point), delay + 0.2f * static_cast<float>(wave),
                         together(fadeInStayOut(0.1f, 0.1f, 0.2f),
                                  ember::MoveBy::create(0.4f, ember::Vec2(0.0f, 10.0f))));
                }
            break;
        case 14:
            // Eighty particles sweep from 3 left of the box to 3 right of it, hence width + 6.
            // Rows start 0.07 apart and particles within a row 0.08 apart, so the last one starts
            // 0.28 + 1.2 = 1.48 after the delay and lasts 0.2.
            for (int row = 0; row < 5; ++row)
                for (int i = 0; i < 16; ++i) {
                    ember::Vec2 point = corner + ember::Vec2(-3.0f, 3.0f * static_cast<float>(row));
                    play(glowSprite(node, "glowParticle.png", point),
                         delay + 0.07f * static_cast<float>(row) + 0.08f * static_cast<float>(i),
                         together(fadeInStayOut(0.05f, 0.1f, 0.05f),
                                  ember::EaseInOut::create(
                                      ember::MoveBy::create(0.2f, ember::Vec2(size.width + 6.0f, 5.0f)), 2.0f)));
                }
            break;
        default:
            break;
    }
}
