// The building kinds, the lookups of the building tables, and the base's stored layout:
// writing it and rebuilding the base in the lobby world from it.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/widgets/Text.h"
#include "game/base-mode/BattleHud.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/PPLabel.h"
#include "game/shell/Shorthands.h"

namespace {

// Maps the small kind index used for buying buildings to unit types and table columns, reads
// prices, limits, storage and production from those tables, and turns the list of standing
// buildings into text and back. Table cells hold either one number or an "a_b" pair, which
// pairField takes apart. The layout makes a round trip: buildingsRecordText writes one record per
// building, rebuildBase splits the stored text and standBuilding turns each record into a unit in
// the world. The shared state is the buildings list plus KEY_CASTLE_LEVEL in the store, which
// standBuilding refreshes whenever it stands a castle and getBuildingLimit reads.
struct Kind {
    int unitType;
    const char* column;
};
// The position in this array is the kind number, so reordering it changes what callers' indices
// mean; the price lookups also rely on the tree staying at index 1. The castle (type 7) is left
// out on purpose of the lookups: an index outside 0 to 11 falls back to it.
constexpr Kind kKinds[12] = {{11, "mine"},          {44, "tree"},         {9, "farm"},        {6, "barracks"},
                             {12, "watcher tower"}, {10, "lumbermill"},   {8, "factory"},     {5, "airport"},
                             {29, "orc hq"},        {42, "orc barracks"}, {28, "orc bunker"}, {43, "orc troll house"}};

std::string cell(int table, int row, const std::string& column) {
    return GameManager::getInstance()->getTableCell(table, std::to_string(row), column);
}

// Field 0 or 1 of an "a_b" cell; 0 for an empty cell or a missing field.
int pairField(const std::string& text, size_t field) {
    // Covers a short cell too: "400_250" gives 250 for field 1, while "400" gives 0.
    if (text.empty()) return 0;
    const ember::ValueVector parts = GameManager::splitString(text, "_");
    return field < parts.size() ? parts[field].asInt() : 0;
}

// The types the base keeps as buildings (planted trees among them).
bool isBaseBuildingType(int type) {
    // Wider than kKinds: types 7, 38, 39, 41 and 46 count as base buildings but have no kind.
    return (type >= 5 && type <= 12) || type == 28 || type == 29 || type == 38 || type == 39 ||
           (type >= 41 && type <= 44) || type == 46;
}

// Accepts digits with an optional leading minus, so "-3" passes while "", "-", "+3" and "1.5"
// fail. It does not check that the number fits an int.
bool isWholeNumber(const ember::Value& value) {
    const std::string text = value.asString();
    if (text.empty()) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

} // namespace

// Any index outside the table means the castle, so the -1 that getBuildingKindOfType returns for
// type 7 maps back to type 7 here.
int BattleHud::getBuildingKindType(int kind) { return kind >= 0 && kind < 12 ? kKinds[kind].unitType : 7; }

std::string BattleHud::getBuildingKindName(int kind) { return kind >= 0 && kind < 12 ? kKinds[kind].column : "castle"; }

std::string BattleHud::getBuildingKindFrame(int kind) {
    return HelloWorld::getUnitFrameName(getBuildingKindType(kind));
}

// Castle, lumber mill, mine and watcher tower have a picture per level, with the level clamped to
// 0..19: a castle of level 3 asks for "castle_L3.png", one of level 25 for "castle_L19.png". If
// the sprite cache lacks that frame, the unit's ordinary frame is used.
std::string BattleHud::getBuildingFrame(int unitType, int level) {
    const char* base = nullptr;
    switch (unitType) {
        case 7:
            base = "castle";
            break;
        case 10:
            base = "lumberMill";
            break;
        case 11:
            base = "mine";
            break;
        case 12:
            base = "watcherTower";
            break;
        default:
            return HelloWorld::getUnitFrameName(unitType);
    }
    const std::string name = ember::StringUtils::formatString("%s_L%d.png", base, std::min(std::max(level, 0), 19));
    if (ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) return name;
    return HelloWorld::getUnitFrameName(unitType);
}

// Returns -1 for types without an entry, the castle among them.
int BattleHud::getBuildingKindOfType(int unitType) {
    for (int kind = 0; kind < 12; ++kind)
        if (kKinds[kind].unitType == unitType) return kind;
    return -1;
}

// Expects a kind from 0 to 11; passing -1 would count the buildings that have no kind at all.
int BattleHud::countBuildingsOfKind(int kind) const {
    int count = 0;
    for (Movable* building : buildings)
        if (getBuildingKindOfType(building->unitType) == kind) ++count;
    return count;
}

// The row is the stored castle level and the cell is a single number, not a pair; an empty cell
// reads as a limit of 0.
int BattleHud::getBuildingLimit(int kind) const {
    return std::atoi(
        cell(GameManager::BUILDING_COUNT, store()->getIntegerForKey("KEY_CASTLE_LEVEL", 0), getBuildingKindName(kind))
            .c_str());
}

int BattleHud::getBuildingGoldPrice(int kind) const {
    // The price row is the number of that kind already standing, so with two mines built the next
    // one is priced from row 2. Trees stay on row 0 and keep one price however many are planted.
    const int built = kind == 1 ? 0 : countBuildingsOfKind(kind);
    return pairField(cell(GameManager::BUILDING_PRICE, built, getBuildingKindName(kind)), 0);
}

int BattleHud::getBuildingLumberPrice(int kind) const {
    const int built = kind == 1 ? 0 : countBuildingsOfKind(kind);
    return pairField(cell(GameManager::BUILDING_PRICE, built, getBuildingKindName(kind)), 1);
}

int BattleHud::getGoldStorage(int castleLevel) {
    const std::string text = cell(GameManager::CASTLE_STORAGE, castleLevel, "resources");
    // An empty cell means the default cap rather than 0, which would block collecting.
    return text.empty() ? 400000 : pairField(text, 0);
}

int BattleHud::getLumberStorage(int castleLevel) {
    const std::string text = cell(GameManager::CASTLE_STORAGE, castleLevel, "resources");
    return text.empty() ? 600000 : pairField(text, 1);
}

// An ability cell holds production first and capacity second; producedAmount takes both.
int BattleHud::getMineProduction(int level) { return pairField(cell(GameManager::BUILDING_ABILITY, level, "mine"), 0); }
int BattleHud::getMineCapacity(int level) { return pairField(cell(GameManager::BUILDING_ABILITY, level, "mine"), 1); }
int BattleHud::getLumberMillProduction(int level) {
    return pairField(cell(GameManager::BUILDING_ABILITY, level, "lumbermill"), 0);
}
int BattleHud::getLumberMillCapacity(int level) {
    return pairField(cell(GameManager::BUILDING_ABILITY, level, "lumbermill"), 1);
}

int BattleHud::getUpgradeGoldPrice(int unitType, int level) {
    const std::string text = cell(GameManager::BUILDING_UPGRADE_PRICE, level, GameManager::getUnitName(unitType));
    ember::logDebug("str: %s", text.c_str());
    // A cell shorter than two characters cannot hold a pair and counts as no price.
    return text.size() < 2 ? 0 : pairField(text, 0);
}

int BattleHud::getUpgradeLumberPrice(int unitType, int level) {
    const std::string text = cell(GameManager::BUILDING_UPGRADE_PRICE, level, GameManager::getUnitName(unitType));
    return text.size() < 2 ? 0 : pairField(text, 1);
}

// Copies text, size, colour, outline and position, but not the node's name or z-order. On success
// the old text is removed from its parent, so the caller should go on with the returned label; on
// failure the old text stays and the result is null.
PPLabel* BattleHud::replaceTextWithPPLabel(ember::ui::Text* text) {
    if (!text || !text->getParent()) return nullptr;
    const ember::Color4B colour = text->getTextColor();
    PPLabel* label = PPLabel::createWithStyle(text->getString(), static_cast<int>(text->getFontSize()),
                                              ember::Color3B(colour.r, colour.g, colour.b), true,
                                              text->getOutlineSize() > 0, 1, false);
    if (!label) return nullptr;
    label->setPosition(text->getPosition());
    text->getParent()->addChild(label);
    text->removeFromParent();
    return label;
}

// Writes "type/level/x/y_" for an idle building and adds the timer's end and state for a busy one.
// Positions become tiles of 50 units with the fraction cut off, so an idle level 2 mine at (875,
// 925) gives "11/2/17/18_".
std::string BattleHud::buildingsRecordText(const ember::Vector<Movable*>& list) {
    std::string text;
    for (Movable* building : list) {
        const int x = static_cast<int>(building->getPositionX() / 50.0f);
        const int y = static_cast<int>(building->getPositionY() / 50.0f);
        if (building->baseTimerState == 0)
            text += ember::StringUtils::formatString("%d/%d/%d/%d_", building->unitType, building->level, x, y);
        else
            text +=
                ember::StringUtils::formatString("%d/%d/%d/%d/%d/%d_", building->unitType, building->level, x, y,
                                                 static_cast<int>(building->baseTimerEnd), building->baseTimerState);
    }
    return text;
}

void BattleHud::saveBuildings() {
    const std::string text = buildingsRecordText(buildings);
    ember::logDebug("saveBuildings");
    ember::logDebug("strEquipped: %s", text.c_str());
    // A base still loading (or never loaded) must not overwrite the stored one.
    if (buildings.size() >= 2) store()->setStringForKey("KEY_BUILDINGS", text);
}

void BattleHud::addProgressLabel(Movable* building, const std::string& text, int outline) {
    HelloWorld* w = world();
    if (!w || !building) return;
    const float scale = w->unitScale;
    ember::ui::Text* label = ember::ui::Text::create(text, "BMDOHYEON.ttf", 20.0f * scale);
    if (!label) return;
    label->enableOutline(ember::Color4B(0, 0, 0, 255), outline);
    const int z = building->getParent() ? building->getParent()->getLocalZOrder() + 1 : 1;
    label->setPosition(building->getPosition() + ember::Vec2(0.0f, scale * 60.0f - 1.0f));
    w->addChild(label, z);
    // The old label goes only once the new one exists, so a building carries a single progress
    // label.
    if (building->baseTimerLabel) building->baseTimerLabel->removeFromParent();
    building->baseTimerLabel = label;
}

// Returns true only if a castle was stood. Pieces are appended to buildings without clearing it
// first, and those already standing remain when the result is false.
bool BattleHud::rebuildBase() {
    if (!world()) return false;
    const std::string layout = store()->getStringForKey("KEY_BUILDINGS", "");
    const ember::ValueVector pieces = GameManager::splitString(layout, "_");
    if (pieces.empty()) return false;
    // Read once, so that all timers in the layout are measured against the same moment.
    const int64_t now = BuggyServerManager::getInstance()->getServerTime();
    bool castleFound = false;
    for (const ember::Value& piece : pieces) {
        Movable* building = standBuilding(piece.asString(), now);
        castleFound = castleFound || (building && building->unitType == 7);
    }
    return castleFound;
}

Movable* BattleHud::standBuilding(const std::string& piece, int64_t now) {
    HelloWorld* w = world();
    const ember::ValueVector fields = GameManager::splitString(piece, "/");
    // An empty piece, such as a trailing underscore can leave, ends here without a log line.
    if (!w || fields.size() < 2) return nullptr;
    // A record short of its tile, or with a word for a number, is skipped, not guessed at.
    bool numeric = fields.size() == 4 || fields.size() == 6;
    for (const ember::Value& field : fields) numeric = numeric && isWholeNumber(field);
    if (!numeric) {
        ember::log("BattleHud: skipped the malformed base record '%s'", ember::quoted(piece).c_str());
        return nullptr;
    }
    const int type = fields[0].asInt();
    const ember::Size size = GameManager::getBuildingSize(type);
    float x = static_cast<float>(fields[2].asInt()), y = static_cast<float>(fields[3].asInt());
    // Two coordinate forms are read. When both numbers are at most 100 they are tiles, otherwise
    // half units: "17/18" and "1700/1800" both give (850, 900).
    ember::Vec2 point = x <= 100 && y <= 100 ? ember::Vec2(x * 50, y * 50) : ember::Vec2(x * 0.5f, y * 0.5f);
    // A point past the last tile is pulled well inside the map: on a map 30 tiles wide, an x above
    // 1450 becomes 1000.
    if (point.x > (mapSize.width - 1) * 50) point.x = (mapSize.width - 10) * 50;
    if (point.y > (mapSize.height - 1) * 50) point.y = (mapSize.height - 10) * 50;
    point = ember::Vec2(std::floor(point.x / 50) * 50, std::floor(point.y / 50) * 50);
    const bool building = isBaseBuildingType(type);
    EnemyBase* unit =
        w->createUnit(type, 0, building, point, GameManager::getUnitName(type), 1, HelloWorld::getUnitFrameName(type));
    // The parsed record belongs to this method, so each return below has to delete it.
    UnitRecord* record = GameManager::parseUnitRecord(piece);
    if (!unit || !record) {
        delete record;
        return nullptr;
    }
    if (type == 7) {
        store()->setIntegerForKey("KEY_CASTLE_LEVEL", record->level);
        // A castle of level 3 gives room for 56 units.
        unitCapacity = 50 + 2 * record->level;
        castlePosition = point;
    }
    if (!unit->isBuilding) {
        delete record;
        return nullptr;
    }
    const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
    ember::Vec2 at = point;
    // A side with an odd number of tiles has its centre in the middle of a tile. The extra 25 is
    // cut off again on saving, so the tile survives the round trip.
    if (width % 2 == 1) at.x += 25;
    if (height % 2 == 1) at.y += 25;
    unit->setPosition(at);
    unit->baseTimerEnd = record->endTime;
    unit->baseTimerLeft = record->endTime - static_cast<double>(now);
    unit->baseTimerState = record->constructionState;
    unit->level = record->level;
    setTableHp(unit);
    if (type != 44) w->setUnitFrame(unit, getBuildingFrame(type, record->level));
    // Must come after setPosition, because the button's place and name are derived from the
    // building's position.
    addCollectButton(unit);
    // Shifts from the tile point to the grid's reference point: a 3 by 3 footprint passes (x - 25,
    // y + 75), a 2 by 2 one (x - 50, y + 50).
    w->placeBuildingOnGrid(ember::Vec2(point.x - 25.0f * width + 50.0f * (width % 2), point.y + 25.0f * height), width,
                           height, true, unit);
    // Buildings lower on the map get a higher z-order and are drawn in front.
    unit->setLocalZOrder(static_cast<int>(-point.y));
    buildings.pushBack(unit);
    const int state = record->constructionState;
    if (state >= 1 && state <= 3) {
        // Replaces the figures setTableHp put in above, so this block has to stay after that call.
        unit->hp = 1;
        unit->maxHp = 100;
        unit->updateEnergyBar();
        // A base read back draws its busy label thinner than the one work starts with.
        addProgressLabel(unit, "Upgrade...", 1);
        if (state == 2 && type == 44) {
            unit->setScale(0.5f);
            // A growing tree reaches full size when its timer ends; a timer already past gives a
            // duration of 0 instead of a negative one.
            unit->runAction(ember::ScaleTo::create(static_cast<float>(std::max(0.0, unit->baseTimerLeft)), 1.0f));
            GameManager::getInstance()->runSquashStretch(unit);
        } else if (state == 2) {
            unit->runAnimation("underConstrunction", true);
        } else if (state == 1) {
            showUpgradeArrows(unit);
        }
    }
    delete record;
    return unit;
}

void BattleHud::setTableHp(Movable* building) {
    const int hp = GameManager::getInstance()->getUnitHp(building->unitType, building->level);
    // Types the table has no row for (planted trees) keep the world's own figure.
    if (hp > 0) building->hp = building->maxHp = hp;
}

void BattleHud::buildFirstBase() {
    if (!world()) return;
    // The first castle and mine stand as their stored records stand them on every later launch.
    standBuilding("7/0/14/15", 0);
    standBuilding("11/0/17/18", 0);
    store()->setIntegerForKey("KEY_CASTLE_LEVEL", 0);
    startBattleTutorial();
    // Thirteen rows on two columns make 26 trees. They are planted before saveBuildings so the
    // first stored layout includes them.
    for (int row = 17; row >= 5; --row) {
        plantTree(5, row);
        plantTree(26, row);
    }
    saveBuildings();
    // The stock goes with the first layout: until a later save carries it, the server would hand
    // raiders an empty base.
    saveUserData({1, 2, 3});
}
