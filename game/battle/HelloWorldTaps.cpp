/*
 * Turns map taps, selection boxes and menu buttons into selections and unit orders. onMapTap finds
 * what lies under the tap, then either orders the selected units or changes the selection;
 * selectUnit and clearSelection refresh the radial menu as they go, so it follows selectedUnits.
 * In a network battle most orders are sent to the peer and pushed as a frame-stamped pending
 * command, while offline they act at once. Two timers, one for units and one for ground, decide
 * whether a tap counts as the second of a pair. In raid mode a tap on free ground also sets down
 * the player's decks.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ember/core/Log.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/SpriteFrameCache.h"
#include "game/battle/EffectNodes.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/WorldHud.h"
#include "game/server/MultiplayManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/UnitRecord.h"

namespace {

// Frames that record adds to the current frame: a command recorded at frame 100 is stamped 142.
constexpr int kStampLead = 42;
// Multiplied by gameSpeed wherever a timer is armed, so at speed 2 the timer starts at 0.6.
constexpr float kDoubleTap = 0.3f;

bool isWorker(const Movable* unit) { return unit->unitType == 0 || unit->unitType == 45; }

// A unit with a skeleton counts as a fighter even when its type is not in the list.
bool isFighter(const Movable* unit) {
    static const int kFighters[] = {1, 2, 3, 4, 23, 24, 25, 26, 27, 30, 31, 40};
    return std::find(std::begin(kFighters), std::end(kFighters), unit->unitType) != std::end(kFighters) ||
           unit->skeleton;
}

// Returns null when the cache has no such frame; showTapMarker tests for that and leaves the
// sprite out.
ember::Sprite* frameSprite(const char* name) {
    if (!ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) return nullptr;
    return ember::Sprite::createWithSpriteFrameName(name);
}

ember::ActionInterval* bounce() {
    return ember::Sequence::create(
        ember::EaseInOut::create(ember::MoveBy::create(0.3f, ember::Vec2(0.0f, -50.0f)), 2.0f),
        ember::DelayTime::create(0.1f),
        ember::EaseInOut::create(ember::MoveBy::create(0.3f, ember::Vec2(0.0f, 50.0f)), 2.0f), nullptr);
}

// What the three numbers mean depends on the code: gather and attack commands put the target's id
// in a0, while '4' and 'm' leave a0 at 0 and carry the map point in a1 and a2.
MultiplayMessage record(char code, const std::string& payload, int a0, int a1, int a2, int frame) {
    MultiplayMessage message;
    message.code = std::string(1, code);
    message.subject = payload;
    message.value0 = a0;
    message.value1 = a1;
    message.value2 = a2;
    message.frameStamp = frame + kStampLead;
    return message;
}

// The radial menu's command ids of what a working building trains.
std::vector<int> trainingCommands(const Movable* building) {
    switch (building->unitType) {
        case 5:
            return {9};
        case 6:
            return {7, 8};
        case 7:
            return {building->getName() == "hq" ? 18 : 6};
        case 8:
            return {10};
        case 41:
            return {24};
        case 42:
            return {21, 22, 19, 20};
        case 43:
            return {23};
        default:
            return {};
    }
}

} // namespace

// Every id is followed by a bar, the last one too: units 3 and 7 give "3|7|", and an empty
// selection gives an empty string.
std::string HelloWorld::selectionIds() const {
    std::string ids;
    for (Movable* unit : selectedUnits) ids += std::to_string(unit->unitId) + "|";
    return ids;
}

void HelloWorld::showCampaignInfo() {
    if (!hud || !hud->campaignPanel) return;
    const bool info = isRaid();
    if (ember::Node* node = hud->campaignPanel->getChildByName("ndInfo")) node->setVisible(info);
    if (ember::Node* node = hud->campaignPanel->getChildByName("ndMission")) node->setVisible(!info);
}

// Only -1 refreshes the campaign panel. Much of the code here assigns commandMode directly and so
// skips that refresh.
void HelloWorld::setCommandMode(int mode) {
    commandMode = mode;
    if (mode == -1) showCampaignInfo();
}

// Looks for an own unit first, then an enemy, then a neutral one, but handles a neutral hit before
// the others. Whatever is left counts as a tap on the ground.
void HelloWorld::onMapTap(const ember::Vec2& p) {
    if (isHeroArena(battleType)) return;
    GameManager* game = GameManager::getInstance();
    if (hud) {
        showCampaignInfo();
        // -1 stands for a slot without a command; refreshCommandMenu fills the slots again if this
        // tap selects a single own unit that has commands.
        for (int i = 0; i < 6; ++i) hud->setMenuButton(i, -1);
        if (stageIndex == 0 && hud->tutorialStep == 11) hud->tutorialFinished = true;
    }
    if (networkBattle) {
        MultiplayManager* peer = MultiplayManager::getInstance();
        if (peer->roomChanged) {
            // Cleared before the race is tested, so one room change is acted on by one tap only.
            peer->roomChanged = false;
            // The opponent left the room: the battle is won.
            if (peer->enemyRace < 0) endBattle(true);
        }
    }
    commandMode = -1;

    // The front-most own unit under the tap, else the first enemy.
    Movable* u = nullptr;
    bool unitTapped = false;
    for (Movable* unit : ownUnits) {
        if (!unit->isVisible()) continue;
        const ember::Rect box = unit->skeleton ? unit->getTouchRect() : unit->getBoundingBox();
        if (!box.containsPoint(p)) continue;
        // The comparison is strict, so of two units at the same z-order the earlier one in
        // ownUnits keeps the tap.
        if (!u || unit->getLocalZOrder() > u->getLocalZOrder()) u = unit;
    }
    if (!u)
        for (Movable* unit : enemyUnits)
            if (unit->getBoundingBox().containsPoint(p)) {
                u = unit;
                // A tap on an enemy ends any double tap in progress, so the next tap on a unit or
                // on the ground counts as a first one.
                unitDoubleTapTimer = groundDoubleTapTimer = 0.0f;
                break;
            }
    // Covers own and enemy units only: a tapped neutral unit does not keep deployRaidDecks from
    // running at the end.
    unitTapped = u != nullptr;

    Movable* n = nullptr;
    // A unit carrying gold does not hide the neutral unit under it, so a mine can still be tapped
    // while a loaded worker stands in front of it.
    if (!u || u->carryingGold)
        for (Movable* unit : neutralUnits)
            if (unit->getBoundingBox().containsPoint(p)) {
                n = unit;
                break;
            }

    // From here on a non-null peer is the test for a network battle.
    auto* peer = networkBattle ? MultiplayManager::getInstance() : nullptr;
    if (n) {
        unitDoubleTapTimer = groundDoubleTapTimer = 0.0f;
        if (n->unitType == 11 && u && u->unitType == 0) u = nullptr;
        for (Movable* s : selectedUnits) {
            // An enemy can be in the selection, since tapping one with nothing to command selects
            // it; it must not take orders.
            if (s->isEnemy) continue;
            if (isWorker(s)) {
                // Workers answer only to trees (type 22) and mines (type 11); for any other
                // neutral unit they keep what they were doing.
                if (n->unitType != 22 && n->unitType != 11) continue;
                const bool toTree = n->unitType == 22;
                if (peer) {
                    // Gathering is ordered worker by worker, so the payload holds a single id in
                    // the list format, such as "12|".
                    const std::string id = std::to_string(s->unitId) + "|";
                    if (toTree)
                        peer->sendGatherTree(id, n->unitId);
                    else
                        peer->sendGatherGold(id, n->unitId);
                    // The own worker is not sent off here as it is offline: its order goes into
                    // the pending commands with the same ids the peer received.
                    pushPendingCommand(record(toTree ? 'd' : 'b', id, n->unitId, 0, 0, frameCount));
                } else if (toTree) {
                    sendWorkerToTree(s, n);
                } else {
                    sendWorkerToMine(s, n);
                }
                onTutorialWorkerSent(s, toTree);
                GameManager::getInstance()->playSound(7);
                if (ember::Sprite* icon = ember::Sprite::createWithSpriteFrameName(toTree ? "axe.png" : "pickax.png")) {
                    icon->setPosition(n->getPosition() + ember::Vec2(0.0f, 100.0f));
                    addChild(icon, 100);
                    // The last action removes the icon after 0.7 seconds, so nothing else has to
                    // keep track of it.
                    icon->runAction(ember::Sequence::create(
                        ember::EaseInOut::create(ember::MoveBy::create(0.3f, ember::Vec2(0.0f, -50.0f)), 2.0f),
                        ember::DelayTime::create(0.1f),
                        ember::EaseInOut::create(ember::MoveBy::create(0.3f, ember::Vec2(0.0f, 50.0f)), 2.0f),
                        ember::CallFunc::create([icon]() { icon->removeFromParent(); }), nullptr));
                }
                continue;
            }
            // Only a unit of type 40 on a neutral unit of type 44 gets order state 3 and a walking
            // destination; every other non-worker simply takes the neutral unit as its target.
            if (n->unitType == 44 && s->unitType == 40) {
                s->orderState = 3;
                s->activeDestination = ember::Vec2::ZERO;
                s->target = n;
                s->destination = n->getPosition();
                showTapMarker(n->getPosition(), true);
            } else {
                s->setTargetUnit(n);
            }
        }
        if (n->unitType == 11 && GameManager::getInstance()->stageIndex != -1 && hud) {
            // The text comes from the language table: its "%d" is replaced, never used as a format.
            std::string text = LanguageManager::getInstance()->getString("gold left");
            const size_t mark = text.find("%d");
            // A mine's hp serves as the gold it still holds: with hp 1500 the first "%d" becomes
            // "1500". A text without the mark is shown unchanged.
            if (mark != std::string::npos) text.replace(mark, 2, std::to_string(n->hp));
            hud->showMessage(text);
        }
    } else if (u) {
        Movable* first = selectedUnits.empty() ? nullptr : selectedUnits.at(0);
        if (u->isEnemy) {
            // The first selected unit speaks for the whole group. If there is none, or it is an
            // enemy, a building or uncommandable, the tap selects the enemy for a look instead of
            // ordering an attack.
            if (!first || first->isUncommandable || first->isEnemy || first->isBuilding) {
                clearSelection();
                selectUnit(u);
            } else {
                const std::string ids = selectionIds();
                if (peer) {
                    peer->sendAttackTarget(ids, u->unitId);
                    pushPendingCommand(record('j', ids, u->unitId, 0, 0, frameCount));
                    showTapMarker(p, true);
                } else {
                    orderAttack(std::vector<Movable*>(selectedUnits.begin(), selectedUnits.end()), u);
                }
                showTapMarker(u->getPosition(), true);
            }
        } else {
            // Becomes true once a loaded worker accepts the tapped building as its drop-off. The
            // tap then counts as an order, and the selection stays as it is.
            bool sent = false;
            for (Movable* worker : selectedUnits) {
                if (!worker->isVisible() || !isWorker(worker)) continue;
                // Wood can go to types 10 and 7, gold only to type 7. Wood is tested first, and a
                // worker carrying neither is left alone.
                if (worker->carryingWood && (u->unitType == 10 || u->unitType == 7)) {
                    // These fields are set in a network battle too, so the own worker turns back
                    // at once, and the peer is told separately with a bare id that has no trailing
                    // bar.
                    worker->dropOff = u;
                    worker->setTargetUnit(u);
                    worker->orderState = 6;
                    worker->choppingAssigned = true;
                    if (peer) peer->sendBringBackLumber(std::to_string(worker->unitId), u->unitId);
                    sent = true;
                } else if (worker->carryingGold && u->unitType == 7) {
                    worker->dropOff = u;
                    worker->orderState = 5;
                    worker->setTargetUnit(u);
                    worker->miningAssigned = true;
                    if (peer) peer->sendBringBackGold(std::to_string(worker->unitId), u->unitId);
                    sent = true;
                }
            }
            if (!sent) {
                clearSelection();
                // On a second tap the group takes its type from the unit tapped now, which need
                // not be the one tapped first. Only visible own units inside visibleWorldRect
                // join, and buildings are never grouped this way.
                if (unitDoubleTapTimer > 0.0f && !u->isBuilding) {
                    for (Movable* unit : ownUnits)
                        if (unit->isVisible() && unit->unitType == u->unitType &&
                            visibleWorldRect.containsPoint(unit->getPosition()))
                            selectUnit(unit);
                } else {
                    selectUnit(u);
                    // Must come after clearSelection, which hides this same button.
                    if (u->isBuilding && game->stageIndex != -1 && hud) hud->showDisassembleButton();
                    onTutorialUnitSelected();
                }
                // Armed again after a double tap as well, so a quick third tap selects the whole
                // type once more.
                unitDoubleTapTimer = kDoubleTap * gameSpeed;
                game->playSound(7);
            }
        }
    } else {
        Movable* first = selectedUnits.empty() ? nullptr : selectedUnits.at(0);
        // Both edges are exclusive. A tap beyond the map gives no order but clears the selection,
        // as it does when nothing commandable is selected.
        const bool onMap = p.x > 0.0f && p.x < mapSizeInTiles.width * kTileSide && p.y > 0.0f &&
                           p.y < mapSizeInTiles.height * kTileSide;
        if (first && !first->isEnemy && !first->isUncommandable && !first->isBuilding && onMap) {
            const std::string ids = selectionIds();
            // A second ground tap in time becomes an attack move; the first one has already given
            // a plain move.
            if (groundDoubleTapTimer > 0.0f) {
                if (peer) {
                    peer->sendAttackMove(ids, static_cast<int>(p.x), static_cast<int>(p.y));
                    attackMoveSent = true;
                    pushPendingCommand(record('m', ids, 0, static_cast<int>(p.x), static_cast<int>(p.y), frameCount));
                } else {
                    // The same mode onAttackButton sets, held only while attackMoveGroup runs and
                    // then put back to 0.
                    commandMode = 2;
                    attackMoveGroup(std::vector<Movable*>(selectedUnits.begin(), selectedUnits.end()), p);
                    commandMode = 0;
                }
                showTapMarker(p, true);
            } else {
                onMoveButton();
                // Done before the tile is tested, so even a tap on a blocked tile cancels the
                // builds these units had pending.
                for (Movable* unit : selectedUnits) unit->buildPending = false;
                const TilePoint tile = tileAtPosition(p);
                const int tx = static_cast<int>(tile.x), ty = static_cast<int>(tile.y);
                // A blocked tile drops the order and leaves the method altogether, so the ground
                // timer is not armed and no raid deck is placed. Tiles outside the walk grid are
                // not tested and count as free; the bounds also keep the array access valid.
                if (tx >= 0 && ty >= 0 && tx < GameManager::kGridSide && ty < GameManager::kGridSide &&
                    game->walkGrid[tx][ty] != 0)
                    return;
                if (game->gameMode == -1 && hud) {
                    hud->markUnitsMoved();
                    // In this mode the group is sent to the middle of the tile, not to the tapped
                    // point: on a map 40 tiles high, tile (3, 4) gives (175, 1775).
                    moveGroup(std::vector<Movable*>(selectedUnits.begin(), selectedUnits.end()),
                              tileToPosition(tile.x, tile.y));
                } else if (peer) {
                    // sendDelayedMove is called later by the scheduler and receives only a float,
                    // so the ids, the point and the stamp reach it through fields.
                    delayedMoveIds = ids;
                    delayedMovePoint = p;
                    scheduleOnce(EMBER_SCHEDULE_SELECTOR(HelloWorld::sendDelayedMove),
                                 std::max(groundDoubleTapTimer, 0.0f));
                    pushPendingCommand(record('4', ids, 0, static_cast<int>(p.x), static_cast<int>(p.y), frameCount));
                    // Read back from the entry just pushed, so the peer is given the same frame
                    // the own copy carries.
                    delayedMoveFrame = pendingCommands.back().frameStamp;
                    showTapMarker(p, false);
                } else {
                    showTapMarker(p, false);
                    moveGroup(std::vector<Movable*>(selectedUnits.begin(), selectedUnits.end()), p);
                }
                groundDoubleTapTimer = kDoubleTap * gameSpeed;
                if (game->gameMode == -1 && moveArrows) moveArrows->setVisible(false);
            }
        } else {
            groundDoubleTapTimer = kDoubleTap * gameSpeed;
            clearSelection();
        }
    }

    // soldiersPlaced limits this to one deployment. deployRaidDecks leaves it false when the
    // tapped tile is occupied, so the player can tap somewhere else.
    if (hud && hud->raidMode && !hud->soldiersPlaced && !unitTapped) deployRaidDecks(p);
}

// The last argument is the number of frames left until the stamp, less FRAME_LEAD: with a stamp of
// 142 and a send at frame 103, that is 39 less FRAME_LEAD.
void HelloWorld::sendDelayedMove(float) {
    // The opponent applies the move at the frame the own copy was stamped with, however many
    // updates ran before this send.
    if (!attackMoveSent)
        MultiplayManager::getInstance()->sendMoveUnit(delayedMoveIds, static_cast<int>(delayedMovePoint.x),
                                                      static_cast<int>(delayedMovePoint.y),
                                                      delayedMoveFrame - frameCount - MultiplayManager::FRAME_LEAD);
    attackMoveSent = false;
}

void HelloWorld::selectUnit(Movable* unit) {
    // Makes the next ground tap count as a first one, so a freshly selected unit gets a plain move
    // and not an attack move.
    groundDoubleTapTimer = -1.0f;
    // Does not check whether the unit is already in the list; the callers here clear the selection
    // first.
    selectedUnits.pushBack(unit);
    unit->showSelectionCircle(true);
    refreshCommandMenu();
    if (GameManager::getInstance()->gameMode == -1) {
        if (hud) hud->showBuildingButtons(unit);
        showMoveArrows(unit);
    }
}

void HelloWorld::clearSelection() {
    // Stage index -1 uses the building buttons and the others the disassemble controls, so each
    // set is reset only where it applies.
    if (hud && GameManager::getInstance()->stageIndex != -1) {
        hud->hideDisassembleButton();
        hud->hideDisassembleConfirm();
    }
    // The circles must go off before the list is emptied, because the list is what tells which
    // units show one.
    for (Movable* unit : selectedUnits) unit->showSelectionCircle(false);
    if (moveArrows) moveArrows->setVisible(false);
    if (hud && GameManager::getInstance()->stageIndex == -1) hud->showBuildingButtons(nullptr);
    selectedUnits.clear();
    refreshCommandMenu();
}

void HelloWorld::deselectUnit(Movable* unit) {
    if (!unit || !selectedUnits.contains(unit)) return;
    unit->showSelectionCircle(false);
    selectedUnits.eraseObject(unit);
    // Passing false matters when one worker remains selected: it keeps its pending build and goes
    // on working instead of being halted.
    refreshCommandMenu(false);
}

// Offers commands for exactly one selected own unit; an empty or larger selection empties all six
// slots. With stopSelectedWorker set, a single worker is also halted and its pending build
// cancelled.
void HelloWorld::refreshCommandMenu(bool stopSelectedWorker) {
    setCommandMode(-1);
    if (selectedUnits.size() != 1) {
        if (hud)
            for (int i = 0; i < 6; ++i) hud->setMenuButton(i, -1);
        return;
    }
    Movable* unit = selectedUnits.at(0);
    // Leaves the slots as they are; they were already emptied when the selection was cleared
    // before this unit was added.
    if (unit->isEnemy || unit->side != 0) return;
    // A building that is not active yields no commands, so its slots are all set to -1.
    const bool workingBuilding = unit->isBuilding && unit->isActive;
    std::vector<int> commands;
    if (workingBuilding) {
        commands = trainingCommands(unit);
    } else if (isWorker(unit)) {
        if (stopSelectedWorker) unit->buildPending = false;
        commands = {4, 5};
    }
    if (hud) {
        // Short lists are padded with -1: a type 6 building fills the slots with 7, 8, -1, -1, -1,
        // -1.
        for (size_t i = 0; i < 6; ++i) hud->setMenuButton(static_cast<int>(i), i < commands.size() ? commands[i] : -1);
        hud->openRadialMenu(unit->getPosition());
    }
    if (stopSelectedWorker && !workingBuilding && isWorker(unit)) {
        // In a network battle the halt travels as a move to the spot where the worker stands, cut
        // to whole points (120.7 becomes 120), and the own copy is queued like any other move.
        if (networkBattle) {
            const std::string id = std::to_string(unit->unitId);
            const int x = static_cast<int>(unit->getPositionX()), y = static_cast<int>(unit->getPositionY());
            MultiplayManager::getInstance()->sendMoveUnit(id, x, y, 0);
            pushPendingCommand(record('4', id, 0, x, y, frameCount));
        } else {
            unit->stop(1);
        }
    }
}

void HelloWorld::selectAllUnits() {
    clearSelection();
    for (Movable* unit : ownUnits)
        if (!unit->isUncommandable && isFighter(unit)) selectUnit(unit);
}

void HelloWorld::selectUnitsOnScreen() {
    clearSelection();
    for (Movable* unit : ownUnits)
        if (!unit->isUncommandable && isFighter(unit) && isNearScreen(unit->getPosition())) selectUnit(unit);
}

void HelloWorld::selectUnitsInRect(ember::Rect rect) {
    // A box dragged backwards arrives with a negative size. It is turned round before the
    // containment tests: origin 300 with width -100 becomes origin 200 with width 100.
    if (rect.size.width < 0.0f) {
        rect.origin.x += rect.size.width;
        rect.size.width = -rect.size.width;
    }
    if (rect.size.height < 0.0f) {
        rect.origin.y += rect.size.height;
        rect.size.height = -rect.size.height;
    }
    clearSelection();
    onTutorialBoxSelected();
    for (Movable* unit : ownUnits)
        if (unit->isVisible() && !unit->isBuilding && !unit->isUncommandable && rect.containsPoint(unit->getPosition()))
            selectUnit(unit);
    // Falls back in steps: with no mobile unit in the box, the first own building or uncommandable
    // unit is taken, and failing that the first enemy. A fallback selects a single unit.
    if (!selectedUnits.empty()) return;
    for (Movable* unit : ownUnits)
        if ((unit->isBuilding || unit->isUncommandable) && rect.containsPoint(unit->getPosition())) {
            selectUnit(unit);
            return;
        }
    for (Movable* unit : enemyUnits)
        if (rect.containsPoint(unit->getPosition())) {
            selectUnit(unit);
            return;
        }
}

void HelloWorld::onMoveButton() {
    // Mode 4 is the build page; the move and stop buttons leave it in place.
    if (commandMode != 4) commandMode = 0;
}

void HelloWorld::onStopButton() {
    if (commandMode == 4) return;
    commandMode = 1;
    // The units are stopped while commandMode is 1; only then does setCommandMode reset it and
    // refresh the panel.
    for (Movable* unit : selectedUnits) unit->stop(1);
    setCommandMode(-1);
}

void HelloWorld::onAttackButton() {
    // On the first build page this slot holds the barracks.
    if (commandMode == 4)
        startBuilding(6);
    else
        commandMode = 2;
}

void HelloWorld::showTapMarker(const ember::Vec2& p, bool attack) {
    if (moveMarker) moveMarker->setPosition(p);
    // Earlier markers are found by name and removed first, so quick taps never leave more than one
    // pointer and one circle.
    if (ember::Node* old = getChildByName("pointer")) old->removeFromParentAndCleanup(true);
    if (ember::Node* old = getChildByName("targetCircle")) old->removeFromParentAndCleanup(true);
    if (ember::Sprite* pointer = frameSprite(attack ? "swordIcon.png" : "handIcon.png")) {
        pointer->setName("pointer");
        pointer->setPosition(p + ember::Vec2(50.0f, 50.0f));
        pointer->setOpacity(0);
        // Offsets the zoom: at zoom 0.5 the sprite gets scale 2.
        pointer->setScale(1.0f / zoom);
        addChild(pointer, 100);
        // Fading takes 0.1 + 0.5 + 0.1 = 0.7 seconds, as long as the bounce that runs beside it,
        // so the pointer is removed just as both end.
        pointer->runAction(ember::Sequence::create(ember::FadeIn::create(0.1f), ember::DelayTime::create(0.5f),
                                                   ember::FadeOut::create(0.1f), removeSelf(pointer), nullptr));
        pointer->runAction(bounce());
    }
    ember::Node* circle = ember::Node::create();
    circle->setName("targetCircle");
    circle->setPosition(p);
    addChild(circle, 10);
    // The circle outlives the ring's 0.6 seconds of fading and moving, and takes the ring with it
    // as its child.
    circle->runAction(ember::Sequence::create(ember::DelayTime::create(1.0f), removeSelf(circle), nullptr));
    if (ember::Sprite* ring = frameSprite("targetCircle.png")) {
        ring->setOpacity(0);
        ring->setScale(1.0f / zoom);
        circle->addChild(ring);
        ring->runAction(ember::Sequence::create(ember::FadeIn::create(0.2f), ember::DelayTime::create(0.2f),
                                                ember::FadeOut::create(0.2f), nullptr));
        ring->runAction(ember::Sequence::create(ember::MoveBy::create(0.2f, ember::Vec2(0.0f, 10.0f)),
                                                ember::DelayTime::create(0.2f),
                                                ember::MoveBy::create(0.2f, ember::Vec2(0.0f, -10.0f)), nullptr));
    }
}

// Dropping both work assignments frees a worker from its tree or mine. The target and the order
// state are not touched.
void HelloWorld::moveUnitTo(Movable* unit, const ember::Vec2& point) {
    unit->destination = point;
    unit->activeDestination = ember::Vec2::ZERO;
    unit->choppingAssigned = false;
    unit->miningAssigned = false;
}

void HelloWorld::deployRaidDecks(const ember::Vec2& p) {
    if (!hud) return;
    GameManager* game = GameManager::getInstance();
    const int width = static_cast<int>(mapSizeInTiles.width), height = static_cast<int>(mapSizeInTiles.height);
    if (width <= 0 || height <= 0) return;
    // Points outside the map are clamped to its border tiles. Rows count from the top while y
    // grows upwards: on a map 40 tiles high, the point (130, 130) is column 2, row 37.
    const int column = std::min(std::max(static_cast<int>(std::floor(p.x / kTileSide)), 0), width - 1);
    const int row =
        std::min(std::max(static_cast<int>(std::floor((height * kTileSide - p.y) / kTileSide)), 0), height - 1);
    // Tiles beyond the map or the walk grid count as occupied, so the spiral passes over them and
    // never reads outside the array.
    auto occupied = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= width || y >= height || x >= GameManager::kGridSide || y >= GameManager::kGridSide)
            return true;
        return game->walkGrid[x][y] != 0;
    };
    // Tested before the panels or soldiersPlaced change, so a refused tap leaves the raid as it
    // was.
    if (occupied(column, row)) {
        ember::logDebug("the spot clicked is occupied");
        return;
    }
    if (hud->battlePanel) {
        if (ember::Node* battle = hud->battlePanel->getChildByName("ndBattle"))
            if (ember::Node* findMatch = battle->getChildByName("btnFindMatch")) findMatch->removeFromParent();
        for (const char* name : {"btnSelectDrag", "btnSelectScreen", "btnSelectAll"})
            if (ember::Node* button = hud->battlePanel->getChildByName(name)) button->setVisible(true);
    }
    if (hud->unitBar)
        hud->unitBar->runAction(ember::EaseBackIn::create(ember::MoveBy::create(0.5f, ember::Vec2(0.0f, -600.0f))));
    hud->soldiersPlaced = true;

    // A square spiral of free tiles around the tapped one; it gives up once a whole ring
    // beyond the map's size has been walked.
    int i = 0, j = 0, r = 0, k = -1;
    const int maxRing = std::max(width, height);
    bool first = true;
    // Steps the offset (i, j) to the next free tile, with r as the ring and k as the side being
    // walked. The first ring goes (1,1), (1,0), (1,-1), (0,-1), (-1,-1), (-1,0), (-1,1), (0,1).
    // The state outlives the call, so the next one carries on from there and no tile is handed out
    // twice.
    auto nextFree = [&]() -> bool {
        if (first) {
            first = false;
            return true; // the tapped tile is free
        }
        // Once the search has run out, later calls fail here at once.
        if (r > maxRing) return false;
        while (true) {
            // A ring is complete at (0, r), and the next begins one step out on both axes: (0, 1)
            // is followed by (1, 2).
            if (k < 0 || (i == 0 && j == r)) {
                ++i;
                ++j;
                ++r;
                k = std::max(k, 0);
                if (r > maxRing) return false;
            } else if (k == 0) {
                if (i < r)
                    ++i;
                else {
                    --j;
                    k = 1;
                }
            } else if (k == 1) {
                if (j > -r)
                    --j;
                else {
                    --i;
                    k = 2;
                }
            } else if (k == 2) {
                if (i > -r)
                    --i;
                else {
                    ++j;
                    k = 3;
                }
            } else {
                if (j < r)
                    ++j;
                else {
                    ++i;
                    k = 0;
                }
            }
            if (!occupied(column + i, row + j)) return true;
        }
    };
    // Returns false only when no tile is left. A record that yields no unit still uses up its tile
    // and counts as placed.
    auto place = [&](UnitRecord* unitRecord, bool hero) {
        if (!nextFree()) return false;
        const int x = column + i, y = row + j;
        // The record gets the middle of the tile, with the row turned back into an upward y:
        // column 2, row 37 on a map 40 tiles high gives (125, 125).
        unitRecord->x = x * kTileSide + 25.0f;
        unitRecord->y = (height - y - 1) * kTileSide + 25.0f;
        Movable* unit = game->createUnitFromRecord(unitRecord);
        if (!unit) return true;
        // Only the last two digits of the stored level are applied, so 203 counts as 3.
        if (hero || unit->skeleton) applyUnitLevel(unit, unitRecord->level % 100);
        // A raider looks over the base it landed in as far as an archer does: a base's buildings
        // stand some 300 points apart, beyond a soldier's sight in battle, and one that felled a
        // building would stand by its ruin till the raid's time ran out. The hub's story stages
        // keep the sight they were balanced with.
        if (game->stageIndex == -3) unit->sightRangeSq = std::max(unit->sightRangeSq, kRaiderSightRangeSq);
        ember::Vec2 position = unit->getPosition();
        if (position.x < 50.0f)
            position.x = 50.0f;
        else if (position.y < 50.0f)
            position.y = 50.0f;
        else if (position.x >= width * kTileSide - 50.0f)
            position.x = width * kTileSide - 50.0f;
        else if (position.y >= height * kTileSide - 50.0f)
            position.y = height * kTileSide - 50.0f;
        unit->setPosition(position);
        return true;
    };
    size_t placed = 0;
    // Units go before heroes, so they get the tiles nearest the tap, and heroes are the first to
    // be dropped when space runs short.
    for (UnitRecord* unitRecord : hud->unitDeck)
        if (place(unitRecord, false)) ++placed;
    for (UnitRecord* unitRecord : hud->heroDeck)
        if (place(unitRecord, true)) ++placed;
    const size_t decks = hud->unitDeck.size() + hud->heroDeck.size();
    if (placed < decks) ember::log("raid deck: no free tile left for %zu records, dropped", decks - placed);
}
