/*
 * Handles prices, training, the placing of buildings and the search for resources. startBuilding
 * checks the price and what must stand first, then opens an outline; updatePlacementGhost colours
 * it by the tiles it covers; placeBuildingSite checks price and tiles again and is the step that
 * takes the money. Training is paid for at once in trainUnit. Several methods share one tile rule:
 * a site's tile row is the one just below its footprint, so the footprint covers the rows above
 * it.
 */
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "ember/core/Log.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/WorldHud.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

// One row of the price table. A type without a row costs nothing, because both cost getters turn a
// failed lookup into 0.
struct Price {
    int type, gold, lumber;
};

const Price kPrices[] = {{0, 200, 0},     {1, 300, 0},    {2, 200, 150},   {3, 500, 400},   {4, 150, 250},
                         {5, 600, 600},   {6, 800, 400},  {7, 1200, 800},  {8, 1000, 700},  {9, 400, 200},
                         {10, 900, 500},  {12, 600, 200}, {23, 250, 80},   {24, 150, 180},  {25, 230, 0},
                         {26, 300, 100},  {27, 550, 360}, {28, 700, 220},  {29, 1100, 800}, {40, 250, 550},
                         {41, 1500, 800}, {42, 900, 350}, {43, 1000, 500}, {45, 200, 0},    {46, 500, 150}};

const Price* priceOf(int type) {
    for (const Price& price : kPrices)
        if (price.type == type) return &price;
    return nullptr;
}

// Names the picture of the standing building for the outline; other types fall back on their usual
// unit frame.
std::string buildingPicture(int type) {
    switch (type) {
        case 5:
            return "airport.png";
        case 6:
            return "barracks.png";
        case 7:
            return "castle.png";
        case 8:
            return "factory.png";
        case 9:
            return "farm.png";
        case 10:
            return "lumberMill.png";
        case 12:
            return "watcherTower.png";
        case 28:
            return "bunker.png";
        case 29:
            return "hq.png";
        case 41:
            return "alter.png";
        case 42:
            return "axeport.png";
        case 43:
            return "statueHouse.png";
        case 46:
            return "barbecue.png";
        default:
            return HelloWorld::getUnitFrameName(type);
    }
}

// Squared distances are enough for comparing and save the root. Limits compared with the result
// are squared too: 20000000 means about 4472 units, or 89 tiles of 50.
int64_t squaredDistance(const ember::Vec2& a, const ember::Vec2& b) {
    float dx = a.x - b.x, dy = a.y - b.y;
    return static_cast<int64_t>(dx * dx + dy * dy);
}

// Looks at the type alone, so it makes no difference whether a building is finished or still a
// site.
bool hasUnitOfType(const ember::Vector<Movable*>& units, int type) {
    for (Movable* unit : units)
        if (unit->unitType == type) return true;
    return false;
}

std::string translated(const std::string& key) { return LanguageManager::getInstance()->getString(key); }

} // namespace

int HelloWorld::getGoldCost(int type) {
    const Price* price = type >= 0 && type <= 46 ? priceOf(type) : nullptr;
    return price ? price->gold : 0;
}

// Starting at type 2 changes nothing in the result, as types 0 and 1 have no lumber price in the
// table either.
int HelloWorld::getLumberCost(int type) {
    const Price* price = type >= 2 && type <= 46 ? priceOf(type) : nullptr;
    return price ? price->lumber : 0;
}

// The whole price is shown whichever resource is short. The sound plays even without a HUD.
void HelloWorld::refuseCost(const std::string& key, int goldPrice, int lumberPrice, int food) {
    if (hud) hud->showCostMessage(translated(key), goldPrice, lumberPrice, food);
    GameManager::getInstance()->playSound(10);
}

void HelloWorld::refuse(const std::string& key) {
    if (hud) hud->showMessage(translated(key));
    GameManager::getInstance()->playSound(10);
}

// Reports only the first shortage, in the order gold, lumber, food. An empty selection or a full
// queue ends the call silently. Money is taken after every check has passed, so a refusal costs
// nothing.
void HelloWorld::trainUnit(int type) {
    const int g = getGoldCost(type), l = getLumberCost(type), food = GameManager::getFoodCost(type);
    if (gold < g) return refuseCost("not enough gold", g, l, food);
    if (lumber < l) return refuseCost("not enough lumber", g, l, food);
    // Reaching the cap exactly is allowed: with a cap of 20 and 18 used, a unit of 2 passes and
    // one of 3 is refused.
    if (foodCap < foodUsed + food) return refuseCost("not enough food", g, l, food);
    if (selectedUnits.empty()) return;
    Movable* building = selectedUnits.at(0);
    // A building holds at most five units in training.
    if (building->trainingQueue.size() >= 5) return;
    addGold(-g);
    addLumber(-l);
    building->showTimerBar(type);
}

// Opens the outline and takes no money yet. The result tells the caller whether placement has
// begun; on false the player has already been told why.
bool HelloWorld::startBuilding(int type) {
    const int g = getGoldCost(type), l = getLumberCost(type);
    if (gold < g) {
        refuseCost("not enough gold", g, l, 0);
        return false;
    }
    if (lumber < l) {
        refuseCost("not enough lumber", g, l, 0);
        return false;
    }
    // Types 8 and 5 need a type 10 among the player's units; 41 and 43 below need a type 42.
    if ((type == 8 || type == 5) && !hasUnitOfType(ownUnits, 10)) {
        refuse("build lumbermill first");
        return false;
    }
    if ((type == 41 || type == 43) && !hasUnitOfType(ownUnits, 42)) {
        refuse("build orc barracks first");
        return false;
    }
    startPlacement(type, buildingPicture(type));
    return true;
}

bool HelloWorld::isTileTaken(int column, int row) const {
    // Tiles above or left of the map count as free; beyond its right or lower edge as taken.
    if (column < 0 || row < 0) return false;
    if (column >= static_cast<int>(mapSizeInTiles.width) || row >= static_cast<int>(mapSizeInTiles.height)) return true;
    ember::Vec2 tile(static_cast<float>(column), static_cast<float>(row));
    // Either layer can block a tile, and a layer that does not exist blocks nothing.
    if (decoLayer && isBlockerGid(decoLayer->getTileGIDAt(tile))) return true;
    return soilLayer && isBlockedSoilGid(soilLayer->getTileGIDAt(tile));
}

// Creates an unfinished building and pays for it, or returns null and changes nothing if money is
// short or a tile is taken. With free set the price is zero, but the tiles are still checked.
EnemyBase* HelloWorld::placeBuildingSite(int type, int tileX, int tileY, int width, int height,
                                         const std::string& frameName, int side, bool free) {
    bool taken = false;
    // The rows run upwards from the one above tileY: tileY 10 and height 3 test rows 9, 8 and 7.
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) taken |= isTileTaken(tileX + c, tileY - 1 - r);
    const int g = free ? 0 : getGoldCost(type), l = free ? 0 : getLumberCost(type);
    // The price is checked again because the gold or lumber may have been spent since
    // startBuilding looked.
    if (gold < g || taken || lumber < l) return nullptr;

    const float mapHeight = mapSizeInTiles.height;
    // Rows count down from the top while positions count up from the bottom, hence the
    // subtraction. On a map 100 rows high, tile (4, 10) with 3 by 2 tiles of 50 gives the centre
    // (275, 4550).
    ember::Vec2 centre(kTileSide * tileX + 25.0f * width, kTileSide * (mapHeight - tileY) + 25.0f * height);
    // Drops the four characters of the file ending, so farm.png becomes farm. Shorter names are
    // kept whole, as the subtraction would otherwise wrap round.
    std::string name = frameName.size() > 4 ? frameName.substr(0, frameName.size() - 4) : frameName;
    EnemyBase* building = createUnit(type, side, true, centre, name, 1, frameName);
    // The site stays inactive and upside down until completeBuilding turns it upright and
    // activates it.
    building->isActive = false;
    placeBuildingOnGrid(tileToPosition(static_cast<float>(tileX), static_cast<float>(tileY - height)), width, height,
                        true, building);
    building->setRotation(180.0f);
    building->retain();
    addGold(-g);
    addLumber(-l);
    return building;
}

// Sends the whole selection to one target, measured from the first selected unit. Any mine in
// range wins over any tree, however near the tree is.
void HelloWorld::sendWorkersToGather() {
    if (commandMode == 4 || selectedUnits.empty()) return;
    commandMode = 3;
    const ember::Vec2 from = selectedUnits.at(0)->getPosition();
    Movable* mine = nullptr;
    Movable* tree = nullptr;
    // The squared limits let a mine count up to about 1414 units away and a tree up to 10000.
    int64_t mineBest = 2000000, treeBest = 100000000;
    for (Movable* unit : neutralUnits) {
        int64_t d = squaredDistance(from, unit->getPosition());
        if (unit->unitType == 11 && d < mineBest) {
            mine = unit;
            mineBest = d;
        } else if (unit->unitType == 22 && d < treeBest) {
            tree = unit;
            treeBest = d;
        }
    }
    if (mine) {
        for (Movable* unit : selectedUnits) unit->goMineGold(mine);
    } else if (tree) {
        for (Movable* unit : selectedUnits) unit->goCutTree(tree);
    } else if (hud) {
        hud->showMessage(translated("No resources are found."));
    }
}

// Returns null when no castle of that side lies within the limit. With equal distances the earlier
// unit in the list stays.
EnemyBase* HelloWorld::findNearestCastle(const ember::Vec2& point, bool enemySide) {
    EnemyBase* best = nullptr;
    int64_t bestDistance = 20000000;
    for (Movable* unit : enemySide ? enemyUnits : ownUnits) {
        int64_t d = squaredDistance(point, unit->getPosition());
        if (unit->unitType == 7 && d < bestDistance) {
            best = static_cast<EnemyBase*>(unit);
            bestDistance = d;
        }
    }
    return best;
}

// Works like findNearestCastle but accepts type 10 as well as the castle.
EnemyBase* HelloWorld::findNearestDropOff(const ember::Vec2& point, bool enemySide) {
    EnemyBase* best = nullptr;
    int64_t bestDistance = 20000000;
    for (Movable* unit : enemySide ? enemyUnits : ownUnits) {
        int64_t d = squaredDistance(point, unit->getPosition());
        if ((unit->unitType == 7 || unit->unitType == 10) && d < bestDistance) {
            best = static_cast<EnemyBase*>(unit);
            bestDistance = d;
        }
    }
    return best;
}

// Finds the nearest tree that can be walked up to and is not in the excluded set, or null.
// Standing near is not enough: the tile of its access point closest to the given point must be
// open in the walk grid.
EnemyBase* HelloWorld::findNearestFreeTree(const ember::Vec2& point, const UnitRefs& excluded) {
    EnemyBase* best = nullptr;
    int64_t bestDistance = 20000000;
    GameManager* manager = GameManager::getInstance();
    const int columns = static_cast<int>(mapSizeInTiles.width), rows = static_cast<int>(mapSizeInTiles.height);
    for (Movable* unit : neutralUnits) {
        if (unit->unitType != 22 || excluded.contains(unit)) continue;
        int64_t d = squaredDistance(point, unit->getPosition());
        if (d >= bestDistance) continue;
        TilePoint tile = tileAtPosition(unit->getNearestAccessPoint(point));
        // An access point can lie off the map, so its tile is pulled back to the edge. The inner
        // maximum keeps the upper bound from going negative on a map without columns.
        int x = std::max(0, std::min(static_cast<int>(tile.x), std::max(columns - 1, 0)));
        int y = std::max(0, std::min(static_cast<int>(tile.y), std::max(rows - 1, 0)));
        // The bounds are tested before the grid is read. A tree that fails here does not become
        // the best, so a farther one can still be chosen.
        if (x >= 100 || y >= 100 || manager->walkGrid[x][y] > 0) continue;
        best = static_cast<EnemyBase*>(unit);
        bestDistance = d;
    }
    return best;
}

// Opens the outline for a new building or for one being moved, replacing any earlier outline. A
// stage index of -1 gets the OK and Cancel pair unless a building is being dragged; other stages
// get the cancel button and a message.
void HelloWorld::startPlacement(int type, const std::string& frameName) {
    if (hud && GameManager::getInstance()->stageIndex != -1) {
        hud->showCancelBuildingButton();
        // Nothing on the outline says how it is placed: the player reads it as it shows.
        hud->showMessage(LanguageManager::getInstance()->getString("drag the outline into place"));
        if (hud->campaignPanel) {
            if (ember::Node* mission = hud->campaignPanel->getChildByName("ndMission")) mission->setVisible(true);
            if (ember::Node* info = hud->campaignPanel->getChildByName("ndInfo")) info->setVisible(false);
        }
    }
    if (placementGhost) placementGhost->removeFromParent();
    // A building being moved is dropped by lifting the finger: it has no OK and Cancel.
    if (hud && GameManager::getInstance()->stageIndex == -1 && !movingBuilding) hud->showPlacementButtons();
    // The outline carries its own description: the tag is the unit type and the name is the
    // picture's frame.
    ember::Node* ghost = ember::Node::create();
    ghost->setTag(type);
    ghost->setName(frameName);
    addChild(ghost, 10);
    placementGhost = ghost;
    ember::Size size = GameManager::getBuildingSize(type);
    const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
    placementFootprint = ember::Size(static_cast<float>(width), static_cast<float>(height));
    // A worker's building opens on free ground beside it; else under the middle of the screen.
    ember::Vec2 corner;
    Movable* builder = selectedUnits.size() == 1 ? selectedUnits.at(0) : nullptr;
    // freeSpotNear is asked only for a single selected worker. When it succeeds it has filled in
    // corner, and the fallback below is skipped.
    if (!builder || (builder->unitType != 0 && builder->unitType != 45) ||
        !freeSpotNear(builder, width, height, corner)) {
        const float x = (visibleSize.width / 2 - getPositionX()) * unitScale;
        const float y = (visibleSize.height / 2 - getPositionY()) * unitScale;
        ember::logDebug("x: %f, y: %f", x, y);
        // Brings the corner down to a multiple of 100, with y one unit lower still: (730, 460)
        // becomes (700, 399).
        auto rest = [](float v) { return static_cast<float>(static_cast<int64_t>(v) % 100); };
        corner = ember::Vec2(x - rest(x), y - rest(y) - 1.0f);
    }
    ghost->setPosition(corner);
    if (ember::Sprite* picture = ember::Sprite::createWithSpriteFrameName(frameName)) {
        picture->setOpacity(150);
        picture->setPosition(ember::Vec2(width * 25.0f, height * 25.0f));
        ghost->addChild(picture, 1);
    }
    for (int i = 0; i < width * height; ++i) {
        ember::Sprite* cell = ember::Sprite::createWithSpriteFrameName("whiteRect.png");
        if (!cell) continue;
        cell->setAnchorPoint(ember::Vec2::ZERO);
        cell->setOpacity(150);
        cell->setTag(i);
        // Cells count from the bottom row upwards. With width 3, cell 4 is column 1 of row 1, at
        // (50, 50). updatePlacementGhost finds the cells by the same numbering.
        cell->setPosition(ember::Vec2(50.0f * (i % width), 50.0f * (i / width)));
        ghost->addChild(cell);
    }
    ghost->setContentSize(placementFootprint);
    // Colours the cells and sets placementValid for the opening position, before any drag.
    updatePlacementGhost();
}

// Searches a square of 8 tiles each way around the builder for the nearest spot that is open,
// visible and clear of units and controls. A spot no enemy watches beats any watched one. If
// nothing fits, the result is false and corner is left as it was.
bool HelloWorld::freeSpotNear(const Movable* builder, int width, int height, ember::Vec2& corner) const {
    const int columns = static_cast<int>(mapSizeInTiles.width), rows = static_cast<int>(mapSizeInTiles.height);
    if (columns <= width || rows <= height) return false;
    // The tiles of sites that workers are on their way to build count as taken.
    auto planned = [this](int column, int row) {
        for (Movable* worker : ownUnits) {
            if (!worker->buildPending) continue;
            // The same rule as in placeBuildingSite: a planned site at row 10 with height 3 takes
            // rows 7 to 9.
            const int x = static_cast<int>(worker->buildTileX), y = static_cast<int>(worker->buildTileY);
            if (column >= x && column < x + static_cast<int>(worker->buildSize.x) &&
                row >= y - static_cast<int>(worker->buildSize.y) && row < y)
                return true;
        }
        return false;
    };
    // An outline over a unit would hide it.
    std::vector<ember::Rect> figures;
    // Buildings are left out because their tiles are already tested as taken.
    for (const ember::Vector<Movable*>* list : {&ownUnits, &enemyUnits})
        for (Movable* unit : *list)
            if (unit->isVisible() && !unit->isBuilding) figures.push_back(unit->getFigureRect());
    // Ground an enemy sees is taken last: its builder, beside it, would be set upon.
    auto watched = [this](const ember::Vec2& middle) {
        constexpr float kBuilderReach = 125.0f;
        for (Movable* enemy : enemyUnits) {
            // The stored range is squared, so 40000 means 200 and the enemy watches up to 325 from
            // the middle of the site. A negative range counts as 0.
            const float sight = std::sqrt(static_cast<float>(std::max(enemy->sightRangeSq, 0))) + kBuilderReach;
            if ((enemy->getPosition() - middle).length() < sight) return true;
        }
        return false;
    };
    // Nor under the HUD's controls, where it could be neither seen nor dragged.
    std::vector<ember::Rect> controls;
    if (hud)
        for (const ember::Rect& control : hud->controlRects()) {
            // The HUD gives screen rectangles. Both corners are converted, so that the size
            // follows the layer's zoom as well as its position.
            const ember::Vec2 from = convertToNodeSpace(control.origin);
            const ember::Vec2 to = convertToNodeSpace(ember::Vec2(control.getMaxX(), control.getMaxY()));
            controls.emplace_back(from.x, from.y, to.x - from.x, to.y - from.y);
        }
    const TilePoint at = tileAtPosition(builder->getPosition());
    constexpr int kReach = 8;
    // A negative distance means that no spot has been found yet; the return value rests on it.
    float bestDistance = -1.0f;
    bool bestWatched = true;
    for (int row = static_cast<int>(at.y) - kReach; row <= static_cast<int>(at.y) + kReach; ++row)
        for (int column = static_cast<int>(at.x) - kReach; column <= static_cast<int>(at.x) + kReach; ++column) {
            // The outline's lower left corner as a drag puts it, its bottom row on this row.
            const ember::Vec2 place(column * kTileSide, (rows - row - 1) * kTileSide);
            // Leaves a margin of one tile at the left and bottom, while the right and top may
            // touch the edge. On 100 columns a width of 3 allows x from 50 to 4850.
            if (place.x < kTileSide || place.y < kTileSide || place.x > (columns - width) * kTileSide ||
                place.y > (rows - height) * kTileSide)
                continue;
            const ember::Rect area(place.x, place.y, width * kTileSide, height * kTileSide);
            // It opens where the player sees it.
            if (visibleWorldRect.size.width > 0.0f &&
                (!visibleWorldRect.containsPoint(area.origin) ||
                 !visibleWorldRect.containsPoint(ember::Vec2(area.getMaxX(), area.getMaxY()))))
                continue;
            const ember::Vec2 middle(area.origin.x + area.size.width / 2.0f, area.origin.y + area.size.height / 2.0f);
            const float distance = (middle - builder->getPosition()).length();
            const bool seen = watched(middle);
            // Rejects spots that could not win before the costlier tile tests. A watched spot
            // cannot replace an unwatched one, and between two of the same kind only a nearer one
            // goes on.
            if (bestDistance >= 0.0f && ((seen && !bestWatched) || (seen == bestWatched && distance >= bestDistance)))
                continue;
            bool free = true;
            for (int l = 0; l < height && free; ++l)
                for (int c = 0; c < width && free; ++c)
                    free = !isTileTaken(column + c, row - l) && !planned(column + c, row - l);
            for (const ember::Rect& figure : figures) free = free && !area.intersectsRect(figure);
            for (const ember::Rect& control : controls) free = free && !area.intersectsRect(control);
            if (!free) continue;
            // Recorded only once every test has passed, so a blocked spot never keeps out a
            // farther open one.
            bestDistance = distance;
            bestWatched = seen;
            corner = place;
        }
    return bestDistance >= 0.0f;
}

// Works out the outline's tile from its position, colours each cell and sets placementValid, which
// dropMovedBuilding relies on. It has to run after each change of position, or the flag describes
// the old place.
void HelloWorld::updatePlacementGhost() {
    placementValid = true;
    if (!placementGhost) return;
    const ember::Vec2 at = placementGhost->getPosition();
    const float lastColumn = std::max(mapSizeInTiles.width - 1.0f, 0.0f);
    const float lastRow = std::max(mapSizeInTiles.height - 1.0f, 0.0f);
    // The limits keep the tile on the map even when the outline is dragged past its edge.
    placementTile.x = std::fmax(0.0f, std::fmin(std::floor(at.x / kTileSide), lastColumn));
    // Turns the upward y into a downward row. On 100 rows of 50, a corner at y 300 gives row 94,
    // just below the footprint, so a height of 2 covers rows 93 and 92.
    placementTile.y =
        std::fmax(0.0f, std::fmin(std::floor((mapSizeInTiles.height * kTileSide - at.y) / kTileSide), lastRow));
    const int width = static_cast<int>(placementFootprint.width), height = static_cast<int>(placementFootprint.height);
    for (int l = 0; l < height; ++l)
        for (int c = 0; c < width; ++c) {
            ember::Node* cell = placementGhost->getChildByTag(l * width + c);
            if (!cell) continue;
            bool taken = isTileTaken(static_cast<int>(placementTile.x) + c, static_cast<int>(placementTile.y) - l - 1);
            cell->setColor(taken ? ember::Color3B(255, 0, 0) : ember::Color3B(0, 255, 0));
            // One taken tile spoils the place, but the loop goes on so that the remaining cells
            // get their colours.
            if (taken) placementValid = false;
        }
    showPlacementGhostOnHud();
}

// Tells the HUD which part of the screen the outline covers. The footprint is in tiles and is
// multiplied by the tile side first; converting both corners brings in the zoom.
void HelloWorld::showPlacementGhostOnHud() {
    if (!placementGhost || !hud) return;
    const ember::Vec2 from = convertToWorldSpace(placementGhost->getPosition());
    const ember::Vec2 to = convertToWorldSpace(
        placementGhost->getPosition() + ember::Vec2(placementFootprint.width, placementFootprint.height) * kTileSide);
    hud->followPlacementOutline(ember::Rect(from.x, from.y, to.x - from.x, to.y - from.y));
}
