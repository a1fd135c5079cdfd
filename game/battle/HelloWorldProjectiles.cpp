/*
 * Sends a shot from one point to another, applies its damage where it lands, and holds the healing
 * of nearby units and a shake of the world. A shot is itself a Movable under unitNode, and its
 * flight is one action sequence: wait, appear, move, then onProjectileLanded. The landing tests
 * the units against the point reached, not against a chosen target, so a unit that has walked off
 * is missed. The impact picture's frame name travels in the shot's node name from launch to
 * landing.
 */
#include <algorithm>
#include <cstdlib>

#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/SpriteFrameCache.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/Movable.h"

Movable* HelloWorld::launchProjectile(const std::string& frameName, const std::string& impactFrame,
                                      const ember::Vec2& from, const ember::Vec2& to, int damage, bool enemy,
                                      Movable* shooter, float flight, float baseRotation, float delay) {
    Movable* shot = Movable::create(100, damage, frameName, 0.0f);
    shot->isEnemy = enemy;
    shot->attack = damage;
    shot->untargetable = true;
    unitNode->addChild(shot);
    // By now unitNode holds the shot as its child, so the reference from create can go; released
    // before addChild, the shot could be destroyed at once.
    shot->release();
    shot->setPosition(from);
    shot->setOpacity(0);
    // rand() % 30 gives 0 to 29, so the shot is turned by -15 to +14 degrees from baseRotation.
    shot->setRotation(baseRotation + static_cast<float>(std::rand() % 30) - 15.0f);
    shot->setName(impactFrame);
    shot->shooter = shooter;
    shot->shooterType = shooter ? shooter->unitType : -1;
    shot->runAction(ember::Sequence::create(
        ember::DelayTime::create(delay), ember::FadeIn::create(0.0f), ember::MoveTo::create(flight, to),
        ember::CallFunc::create([this, shot]() { onProjectileLanded(shot); }), nullptr));
    return shot;
}

void HelloWorld::onProjectileLanded(Movable* projectile) {
    projectile->leaveWorld();
    // A copy of the opposing side's list: the loop stays valid even if damage or a death changes
    // ownUnits or enemyUnits. The break below ends it at the first unit whose box holds the point,
    // so one shot hurts one unit at most.
    std::vector<Movable*> victims(projectile->isEnemy ? ownUnits.begin() : enemyUnits.begin(),
                                  projectile->isEnemy ? ownUnits.end() : enemyUnits.end());
    for (Movable* unit : victims) {
        if (!unit->getBoundingBox().containsPoint(projectile->getPosition())) continue;
        if (unit->receiveDamage(projectile->attack, projectile->shooter)) onUnitDied(unit);
        break;
    }
    const std::string impact = projectile->getName();
    if (impact.empty()) {
        projectile->removeFromParent();
        return;
    }
    if (ember::SpriteFrame* frame = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(impact))
        projectile->setSpriteFrame(frame);
    projectile->runAction(
        ember::Sequence::create(ember::DelayTime::create(1.0f), ember::FadeOut::create(1.0f),
                                ember::CallFunc::create([projectile]() { projectile->removeFromParent(); }), nullptr));
}

// Heals up to count wounded units in list order, not nearest first. The limit is a squared
// distance of 100000, about 316 units. A unit at full health uses up none of the count, and a heal
// stops at maxHp: 95 of 100 with an amount of 20 gives 100.
void HelloWorld::healNear(Movable* healer, const ember::Vec2& point, int amount, int count) {
    const ember::Vector<Movable*>& list = healer->side == 0 ? ownUnits : enemyUnits;
    int healed = 0;
    for (Movable* unit : list) {
        if (healed >= count) break;
        if (unit->hp >= unit->maxHp) continue;
        ember::Vec2 d = unit->getPosition() - point;
        if (!(d.x * d.x + d.y * d.y < 100000.0f)) continue;
        unit->hp = std::min(unit->hp + amount, unit->maxHp);
        showEffect(26, unit->getPosition(), 0.0f);
        unit->updateEnergyBar();
        ++healed;
    }
}

void HelloWorld::healFirstNear(Movable* healer, const ember::Vec2& point, int amount) {
    healNear(healer, point, amount, 1);
}

// Each pass moves 4 right and 4 back, so the world ends where it began; a count of 3 takes 6 *
// 0.07 = 0.42 seconds. With a count of 0 there are no moves and no action is run.
void HelloWorld::shakeScreen(int count) {
    ember::Vector<ember::FiniteTimeAction*> moves;
    for (int i = 0; i < count; ++i) {
        moves.pushBack(ember::MoveBy::create(0.07f, ember::Vec2(4.0f, 0.0f)));
        moves.pushBack(ember::MoveBy::create(0.07f, ember::Vec2(-4.0f, 0.0f)));
    }
    if (!moves.empty()) runAction(ember::Sequence::create(moves));
}
