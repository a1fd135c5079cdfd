/*
 * Runs a unit's fight and its walk. updateUnit is the step per update: it counts down timers, lets
 * gathering go first, tries to strike, then plans and follows a route. A strike goes from
 * tryAttackTarget to performAttack, which starts a delayed action; fireProjectile then deals the
 * blow or launches a shot, whose flight ends in onProjectileHit. These steps share actionPhase (1
 * straight walk, 2 searched path, 3 attacking), attackPending and the target handle, which may
 * turn null between them. receiveDamage reports a death to its caller, which passes it to the
 * world's onUnitDied.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/PointArray.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/Movable.h"
#include "game/battle/internal/MovableShared.h"
#include "game/server/MultiplayManager.h"
#include "game/shell/GameManager.h"

namespace {

// One row per shooting unit type: the picture of its shot, its speed in points per second and the
// factor on attack when a skill is active.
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

// Gives null for a type without a row, and launchShot then fires nothing. The pointer leads into
// the constant table, so nobody frees it.
const ProjectileKind* projectileOf(int type) {
    for (const ProjectileKind& kind : kProjectiles)
        if (kind.type == type) return &kind;
    return nullptr;
}

} // namespace

// This box also decides melee reach in tryAttackTarget, so resizing it changes combat. Two plain
// units with 60-point boxes reach each other up to 60 points apart on each axis.
ember::Rect Movable::getTouchRect() const {
    if (isBuilding || unitType == 22) return getBoundingBox();
    float x = getPositionX(), y = getPositionY();
    if (skeleton) return ember::Rect(x - 50.0f, y - 30.0f, 100.0f, 130.0f);
    return ember::Rect(x - 30.0f, y - 30.0f, 60.0f, 60.0f);
}

ember::Rect Movable::getFigureRect() const {
    if (skeleton) return getTouchRect();
    if (isBuilding) return getBoundingBox();
    // A frame trimmed to its figure stands at its offset inside the untrimmed frame, mirrored
    // with the sprite.
    const ember::Size frame = getContentSize();
    const ember::Size drawn = getTextureRect().size;
    ember::Vec2 offset = getFrameOffset();
    if (isFlippedX()) offset.x = -offset.x;
    if (isFlippedY()) offset.y = -offset.y;
    // The offset is measured between the centres. A 40 by 60 figure in a 100 by 100 frame with
    // offset (5, -10) starts at (35, 10); flipped in x it starts at 25.
    const ember::Rect figure(offset.x + (frame.width - drawn.width) / 2.0f,
                             offset.y + (frame.height - drawn.height) / 2.0f, drawn.width, drawn.height);
    return ember::rectApplyAffineTransform(figure, getNodeToParentAffineTransform());
}

// The unit must not be null. The destination is set before the attack check, so a unit that may
// not be attacked still becomes a place to go, with target left null.
void Movable::setTargetUnit(Movable* unit) {
    clearPath();
    destination = unit->isBuilding ? unit->getNearestAccessPoint(getPosition()) : unit->getPosition();
    ember::logDebug("target to unit moveFlagPos: %f, %f, %d, %d", destination.x, destination.y, unit->unitType,
                    unit->unitId);
    activeDestination = ember::Vec2::ZERO;
    actionPhase = 0;
    target = unit;
    // Type 0 keeps the target without the canAttack check.
    if (unitType == 0) {
        ember::logDebug("target to unit");
        return;
    }
    if (HelloWorld::canAttack(this, unit)) {
        ember::logDebug("target can attack");
    } else {
        ember::logDebug("target can't attack");
        target = nullptr;
    }
}

// Appends world points to path, so the caller clears it beforehand. With five tiles the start tile
// is skipped, four points are added, the last becomes the exact goal and the first is dropped,
// leaving three. Dropping the early points keeps the unit from stepping back to a tile centre it
// has already passed.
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
    // In a blocked goal tile the last tile's centre stays as the end point; otherwise the exact
    // goal replaces it.
    bool blocks = w->decoLayer && HelloWorld::isBlockerGid(w->decoLayer->getTileGIDAt(at));
    if (checkSoil && w->soilLayer && HelloWorld::isBlockedSoilGid(w->soilLayer->getTileGIDAt(at))) blocks = true;
    if (!blocks && path->count() > 0) {
        path->removeControlPointAtIndex(path->count() - 1);
        path->addControlPoint(goal);
    }
    if (path->count() >= 3) path->removeControlPointAtIndex(0);
}

bool Movable::tryAttackTarget() {
    // Workers on the gold (5) or wood (6) cycle do not fight.
    if (orderState == 5 || orderState == 6) return false;
    // A blow is on its way while the phase is still 3, and the unit must wait for it. If the phase
    // has changed since, the order was replaced and the flag is stale.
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
        // The range is kept squared to save a root: an offset of (30, 40) gives 2500 and needs an
        // attackRangeSq of at least 2501.
        inReach = static_cast<int64_t>(d.x * d.x + d.y * d.y) < attackRangeSq;
    } else if (unitType == 26) {
        // Type 26 has to stand inside the target's box; touching its edge with its own box is not
        // enough.
        inReach = target->getTouchRect().containsPoint(getPosition());
    } else {
        // Beside a building's ground it strikes from the place it was sent to, not on the way
        // there, so that each attacker keeps its own spot.
        inReach = target->getTouchRect().intersectsRect(getTouchRect()) ||
                  (getPosition().distance(destination) < 1.0f && standsBeside(target));
    }
    if (inReach) {
        performAttack();
        return true;
    }
    // The target slipped out of reach between blows. Leaving phase 3 and zeroing activeDestination
    // lets updateUnit plan the chase; a building cannot follow, so it gives the target up.
    if (actionPhase == 3) {
        actionPhase = 0;
        activeDestination = ember::Vec2::ZERO;
        if (isBuilding) target = nullptr;
    }
    return false;
}

bool Movable::standsBeside(const Movable* building) const {
    // A building's picture need not cover its ground (a farm's stands half a tile off it): a unit
    // on the ground beside it strikes it from any of its access points.
    if (!building->isBuilding || building->footprintSize.x <= 0.0f || building->footprintSize.y <= 0.0f) return false;
    const ember::Rect ground = building->getFootprintRect();
    // Half a 50-point tile. Ground from x 100 to 200 accepts a unit from 75 to 225, corners
    // included.
    constexpr float kBeside = 25.0f;
    const ember::Vec2 at = getPosition();
    return at.x >= ground.getMinX() - kBeside && at.x <= ground.getMaxX() + kBeside &&
           at.y >= ground.getMinY() - kBeside && at.y <= ground.getMaxY() + kBeside;
}

void Movable::performAttack() {
    // Units of side 2 can be struck by type 40 alone.
    if (!target || target->hp < 1 || target->untargetable || (target->side == 2 && unitType != 40)) {
        target = nullptr;
        return;
    }
    // Set before the cooldown check so that a unit waiting for its next blow stands still:
    // updateUnit does not move a unit in phase 3.
    actionPhase = 3;
    if (attackCooldown >= 0.0f) return;
    attackCooldown = attackInterval;
    if (std::rand() % 100 <= skillChance) {
        // Stays set through the delay, because fireProjectile and launchShot read it to choose the
        // stronger blow; fireProjectile clears it after the strike.
        skillActive = true;
        if (unitType == 78) attackCooldown = 2.1666667f;
        if (unitType == 64) attackCooldown += 0.76666665f;
    }
    setAnimationState(2);
    // Hero types alone get the special hit delay and the extra hits; for other types an active
    // skill keeps the plain delay.
    const bool special = skillActive && HelloWorld::isHeroType(unitType);
    if (skillActive) {
        switch (GameManager::getHeroAttackStyle(unitType)) {
            case 2:
                launchHeroSkill(0);
                break;
            case 3:
                launchHeroSkill(3);
                break;
            case 1:
                launchHeroSkill(2);
                break;
            case 4:
                launchHeroSkill(1);
                break;
            case 5:
                launchHeroSkill(4);
                break;
            default:
                break;
        }
    }
    if (facesTarget) setFacingRight(getPositionX() < target->getPositionX());
    attackPending = true;
    if (special) runExtraSpecialHits();
    const float delay = special ? getSpecialHitDelay(unitType, hitDelay) : hitDelay;
    // The blow waits so that it falls within the attack animation. The tag lets the pending blow
    // be stopped by actionTag.
    auto* hit = ember::Sequence::create(ember::DelayTime::create(delay),
                                        ember::CallFunc::create([this]() { fireProjectile(); }), nullptr);
    hit->setTag(actionTag);
    runAction(hit);
}

// Runs after the hit delay, so the target is checked again: it may have died, become untargetable
// or left the map since performAttack.
void Movable::fireProjectile() {
    // A unit that died meanwhile is in no list, so nobody clears its target when that dies.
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
        // Its own death may free the bomb; it reports it afterwards.
        retain();
        w->showEffect(2, getPosition(), 0.0f);
        w->showEffect(16, getPosition(), 0.0f);
        // The blast comes before the unit's own death, so its position, attack and side are still
        // those of a unit in play.
        w->damageArea(getPosition(), 15500, attack, isEnemy, this);
        w->onUnitDied(this);
        // This unit dies without passing through receiveDamage, which reports other deaths, so it
        // sends its own message. The -1 values mean no attacker and no place.
        if (w->networkBattle) {
            if (isEnemy)
                MultiplayManager::getInstance()->sendKillUnit(unitId, -1, -1, -1);
            else
                MultiplayManager::getInstance()->sendDeadUnit(unitId, -1, -1, -1);
        }
        release();
        return;
    }
    if (isBuilding && !isActive) return;
    if (skillActive) {
        // For these two types the skill takes the place of the plain blow, so nothing more is
        // dealt.
        if (unitType == 56 || unitType == 51) {
            stopSkillVisual();
            skillActive = false;
            return;
        }
        if (skeleton) stopSkillVisual();
        dealSpecialHit();
        w->shakeScreenTwice();
    }
    // Asked again because the special hit comes first, and the handle turns null if the target
    // left the world through it.
    if (target) {
        if (unitType == 64) {
            Movable* above = skillTarget ? skillTarget : target;
            w->showEffect(skillEffect, above->getPosition() + ember::Vec2(0.0f, 30.0f), 180.0f);
        }
        if (attackKind == 1) {
            launchShot();
        } else if (unitType == 80 || unitType == 72) {
            // These two types hurt the area around the target, not the target alone.
            w->showEffect(unitType == 80 ? 16 : 27, target->getPosition(), 0.0f);
            w->damageArea(target->getPosition(), 10500, attack, isEnemy, this);
        } else {
            Movable* victim = target;
            if (victim->receiveDamage(attack, this)) {
                w->onUnitDied(victim);
                goIdle();
            }
        }
    }
    skillActive = false;
}

// Type 56 heals and type 64 strikes at once; the others send out a Movable as the shot. Needs a
// live target, which fireProjectile has checked.
void Movable::launchShot() {
    HelloWorld* w = world();
    if (unitType == 56) {
        healNearbyAlly();
        return;
    }
    if (unitType == 64) {
        Movable* victim = target;
        // Read before the damage, since the victim may be gone once its death is reported.
        const ember::Vec2 at = victim->getPosition();
        if (victim->receiveDamage(attack, this)) w->onUnitDied(victim);
        w->showEffect(28, at, 0.0f);
        return;
    }
    const ProjectileKind* kind = projectileOf(unitType);
    if (!kind) return;
    const bool special = skillActive;
    const float damage = static_cast<float>(attack) * (special ? kind->specialFactor : 1.0f);
    // Heard at a tenth of the volume when the shooter is away from the screen.
    GameManager::getInstance()->playSound(6, w->isNearScreen(getPosition()) ? 1.0f : 0.1f);
    Movable* shot = Movable::create(15, 1, kind->frame, 0.0f);
    // Fixed at launch, so later changes to the shooter do not matter. An attack of 25 with factor
    // 1.5 gives 37.5, cut to 37.
    shot->attack = static_cast<int32_t>(damage);
    shot->target = target;
    shot->shooter = this;
    shot->shooterType = unitType;
    shot->attackKind = attackKind;
    shot->isEnemy = isEnemy;
    // Keeps units from fighting the shot itself: performAttack drops an untargetable target.
    shot->untargetable = true;
    shot->splash = splash;
    // For these types a special shot bursts over an area on landing, even if the shooter's plain
    // shots do not.
    if (special &&
        (unitType == 48 || unitType == 71 || unitType == 73 || unitType == 84 || unitType == 86 || unitType == 88))
        shot->splash = 1;
    const float side = facingLeft ? -1.0f : 1.0f;
    ember::Vec2 from = getPosition();
    if (unitType == 12) from += ember::Vec2(0.0f, 100.0f);
    if (unitType == 74) from += ember::Vec2(side * 70.0f, 70.0f);
    shot->setPosition(from);
    switch (unitType) {
        case 3:
        case 4:
            shot->runAction(ember::RotateBy::create(2.0f, 720.0f));
            shot->runAction(ember::ScaleTo::create(0.5f, 1.5f));
            break;
        case 61:
        case 74:
        case 84:
            if (special) shot->setScale(2.0f);
            break;
        case 67:
        case 71:
            shot->setScale(special ? 1.0f : 0.5f);
            break;
        case 73:
            shot->setScale(special ? 2.0f : 1.0f);
            break;
        case 86:
            if (special) shot->setScale(1.5f);
            shot->runAction(ember::RepeatForever::create(ember::RotateBy::create(1.0f, 1000.0f)));
            break;
        default:
            break;
    }
    w->unitNode->addChild(shot, 100);
    // Gives up the reference from create only after the unit layer holds the shot; the layer keeps
    // it alive for the lines below.
    shot->release();
    projectile = shot;

    const ember::Vec2 to = target->getPosition();
    // A target 300 points away at speed 1000 takes 0.3 seconds and gives an arc of 180 points;
    // from about 0.42 seconds on, the arc stays at 250.
    const float flight = from.distance(to) / kind->speed;
    const float height = std::min(600.0f * flight, 250.0f);
    const float half = flight / 2.0f;
    // Goes out and back by the same amount, so it adds nothing in the end and the MoveTo running
    // beside it still finishes on the target point.
    auto arc = [&](const ember::Vec2& away) {
        shot->runAction(ember::Sequence::create(ember::EaseOut::create(ember::MoveBy::create(half, away), 2.0f),
                                                ember::EaseIn::create(ember::MoveBy::create(half, -away), 2.0f),
                                                nullptr));
    };
    auto turns = [&]() { shot->schedule(EMBER_SCHEDULE_SELECTOR(Movable::updateProjectileRotation), 0.05f); };
    if (unitType == 2 || unitType == 24 || unitType == 51) {
        // These shots swing out sideways, towards the side the shooter faces.
        arc(ember::Vec2(side * height, 0.0f));
    } else if (unitType == 28 || unitType == 29 || unitType == 12) {
        const ember::Vec2 d = to - from;
        // A target straight to the right gives -90 degrees, one straight below gives 0.
        shot->setRotation(-90.0f - std::atan2(d.y, d.x) * 180.0f / 3.14159265f);
        turns();
    } else if (unitType == 40 || unitType == 74 || unitType == 84 || (unitType == 73 && !special)) {
        // Straight at the target.
    } else {
        arc(ember::Vec2(0.0f, height));
        if (unitType != 73) {
            shot->setRotation(side * 45.0f);
            turns();
        }
    }
    // The end point is fixed at launch. If the target walks on, a plain shot still hurts it
    // through its handle, while a splash shot bursts where it lands. The sequence runs on the shot
    // itself, so the callback can use the bare pointer.
    shot->runAction(ember::Sequence::create(ember::MoveTo::create(flight, to),
                                            ember::CallFunc::create([shot]() { shot->onProjectileHit(); }), nullptr));
}

void Movable::onProjectileHit() {
    // Kept alive until the hit is dealt: removing the shot may free it.
    retain();
    // Done before the removal so that the shooter's projectile handle is already null when the
    // shot goes.
    leaveWorld();
    removeFromParent();
    HelloWorld* w = world();
    if (w && !splash) {
        Movable* victim = target;
        // The hit points are checked first because receiveDamage also returns true for a unit
        // already dead, which would report the same death twice.
        if (victim && victim->hp > 0 && !victim->isDead && victim->receiveDamage(attack, shooter))
            w->onUnitDied(victim);
    } else if (w) {
        int effect = 2;
        const int from = shooterType;
        if (from == 40 || from == 61 || from == 74) effect = 16;
        if (from == 67) effect = 29;
        if (from == 71 || from == 73 || from == 86) effect = 27;
        w->showEffect(effect, getPosition(), 0.0f);
        // A shooter killed during the flight: its shot still bursts, by the shooter's reach.
        Movable* by = shooter;
        w->damageArea(getPosition(), 10500, attack, isEnemy, by ? by : this);
    }
    release();
}

// Returns true when the unit is dead, whether from this blow or earlier. It does not remove the
// unit; the caller must call onUnitDied.
bool Movable::receiveDamage(int32_t damage, Movable* attacker) {
    if (hp < 1 || isDead) return true;
    hp -= damage;
    updateEnergyBar();
    HelloWorld* w = world();
    // Starts once, below half: with maxHp 100 a building at 50 does not burn yet, at 49 it does.
    if (isBuilding && hp < maxHp / 2 && !isBurning) {
        isBurning = true;
        startBurning();
    }
    if (unitType != 11) GameManager::getInstance()->playSound(4, w && !w->isNearScreen(getPosition()) ? 0.1f : 1.0f);
    if (w && attacker && attacker != target && !attacker->untargetable && hp >= 1) {
        // A unit that has no target or picks its own turns on any attacker. One with a chosen
        // target turns only for an attacker of higher priority.
        bool turns = !(target && !isAutoTargeting) ||
                     HelloWorld::getTargetPriority(attacker) > HelloWorld::getTargetPriority(target);
        // A unit under order 1 keeps walking. After a call for help the unreachable list is
        // emptied, so those targets may be tried again.
        if (turns && HelloWorld::canAttack(this, attacker) && orderState != 1) {
            w->callForHelp(this, attacker);
            unreachableTargets.clear();
        }
    }
    if (w && (unitType != 11 || w->isRaid())) w->showEffect(15, getPosition(), facingLeft ? 0.0f : 180.0f);
    // The blow that kills sends the message, since a dead unit returns at the top. Without an
    // attacker, its id and place go out as -1.
    if (w && w->networkBattle && hp < 1) {
        int32_t by = attacker ? attacker->unitId : -1;
        int32_t x = attacker ? static_cast<int32_t>(attacker->getPositionX()) : -1;
        int32_t y = attacker ? static_cast<int32_t>(attacker->getPositionY()) : -1;
        if (isEnemy)
            MultiplayManager::getInstance()->sendKillUnit(unitId, by, x, y);
        else
            MultiplayManager::getInstance()->sendDeadUnit(unitId, by, x, y);
    }
    return hp < 1;
}

void Movable::startBurning() {
    HelloWorld* w = world();
    // Without the fire picture the building shows no flames, though isBurning stays set, so it is
    // not tried at each hit.
    if (!w || !w->unitNode || !ember::SpriteFrameCache::getInstance()->getSpriteFrameByName("fire0.png")) return;
    ember::Sprite* fire = ember::Sprite::createWithSpriteFrameName("fire0.png");
    if (!fire) return;
    fire->setName("sptFire");
    const ember::Size size = getContentSize();
    fire->setPosition(getPosition() + ember::Vec2(size.width / 6.0f, size.height / 5.0f));
    w->unitNode->addChild(fire);
    GameManager::getInstance()->playAnimation(fire, "fire", true, false);
    // The fire hangs in the unit layer, not under the building, so this list is the building's way
    // to find it again.
    attachedEffects.pushBack(fire);
}

void Movable::tiltOnSlope(float rise) {
    if (rise == 0.0f) {
        setRotation(0.0f);
        return;
    }
    const bool descends = rise < 0.0f;
    // Facing right, going down gives 10 and going up -10; facing left swaps the signs, because the
    // picture is mirrored.
    setRotation(descends == !facingLeft ? 10.0f : -10.0f);
}

// Expects one call per update. Each early return ends the step, so gathering or a blow under way
// also skips walking and the idle or walk animation.
void Movable::updateUnit(float dt) {
    HelloWorld* w = world();
    if (!w) return;
    attackCooldown -= dt;
    if (unreachableRetry > 0.0f) {
        unreachableRetry -= dt;
        if (unreachableRetry <= 0.0f) unreachableTargets.clear();
    }
    updateSpawner(dt);
    if (updateGathering(dt)) return;
    const ember::Vec2 before = getPosition();
    const int stateBefore = orderState;
    // lastTarget is a target no way was found to. When it is the target again, a strike from the
    // present spot is tried with the order set to 0; if it succeeds the order stays 0 and the unit
    // no longer walks, otherwise the order is put back.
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
        // Off walkable ground the straight walk ends, and the zero makes the block below plan a
        // searched route.
        if (moveDirect && !w->isWalkable(w->tileAtPosition(getPosition()))) {
            moveDirect = false;
            activeDestination = ember::Vec2::ZERO;
        }
        // Zero means that no route is planned yet; orders set it to have one made here from
        // destination.
        if (isZero(activeDestination)) {
            activeDestination = destination;
            TilePoint goalTile = w->tileAtPosition(activeDestination);
            destinationTile = ember::Vec2(goalTile.x, goalTile.y);
            ember::logDebug("movetotarget pos : %f, %f", activeDestination.x, activeDestination.y);
            clearPath();
            if (isAir || moveDirect) {
                actionPhase = 1;
                path->addControlPoint(activeDestination);
            } else if (w->isPathBlocked(getPosition(), activeDestination)) {
                actionPhase = 2;
                TilePoint startTile = w->tileAtPosition(getPosition());
                ember::Vec2 start(startTile.x, startTile.y);
                // The same start and goal tiles failed before, so the costly search is skipped
                // until one of them changes or an order clears the record.
                bool failedBefore = failedPathStart == start && failedPathGoal == destinationTile;
                ember::PointArray* tiles =
                    failedBefore ? nullptr : GameManager::getInstance()->findPath(start, destinationTile);
                const bool found = tiles && tiles->count() > 0;
                if (!found && carryingWood && dropOff) {
                    // Wood is never left in the field: with no way found the carrier heads
                    // straight for its drop-off.
                    tiles = ember::PointArray::create(1);
                    const TilePoint home = w->tileAtPosition(dropOff->getPosition());
                    tiles->addControlPoint(ember::Vec2(home.x, home.y));
                }
                if (tiles && tiles->count() > 0) {
                    buildPathFrom(tiles, activeDestination, true);
                } else if (choppingAssigned && tree) {
                    // No way to this tree: it is left out from now on and the nearest free one
                    // among the rest is tried.
                    if (!excludedTrees.contains(tree)) excludedTrees.pushBack(tree);
                    goCutTree(w->findNearestFreeTree(getPosition(), excludedTrees));
                    return;
                } else if (target) {
                    // Remembered so that the unit can still strike it from where it stands. Units
                    // of side 0 also list it as unreachable until the retry time of 5 seconds runs
                    // out.
                    lastTarget = target;
                    if (side == 0 && !unreachableTargets.contains(target)) {
                        unreachableTargets.pushBack(target);
                        unreachableRetry = kUnreachableRetrySeconds;
                    }
                    target = nullptr;
                    return;
                } else {
                    // Called first so that nothing it resets can undo the values below. Order 4 is
                    // not a walking order, so the unit rests.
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
            // A unit is followed where it goes; a building stands still, and its attackers keep to
            // the ground beside it that the order gave them, where a way is found again.
            if (!target->isBuilding && target->getPosition() != destination) {
                destination = target->getPosition();
                activeDestination = destination;
            }
        }
        // Exact comparison works because the last step sets the position to the point itself.
        bool arrived =
            actionPhase == 1 ? getPosition() == activeDestination : pathIndex >= static_cast<int>(path->count());
        if (!isZero(stepTarget) && getPosition() == stepTarget) arrived = true;
        // pathDone makes the arrival count once; without it a unit standing at its goal would go
        // through this on each update.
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
            // In phase 2 the index is within the path, since a used-up path counts as arrived.
            ember::Vec2 next = actionPhase == 1 ? activeDestination : path->getControlPointAtIndex(pathIndex);
            ember::Vec2 d = next - getPosition();
            float sum = std::fabs(d.x) + std::fabs(d.y);
            // The step is measured as |x| + |y| and does not depend on dt. With speed 100 and (30,
            // 40) to go, reach is 1 and sum 70, so the unit moves by (0.43, 0.57). At the end it
            // lands on the point instead of overshooting.
            float reach = static_cast<float>(speed) * 0.01f;
            if (sum == 0.0f || sum <= reach) {
                setPosition(next);
                ++pathIndex;
            } else {
                setPosition(getPosition() + d * (reach / sum));
            }
            if (overheadMarker) overheadMarker->setPosition(getBasePoint());
            // Tried after each step, so an attacker stops as soon as it is in reach instead of
            // walking to the end.
            if (orderState == 3) tryAttackTarget();
            if (facesTarget && d.x != 0.0f) setFacingRight(d.x > 0.0f);
            if (unitType == 3) tiltOnSlope(d.y);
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
    // Phase 3 keeps the attack animation. Otherwise a real change of position decides between
    // walking and idle, so a blocked unit does not walk on the spot.
    if (actionPhase != 3) setAnimationState(getPosition() != before ? 1 : 0);
}
