/*
 * Takes a felled tree out of the battle and applies a felling reported by the opponent.
 * applyTreeFelled finds the tree and the worker by id, brings the worker in line with the message
 * if the reported place is near enough, and then hands both to fellTree. fellTree frees the ground
 * at once, while the trunk stays on screen until it has faded.
 */
#include <cstdlib>
#include <string>

#include "ember/core/Log.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "game/battle/HelloWorld.h"

namespace {

// A worker fells a tree standing beside it: where the opponent says its worker stood is taken
// only this near the tree.
constexpr float kBesideTree = 250.0f;
// Far placements logged one by one in a battle; the rest are counted.
constexpr int kFarPlacementsLogged = 5;

// Returns null when no unit in the list has the id; ids are looked up within one list.
Movable* findById(const ember::Vector<Movable*>& list, int id) {
    for (Movable* unit : list)
        if (unit->unitId == id) return unit;
    return nullptr;
}

} // namespace

void HelloWorld::fellTree(Movable* tree, Movable* worker) {
    // The workers still walking to it look for another tree.
    tree->leaveWorld();
    // The tile is cleared before buildWalkGrid, so that the new grid can count the ground as open.
    if (decoLayer) setTileGidChecked(decoLayer, 0, tileAtPosition(tree->getPosition()));
    buildWalkGrid();
    redrawMinimap();
    tree->setSpriteFrame("treeTrunk" + std::to_string(std::rand() % 3) + ".png");
    // Puts the trunk behind the worker: with the worker's lower edge at 300 the trunk gets -400.
    if (worker) tree->setLocalZOrder(static_cast<int>(-100.0f - worker->getBoundingBox().getMinY()));
    tree->runAction(ember::Sequence::create(ember::FadeOut::create(5.0f),
                                            ember::CallFunc::create([tree]() { tree->removeFromParent(); }), nullptr));
    for (ember::Sprite* effect : tree->attachedEffects) effect->removeFromParent();
    tree->attachedEffects.clear();
}

void HelloWorld::applyTreeFelled(int treeId, const MultiplayMessage& message) {
    Movable* tree = findById(neutralUnits, treeId);
    if (!tree || tree->unitType != 22) {
        ember::log("lockstep: felled tree %d is not on the map", treeId);
        return;
    }
    // Keeps the tree alive past eraseObject, until the release at the end.
    tree->retain();
    Movable* worker = findById(enemyUnits, message.value1);
    const ember::Vec2 at(static_cast<float>(message.value2), static_cast<float>(message.value3));
    if (worker && (at - tree->getPosition()).length() > kBesideTree) {
        if (++refusedSnaps <= kFarPlacementsLogged)
            ember::log(
                "lockstep: the opponent's worker %d fells tree %d from (%d, %d), far from it; the worker "
                "stays where it stands here",
                worker->unitId, treeId, message.value2, message.value3);
        // Without a worker the tree still falls; the worker's position and load are left as they
        // are.
        worker = nullptr;
    }
    if (worker) {
        // Must come before fellTree, which takes the trunk's draw order from where the worker
        // stands.
        worker->setPosition(at);
        worker->carryingWood = true;
        worker->animationName = worker->getName() + "Wood";
        Movable* home = message.value4 >= 0 ? findById(enemyUnits, message.value4) : nullptr;
        if (home) {
            worker->dropOff = home;
            worker->setTargetUnit(home);
            worker->orderState = 6;
        } else {
            worker->setAnimationState(0);
        }
        worker->tree = nullptr;
    }
    fellTree(tree, worker);
    neutralUnits.eraseObject(tree);
    tree->release();
}
