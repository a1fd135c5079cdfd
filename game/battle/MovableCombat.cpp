#include <cmath>
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/PointArray.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/Movable.h"
#include "game/shell/GameManager.h"

namespace {

bool isZero(const ember::Vec2& point) { return point.x == 0.0f && point.y == 0.0f; }

HelloWorld* world() { return GameManager::getInstance()->getWorld(); }

struct ProjectileKind {
    int type;
    const char* frame;
    float speed;
    float specialFactor;
};

// Shots of the ranged types; other ranged types fire nothing.
constexpr ProjectileKind kProjectiles[] = {
    {2, "arrow.png", 1000, 1},          {12, "arrow.png", 1500, 1},          {51, "arrow.png", 1000, 1},
    {3, "boulder.png", 1000, 1},        {4, "boulder.png", 1000, 1},         {24, "spear.png", 1500, 1},
    {28, "spear.png", 1500, 1},         {29, "spear.png", 1500, 1},          {40, "fireBall0.png", 300, 1},
    {61, "fireBall0.png", 600, 2},      {67, "waterSplash0.png", 600, 1.8f}, {71, "werewolfFurball.png", 600, 1.8f},
    {73, "heart.png", 600, 1.8f},       {74, "present.png", 600, 2},         {84, "flyingWorm.png", 600, 2},
    {86, "babyMinoAxe.png", 600, 1.5f},
};

const ProjectileKind* projectileOf(int type) {
    for (const ProjectileKind& kind : kProjectiles)
        if (kind.type == type) return &kind;
    return nullptr;
}

} // namespace

ember::Rect Movable::getTouchRect() {
    if (isBuilding || unitType == 22) return getBoundingBox();
    float x = getPositionX(), y = getPositionY();
    if (skeleton) return ember::Rect(x - 50.0f, y - 30.0f, 100.0f, 130.0f);
    return ember::Rect(x - 30.0f, y - 30.0f, 60.0f, 60.0f);
}

void Movable::setTargetUnit(Movable* unit) {
    clearPath();
    destination = unit->isBuilding ? unit->getNearestAccessPoint(getPosition()) : unit->getPosition();
    ember::log("target to unit moveFlagPos: %f, %f, %d, %d", destination.x, destination.y, unit->unitType,
               unit->unitId);
    activeDestination = ember::Vec2::ZERO;
    actionPhase = 0;
    target = unit;
    if (unitType == 0) {
        ember::log("target to unit");
        return;
    }
    if (HelloWorld::canAttack(this, unit)) {
        ember::log("target can attack");
    } else {
        ember::log("target can't attack");
        target = nullptr;
    }
}

void Movable::buildPathFrom(ember::PointArray* tiles, const ember::Vec2& goal, bool checkSoil) {
    HelloWorld* w = world();
    size_t count = tiles->count();
    // The tiles run from the goal back to the start.
    for (size_t i = count; i-- > 0;) {
        if (i == count - 1 && count > 2) continue;
        ember::Vec2 tile = tiles->getControlPointAtIndex(static_cast<int>(i));
        path->addControlPoint(w->tileToPosition(tile.x, tile.y));
    }
    pathDone = false;
    pathIndex = 0;
    TilePoint goalTile = w->tileAtPosition(goal);
    ember::Vec2 at(goalTile.x, goalTile.y);
    bool blocks = w->decoLayer && HelloWorld::isBlockerGid(w->decoLayer->getTileGIDAt(at));
    if (checkSoil && w->soilLayer && HelloWorld::isBlockedSoilGid(w->soilLayer->getTileGIDAt(at))) blocks = true;
    if (!blocks && path->count() > 0) {
        path->removeControlPointAtIndex(path->count() - 1);
        path->addControlPoint(goal);
    }
    if (path->count() >= 3) path->removeControlPointAtIndex(0);
}

bool Movable::tryAttackTarget() {
    if (orderState == 5 || orderState == 6) return false;
    if (attackPending) {
        if (actionPhase == 3) return true;
        attackPending = false;
    }
    if (!target) return false;
    if (target->isEnemy == isEnemy && !canTargetAllies && target->unitType != 44) return false;
    if (attackKind == 2) return false;
    bool inReach;
    if (attackKind == 1) {
        ember::Vec2 d = target->getPosition() - getPosition();
        inReach = static_cast<int64_t>(d.x * d.x + d.y * d.y) < attackRangeSq;
    } else if (unitType == 26) {
        inReach = target->getTouchRect().containsPoint(getPosition());
    } else {
        inReach = target->getTouchRect().intersectsRect(getTouchRect());
    }
    if (inReach) {
        performAttack();
        return true;
    }
    if (actionPhase == 3) {
        actionPhase = 0;
        activeDestination = ember::Vec2::ZERO;
        if (isBuilding) target = nullptr;
    }
    return false;
}

void Movable::performAttack() {
    if (!target || target->hp < 1 || target->untargetable || (target->side == 2 && unitType != 40)) {
        target = nullptr;
        return;
    }
    actionPhase = 3;
    if (attackCooldown >= 0.0f) return;
    attackCooldown = attackInterval;
    if (std::rand() % 100 <= skillChance) {
        skillActive = true;
        if (unitType == 78) attackCooldown = 2.1666667f;
        if (unitType == 64) attackCooldown += 0.76666665f;
    }
    setAnimationState(2);
    if (facesTarget) setFacingRight(getPositionX() < target->getPositionX());
    attackPending = true;
    auto* hit = ember::Sequence::create(ember::DelayTime::create(hitDelay),
                                        ember::CallFunc::create([this]() { fireProjectile(); }), nullptr);
    hit->setTag(actionTag);
    runAction(hit);
}

void Movable::fireProjectile() {
    clearPath();
    attackPending = false;
    HelloWorld* w = world();
    if (!target || target->untargetable || target->hp < 1 || target->isDead) {
        target = nullptr;
        if (orderState == 3) goIdle();
        return;
    }
    if (!target->getParent()) {
        goIdle();
        return;
    }
    if (!w) return;
    if (unitType == 26) {
        w->damageArea(getPosition(), 15500, attack, isEnemy, this);
        w->onUnitDied(this);
        return;
    }
    if (isBuilding && !isActive) return;
    if (attackKind == 1) {
        const ProjectileKind* kind = projectileOf(unitType);
        if (kind) {
            float damage = static_cast<float>(attack) * (skillActive ? kind->specialFactor : 1.0f);
            Movable* shot = Movable::create(15, 1, kind->frame, 0.0f);
            shot->attack = static_cast<int32_t>(damage);
            shot->target = target;
            shot->shooter = this;
            shot->isEnemy = isEnemy;
            shot->untargetable = true;
            shot->splash = splash;
            if (skillActive && (unitType == 48 || unitType == 71 || unitType == 73 || unitType == 84 ||
                                unitType == 86 || unitType == 88))
                shot->splash = 1;
            shot->holdFlightEnds();
            ember::Vec2 from = unitType == 12 ? getPosition() + ember::Vec2(0.0f, 100.0f) : getPosition();
            shot->setPosition(from);
            w->unitNode->addChild(shot, 100);
            shot->release();
            projectile = shot;
            float flight = from.distance(target->getPosition()) / kind->speed;
            shot->runAction(ember::Sequence::create(ember::MoveTo::create(flight, target->getPosition()),
                                                    ember::CallFunc::create([shot]() { shot->onProjectileHit(); }),
                                                    nullptr));
            GameManager::getInstance()->playSound(6);
        }
    } else if (unitType == 80 || unitType == 72) {
        w->damageArea(target->getPosition(), 10500, attack, isEnemy, this);
    } else {
        Movable* victim = target;
        if (victim->receiveDamage(attack, this)) {
            w->onUnitDied(victim);
            goIdle();
        }
    }
    skillActive = false;
}

void Movable::holdFlightEnds() {
    if (_holdsFlightEnds) return;
    if (target) target->retain();
    if (shooter) shooter->retain();
    _holdsFlightEnds = true;
}

void Movable::onProjectileHit() {
    // Kept alive until the hit is dealt: removing the shot may free it.
    retain();
    removeFromParent();
    HelloWorld* w = world();
    if (w && !splash) {
        if (target && target->hp > 0 && !target->isDead && target->receiveDamage(attack, shooter))
            w->onUnitDied(target);
    } else if (w) {
        w->damageArea(getPosition(), 10500, attack, isEnemy, shooter);
    }
    release();
}

bool Movable::receiveDamage(int32_t damage, Movable* attacker) {
    if (hp < 1 || isDead) return true;
    hp -= damage;
    updateEnergyBar();
    if (isBuilding && hp < maxHp / 2 && !isBurning) isBurning = true;
    if (unitType != 11) GameManager::getInstance()->playSound(4);
    HelloWorld* w = world();
    if (w) {
        GameManager* manager = GameManager::getInstance();
        if (unitType != 11 || manager->stageIndex == -3 || manager->stageIndex == -4)
            w->showEffect(15, getPosition(), facingLeft ? 0.0f : 180.0f);
    }
    if (w && attacker && attacker != target && !attacker->untargetable && hp >= 1) {
        bool turns = !(target && !isAutoTargeting) ||
                     HelloWorld::getTargetPriority(attacker) > HelloWorld::getTargetPriority(target);
        if (turns && HelloWorld::canAttack(this, attacker) && orderState != 1) {
            w->callForHelp(this, attacker);
            unreachableTargets.clear();
        }
    }
    return hp < 1;
}

void Movable::updateUnit(float dt) {
    HelloWorld* w = world();
    if (!w) return;
    attackCooldown -= dt;
    updateSpawner(dt);
    if (updateGathering(dt)) return;
    const ember::Vec2 before = getPosition();
    const int stateBefore = orderState;
    if (lastTarget && lastTarget == target) {
        int saved = orderState;
        orderState = 0;
        if (tryAttackTarget()) return;
        orderState = saved;
    } else if (tryAttackTarget()) {
        return;
    }

    bool moves = !isBuilding && actionPhase != 3 &&
                 (orderState == 1 || orderState == 2 || orderState == 3 || orderState == 5 || orderState == 6);
    if (moves) {
        if (moveDirect && !w->isWalkable(w->tileAtPosition(getPosition()))) {
            moveDirect = false;
            activeDestination = ember::Vec2::ZERO;
        }
        if (isZero(activeDestination)) {
            activeDestination = destination;
            TilePoint goalTile = w->tileAtPosition(activeDestination);
            destinationTile = ember::Vec2(goalTile.x, goalTile.y);
            clearPath();
            if (isAir || moveDirect) {
                actionPhase = 1;
                path->addControlPoint(activeDestination);
            } else if (w->isPathBlocked(getPosition(), activeDestination)) {
                actionPhase = 2;
                TilePoint startTile = w->tileAtPosition(getPosition());
                ember::Vec2 start(startTile.x, startTile.y);
                bool failedBefore = failedPathStart == start && failedPathGoal == destinationTile;
                ember::PointArray* tiles =
                    failedBefore ? nullptr : GameManager::getInstance()->findPath(start, destinationTile);
                if (tiles && tiles->count() > 0) {
                    buildPathFrom(tiles, activeDestination, true);
                } else if (target) {
                    lastTarget = target;
                    if (side == 0 && !unreachableTargets.contains(target)) unreachableTargets.pushBack(target);
                    target = nullptr;
                    return;
                } else {
                    goIdle();
                    failedPathStart = start;
                    failedPathGoal = destinationTile;
                    orderState = 4;
                    restTimer = 0.5f;
                    target = nullptr;
                    return;
                }
            } else {
                actionPhase = 1;
                path->addControlPoint(activeDestination);
            }
        }
        if (orderState == 3) {
            if (!target || target->hp <= 0) {
                target = nullptr;
                goIdle();
                return;
            }
            if (target->getPosition() != destination) {
                destination = target->getPosition();
                activeDestination = destination;
            }
        }
        bool arrived =
            actionPhase == 1 ? getPosition() == activeDestination : pathIndex >= static_cast<int>(path->count());
        if (!isZero(stepTarget) && getPosition() == stepTarget) arrived = true;
        if (arrived && !pathDone) {
            pathDone = true;
            // Gatherers stand at their mine, tree or drop-off until the cycle moves them on.
            if (actionPhase != 3 && orderState != 5 && !(orderState == 6 && choppingAssigned)) {
                stepTarget = ember::Vec2::ZERO;
                resumeDestination = ember::Vec2::ZERO;
                if (orderState == 3)
                    tryAttackTarget();
                else
                    goIdle();
            }
        } else if (!arrived) {
            pathDone = false;
            ember::Vec2 next = actionPhase == 1 ? activeDestination : path->getControlPointAtIndex(pathIndex);
            ember::Vec2 d = next - getPosition();
            float sum = std::fabs(d.x) + std::fabs(d.y);
            float reach = static_cast<float>(speed) * 0.01f;
            if (sum == 0.0f || sum <= reach) {
                setPosition(next);
                ++pathIndex;
            } else {
                setPosition(getPosition() + d * (reach / sum));
            }
            if (orderState == 3) tryAttackTarget();
            if (facesTarget && d.x != 0.0f) setFacingRight(d.x > 0.0f);
        }
    }

    if (orderState == 2) {
        tryAttackTarget();
    } else if (orderState == 3) {
        if (!target)
            goIdle();
        else
            tryAttackTarget();
    } else if (orderState == 0 && stateBefore == 3) {
        tryAttackTarget();
    }
    if (actionPhase != 3) setAnimationState(getPosition() != before ? 1 : 0);
}
