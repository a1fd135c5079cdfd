/*
 * Runs a worker's trips between a gold mine or a tree and the building that takes the load.
 * goMineGold and goCutTree set the job flags, target and destination; updateGathering then picks
 * the next step from those flags, the load carried and what the worker touches. Digging ends in
 * leaveMine, and chopping in chopTreeTick, which a delayed action calls. Both load the worker and
 * send it to a dropOff when one is found. Delivery clears the load and starts another trip if
 * there is still a source.
 */
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/Movable.h"
#include "game/battle/internal/MovableShared.h"
#include "game/server/MultiplayManager.h"
#include "game/shell/GameManager.h"

namespace {

bool touches(Movable* a, Movable* b) { return a->getTouchRect().intersectsRect(b->getTouchRect()); }

} // namespace

// Called again after a delivery with the mine just worked, so a null or exhausted mine ends the
// job here. The 3.0 in miningTimer is spent only while insideMine is set, so the walk costs none
// of it.
void Movable::goMineGold(Movable* goldMine) {
    if (!goldMine || goldMine->hp <= 0) {
        miningAssigned = false;
        goIdle();
        return;
    }
    miningAssigned = true;
    choppingAssigned = false;
    moveDirect = true;
    orderState = 5;
    actionPhase = 0;
    activeDestination = ember::Vec2::ZERO;
    target = goldMine;
    destination = goldMine->getNearestAccessPoint(getPosition());
    mine = goldMine;
    miningTimer = 3.0f;
}

// Takes the result of a tree search directly: null means none was found, and clearing
// choppingAssigned stops updateGathering from searching again. With attackCooldown at zero, the
// first update at the tree starts a swing without waiting.
void Movable::goCutTree(Movable* nextOne) {
    tree = nextOne;
    if (!nextOne) {
        ember::logDebug("tree is null");
        choppingAssigned = false;
        goIdle();
        return;
    }
    attackCooldown = 0.0f;
    choppingAssigned = true;
    miningAssigned = false;
    orderState = 6;
    actionPhase = 0;
    activeDestination = ember::Vec2::ZERO;
    target = nextOne;
    destination = nextOne->getNearestAccessPoint(getPosition());
}

void Movable::playWoodHitSound() {
    HelloWorld* w = world();
    // Chopping off screen is heard only faintly.
    GameManager::getInstance()->playSound(3, w && w->isNearScreen(getPosition()) ? 1.0f : 0.1f);
}

// The mining block returns in every case, so the chopping steps are reached only without
// miningAssigned. False comes back when no step applied, but also after a gold delivery or a
// switch to another tree.
bool Movable::updateGathering(float dt) {
    HelloWorld* w = world();
    if (!w) return false;
    if (miningAssigned) {
        if (insideMine) {
            miningTimer -= dt;
            if (miningTimer >= 0.0f) return true;
            leaveMine();
            return true;
        }
        if (carryingGold && dropOff && touches(this, dropOff)) {
            // The 40 credited here matches the damage leaveMine deals to the mine for one load.
            if (!isEnemy) w->addGold(40);
            attackKind = 0;
            carryingGold = false;
            deliveredFlag = true;
            animationName = getName();
            goMineGold(mine);
            setAnimationState(1);
            return false;
        }
        if (!carryingGold && mine && touches(this, mine)) {
            if (mine->hp < 1) {
                goIdle();
                setVisible(true);
                untargetable = miningAssigned = choppingAssigned = false;
                mine = nullptr;
                return true;
            }
            // Off-screen units are hidden too, so visibility cannot tell whether it is inside yet.
            if (!insideMine) {
                setVisible(false);
                // goIdle resets orderState to 0, so the 5 must be written after it. miningAssigned
                // is still true at this point, which makes goIdle return before its side step.
                goIdle();
                insideMine = true;
                untargetable = true;
                attackKind = 2;
                orderState = 5;
                deliveredFlag = false;
                w->deselectUnit(this);
                // The mine's tag counts the workers inside. A tag of 0 or less means empty, so the
                // first worker sets it to 0, swaps the picture and raises it to 1; a second worker
                // only raises it to 2.
                if (mine->getTag() <= 0) {
                    mine->setTag(0);
                    mine->setSpriteFrame("mine1.png");
                }
                mine->setTag(mine->getTag() + 1);
            }
            return true;
        }
        return false;
    }
    // The tree it was sent to was felled by another: on to the nearest free one.
    if (choppingAssigned && !carryingWood && !tree) {
        goCutTree(w->findNearestFreeTree(getPosition(), excludedTrees));
        return false;
    }
    if (choppingAssigned && !carryingWood && tree && touches(this, tree)) {
        animationName = getName();
        attackCooldown -= dt;
        if (attackCooldown < 0.0f) {
            attackCooldown = attackInterval;
            setAnimationState(2);
            actionPhase = 3;
            if (facesTarget) setFacingRight(tree->getPositionX() > getPositionX());
            // The blow lands hitDelay after the swing starts, while the sound has its own fixed
            // delay. chopTreeTick puts actionPhase back from 3 to 0.
            runAction(ember::Sequence::create(ember::DelayTime::create(hitDelay),
                                              ember::CallFunc::create([this]() { chopTreeTick(); }), nullptr));
            runAction(ember::Sequence::create(ember::DelayTime::create(0.26f),
                                              ember::CallFunc::create([this]() { playWoodHitSound(); }), nullptr));
        }
        return true;
    }
    if (choppingAssigned && carryingWood && dropOff && touches(this, dropOff)) {
        carryingWood = false;
        goIdle();
        animationName = getName();
        setAnimationState(0);
        if (!isEnemy) w->addLumber(40);
        // nextTree was picked when the last tree fell and may have been cut during the walk home,
        // so its hp is checked again. goCutTree must follow goIdle, which can clear
        // choppingAssigned.
        Movable* next = nextTree;
        nextTree = nullptr;
        if (!next || next->hp < 1) next = w->findNearestFreeTree(getPosition(), excludedTrees);
        if (next) goCutTree(next);
        return true;
    }
    return false;
}

void Movable::leaveMine() {
    HelloWorld* w = world();
    // A mine that died while the worker was inside yields no gold: the worker reappears and gives
    // up the job.
    if (!mine || mine->hp < 1) {
        goIdle();
        setVisible(true);
        untargetable = miningAssigned = insideMine = false;
        return;
    }
    Movable* goldMine = mine;
    // Holds the mine through receiveDamage and onUnitDied, since it may be used again before the
    // release at the end.
    goldMine->retain();
    if (goldMine->receiveDamage(40, this)) {
        // The world takes the dead mine away; the worker keeps the gold it dug.
        if (w) w->onUnitDied(goldMine);
        mine = nullptr;
    }
    carryingGold = true;
    setVisible(true);
    insideMine = false;
    untargetable = false;
    // setAnimationState appends its suffix to this name, so a sprite unit called Miner would run
    // with MinerGoldRun.
    animationName = getName() + "Gold";
    EnemyBase* castle = w ? w->findNearestCastle(getPosition(), isEnemy) : nullptr;
    if (castle && mine) {
        dropOff = target = castle;
        activeDestination = ember::Vec2::ZERO;
        destination = castle->getNearestAccessPoint(getPosition());
        orderState = 5;
        actionPhase = 0;
        // With two workers inside, the first to leave lowers the tag from 2 to 1 and the picture
        // stays; the second lowers it to 0 and brings back mine.png.
        int inside = goldMine->getTag();
        goldMine->setTag(inside - 1);
        if (inside == 1) goldMine->setSpriteFrame("mine.png");
    } else {
        goIdle();
    }
    goldMine->release();
}

void Movable::chopTreeTick() {
    HelloWorld* w = world();
    // A swing still under way when the tree fell lands on the walk home: it leaves that alone.
    if (!tree || !w) return;
    actionPhase = 0;
    if (tree->hp < 1) {
        goCutTree(w->findNearestFreeTree(getPosition(), excludedTrees));
        return;
    }
    excludedTrees.clear();
    tree->hp -= attack;
    // In a network battle an enemy worker cannot fell the tree here: 5 hp hit for 10 gives -5,
    // which is raised to 1, and the next line returns. Other workers do fell it and report that
    // through sendTreeFelled below.
    if (w->networkBattle && isEnemy && tree->hp < 1) tree->hp = 1;
    if (tree->hp >= 1) return;

    Movable* felled = tree;
    // The felled tree is taken out of neutralUnits but still needed by fellTree and for its
    // unitId, so this reference is kept until both are done.
    felled->retain();
    carryingWood = true;
    EnemyBase* home = w->findNearestDropOff(getPosition(), isEnemy);
    animationName = getName() + "Wood";
    w->neutralUnits.eraseObject(felled);
    if (home) {
        dropOff = home;
        setTargetUnit(home);
        ember::logDebug("tank pos: %f, %f", home->getPositionX(), home->getPositionY());
        orderState = 6;
        choppingAssigned = true;
        nextTree = w->findNearestFreeTree(getPosition(), excludedTrees);
    } else {
        setAnimationState(0);
    }
    w->fellTree(felled, this);
    if (w->networkBattle)
        MultiplayManager::getInstance()->sendTreeFelled(felled->unitId, unitId, static_cast<int32_t>(getPositionX()),
                                                        static_cast<int32_t>(getPositionY()), home ? home->unitId : -1);
    tree = nullptr;
    felled->release();
}
