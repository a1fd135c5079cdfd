#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ember/core/Log.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/server/MultiplayManager.h"
#include "game/shell/GameManager.h"

namespace {

// Commands carry the issuer's frame + this, so both worlds apply them at the same update.
constexpr int kStampLead = MultiplayManager::FRAME_LEAD;

// A message's one-character code; 0 for an empty or longer one, which no table holds.
char codeOf(const MultiplayMessage& message) { return message.code.size() == 1 ? message.code[0] : 0; }

bool parseId(const std::string& text, int& id) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (*end || errno == ERANGE || value < 0 || value > 0x7fffffff) return false;
    id = static_cast<int>(value);
    return true;
}

// The ids of the payload, "7" or "3|4|9"; false when any part is not an id.
bool parseIds(const std::string& payload, std::vector<int>& ids) {
    size_t start = 0;
    for (;;) {
        size_t bar = payload.find('|', start);
        int id = 0;
        if (!parseId(payload.substr(start, bar == std::string::npos ? std::string::npos : bar - start), id))
            return false;
        ids.push_back(id);
        // Senders end every id with a bar, so the last one closes the list.
        if (bar == std::string::npos || bar + 1 == payload.size()) return true;
        start = bar + 1;
    }
}

Movable* findById(const ember::Vector<Movable*>& list, int id) {
    for (Movable* unit : list)
        if (unit->unitId == id) return unit;
    return nullptr;
}

std::vector<Movable*> findAll(const ember::Vector<Movable*>& list, const std::vector<int>& ids) {
    std::vector<Movable*> units;
    for (int id : ids)
        if (Movable* unit = findById(list, id)) units.push_back(unit);
    return units;
}

// How far past its reach a blow may land: the two worlds' frames differ by a few, and a shot
// flies on after its shooter is seen to move.
constexpr float kReachSlack = 150.0f;
// An area blow's splash reaches this far from its centre.
constexpr float kSplashReach = 125.0f;
// No blow deals more than this many times its attacker's attack (the strongest special hit).
constexpr int64_t kStrongestBlow = 6;
// Refused kill reports logged one by one in a battle; the rest are counted.
constexpr int kRefusalsLogged = 5;

bool isBuildingType(int type) {
    return (type >= 5 && type <= 10) || type == 12 || type == 28 || type == 29 || type == 41 || type == 42 ||
           type == 43 || type == 46;
}

// The building type that trains a unit type (each unit comes from one kind), or -1 for types
// no building trains.
int trainerOf(int unit) {
    switch (unit) {
        case 0:
            return 7;
        case 45:
            return 29;
        case 1:
        case 2:
            return 6;
        case 3:
            return 8;
        case 4:
            return 5;
        case 40:
            return 41;
        case 23:
        case 24:
        case 25:
        case 26:
            return 42;
        case 27:
            return 43;
        default:
            return -1;
    }
}

// A trained unit stands on the free place nearest its building's door: at most ten rings of
// places 45 points apart, and the door lies 2 points outside the footprint.
constexpr float kTrainedPlaceReach = 10 * 45.0f + 2.0f + 1.0f;
// Announced start positions are whole points of the same marks on both devices.
constexpr float kStartSlack = 1.0f;

} // namespace

void HelloWorld::queueCommand(MultiplayMessage message) {
    message.frameStamp = frameCount + kStampLead;
    pendingCommands.push_back(std::move(message));
}

bool HelloWorld::applyOwnCommand(const MultiplayMessage& message) {
    const char code = codeOf(message);
    std::vector<int> ids;
    if (!parseIds(message.subject, ids)) {
        ember::log("lockstep: own command %c without unit ids", code ? code : '?');
        return false;
    }
    std::vector<Movable*> units = findAll(ownUnits, ids);
    const ember::Vec2 point(static_cast<float>(message.value1), static_cast<float>(message.value2));
    switch (code) {
        case '4':
            for (Movable* unit : units) {
                unit->setVisible(true);
                unit->miningAssigned = false;
            }
            moveGroup(units, point);
            return true;
        case 'm':
            attackMoveGroup(units, point);
            return true;
        case 'j':
            if (Movable* target = findById(enemyUnits, message.value0)) orderAttack(units, target);
            return true;
        case 'b':
        case 'd': {
            Movable* resource = findById(neutralUnits, message.value0);
            if (!resource || resource->unitType != (code == 'b' ? 11 : 22)) {
                ember::log("lockstep: own command %c names no such mine or tree", code);
                return false;
            }
            for (Movable* unit : units) {
                if (code == 'b') {
                    sendWorkerToMine(unit, resource);
                } else {
                    sendWorkerToTree(unit, resource);
                    unit->setVisible(true);
                }
            }
            return true;
        }
        case '6':
            if (!isBuildingType(message.value1) || message.value2 < 0 || message.value3 < 0 ||
                message.value2 >= static_cast<int>(mapSizeInTiles.width) ||
                message.value3 >= static_cast<int>(mapSizeInTiles.height))
                return false;
            for (Movable* unit : units) orderConstruction(unit, message.value1, message.value2, message.value3);
            return true;
        case '9': {
            // A unit trained here, due now on both sides under the id it was announced with.
            if (message.value1 < 0 || message.value1 > 91) return false;
            const int counter = ownUnitCounter;
            const ember::Vec2 at(static_cast<float>(message.value2), static_cast<float>(message.value3));
            EnemyBase* unit = createUnit(message.value1, 0, false, at, GameManager::getUnitName(message.value1), 1,
                                         getUnitFrameName(message.value1));
            ownUnitCounter = counter;
            if (!unit) return false;
            unit->unitId = ids.front();
            return true;
        }
        default:
            ember::log("lockstep: own command %c is not applied", code ? code : '?');
            return false;
    }
}

bool HelloWorld::applyReceivedMessage(const MultiplayMessage& message) {
    const char code = codeOf(message);
    if (code == '2') {
        // Only the relay speaks of quits: "2lost" answers this side's own.
        endBattle(message.subject != "lost");
        return true;
    }
    if (code == '5' || code == 'r' || code == 's') return true;
    std::vector<int> ids;
    if (!parseIds(message.subject, ids)) {
        ember::log("lockstep: message %c without unit ids ignored", code ? code : '?');
        return false;
    }
    const ember::Vec2 point(static_cast<float>(message.value1), static_cast<float>(message.value2));
    auto onMap = [this](float x, float y) {
        return x >= 0.0f && y >= 0.0f && x < static_cast<float>(mapPixelSize[0]) &&
               y < static_cast<float>(mapPixelSize[1]);
    };
    const bool pointOnMap = onMap(point.x, point.y);
    switch (code) {
        case '4':
        case 'm': {
            if (!pointOnMap) break;
            std::vector<Movable*> units = findAll(enemyUnits, ids);
            if (code == '4')
                moveNetworkEnemies(units, point);
            else
                attackMoveGroup(units, point);
            return true;
        }
        case 'j':
            if (Movable* target = findById(ownUnits, message.value0)) orderAttack(findAll(enemyUnits, ids), target);
            return true;
        case 'b':
        case 'd': {
            Movable* resource = findById(neutralUnits, message.value0);
            if (!resource || resource->unitType != (code == 'b' ? 11 : 22)) {
                ember::log("lockstep: message %c names no such mine or tree", code);
                return false;
            }
            for (Movable* worker : findAll(enemyUnits, ids)) {
                if (code == 'd') {
                    sendWorkerToTree(worker, resource);
                    continue;
                }
                worker->attackKind = 0;
                worker->carryingGold = false;
                worker->deliveredFlag = true;
                worker->setVisible(true);
                worker->moveDirect = true;
                worker->animationName = worker->getName();
                worker->animationState = 0;
                worker->setAnimationState(1);
                worker->goMineGold(resource);
            }
            return true;
        }
        case '6': {
            if (!isBuildingType(message.value1) || message.value2 < 0 || message.value3 < 0 ||
                message.value2 >= static_cast<int>(mapSizeInTiles.width) ||
                message.value3 >= static_cast<int>(mapSizeInTiles.height))
                break;
            for (Movable* worker : findAll(enemyUnits, ids))
                orderConstruction(worker, message.value1, message.value2, message.value3);
            return true;
        }
        case '9': {
            ember::logDebug("**enemy created unit: %s, %d, %d, %d", message.subject.c_str(), message.value1,
                            message.value2, message.value3);
            int type = message.value1;
            ember::Vec2 at(static_cast<float>(message.value2), static_cast<float>(message.value3));
            if (type < 0 || type > 91) {
                ember::log("lockstep: unit type %d is not a unit", type);
                return false;
            }
            if (!onMap(at.x, at.y)) break;
            const std::string refusal = creationRefusal(ids.front(), type, at, message.frameStamp);
            if (!refusal.empty()) {
                if (++refusedCreations <= kRefusalsLogged)
                    ember::log(
                        "lockstep: the opponent announces unit %d of type %d at (%d, %d), %s; the "
                        "announcement is dropped",
                        ids.front(), type, message.value2, message.value3, refusal.c_str());
                else if (refusedCreations % 100 == 0)
                    ember::log("lockstep: %d unit announcements dropped in this battle", refusedCreations);
                return false;
            }
            announcedEnemyIds.insert(ids.front());
            if (message.frameStamp == 0) {
                bool& announced = isBuildingType(type) ? opponentStart.castleAnnounced : opponentStart.workerAnnounced;
                announced = true;
            }
            EnemyBase* unit = createUnit(type, 1, isBuildingType(type), at, GameManager::getUnitName(type), 1,
                                         getUnitFrameName(type));
            unit->unitId = ids.front();
            if (type == 7 || type == 29) {
                placeBuildingOnGrid(ember::Vec2(at.x - 150.0f * unitScale, at.y + 100.0f * unitScale), 4, 3, true,
                                    unit);
                buildWalkGrid();
            }
            return true;
        }
        case '8': {
            // A claim about this side's unit: taken only where this world agrees it can be.
            Movable* victim = findById(ownUnits, ids.front());
            if (!victim || victim->isDead) return true;
            Movable* killer = findById(enemyUnits, message.value1);
            if (!killClaimHolds(victim, killer)) {
                if (++refusedKillClaims <= kRefusalsLogged)
                    ember::log(
                        "lockstep: the opponent reports unit %d (type %d, %d hp) killed by %d, which this "
                        "world does not show; the report is dropped",
                        victim->unitId, victim->unitType, victim->hp, message.value1);
                else if (refusedKillClaims % 100 == 0)
                    ember::log("lockstep: %d kill reports dropped in this battle", refusedKillClaims);
                return false;
            }
            onUnitDied(victim);
            // Where the killer stood there corrects a drift, as a snap does, never a leap.
            const ember::Vec2 at(static_cast<float>(message.value2), static_cast<float>(message.value3));
            if (onMap(at.x, at.y) && (killer->getPosition() - at).length() <= kReachSlack) killer->setPosition(at);
            return true;
        }
        case 'v': {
            // The opponent's own unit died: its word. Where it saw this side's killer is only its view.
            Movable* victim = findById(enemyUnits, ids.front());
            if (victim) onUnitDied(victim);
            return true;
        }
        case 'g':
        case 'h':
        case 'k':
        case 'l': {
            Movable* unit = findById(enemyUnits, ids.front());
            if (!unit) return true;
            if (code == 'l') {
                unit->orderState = 3;
                unit->actionPhase = 0;
                unit->activeDestination = ember::Vec2::ZERO;
                unit->isAutoTargeting = false;
                if (Movable* target = findById(ownUnits, message.value0)) {
                    unit->target = target;
                    unit->destination = target->getPosition();
                }
                ember::logDebug("multiplay enemy set target");
                return true;
            }
            if (!pointOnMap) break;
            if (code == 'g') {
                // A snap corrects where the two worlds drifted apart, never a leap across the map.
                if ((unit->getPosition() - point).length() > kReachSlack) {
                    if (++refusedSnaps <= kRefusalsLogged)
                        ember::log(
                            "lockstep: the opponent puts its unit %d at (%d, %d), %d points from where it "
                            "stands here; the snap is dropped",
                            unit->unitId, message.value1, message.value2,
                            static_cast<int>((unit->getPosition() - point).length()));
                    else if (refusedSnaps % 100 == 0)
                        ember::log("lockstep: %d snaps dropped in this battle", refusedSnaps);
                    return false;
                }
                unit->goIdle();
                unit->setPosition(point);
            } else if (code == 'h') {
                moveUnitToPoint(unit, point);
            } else {
                unit->orderState = 1;
                unit->destination = point;
                unit->activeDestination = ember::Vec2::ZERO;
                unit->target = nullptr;
                unit->actionPhase = 0;
                unit->isAutoTargeting = true;
                ember::logDebug("multiplay enemy move");
            }
            return true;
        }
        case 't':
            if (!onMap(static_cast<float>(message.value2), static_cast<float>(message.value3))) break;
            applyTreeFelled(ids.front(), message);
            return true;
        case 'i':
            // An order to this side's unit: only this player gives those.
            ember::log("lockstep: the opponent's order to unit %s of this side ignored", message.subject.c_str());
            return false;
        default:
            ember::log("lockstep: unknown message code %d ignored", static_cast<int>(static_cast<unsigned char>(code)));
            return false;
    }
    ember::log("lockstep: message %c points outside the map, ignored", code);
    return false;
}

bool HelloWorld::killClaimHolds(const Movable* victim, const Movable* killer) const {
    if (!killer || killer->isDead || killer->hp < 1) return false;
    float reach = kSplashReach + kReachSlack;
    if (killer->attackKind == 1) reach += std::sqrt(static_cast<float>(std::max(killer->attackRangeSq, 0)));
    ember::Rect around = killer->getTouchRect();
    around.origin -= ember::Vec2(reach, reach);
    around.size = ember::Size(around.size.width + 2.0f * reach, around.size.height + 2.0f * reach);
    if (!around.intersectsRect(victim->getTouchRect())) return false;
    return static_cast<int64_t>(victim->hp) <= kStrongestBlow * std::max(killer->attack, 0);
}

std::string HelloWorld::creationRefusal(int id, int type, const ember::Vec2& at, int frameStamp) const {
    if (id < 1) return "an id no unit has";
    if (announcedEnemyIds.count(id)) return "under an id it announced before";
    if (frameStamp == 0) {
        // The map setup's: one worker at its mark and one castle at its place.
        const bool worker = type == 0 || type == 45;
        const bool castle = type == 7 || type == 29;
        if (!worker && !castle) return "a start unit no player has";
        const bool marked = castle ? opponentStart.castleMarked : opponentStart.workerMarked;
        const bool announced = castle ? opponentStart.castleAnnounced : opponentStart.workerAnnounced;
        if (!marked) return "a start unit this map has no mark for";
        if (announced) return "a second start unit of its kind";
        const ember::Vec2 mark = castle ? opponentStart.castle : opponentStart.worker;
        if (std::fabs(at.x - mark.x) > kStartSlack || std::fabs(at.y - mark.y) > kStartSlack)
            return "away from the opponent's mark";
        return "";
    }
    const int trainer = trainerOf(type);
    if (trainer < 0) return "a type no building trains";
    for (const ember::Vector<Movable*>* list : {&enemyUnits, &newUnits})
        for (const Movable* building : *list) {
            if (building->unitType != trainer || building->side != 1) continue;
            ember::Rect around = building->footprintSize.x > 0.0f && building->footprintSize.y > 0.0f
                                     ? building->getFootprintRect()
                                     : ember::Rect(building->getPosition().x, building->getPosition().y, 0.0f, 0.0f);
            around.origin -= ember::Vec2(kTrainedPlaceReach, kTrainedPlaceReach);
            around.size = ember::Size(around.size.width + 2.0f * kTrainedPlaceReach,
                                      around.size.height + 2.0f * kTrainedPlaceReach);
            if (around.containsPoint(at)) return "";
        }
    return "beside none of the opponent's buildings that train it";
}

void HelloWorld::tickLockstep(float dt) {
    MultiplayManager* peer = MultiplayManager::getInstance();
    peer->update(dt);
    // A quit the relay does not answer in time, or whose link goes first, is a loss as it was
    // meant.
    if (peer->quitSent &&
        (peer->linkLost || peer->clock() - peer->quitSentAt >= MultiplayManager::QUIT_ANSWER_SECONDS)) {
        ember::log("multiplay: the relay did not answer the quit; the battle is lost");
        peer->disconnect();
        endBattle(false);
        return;
    }
    // A link lost before this battle was built (in the countdown) ends it as one lost in it.
    if (peer->linkLost) {
        if (peer->opponentBrokeRules)
            endBattleOnBrokenRule();
        else
            endBattleOnLostLink();
        return;
    }
    auto applyOwnDue = [this] {
        for (size_t i = pendingCommands.size(); i-- > 0;) {
            if (pendingCommands[i].frameStamp > frameCount) continue;
            MultiplayMessage due = pendingCommands[i];
            pendingCommands.erase(pendingCommands.begin() + static_cast<std::ptrdiff_t>(i));
            applyOwnCommand(due);
        }
    };
    // False when an applied record ended the battle.
    auto applyReceivedDue = [this, peer] {
        std::lock_guard<std::mutex> lock(peer->incomingLock);
        std::vector<MultiplayMessage>& list = peer->incoming;
        for (size_t i = list.size(); i-- > 0;) {
            const MultiplayMessage& message = list[i];
            int ahead = message.frameStamp - kStampLead - frameCount;
            if (catchUpFrames == 0 && ahead > 0) {
                catchUpFrames = ahead;
                ember::logDebug("frame to cover: %d, %d", message.frameStamp, ahead);
            }
            if (message.frameStamp > frameCount) continue;
            MultiplayMessage due = message;
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            ember::logDebug("msg.msgType hello: %s", due.code.c_str());
            applyReceivedMessage(due);
            // An applied "2" ends the battle; what is left waits for nobody.
            if (battleEnded) return false;
        }
        return true;
    };
    applyOwnDue();
    // The link's update may have ended the battle (a lost link).
    if (battleEnded) return;
    if (!lockstepStarted) {
        int64_t now = GameManager::getInstance()->getServerTime();
        if (now >= 0 && now - peer->gameStartTime >= 3) {
            lockstepStarted = true;
            elapsedTime = 0.0f;
        }
        return;
    }
    if (!applyReceivedDue()) return;
    if (peer->opponentFrame >= 0) {
        // A game the lead's worth of frames past the opponent's last report waits for it: the
        // opponent's commands still on their way are stamped for frames after that report plus
        // the lead, and would land late. A game behind it catches up.
        if (frameCount - kStampLead >= peer->opponentFrame) {
            // Nothing runs, but a win the last reports brought still ends the battle.
            if (wonFlag) endBattle(true);
            return;
        }
        if (catchUpFrames == 0 && peer->opponentFrame > frameCount) catchUpFrames = peer->opponentFrame - frameCount;
    }
    updateWorld(dt);
    ++frameCount;
    if (catchUpFrames > 0) {
        // The frame caught up is a frame like any other: what both sides stamped for it applies on it.
        applyOwnDue();
        if (!applyReceivedDue()) return;
        updateWorld(dt);
        ++frameCount;
        --catchUpFrames;
    }
}
