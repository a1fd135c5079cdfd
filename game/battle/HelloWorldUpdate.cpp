/*
 * Runs the battle from one scheduled tick to the next. tick calls updateWorld, which handles
 * clocks, raid end, gates and scrolling, then lets units choose targets and act, sorts newUnits
 * into the side lists and moves the units. Orders build on moveGroup, which resets a unit before
 * orderAttack or attackMoveGroup adds its own state. Deaths go through onUnitDied, which removes
 * the unit from the lists and may call endBattle; endBattle stops the tick. The food, minimap and
 * scrolling methods read the same unit lists and layer position.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ember/core/Scheduler.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/DrawNode.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Animate.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/PointArray.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/Text.h"
#include "game/battle/EffectNodes.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/WorldHud.h"
#include "game/server/MultiplayManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/PPLabel.h"

namespace {

// Hell's waves: when the first comes, how many one brings at most, and how many may be out at once.
constexpr float kHellOpeningSeconds = 120.0f;
constexpr int kHellWaveMost = 3;
// Counts the living wave attackers still in the field, not those of one wave.
constexpr int kHellAttackersMost = 8;

// The rules of canAttack, plus that the target is alive and may be targeted.
bool validTarget(const Movable* attacker, const Movable* target) {
    if (target->untargetable || target->hp < 1) return false;
    if (attacker->attackKind == 0 && target->isAir) return false;
    return target->unitType != 44 || attacker->unitType == 40;
}

// Compare the result with squared limits. It is 64 bits wide because 50000 apart already gives
// 2500000000, more than 32 signed bits hold.
int64_t squaredDistance(const ember::Vec2& a, const ember::Vec2& b) {
    float dx = a.x - b.x, dy = a.y - b.y;
    return static_cast<int64_t>(dx * dx + dy * dy);
}

// Lets one unit be passed to the orders written for groups.
std::vector<Movable*> single(Movable* unit) { return {unit}; }

// The monthly event's mission that a killed enemy of this type advances, 0 for none.
int monthlyMissionOfKill(int type) {
    switch (type) {
        case 1:
            return 3;
        case 23:
            return 6;
        case 24:
            return 5;
        case 25:
            return 2;
        case 27:
            return 4;
        case 30:
        case 31:
            return 7;
        default:
            return 0;
    }
}

// A skeleton is drawn in the unit node beside its unit and takes the unit's draw order.
void setDrawOrder(Movable* unit, int z) {
    unit->setLocalZOrder(z);
    if (unit->skeleton) unit->skeleton->setLocalZOrder(z);
}

} // namespace

// The first place is the point itself, taken without a check. The result has at least count
// entries, so callers may index it by unit; what ten rings cannot supply is filled with the point
// again. A count of 0 still gives one entry.
std::vector<ember::Vec2> HelloWorld::spreadAround(const ember::Vec2& point, size_t count) const {
    // A square spiral of places a figure's width apart, on open ground inside the map.
    constexpr float kApart = 45.0f;
    std::vector<ember::Vec2> places{point};
    const ember::Rect map(0.0f, 0.0f, mapSizeInTiles.width * kTileSide, mapSizeInTiles.height * kTileSide);
    for (int ring = 1; places.size() < count && ring <= 10; ++ring)
        for (int dy = -ring; dy <= ring && places.size() < count; ++dy)
            for (int dx = -ring; dx <= ring && places.size() < count; ++dx) {
                // Skips the inside of the square, which smaller rings have covered: ring 1 adds 8
                // places and ring 2 adds 16.
                if (std::max(std::abs(dx), std::abs(dy)) != ring) continue;
                const ember::Vec2 place = point + ember::Vec2(dx * kApart, dy * kApart);
                // A place is taken when isWalkable answers false for its tile; orderAttack reads
                // that answer the same way.
                if (map.containsPoint(place) && !isWalkable(tileAtPosition(place))) places.push_back(place);
            }
    while (places.size() < count) places.push_back(point);
    return places;
}

ember::Vec2 HelloWorld::freePlaceNear(const ember::Vec2& point) const {
    // Less than the 45 between places, so a unit standing exactly on one place does not block the
    // next.
    constexpr float kTaken = 35.0f;
    // 25 places are the point and two full rings on open ground: 1 + 8 + 16. Units still waiting
    // in newUnits are not seen by the check below.
    for (const ember::Vec2& place : spreadAround(point, 25)) {
        bool free = true;
        for (const ember::Vector<Movable*>* list : {&ownUnits, &enemyUnits})
            for (Movable* unit : *list)
                free = free && (unit->isBuilding || (unit->getPosition() - place).length() >= kTaken);
        if (free) return place;
    }
    // With everything taken the point is returned even though it is crowded.
    return point;
}

// The base of the group orders: it wipes a unit's target, path, work and running action and leaves
// it in order state 1. An order built on it must set its own state afterwards, or it is lost.
void HelloWorld::moveGroup(const std::vector<Movable*>& units, const ember::Vec2& point) {
    bool helicopter = false;
    // One order for many: each takes its own place around the point, not all the same one.
    const std::vector<ember::Vec2> places = spreadAround(point, units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        Movable* unit = units[i];
        unit->lastTarget = nullptr;
        unit->activeDestination = ember::Vec2::ZERO;
        unit->stepTarget = ember::Vec2::ZERO;
        unit->destination = places[i];
        unit->target = nullptr;
        unit->orderState = 1;
        unit->isAutoTargeting = false;
        unit->actionPhase = 0;
        unit->stopCurrentAction();
        unit->clearPath();
        // Takes workers off their job, so that a moved worker does not count as chopping or
        // mining.
        unit->choppingAssigned = false;
        unit->miningAssigned = false;
        helicopter |= unit->unitType == 4;
    }
    if (helicopter) GameManager::getInstance()->playSound(8);
    onTutorialMoveOrder();
}

void HelloWorld::attackMoveGroup(const std::vector<Movable*>& units, const ember::Vec2& point) {
    moveGroup(units, point);
    for (Movable* unit : units) {
        // Must follow moveGroup, which gave the unit its own place. That place is kept twice,
        // because the way on is needed again after a fight.
        unit->resumeDestination = unit->destination;
        unit->stepTarget = unit->destination;
        // State 2 makes updateTargets look for enemies along the way; state 1, left by moveGroup,
        // would walk past them.
        unit->orderState = 2;
        unit->target = nullptr;
    }
    setCommandMode(-1);
    onTutorialAttackMove();
}

// Keeps the order state and the other fields, unlike moveGroup, so a wave attacker can be sent on
// without becoming a unit under orders.
void HelloWorld::moveUnitToPoint(Movable* unit, const ember::Vec2& point) {
    unit->target = nullptr;
    unit->setMoveTarget(point);
}

void HelloWorld::orderAttack(const std::vector<Movable*>& units, Movable* target) {
    // The null check also guards front() below, which needs at least one unit.
    if (!target || units.empty()) return;
    // Mines and trees are attacked only in raids, which the heads-up layer drives.
    if ((target->unitType == 11 || target->unitType == 22) && !(hud && hud->raidMode)) return;
    // Comes first because it resets the units. The places it gives are kept for moving targets and
    // for attackers that find no free access point.
    moveGroup(units, target->getNearestAccessPoint(units.front()->getPosition()));
    // A building is set upon from all round: each attacker takes the free ground beside it nearest
    // to it, not one point for all.
    if (target->isBuilding) {
        // Points already given away. Units choose in the order of the list, so an earlier one can
        // take the point nearest to a later one.
        std::vector<ember::Vec2> taken;
        for (Movable* unit : units) {
            ember::Vec2 best = unit->destination;
            // Negative means that no point has been found yet, so the first free one is accepted
            // at whatever distance.
            float bestDistance = -1.0f;
            for (int i = 0; i < target->accessPointCount; ++i) {
                const ember::Vec2& point = target->accessPoints[i];
                if (isWalkable(tileAtPosition(point)) || std::find(taken.begin(), taken.end(), point) != taken.end())
                    continue;
                const float distance = (point - unit->getPosition()).length();
                if (bestDistance < 0.0f || distance < bestDistance) {
                    bestDistance = distance;
                    best = point;
                }
            }
            taken.push_back(best);
            unit->destination = best;
        }
    }
    for (Movable* unit : units) {
        if (unit->attackKind == 2 || (unit->attackKind == 0 && target->isAir) ||
            (target->unitType == 44 && unit->unitType != 40)) {
            // Units that cannot hit the target are not given attack state 3; they get it through
            // setTargetUnit instead.
            unit->setTargetUnit(target);
            continue;
        }
        unit->orderState = 3;
        unit->target = target;
        unit->isAutoTargeting = false;
        unit->canTargetAllies = true;
        unit->deliveredFlag = false;
        unit->activeDestination = ember::Vec2::ZERO;
        unit->resumeDestination = ember::Vec2::ZERO;
    }
    setCommandMode(-1);
}

// Gathers idle units near the victim and sends them against the attacker. It does nothing if the
// victim is not choosing its own targets, or if it already fights something at least as important
// as the attacker.
void HelloWorld::callForHelp(Movable* victim, Movable* attacker) {
    if (!victim->isAutoTargeting) return;
    if (victim->actionPhase == 3 && attacker->target &&
        getTargetPriority(victim->target) >= getTargetPriority(attacker))
        return;
    std::vector<Movable*> allies;
    const ember::Vec2 at = victim->getPosition();
    if (attacker->isEnemy) {
        // The squared limit of 300000 is about 548. Own units must also be resting, idle or on an
        // attack move, so a direct order from the player is not overridden.
        for (Movable* unit : ownUnits)
            if (!unit->isBuilding && unit->attackKind != 2 && squaredDistance(unit->getPosition(), at) < 300000 &&
                !unit->miningAssigned && !unit->choppingAssigned && !unit->buildPending &&
                (unit->orderState == 0 || unit->orderState == 2 || unit->orderState == 4) && unit->isVisible())
                allies.push_back(unit);
    } else {
        for (Movable* unit : enemyUnits)
            if (!unit->isBuilding && unit->attackKind != 2 && squaredDistance(unit->getPosition(), at) < 300000 &&
                !unit->miningAssigned && !unit->choppingAssigned && !unit->buildPending)
                allies.push_back(unit);
    }
    if (allies.empty()) return;
    // A building stays put and can be attacked directly. A mobile attacker may have left, so
    // helpers go to where it stood and fight what they meet.
    if (attacker->isBuilding)
        orderAttack(allies, attacker);
    else
        attackMoveGroup(allies, attacker->getPosition());
}

// Nearest valid enemy within sight, or null. A type 40 unit that finds none looks for a type 44
// tree as well.
Movable* HelloWorld::findTargetForOwnUnit(Movable* unit) {
    int64_t best = 1000000;
    Movable* result = nullptr;
    const ember::Vec2 at = unit->getPosition();
    for (Movable* enemy : enemyUnits) {
        ember::Vec2 d = enemy->getPosition() - at;
        // A cheap test on each axis before the distance is worked out. It also limits long sight:
        // type 4, with 300000 or about 548, sees no further than 500 along one axis.
        if (std::fabs(d.x) > 500.0f || std::fabs(d.y) > 500.0f) continue;
        int64_t distance = static_cast<int64_t>(d.x * d.x + d.y * d.y);
        if (distance < unit->sightRangeSq && validTarget(unit, enemy) && distance < best &&
            !unit->unreachableTargets.contains(enemy)) {
            result = enemy;
            best = distance;
        }
    }
    if (result || unit->unitType != 40) return result;
    for (Movable* tree : neutralUnits) {
        if (tree->unitType != 44) continue;
        int64_t distance = squaredDistance(tree->getPosition(), at);
        if (distance < unit->sightRangeSq && distance < best) {
            result = tree;
            best = distance;
        }
    }
    return result;
}

// Like the search for own units, but without the unreachable list and the trees.
Movable* HelloWorld::findTargetForEnemy(Movable* enemy) {
    int64_t best = 1000000;
    Movable* result = nullptr;
    const ember::Vec2 at = enemy->getPosition();
    for (Movable* unit : ownUnits) {
        ember::Vec2 d = unit->getPosition() - at;
        if (std::fabs(d.x) > 500.0f || std::fabs(d.y) > 500.0f) continue;
        int64_t distance = static_cast<int64_t>(d.x * d.x + d.y * d.y);
        if (distance >= enemy->sightRangeSq) continue;
        // A wave attacker or hunter accepts the first unit in sight even if it cannot hit it. best
        // is left unchanged, so a valid target later in the list still replaces it.
        if ((enemy->isWaveAttacker || enemy->keepsChasing) && !result) {
            result = unit;
        } else if (validTarget(enemy, unit) && distance < best) {
            result = unit;
            best = distance;
        }
    }
    return result;
}

// Sends an enemy towards the nearest own unit it could hit, over the whole map and without regard
// to sight. It sets a destination, not a target; that is found once the enemy gets near.
void HelloWorld::targetNearestOwnUnit(Movable* enemy) {
    int best = 50000;
    Movable* nearest = nullptr;
    const ember::Vec2 at = enemy->getPosition();
    for (Movable* unit : ownUnits) {
        if (enemy->attackKind == 0 && unit->isAir) continue;
        if (unit->unitType == 44 && enemy->unitType != 40) continue;
        ember::Vec2 d = unit->getPosition() - at;
        // Adds the two axes instead of taking a root: a unit 300 and 400 away counts as 700. best
        // is on the same scale.
        int distance = static_cast<int>(std::fabs(d.x) + std::fabs(d.y));
        if (distance < best) {
            best = distance;
            nearest = unit;
        }
    }
    if (!nearest) return;
    ember::Vec2 point = nearest->getPosition();
    // A building without access points is approached at its position.
    if (nearest->isBuilding && nearest->accessPointCount > 0)
        point = nearest->accessPoints[std::rand() % nearest->accessPointCount];
    moveUnitToPoint(enemy, point);
}

// One step for each living unit. In states 0 and 2 it looks for a target, state 4 is a rest that
// runs down, and other states go straight to updateUnit. Own units act before the enemies.
void HelloWorld::updateTargets(float dt) {
    // The lists may shrink while units act (deaths): walk copies.
    std::vector<Movable*> own(ownUnits.begin(), ownUnits.end());
    for (Movable* unit : own) {
        if (unit->isDead) continue;
        if (unit->orderState == 0 || unit->orderState == 2) {
            unit->target = findTargetForOwnUnit(unit);
            if (unit->target) {
                // orderAttack clears stepTarget through moveGroup. It is saved and put back so
                // that an attack move still has its goal after the fight.
                ember::Vec2 step = unit->stepTarget;
                orderAttack(single(unit), unit->target);
                unit->stepTarget = step;
            } else if (unit->orderState == 0) {
                unit->orderState = 4;
                // Between 3.0 and 9.9, so that idle units do not all search again on the same
                // pass.
                unit->restTimer = static_cast<float>(std::rand() % 70) * 0.1f + 3.0f;
            }
        } else if (unit->orderState == 4) {
            unit->restTimer -= dt;
            if (unit->restTimer < 0.0f) unit->goIdle();
        }
        unit->updateUnit(dt);
    }
    std::vector<Movable*> enemies(enemyUnits.begin(), enemyUnits.end());
    for (Movable* enemy : enemies) {
        if (enemy->isDead) continue;
        if (enemy->orderState == 0 || enemy->orderState == 2) {
            Movable* found = findTargetForEnemy(enemy);
            enemy->target = found;
            // A target that was just given up is passed over once. lastTarget is cleared along
            // with it, so a later search may choose the same unit again.
            if (found == enemy->lastTarget) {
                enemy->target = nullptr;
                enemy->lastTarget = nullptr;
            } else if (found) {
                ember::Vec2 step = enemy->stepTarget;
                orderAttack(single(enemy), found);
                enemy->stepTarget = step;
                // Must follow orderAttack, which switches it off. callForHelp answers only for
                // victims that have it set.
                enemy->isAutoTargeting = true;
            } else if (enemy->orderState == 0) {
                enemy->orderState = 4;
                enemy->restTimer = 3.0f;
            }
        } else if (enemy->orderState == 4) {
            enemy->restTimer -= dt;
            if (enemy->restTimer < 0.0f) {
                enemy->orderState = 0;
                enemy->actionPhase = 0;
            }
        }
        // Outside network battles, an attacker of a wave that has nothing to do is sent on to the
        // nearest own unit instead of standing idle.
        if (!networkBattle && enemy->isWaveAttacker && enemy->orderState == 0 && enemy->actionPhase == 0)
            targetNearestOwnUnit(enemy);
        enemy->updateUnit(dt);
    }
}

// Hits one side within a circle whose radius is given squared. Without an attacker nothing
// happens, not even the sound, because hits need one to be judged and credited.
void HelloWorld::damageArea(const ember::Vec2& centre, int radiusSq, int damage, bool hitPlayerSide,
                            Movable* attacker) {
    if (!attacker) return;
    GameManager::getInstance()->playSound(9);
    // A copy, because onUnitDied removes units from the lists while this loop runs.
    std::vector<Movable*> victims(hitPlayerSide ? ownUnits.begin() : enemyUnits.begin(),
                                  hitPlayerSide ? ownUnits.end() : enemyUnits.end());
    int inside = 0;
    for (Movable* unit : victims) {
        if (squaredDistance(unit->getPosition(), centre) >= radiusSq) continue;
        ++inside;
        // receiveDamage answers true when the hit was fatal, and the death is then handled here.
        if (canAttack(attacker, unit) && unit->receiveDamage(damage, attacker)) onUnitDied(unit);
        // At most eleven units in the circle are looked at, and those the attacker cannot hit
        // count as well.
        if (inside >= 11) break;
    }
    // Trees of type 44 can be harmed by type 40 alone, and the limit of eleven does not apply to
    // them.
    if (attacker->unitType != 40) return;
    std::vector<Movable*> trees(neutralUnits.begin(), neutralUnits.end());
    for (Movable* tree : trees)
        if (tree->unitType == 44 && squaredDistance(tree->getPosition(), centre) < radiusSq &&
            tree->receiveDamage(damage, attacker))
            onUnitDied(tree);
}

// Takes a dead unit out of the battle: marks it, removes what is attached to it, frees its ground,
// clears it from the lists, judges defeat and starts its last animation. The order matters, since
// the defeat check and the food count must no longer find it.
void HelloWorld::onUnitDied(Movable* unit) {
    if (!unit || unit->isDead) return;
    // Set first, so that a second report of the same death returns at the top and is not counted
    // again.
    unit->isDead = true;
    // The lists and the parent let go of the unit below; this reference lasts until the release at
    // the end.
    unit->retain();
    if (unit->isEnemy) {
        ++enemiesKilled;
        if (int mission = monthlyMissionOfKill(unit->unitType))
            GameManager::getInstance()->addMonthlyEventProgress(mission, 1);
    } else if (missionType == 5 && !protectedBuildingStands()) {
        endBattle(false);
    }
    if (unit->overheadMarker) {
        unit->overheadMarker->removeFromParent();
        unit->overheadMarker = nullptr;
    }
    // A building's work label stands in the world beside it: it goes with the ruins.
    if (unit->baseTimerLabel) {
        unit->baseTimerLabel->removeFromParent();
        unit->baseTimerLabel = nullptr;
    }
    // So does its training queue, whose buttons would stand over the next building there and
    // answer taps for the fallen one.
    for (ember::ui::Button* item : unit->trainingQueue) item->removeFromParent();
    unit->trainingQueue.clear();
    if (unit->isBuilding) {
        ember::Vec2 corner = tileToPosition(unit->footprintTile.x, unit->footprintTile.y);
        // The ground is unblocked before buildWalkGrid, so that paths can cross it.
        setBlockedArea(corner, static_cast<int>(unit->footprintSize.x), static_cast<int>(unit->footprintSize.y), false);
        redrawMinimap();
        buildWalkGrid();
    }
    for (ember::Sprite* bar : {unit->energyBarFrame, unit->energyBarFill, unit->energyBarBack})
        if (bar) bar->removeFromParent();
    for (ember::Sprite* effect : unit->attachedEffects) effect->removeFromParent();
    unit->attachedEffects.clear();
    deselectUnit(unit);
    // Nobody keeps aiming at, walking to, carrying to or showing the dead unit from here on.
    unit->leaveWorld();
    for (ember::Vector<Movable*>* list :
         {&ownUnits, &enemyUnits, &fieldHeroes, &enemyFieldHeroes, &neutralUnits, &movingUnits, &recruitableUnits})
        list->eraseObject(unit);

    // Three ways to lose: no units at all; no building left after starting with some, even if
    // soldiers live; or, after starting with none, no building and no fighter. Units of attack
    // kind 2 are not fighters. An army that began without a base therefore plays on until its last
    // fighter falls.
    bool lost = ownUnits.empty();
    if (!lost) {
        bool buildingsStand = false, fighters = false;
        for (Movable* own : ownUnits) {
            if (own->isBuilding && own->hp >= 1) buildingsStand = true;
            if (own->attackKind != 2) fighters = true;
        }
        lost = !buildingsStand && (hadBuildingsAtStart || !fighters);
    }
    // A raid ends by its own rule below, with the stars it has earned.
    if (lost && !isRaid()) endBattle(false);

    // By now the unit is out of the lists, so the stopAllActions in endBattle does not reach it
    // and the animation can play.
    showDeath(unit);
    if (!unit->isEnemy) updateFoodLabel();
    updateMissions();
    unit->release();
}

// Looks for a standing type 29 building that the player cannot command. With missionType 5 the
// battle is lost once there is none.
bool HelloWorld::protectedBuildingStands() const {
    for (Movable* own : ownUnits)
        if (own->isUncommandable && own->unitType == 29 && own->hp >= 1) return true;
    return false;
}

// Chooses the last animation by type and takes the node out of the scene at its end. Nothing here
// touches the lists; onUnitDied has done that.
void HelloWorld::showDeath(Movable* unit) {
    const int type = unit->unitType;
    if (type == 30 || type == 31) {
        unit->removeFromParent();
        return;
    }
    if (unit->isBuilding || type == 3 || type == 26) {
        // The effect needs the position, so it is shown before the unit goes.
        showEffect(3, unit->getPosition(), 0.0f);
        unit->removeFromParent();
        return;
    }
    if (type == 4) {
        unit->setAnchorPoint(ember::Vec2::ZERO);
        unit->runAction(ember::Sequence::create(
            ember::EaseInOut::create(ember::MoveBy::create(0.5f, ember::Vec2(200.0f, 300.0f)), 2.0f), removeSelf(unit),
            nullptr));
        // Runs beside the flight above and turns the unit twice in its half second. The flight's
        // sequence does the removal.
        unit->runAction(ember::EaseInOut::create(ember::RotateBy::create(0.5f, 720.0f), 2.0f));
        return;
    }
    // Hunters and trees get no dead frame. A hunter is gone after 0.11 seconds, a tree fades over
    // six like the rest.
    bool look = !unit->keepsChasing && unit->getName() != "tree";
    if (look && unit->skeleton) {
        skel::SkeletonAnimation* skeleton = unit->skeleton;
        skeleton->setAnimation(0, "dead", false);
        skeleton->runAction(ember::Sequence::create(ember::DelayTime::create(3.0f), ember::FadeOut::create(3.0f),
                                                    removeSelf(unit), nullptr));
    } else if (look) {
        std::string frame = unit->getName() + "Dead.png";
        if (type == 0) frame = "workerDead.png";
        if (type == 23) frame = "orcAxeDead.png";
        if (type == 24) frame = "orcSpearDead.png";
        if (type == 45) frame = "goblinDead.png";
        // If the sheet has no such frame, the unit fades with the one it last showed.
        if (ember::SpriteFrame* dead = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame))
            unit->setSpriteFrame(dead);
    }
    // Must come before the sequence below, which it would otherwise stop, and the unit would not
    // be removed.
    unit->stopAllActions();
    float wait = unit->keepsChasing ? 0.01f : 3.0f;
    float fade = unit->keepsChasing ? 0.1f : 3.0f;
    unit->runAction(ember::Sequence::create(ember::DelayTime::create(wait), ember::FadeOut::create(fade),
                                            removeSelf(unit), nullptr));
    // Far below the orders of living units, which come from their place on the map, so that they
    // walk over the body.
    unit->setLocalZOrder(-100000);
}

// Removes an outline in progress, its cancel button and the selection, so that no command is left
// open over the result.
void HelloWorld::closeBattleMenus() {
    if (placementGhost) placementGhost->removeFromParent();
    placementGhost = nullptr;
    if (hud) hud->removeCancelBuildingButton();
    clearSelection();
}

// Stops the battle once and reports the outcome. Several deaths in one pass may call it, and the
// first call decides whether the battle counts as won.
void HelloWorld::endBattle(bool won) {
    if (battleEnded) return;
    battleEnded = true;
    closeBattleMenus();
    // Stops later ticks but not the pass now running, which is why updateWorld tests battleEnded
    // after the units have acted.
    unschedule(EMBER_SCHEDULE_SELECTOR(HelloWorld::tick));
    for (ember::Vector<Movable*>* list : {&enemyUnits, &ownUnits, &neutralUnits, &recruitableUnits})
        for (Movable* unit : *list) {
            unit->stopAllActions();
            unit->unscheduleAllCallbacks();
        }
    for (Movable* enemy : enemyUnits) enemy->pause();
    // Set on a defeat alone; updateWorld then returns early and moves nobody.
    combatFrozen = !won;
    if (networkBattle) {
        MultiplayManager* peer = MultiplayManager::getInstance();
        // Only this game knows all its buildings (its workers' too): its loss is its word.
        if (!won) peer->sendLoss();
        // The tick no longer sends the batch: the reports that ended the battle go out now.
        peer->sendQueuedNow();
    }
    GameManager* manager = GameManager::getInstance();
    // Raids show their own result.
    if (hud && manager->gameMode != -3 && manager->gameMode != -4) hud->showBattleEndResult(won);
    MultiplayManager* peer = MultiplayManager::getInstance();
    if (networkBattle && peer->quitSent) {
        // A battle this side quit is over for the link too: once its result is shown, the opponent
        // the match found is forgotten.
        peer->quitSent = false;
        peer->disconnect();
        peer->enemyName.clear();
        peer->enemyTrophy = -1;
        peer->enemyRace = -1;
        peer->gameStartReceived = false;
        peer->secondGameStart = false;
    }
    // What follows marks daily missions, which need a win. The branches exclude one another, so a
    // battle marks one mission at most, and an arena battle is tested first.
    if (!won) return;
    ember::UserDefault* store = ember::UserDefault::getInstance();
    if (manager->isColosseum) {
        manager->isColosseum = false;
        recordArenaResult();
        store->setIntegerForKey("KEY_DAILY_MISSION_ARENA", 1);
    } else if (manager->gameMode == -4) {
        store->setIntegerForKey("KEY_DAILY_MISSION_LOCAL_BATTLE", 1);
    } else if (manager->gameMode == -3) {
        store->setIntegerForKey("KEY_DAILY_MISSION_NETWORK_BATTLE", 1);
    } else if (manager->dailyMissionBattle || stageIndex == manager->getNextStage()) {
        store->setIntegerForKey("KEY_DAILY_MISSION_CAMPAIGN", 1);
        manager->dailyMissionBattle = false;
    }
}

// Counts the food in use again and shifts the cap by the change in what reinforcements brought. If
// they brought 4 before and now 2, the cap falls by 2. Units the player cannot command are left
// out.
void HelloWorld::updateFoodLabel() {
    if (GameManager::getInstance()->stageIndex == -1) return;
    foodUsed = 0;
    int brought = 0;
    for (Movable* unit : ownUnits) {
        if (unit->isUncommandable) continue;
        foodUsed += GameManager::getFoodCost(unit->unitType);
        if (unit->bringsOwnFood) brought += GameManager::getFoodCost(unit->unitType);
    }
    // What the reinforcements brought goes with them.
    foodCap += brought - broughtFood;
    broughtFood = brought;
    showFood();
}

// Builds the cap from nothing rather than adjusting it. It sets broughtFood as well, so that the
// next updateFoodLabel finds no difference to add a second time.
void HelloWorld::updateFoodCapacity() {
    if (GameManager::getInstance()->stageIndex == -1) return;
    int supply = 0, brought = 0;
    for (Movable* unit : ownUnits) {
        if (unit->isUncommandable) continue;
        if (unit->bringsOwnFood) brought += GameManager::getFoodCost(unit->unitType);
        // Buildings that are not active supply nothing. The line stands after the reinforcements'
        // food, which counts either way.
        if (!unit->isActive) continue;
        if (unit->unitType == 7 || unit->unitType == 46) supply += 6;
        if (unit->unitType == 9) supply += 7;
    }
    broughtFood = brought;
    // The limit of 100 holds for supply from buildings, and brought food comes on top. One type 7
    // and two type 9 supply 6 + 14 = 20.
    foodCap = std::min(supply, 100) + brought;
    showFood();
    updateMissions();
}

// Takes a world point. The visible area is widened by 150 screen units at the left and bottom and
// by 50 at the right and top, and then divided by the scale.
bool HelloWorld::isNearScreen(const ember::Vec2& point) const {
    float x = getPositionX(), y = getPositionY(), z = getScale();
    ember::Rect area((-x - 150.0f) / z, (-y - 150.0f) / z, (visibleSize.width + 200.0f) / z,
                     (visibleSize.height + 200.0f) / z);
    return point.x >= area.getMinX() && point.x <= area.getMaxX() && point.y >= area.getMinY() &&
           point.y <= area.getMaxY();
}

void HelloWorld::refreshOnScreenFlags() {
    // For other battle types the flags stay as they are.
    if (battleType != 0 && battleType != 3) return;
    for (const ember::Vector<Movable*>* list : {&neutralUnits, &ownUnits, &enemyUnits})
        for (Movable* unit : *list) {
            unit->shownFlag = isNearScreen(unit->getPosition());
            unit->refreshVisibility();
        }
}

// Runs its work about once a second. The timer restarts at a full second, so time past the mark is
// not carried over. A waiting custom map text is parsed here too.
void HelloWorld::runSecondTimer(float dt) {
    secondTimer -= dt;
    if (secondTimer > 0.0f) return;
    secondTimer = 1.0f;
    refreshOnScreenFlags();
    if (!GameManager::getInstance()->customMapText.empty()) parseCustomMap();
}

// Fog and minimap have separate timers, since both are costly to redraw and need not follow each
// pass.
void HelloWorld::runHalfSecondTimers(float dt) {
    fogTimer -= dt;
    if (fogTimer < 0.0f) {
        fogTimer = 0.5f;
        updateFog();
    }
    minimapTimer -= dt;
    if (minimapTimer < 0.0f) {
        minimapTimer = 0.5f;
        redrawMinimapUnits();
    }
}

void HelloWorld::spawnSupport() {
    if (pendingSupport < 0) return;
    int kind = pendingSupport;
    // Cleared before the checks below, so one request is handled once, even if it places nothing.
    pendingSupport = -1;
    int count = static_cast<int>(supportPoints->count());
    // A map with fewer support points stacks the rest on its last one; none places nothing.
    if (count == 0 || kind < 4 || kind > 6) return;
    // Stages 12 to 24 get the other set of types for the same request.
    bool orcs = stageIndex >= 12 && stageIndex <= 24;
    // With two support points, request 3 becomes min(3, 1) and lands on the second. bringsOwnFood
    // lets the food methods raise the cap by what the unit costs.
    auto spawn = [&](int type, int point) {
        ember::Vec2 at = supportPoints->getControlPointAtIndex(std::min(point, count - 1));
        if (EnemyBase* unit = createUnit(type, 0, false, at, GameManager::getUnitName(type), 1, "workerAxeStand1.png"))
            unit->bringsOwnFood = true;
    };
    if (kind == 4) {
        for (int i = 0; i < 4; ++i) spawn(orcs ? 45 : 0, i);
    } else if (kind == 5) {
        for (int i = 0; i < 3; ++i) {
            spawn(orcs ? 25 : 1, i);
            spawn(orcs ? 26 : 2, i + 3);
        }
    } else {
        spawn(orcs ? 27 : 3, 0);
        spawn(orcs ? 40 : 4, 1);
    }
}

// Admits one hero for each pass outside the arena while fewer than six are in the field, so places
// left by the fallen are filled again.
void HelloWorld::admitReserveHero() {
    if (fieldHeroes.size() >= 6) return;
    Movable* hero = bringInReserveHero(fieldHeroes, reserveHeroes);
    if (!hero) return;
    hero->setLocalZOrder(static_cast<int>(-hero->getBoundingBox().getMinY()));
    if (hero->skeleton) hero->skeleton->setLocalZOrder(static_cast<int>(-hero->skeleton->getBoundingBox().getMinY()));
    showEffect(2, hero->getPosition(), 0.0f);
}

// Takes the first hero in reserve, or returns null when none is left. The lists are parameters, so
// the same steps work for either side.
Movable* HelloWorld::bringInReserveHero(ember::Vector<Movable*>& field, ember::Vector<Movable*>& reserve) {
    if (reserve.empty()) return nullptr;
    Movable* hero = reserve.at(0);
    // Between leaving the reserve and joining the other lists, the hero may have no other owner.
    hero->retain();
    reserve.erase(0);
    newUnits.pushBack(hero);
    field.pushBack(hero);
    hero->setVisible(true);
    if (hero->skeleton) hero->skeleton->setVisible(true);
    // The lists hold the hero now.
    hero->release();
    return hero;
}

void HelloWorld::openScheduledGates() {
    if (GameManager::getInstance()->isColosseum) return;
    // A block of tiles, both ends included, that opens in one stage. It needs the phase before it
    // and more than the given number of seconds of battle.
    struct Gate {
        int stage, phase;
        float after;
        int x0, x1, y0, y1;
    };
    static const Gate kGates[] = {
        {3, -1, 240, 28, 28, 12, 18}, {3, 0, 420, 13, 20, 31, 31}, {3, 1, 600, 41, 41, 12, 18},
        {3, 2, 780, 13, 20, 39, 39},  {3, 3, 960, 30, 30, 57, 60}, {4, -1, 720, 8, 13, 17, 17},
        {4, 0, 780, 57, 60, 16, 16},  {5, -1, 660, 11, 16, 9, 9},  {5, 0, 480, 40, 40, 8, 11},
        {5, 1, 480, 33, 38, 32, 32},
    };
    for (const Gate& gate : kGates) {
        // Phases open strictly in turn. In stage 5 the first waits for 660 seconds; the next two
        // ask for 480, which has passed by then, so they follow at the next checks, each more than
        // ten seconds later.
        if (gate.stage != stageIndex || gate.phase != gatePhase || !(elapsedTime > gate.after)) continue;
        for (int x = gate.x0; x <= gate.x1; ++x)
            for (int y = gate.y0; y <= gate.y1; ++y)
                setTileGidChecked(decoLayer, 0, {static_cast<float>(x), static_cast<float>(y)});
        // Once, after the whole block is cleared. The hunters are sent off after it, so that their
        // way can lead through the gap.
        buildWalkGrid();
        releaseHunters();
        ++gatePhase;
        // Leaving here keeps it to one gate for each call. Otherwise the raised phase could match
        // the next row at once.
        return;
    }
}

// Sends the units marked keepsChasing towards the player; updateWorld does the same for wave
// attackers when they arrive.
void HelloWorld::releaseHunters() {
    for (Movable* enemy : enemyUnits)
        if (enemy->keepsChasing) targetNearestOwnUnit(enemy);
}

// Raises the pressure at difficulty 1. While the player owns a type 7 building, timed waves are
// copied from enemy units. If there is none when a wave is due, the enemies are strengthened once
// and this stops for good.
void HelloWorld::updateHellEscalation(float dt) {
    if (hellDone) return;
    // The opening is the player's to build a barracks in: the waves' clock starts after it.
    if (!(elapsedTime > kHellOpeningSeconds)) return;
    hellTimer += dt;
    // The wait grows with the level: 30 seconds up to level 1, 60 up to 4, 90 up to 9, 180 up to
    // 19, then 300.
    float threshold = hellLevel <= 1    ? 30.0f
                      : hellLevel <= 4  ? 60.0f
                      : hellLevel <= 9  ? 90.0f
                      : hellLevel <= 19 ? 180.0f
                                        : 300.0f;
    if (!(hellTimer > threshold)) return;
    hellTimer = 0.0f;
    // Counts up to 25 and then starts again at 1, with its short wait.
    hellLevel = hellLevel > 24 ? 1 : hellLevel + 1;
    bool castle = false;
    for (Movable* own : ownUnits) castle |= own->unitType == 7;
    if (castle) {
        std::vector<Movable*> enemies(enemyUnits.begin(), enemyUnits.end());
        // Copies are made of the camps' own units, never of one already on its way (it may stand at
        // the player's walls, and its copy would appear there); a wave is small, and none comes while
        // the earlier ones are still out: the player who holds the walls can grow.
        int out = 0;
        for (Movable* enemy : enemies) out += enemy->isWaveAttacker && enemy->hp > 0;
        // The smallest of three limits: at level 5 with 6 attackers still out it is min(5, 3, 2) =
        // 2. The inner max keeps it from going below zero.
        const int wave = std::min({hellLevel, kHellWaveMost, std::max(0, kHellAttackersMost - out)});
        int made = 0;
        for (Movable* enemy : enemies) {
            if (made >= wave) break;
            if (enemy->isBuilding || enemy->isWaveAttacker || enemy->hp <= 0) continue;
            EnemyBase* copy = createUnit(enemy->unitType, enemy->side, false, enemy->getPosition(),
                                         GameManager::getUnitName(enemy->unitType), 1, "workerAxeStand1.png");
            // createUnit has only queued the copy. updateWorld sees this mark when it empties
            // newUnits on its next pass, and sends the copy towards the player.
            copy->isWaveAttacker = true;
            ++made;
        }
        return;
    }
    for (Movable* enemy : enemyUnits)
        if (enemy->getScale() == 1.0f) {
            enemy->setScale(1.5f);
            enemy->maxHp = static_cast<int32_t>(static_cast<float>(enemy->maxHp) * 1.5f);
            enemy->hp = enemy->maxHp;
        }
    hellDone = true;
}

void HelloWorld::placeMinimapCameraRect() {
    // The world points on screen, drawn as the minimap draws every world point: scaled, then
    // shifted by the offset alone.
    const ember::Vec2 layer = getPosition();
    // With the layer at x -400, zoom 2 and a view 960 wide, the world seen starts at 200 and is
    // 480 wide; at minimapScale 0.1 that is drawn 20 from the offset and 48 wide.
    visibleWorldRect =
        ember::Rect(-layer.x / zoom, -layer.y / zoom, visibleSize.width / zoom, visibleSize.height / zoom);
    minimapCameraRect = ember::Rect(
        minimapOffset + visibleWorldRect.origin * minimapScale,
        ember::Size(visibleWorldRect.size.width * minimapScale, visibleWorldRect.size.height * minimapScale));
}

// Returns the nearest layer position that shows no ground outside the map. For a map 2000 wide in
// a view of 960, x runs from -1040 to 0; for one 500 wide, both sides meet at 230.
ember::Vec2 HelloWorld::keptOnMap(const ember::Vec2& position) const {
    const ember::Size map(50.0f * mapSizeInTiles.width * zoom, 50.0f * mapSizeInTiles.height * zoom);
    // A map narrower than the view stands in its middle.
    auto fit = [](float v, float lo, float hi) { return hi < lo ? (lo + hi) / 2.0f : std::max(lo, std::min(v, hi)); };
    return ember::Vec2(fit(position.x, visibleSize.width - map.width, 0.0f),
                       fit(position.y, visibleSize.height - map.height, 0.0f));
}

// Limits the position in the caller's variable and then moves the layer. Unlike keptOnMap it
// allows 500 past each edge, so with a map 2000 wide and a view of 960, x runs from -1540 to 500.
void HelloWorld::scrollTo(ember::Vec2& position) {
    if (isHeroArena(battleType)) return;
    position.x = std::min(position.x, 500.0f);
    position.y = std::min(position.y, 500.0f);
    position.x = std::max(position.x, visibleSize.width - 50.0f * mapSizeInTiles.width * zoom - 500.0f);
    position.y = std::max(position.y, visibleSize.height - 50.0f * mapSizeInTiles.height * zoom - 500.0f);
    setPosition(position);
    if (GameManager::getInstance()->stageIndex != -1) {
        // What follows depends on the layer's position and must come after setPosition: the
        // minimap frame, the visibility flags, the outline and the radial menu.
        placeMinimapCameraRect();
        redrawMinimapUnits();
    }
    refreshOnScreenFlags();
    showPlacementGhostOnHud();
    if (hud) hud->keepRadialMenuInView();
}

// One step of the battle. Support, reserve heroes and draw order are handled even while the battle
// is paused; clocks, targets and movement come after that test.
void HelloWorld::updateWorld(float dt) {
    const bool heroArena = isHeroArena(battleType);
    if (heroArena) {
        updateHeroArena(dt);
        if (hud && hud->arenaCountdownLeft() > 1.0f) return;
    } else {
        admitReserveHero();
    }
    spawnSupport();
    for (const ember::Vector<Movable*>* list : {&ownUnits, &enemyUnits})
        for (Movable* unit : *list) {
            // Units that have finished their path keep the order they last had.
            if (unit->pathDone) continue;
            setDrawOrder(unit, unit->isAir ? 10 : static_cast<int>(-unit->getBoundingBox().getMinY()));
        }
    if (combatFrozen || paused || storyRunning) return;
    // The win is acted on at the start of a pass, before units are walked, and not in the place
    // that set the flag.
    if (wonFlag) {
        endBattle(true);
        return;
    }
    if (unitDoubleTapTimer > 0.0f) unitDoubleTapTimer -= dt;
    if (groundDoubleTapTimer > 0.0f) groundDoubleTapTimer -= dt;
    elapsedTime += dt;
    if (GameManager::getInstance()->stageIndex != -1) {
        if (elapsedTime > missionCheckMark + 60.0f) {
            missionCheckMark = elapsedTime;
            updateMissions();
        }
        // clockSecond holds whole seconds, so the label is written about once a second and not on
        // each pass.
        if (elapsedTime > static_cast<float>(clockSecond) + 1.0f) {
            clockSecond = static_cast<int>(elapsedTime);
            // A raid's clock shows the time the raider has left.
            const int shown = isRaid() ? std::max(0, static_cast<int>(kRaidSeconds) - clockSecond) : clockSecond;
            if (hud && hud->battleTimeLabel) hud->battleTimeLabel->setString(GameManager::formatTimeLeft(shown));
        }
    }
    if (isRaid() && !battleEnded) {
        bool deckGone = hud && hud->soldiersPlaced && ownUnits.empty();
        // Soldiers just placed wait in newUnits for a pass. Without this check the raid would end
        // before they reach ownUnits.
        for (Movable* unit : newUnits)
            if (unit->side == 0) deckGone = false;
        if (deckGone || elapsedTime >= kRaidSeconds) {
            updateMissions();
            endRaid();
            return;
        }
    }
    if (GameManager::getInstance()->stageIndex != -1 && elapsedTime > static_cast<float>(gateCheckMark) + 10.0f) {
        gateCheckMark = static_cast<int>(elapsedTime);
        openScheduledGates();
    }
    // The tile at the layer's corner acts as a switch: filled, the cover turns translucent; empty,
    // it is opaque again. The flag limits the work to a change.
    if (coverLayer) {
        bool covered = coverLayer->getTileGIDAt(ember::Vec2::ZERO) != 0;
        if (covered && !coverTranslucent) {
            setCoverOpacity(167);
            coverTranslucent = true;
        } else if (!covered && coverTranslucent) {
            setCoverOpacity(255);
            coverTranslucent = false;
        }
    }
    // The layer moves against the view, so scrolling right passes a negative dx. With the limit at
    // -1040, a view at -1030 goes to -1040, and one already at -1100 stays there.
    auto edge = [this](bool flag, float dx, float dy) {
        if (!flag) return;
        ember::Vec2 at = getPosition() + ember::Vec2(dx, dy);
        float lowX = visibleSize.width - 50.0f * mapSizeInTiles.width * zoom;
        float lowY = visibleSize.height - 50.0f * mapSizeInTiles.height * zoom;
        // It stops at the map's edge, but never pulls back a view that stands past it (as a
        // stage's start may): scrolling moves only the way it scrolls.
        const ember::Vec2 from = getPosition();
        at.x = dx > 0.0f ? std::min(at.x, std::max(from.x, 0.0f))
                         : (dx < 0.0f ? std::max(at.x, std::min(from.x, lowX)) : at.x);
        at.y = dy > 0.0f ? std::min(at.y, std::max(from.y, 0.0f))
                         : (dy < 0.0f ? std::max(at.y, std::min(from.y, lowY)) : at.y);
        scrollTo(at);
    };
    edge(scrollUp, 0.0f, -30.0f);
    edge(scrollDown, 0.0f, 30.0f);
    edge(scrollLeft, 30.0f, 0.0f);
    edge(scrollRight, -30.0f, 0.0f);
    if (debugDraw) debugDraw->clear();
    // The clocks above have used the full time. Targets, movement and the timers below get 0.03 at
    // most, so a slow frame cannot carry a unit far in one step.
    dt = std::min(dt, 0.03f);

    updateTargets(dt);

    // Hands new units to the list of their side. It runs after updateTargets, so a new unit
    // chooses its first target on the next pass.
    for (Movable* unit : newUnits) {
        if (unit->isEnemy) {
            enemyUnits.pushBack(unit);
            // A new wave attacker starts walking at once, though its goal may be far out of its
            // sight.
            if (unit->isWaveAttacker) targetNearestOwnUnit(unit);
        } else if (unit->side == 3) {
            recruitableUnits.pushBack(unit);
        } else if (unit->side == 2) {
            neutralUnits.pushBack(unit);
        }
        if (unit->side == 0) {
            ownUnits.pushBack(unit);
            // Must follow the pushBack, since both methods count what is in ownUnits.
            updateFoodLabel();
            updateFoodCapacity();
            unit->setLocalZOrder(unit->isBuilding ? static_cast<int>(-unit->getPositionY())
                                                  : static_cast<int>(-unit->getBoundingBox().getMinY()));
        }
        if (unit->level >= 1 && !unit->isBuilding) addLevelBadge(unit);
        if (heroArena) {
            const ember::Vec2 origin = tileMap ? tileMap->getPosition() : ember::Vec2::ZERO;
            moveUnitToPoint(unit, origin + ember::Vec2(1025.0f, (mapSizeInTiles.height - 19.0f) * 50.0f));
        }
        // Units reach the battle at half the speed they were created with: 650 becomes 325.
        unit->speed /= 2;
    }
    // A neutral unit joins the player when an own unit comes within about 354, the root of 125000.
    // One still at the zero point is passed over.
    for (Movable* recruit : recruitableUnits) {
        if (recruit->getPosition() == ember::Vec2::ZERO) continue;
        bool near = false;
        for (Movable* own : ownUnits)
            if (squaredDistance(own->getPosition(), recruit->getPosition()) < 125000) near = true;
        if (!near) continue;
        recruit->blinkSelectionCircle();
        // Holds the recruit while it changes from one list to the other.
        recruit->retain();
        recruitableUnits.eraseObject(recruit);
        ownUnits.pushBack(recruit);
        recruit->side = 0;
        recruit->release();
        // The list being walked has just lost an entry, so the loop must end. Other recruits
        // follow on later passes.
        break;
    }
    newUnits.clear();
    if (!combatFrozen)
        for (Movable* unit : movingUnits)
            if (!unit->frozen) unit->updateMovement(dt);
    // Acting units may have ended the battle during this pass; the fog, the minimap and new waves
    // are then left out.
    if (battleEnded) return;
    runSecondTimer(dt);
    runHalfSecondTimers(dt);
    if (difficulty == 1) updateHellEscalation(dt);
}

// A network battle goes through tickLockstep, and others run updateWorld directly, several times
// for a higher game speed.
void HelloWorld::tick(float dt) {
    if (networkBattle) {
        // The opponent's clock runs unscaled: a time scale of this side must not change the battle.
        const float scale = getScheduler() ? getScheduler()->getTimeScale() : 1.0f;
        // At a time scale of 2, a dt of 0.032 goes in as 0.016. A scale of 0 would divide by zero,
        // so dt then passes unchanged.
        tickLockstep(scale > 0.0f ? dt / scale : dt);
        return;
    }
    int n = gameSpeed;
    // Higher speed means more steps, not longer ones. At speed 3, a slow frame of 0.05 runs three
    // steps of 0.033.
    if (n > 1 && dt > 0.033f) dt = 0.033f;
    for (int i = 0; i < n; ++i) updateWorld(dt);
}

// The counterpart of the unschedule in endBattle; without it the battle stands still.
void HelloWorld::scheduleTick() { schedule(EMBER_SCHEDULE_SELECTOR(HelloWorld::tick)); }

// Has no effect in a network battle, where the other side would play on. What is paused here must
// be resumed in resumeGame, so a change to one belongs in both.
void HelloWorld::pauseGame() {
    if (networkBattle) return;
    for (Movable* enemy : enemyUnits) enemy->pause();
    for (ember::Vector<Movable*>* list : {&ownUnits, &enemyUnits})
        for (Movable* unit : *list) unit->pauseTimers();
    // The player's buildings train on their own timers, swings land by actions and shots fly
    // by actions: all of them wait with the battle, not only the enemy's side.
    for (Movable* own : ownUnits) own->pause();
    if (unitNode)
        for (ember::Node* child : unitNode->getChildren())
            if (isShotInFlight(child)) child->pause();
    // updateWorld reads this flag and stops before its clocks and units, though tick itself goes
    // on running.
    paused = true;
}

// Undoes pauseGame in the same order, and lowers the flag last.
void HelloWorld::resumeGame() {
    for (Movable* enemy : enemyUnits) enemy->resume();
    for (ember::Vector<Movable*>* list : {&ownUnits, &enemyUnits})
        for (Movable* unit : *list) unit->resumeTimers();
    for (Movable* own : ownUnits) own->resume();
    if (unitNode)
        for (ember::Node* child : unitNode->getChildren())
            if (isShotInFlight(child)) child->resume();
    paused = false;
}

// Shots have no mark of their own. One is recognised as an untargetable Movable that stands in
// none of the four unit lists; a real unit that is untargetable is kept out by its list. Other
// nodes fail the cast.
bool HelloWorld::isShotInFlight(ember::Node* node) const {
    auto* shot = dynamic_cast<Movable*>(node);
    return shot && shot->untargetable && !ownUnits.contains(shot) && !enemyUnits.contains(shot) &&
           !neutralUnits.contains(shot) && !recruitableUnits.contains(shot);
}
