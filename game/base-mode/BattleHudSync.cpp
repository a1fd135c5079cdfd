// Loading the whole base into the hub, the record texts of units and heroes, and the
// "saveuser" body that sends changed parts of the player record.
#include <algorithm>
#include <cmath>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/NodeUtils.h"
#include "game/base-mode/BaseNodes.h"
#include "game/base-mode/BattleHud.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/Shorthands.h"

namespace {

// Inside the map: a coordinate past the last tile goes ten tiles in from the edge.
ember::Vec2 keptInside(ember::Vec2 point, const ember::Size& mapSize) {
    // A tile is 50 units wide. On a map 40 tiles wide the limit is 39 * 50 = 1950: x = 2000
    // becomes 30 * 50 = 1500, while 1950 stays. Each axis is handled by itself, and negative
    // values pass through; placeHeroes deals with those.
    if (point.x > (mapSize.width - 1) * 50) point.x = (mapSize.width - 10) * 50;
    if (point.y > (mapSize.height - 1) * 50) point.y = (mapSize.height - 10) * 50;
    return point;
}

// The lower edge of the unit's box. Callers negate it for the draw order, so a unit standing lower
// on the screen is drawn in front of those behind it.
int bottomOf(Movable* unit) { return static_cast<int>(unit->getBoundingBox().getMinY()); }

} // namespace

// Entry point for filling the hub. If the stored base is marked stale and the account has not been
// fetched yet, it asks the server and returns with nothing loaded; it has to be called again once
// the data is there. Otherwise it loads from the device straight away.
void BattleHud::refreshData() {
    if (store()->getBoolForKey("KEY_BATTLE_DATA_INVALIDATE", false) && !GameManager::getInstance()->battleDataLoaded) {
        waitingForUserData = true;
        // An earlier request's failure must not read as this fetch's.
        BuggyServerManager* server = BuggyServerManager::getInstance();
        server->requestFailed = false;
        server->requestUserData();
        return;
    }
    loadData();
    dataLoaded = true;
    hideLoading();
    // The account reply brings the clock; a base loaded from the device asks for it.
    BuggyServerManager* server = BuggyServerManager::getInstance();
    // Timers such as those in createUnitFromRecord are counted against the server's clock, so it
    // is asked for if no reply has brought it yet.
    if (!server->isServerTimeReceived()) server->requestServerTime();
}

// The stored base is the one the account had before it changed: loading it would save it over
// the server's, so the player fetches again or leaves.
void BattleHud::showAccountFetchFailed() {
    // One box at a time: a second failure while it is open changes nothing.
    if (getChildByName("accountFetchFailed")) return;
    ember::Node* box = ember::SceneLoader::getInstance()->createNode("MessageBox.lyb");
    if (!box) {
        ember::log("BattleHud: MessageBox.lyb cannot be read");
        return;
    }
    addChild(box, 4);
    // The name is what the guards here and in onRetryAccountFetch look for.
    box->setName("accountFetchFailed");
    pushPopup(box);
    const ember::Size own = box->getContentSize();
    box->setPosition(ember::Vec2((winSize.width - own.width) / 2, (winSize.height - own.height) / 2));
    coverScreen(box);
    LanguageManager* language = LanguageManager::getInstance();
    if (ember::ui::Text* text = basenodes::text(box, "lblDescription"))
        language->setTextByKey(text, "server fail try again");
    if (ember::ui::Text* retry = basenodes::text(basenodes::child(box, "btnYes"), "lbl"))
        language->setTextByKey(retry, "retry");
    if (ember::ui::Text* leave = basenodes::text(basenodes::child(box, "btnNo"), "lbl"))
        language->setTextByKey(leave, "exit");
    basenodes::onClick(box, "btnYes", [this](ember::Ref*) { onRetryAccountFetch(); });
    basenodes::onClick(box, "btnNo", [this](ember::Ref*) { goToTitle(); });
}

// Does nothing once the box is gone, so a repeated tap does not send a second fetch. The loading
// cover goes up before refreshData, which decides anew whether to fetch or load.
void BattleHud::onRetryAccountFetch() {
    if (!getChildByName("accountFetchFailed")) return;
    closePopup();
    showLoading();
    ember::logDebug("BattleHud: asking for the account again");
    refreshData();
}

// Works out the number of workers, from 1 to 4, from stored progress. The purchase gives all four
// at once. Otherwise the first is free and each of the others counts if its goal is met or its
// digit in the granted text is 1.
int BattleHud::countOwnedWorkers() {
    if (store()->getBoolForKey("KEY_WORKER_BOUGHT", false)) return 4;
    const int stage = store()->getIntegerForKey("LastClearStage", -1);
    const int arena = store()->getIntegerForKey("KEY_ARENA_CLEAR_COUNT", 0);
    const std::string granted = store()->getStringForKey("KEY_SPECIAL_UNITS", "1000");
    // With stages counted from 0, the second worker needs stage 11, the third 20 arena wins and
    // the fourth stage 23. Stage 11, no arena wins and "1001" give 3: one free, one by stage, one
    // granted.
    const bool met[4] = {true, stage + 1 >= 12, arena >= 20, stage - 11 >= 12};
    int count = 1;
    // Starts at 1 because the free worker is already counted. A goal that is both met and granted
    // still adds one, and a granted text that is too short counts as not granted.
    for (int i = 1; i <= 3; ++i)
        if (met[i] || (i < static_cast<int>(granted.size()) && granted[i] == '1')) ++count;
    return count;
}

// The base opens on its castle, lowered as far as it takes to bring the collect counts above
// the buildings out from under the top bar.
void BattleHud::centreOnCastle() {
    HelloWorld* w = world();
    if (!w) return;
    // The world's position that puts the castle in mid-screen. On a 1920 by 1080 screen, with the
    // castle at (2000, 1500) and zoom 0.5, this is (960 - 1000, 540 - 750) = (-40, -210).
    ember::Vec2 camera = ember::Vec2(winSize.width / 2, winSize.height / 2) - castlePosition * w->zoom;
    w->scrollTo(camera);
    // The highest point a collect button may reach: the bar's lower edge less a margin.
    const float bar = topBarBottom() - kCountMargin;
    float lower = 0.0f;
    for (Movable* building : buildings) {
        ember::Node* button = basenodes::child(w->getChildByName(collectButtonName(building)), "btn");
        if (!button) continue;
        const ember::Rect box = ember::utils::getCascadeBoundingBox(button);
        // Buttons off to the left or right are ignored. Among the others the largest overlap with
        // the bar counts, and since it is measured on screen, the first scroll must have happened
        // already.
        if (box.getMaxX() > 0 && box.getMinX() < winSize.width) lower = std::max(lower, box.getMaxY() - bar);
    }
    if (lower <= 0.0f) return;
    // Lowered by whole tiles; the castle itself stays in the upper part of the view, clear of the
    // bottom row.
    const float tile = 50.0f * w->zoom;
    const float castleY = camera.y + castlePosition.y * w->zoom;
    // At zoom 1 an overlap of 70 is rounded up to 100. On a screen 1080 high the castle stands at
    // 540 and may sink to 432, so at most 108 is allowed: 70 gives 100, while 120 would round to
    // 150 and is cut to 108.
    lower = std::min(std::ceil(lower / tile) * tile, std::max(0.0f, castleY - winSize.height * 0.4f));
    // Starts from where the world really stands after the first scroll, not from the position that
    // was asked for.
    camera = w->getPosition() - ember::Vec2(0.0f, lower);
    w->scrollTo(camera);
}

// The lower edge of the top bar on screen. Without a bar, or with an empty one, the screen's top
// edge stands in, so nothing is taken to be covered.
float BattleHud::topBarBottom() const {
    if (!topBar) return winSize.height;
    const ember::Rect box = ember::utils::getCascadeBoundingBox(topBar);
    return box.size.height > 0 ? box.getMinY() : winSize.height;
}

// Builds the base from storage in a fixed order: buildings, camera, heroes, inventory, deck, then
// the walk grid and the ticking. A new player gets the first base instead, and a stored base
// without a castle leads back to the title before any units are read or saved.
void BattleHud::loadData() {
    HelloWorld* w = world();
    // Read once at the start, because the mark is cleared at the end while the inventory and deck
    // steps still depend on it.
    const bool invalidated = store()->getBoolForKey("KEY_BATTLE_DATA_INVALIDATE", false);
    // Has to be set before heroes and units are placed, as keptInside measures against it.
    if (w) mapSize = w->mapSizeInTiles;
    ember::logDebug("loadData strEquipped: %s", store()->getStringForKey("KEY_BUILDINGS", "").c_str());
    basenodes::setText(basenodes::child(rootNode, "btnTrophy"), "lbl",
                       std::to_string(store()->getIntegerForKey("KEY_TROPHY", 1000)));

    if (store()->getStringForKey("KEY_BUILDINGS", "").empty() &&
        !store()->getBoolForKey("KEY_BATTLE_TUTORIAL_DONE", false)) {
        buildFirstBase();
        centreOnCastle();
        // The first session ticks like any other: counters, collect buttons and the day change.
        updateWorkerLabel();
        schedule(EMBER_SCHEDULE_SELECTOR(BattleHud::refreshUi), 0.1f);
        return;
    }
    if (!rebuildBase()) {
        ember::log("BattleHud: the stored base has no castle");
        goToTitle();
        return;
    }
    centreOnCastle();
    placeHeroes();
    // Set before saveInventory, which compares the number of units with it. A level 5 castle holds
    // 50 + 2 * 5 = 60.
    unitCapacity = 50 + 2 * store()->getIntegerForKey("KEY_CASTLE_LEVEL", 0);

    unitInventory.clear();
    if (invalidated || !store()->getBoolForKey("KEY_INVENTORY_SAVE_RETURN_TO_INDIVIDUAL_SYSTEM", false)) {
        for (const ember::Value& piece :
             GameManager::splitString(store()->getStringForKey("KEY_UNITS_INVENTORY", ""), "_")) {
            if (piece.asString().empty()) continue;
            UnitRecord* record = GameManager::parseUnitRecord(piece.asString());
            // A record of a valid type is kept and owned by unitInventory from here on; one with a
            // negative type is deleted on the spot.
            if (record && record->unitType >= 0)
                unitInventory.push_back(record);
            else
                delete record;
        }
        store()->setBoolForKey("KEY_DECK_SAVE_RETURN_TO_INDIVIDUAL_SYSTEM", true);
        saveInventory();
    } else {
        unitInventory = GameManager::getInstance()->loadUnitInventory();
    }

    unitDeck.clear();
    // Adds a finished unit to the world and to deckUnits and sets its draw order. The position
    // must be set before, since the order comes from it.
    auto standOnBase = [&](Movable* unit) {
        if (w) w->addUnit(unit, true);
        deckUnits.pushBack(unit);
        unit->setLocalZOrder(-bottomOf(unit));
    };
    // Data marked as stale is read from the record text, whatever the second key says.
    if (invalidated || !store()->getBoolForKey("KEY_DECK_SAVE_RETURN_TO_INDIVIDUAL_SYSTEM", false)) {
        for (const ember::Value& piece :
             GameManager::splitString(store()->getStringForKey("KEY_UNITS_DECK", ""), "_")) {
            if (piece.asString().empty()) continue;
            Movable* unit = createUnitFromRecordText(piece.asString());
            if (!unit) continue;
            // Parsed again because createUnitFromRecordText deletes the record it worked with.
            // This one stays alive in unitDeck.
            UnitRecord* record = GameManager::parseUnitRecord(piece.asString());
            unitDeck.push_back(record);
            // Positions come in two units. A coordinate above 100 on either axis means half units,
            // otherwise both are tiles: 1200/800 and 12/8 both stand at (600, 400).
            const bool pixels = record->x > 100 || record->y > 100;
            unit->setPosition(pixels ? ember::Vec2(record->x * 0.5f, record->y * 0.5f)
                                     : ember::Vec2(record->x * 50, record->y * 50));
            standOnBase(unit);
            // The creating reference is given up once the deck list holds the unit; released
            // before standOnBase, the unit could be gone.
            unit->release();
        }
        store()->setBoolForKey("KEY_DECK_SAVE_RETURN_TO_INDIVIDUAL_SYSTEM", true);
        // Not forced, so a text that yields no units does not overwrite the stored deck with an
        // empty one.
        saveDeck(false);
    } else {
        unitDeck = GameManager::getInstance()->loadUnitDeck();
        if (unitDeck.empty()) ember::logDebug("***unit deck 0");
        for (UnitRecord* record : unitDeck) {
            Movable* unit = createUnitFromRecord(record);
            if (!unit) continue;
            const bool pixels = record->x > 100 || record->y > 100;
            ember::Vec2 at = pixels ? ember::Vec2(record->x * 0.5f, record->y * 0.5f)
                                    : (w ? w->tileToPosition(record->x, record->y) : ember::Vec2::ZERO);
            unit->setPosition(keptInside(at, mapSize));
            standOnBase(unit);
            unit->release();
        }
    }
    if (w) w->buildWalkGrid();
    workerCount = countOwnedWorkers();
    updateWorkerLabel();
    // Cleared at the very end. The early returns above leave the mark as it was, so a load that
    // stopped halfway does not count as done.
    store()->setBoolForKey("KEY_BATTLE_DATA_INVALIDATE", false);
    schedule(EMBER_SCHEDULE_SELECTOR(BattleHud::refreshUi), 0.1f);
}

// Builds the request body from numbered parts, in the order asked for. {1, 2} with 500 gold and
// 300 lumber gives "gold=500&tree=300". Unknown numbers add nothing, and an empty list gives an
// empty body.
std::string BattleHud::userDataBody(const std::vector<int>& fields) {
    GameManager* game = GameManager::getInstance();
    auto text = [](const char* key, const char* fallback) { return store()->getStringForKey(key, fallback); };
    std::string body;
    for (int id : fields) {
        switch (id) {
            case 0:
                body += ember::StringUtils::formatString("&gem=%d", game->getGem());
                break;
            case 1:
                body += ember::StringUtils::formatString("&gold=%d", game->getGold());
                break;
            case 2:
                body += ember::StringUtils::formatString("&tree=%d", game->getLumber());
                break;
            case 3:
                // Buildings, inventory and deck are taken from device storage, not from the lists
                // in memory, so saveInventory or saveDeck must run before their parts are sent.
                body += "&" + BuggyServerManager::formField("buildings", text("KEY_BUILDINGS", ""));
                break;
            case 4:
                body += "&" + BuggyServerManager::formField("inventory", text("KEY_UNITS_INVENTORY", ""));
                break;
            case 5:
                body += "&" + BuggyServerManager::formField("deck", text("KEY_UNITS_DECK", ""));
                break;
            case 7:
                body += "&" + BuggyServerManager::formField("search_state", text("KEY_SEARCH_STATE", "000")) + "&" +
                        BuggyServerManager::formField("search_items", text("KEY_SEARCH_UNITS", "1,2,1"));
                break;
            default:
                break;
        }
    }
    // Every part starts with "&", so the first one is cut off here. An empty body is returned as
    // it is, with nothing to cut.
    return body.empty() ? body : body.substr(1);
}

void BattleHud::saveUserData(std::vector<int>& fields) {
    const std::string body = userDataBody(fields);
    // A list that yields no field is not sent, so it stays the caller's.
    if (body.empty()) return;
    BuggyServerManager::getInstance()->saveUser(body);
    ember::logDebug("save data: %s", body.c_str());
    // Emptied after the send, so the caller's list collects just the changes that come later.
    fields.clear();
}

void BattleHud::saveInventory() {
    // Every unit held is written: the grants keep to the capacity, the writer drops nothing.
    std::string text = "_";
    // Six fields a unit, closed by "_": type, level, x, y, end time and construction state, as in
    // "_3/2/0/0/0/1_". Positions and times lose their fractions.
    for (UnitRecord* record : unitInventory)
        text += ember::StringUtils::formatString("%d/%d/%d/%d/%d/%d_", record->unitType, record->level,
                                                 static_cast<int>(record->x), static_cast<int>(record->y),
                                                 static_cast<int>(record->endTime), record->constructionState);
    // Grants are refused at a full inventory; one that is over all the same keeps every unit.
    if (static_cast<int>(unitInventory.size()) > unitCapacity)
        ember::log("BattleHud: the inventory holds %d units, over its %d", static_cast<int>(unitInventory.size()),
                   unitCapacity);
    ember::logDebug("saveInventory");
    store()->setStringForKey("KEY_UNITS_INVENTORY", text);
}

// Stores the deck twice: through GameManager and as the text that userDataBody sends. An empty
// deck is written only when forced, so a deck that has not been loaded yet does not wipe the
// stored one.
void BattleHud::saveDeck(bool force) {
    if (!force && unitDeck.empty()) return;
    GameManager::getInstance()->saveUnitDeck(std::vector<UnitRecord*>(unitDeck));
    std::string text = "_";
    // A deck unit has four fields, without the timer and state of the inventory: type 3, level 2
    // at 12/8 gives "_3/2/12/8_".
    for (UnitRecord* record : unitDeck)
        text += ember::StringUtils::formatString("%d/%d/%d/%d_", record->unitType, record->level,
                                                 static_cast<int>(record->x), static_cast<int>(record->y));
    ember::logDebug("saveDeck");
    store()->setStringForKey("KEY_UNITS_DECK", text);
}

// Clears the heroes on the base and builds them anew from the stored hero deck, so it can be
// called again after a change. It needs mapSize and castlePosition to be set.
void BattleHud::placeHeroes() {
    HelloWorld* w = world();
    for (Movable* hero : heroUnits) {
        // The skeleton is detached apart from its hero, because removing the unit from the world
        // is a separate step.
        if (hero->skeleton) hero->skeleton->removeFromParent();
        if (w) w->removeUnit(hero);
    }
    heroUnits.clear();
    // The records belong to this hub and are deleted before the list is replaced. The heroes were
    // built from their values and hold no pointer to them.
    for (UnitRecord* record : heroRecords) delete record;
    heroRecords = GameManager::getInstance()->loadHeroDeck();
    for (size_t i = 0; i < heroRecords.size(); ++i) {
        UnitRecord* record = heroRecords[i];
        Movable* hero = createUnitFromRecord(record);
        if (!hero) continue;
        ember::Vec2 at = w ? keptInside(w->tileToPosition(record->x, record->y), mapSize) : ember::Vec2::ZERO;
        const int sx = store()->getIntegerForKey(
            ember::StringUtils::formatString("KEY_HERO_POS_X_FORMAT_%d", static_cast<int>(i)).c_str(), -1);
        const int sy = store()->getIntegerForKey(
            ember::StringUtils::formatString("KEY_HERO_POS_Y_FORMAT_%d", static_cast<int>(i)).c_str(), -1);
        // A tile stored for this slot goes before the record's own place, but only if both
        // coordinates are there: a missing key reads as -1.
        if (sx >= 0 && sy >= 0 && w) at = w->tileToPosition(static_cast<float>(sx), static_cast<float>(sy));
        hero->setPosition(at);
        if (w) w->addUnit(hero, true);
        heroUnits.pushBack(hero);
        hero->release();
        if (hero->getPositionX() < 0 || hero->getPositionY() < 0) {
            // A hero placed outside the map's lower or left edge is sent to a row below the
            // castle, ten units apart: slot 0 at (-200, -200) from it, slot 3 at (-170, -200).
            const ember::Vec2 point = castlePosition + ember::Vec2(10.0f * static_cast<float>(i) - 200.0f, -200.0f);
            hero->setPosition(point);
            if (w) w->moveUnitTo(hero, point);
        } else {
            hero->setLocalZOrder(-bottomOf(hero));
            // The skeleton gets the same order as its hero, so both sort alike among their
            // neighbours.
            if (hero->skeleton) hero->skeleton->setLocalZOrder(-bottomOf(hero));
        }
    }
}

void BattleHud::saveHeroPositions() {
    HelloWorld* w = world();
    std::string text = "_";
    bool changed = false;
    for (size_t i = 0; i < heroRecords.size(); ++i) {
        text += ember::StringUtils::formatString("%d/%d_", static_cast<int>(heroRecords[i]->x),
                                                 static_cast<int>(heroRecords[i]->y));
        if (i >= heroUnits.size() || !w) continue;
        const TilePoint tile = w->tileAtPosition(heroUnits.at(i)->getPosition());
        const std::string xKey = ember::StringUtils::formatString("KEY_HERO_POS_X_FORMAT_%d", static_cast<int>(i));
        const std::string yKey = ember::StringUtils::formatString("KEY_HERO_POS_Y_FORMAT_%d", static_cast<int>(i));
        // Compared before the new tile is stored, otherwise the two would always match. A request
        // goes out if at least one hero stands on another tile than last time.
        if (store()->getIntegerForKey(xKey.c_str(), -1) != static_cast<int>(tile.x) ||
            store()->getIntegerForKey(yKey.c_str(), -1) != static_cast<int>(tile.y))
            changed = true;
        store()->setIntegerForKey(xKey.c_str(), static_cast<int>(tile.x));
        store()->setIntegerForKey(yKey.c_str(), static_cast<int>(tile.y));
    }
    if (changed) BuggyServerManager::getInstance()->saveUser(BuggyServerManager::formField("heropos", text));
}

// Builds a unit from one piece of record text. The parsed record is deleted before returning, so a
// caller who needs it has to parse the text again. Unreadable text or a negative type gives null.
Movable* BattleHud::createUnitFromRecordText(const std::string& text) {
    UnitRecord* record = GameManager::parseUnitRecord(text);
    Movable* unit = record && record->unitType >= 0 ? createUnitFromRecord(record) : nullptr;
    delete record;
    return unit;
}

// Builds a unit with health by type and level, and speed and picture by type. The record's values
// are copied and the caller keeps the record. The caller also has to set the position, add the
// unit to the world and release it.
Movable* BattleHud::createUnitFromRecord(UnitRecord* record) {
    if (!record || record->unitType < 0) return nullptr;
    GameManager* game = GameManager::getInstance();
    const int type = record->unitType;
    EnemyBase* unit = EnemyBase::create(type, game->getUnitHp(type, record->level), HelloWorld::getUnitSpeed(type),
                                        HelloWorld::getUnitFrameName(type));
    if (!unit) return nullptr;
    unit->setName(GameManager::getUnitName(type));
    unit->animationName = GameManager::getUnitName(type);
    unit->level = record->level;
    unit->baseTimerEnd = record->endTime;
    // Seconds left by the server's clock: an end of 1000 at time 940 gives 60. A timer that has
    // run out comes out negative.
    unit->baseTimerLeft = record->endTime - static_cast<double>(BuggyServerManager::getInstance()->getServerTime());
    return unit;
}
