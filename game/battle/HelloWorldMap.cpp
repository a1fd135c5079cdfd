/*
 * Picks the tile map for a battle, loads it, and builds what depends on its size: the fog grid,
 * the minimap and the decoration around the edge. loadMap drives the work; loadMapFile must
 * succeed first, because it sets mapSizeInTiles, mapPixelSize and the fog cells that the later
 * steps read. World positions count 50 units per tile from the bottom left, while tile rows count
 * from the top, so tile lookups flip y. A fog cell covers two by two tiles, and fogCells holds
 * them row by row from the bottom, which fogIndexAt, linkFogRings and redrawMinimap all rely on.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "ember/core/Log.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/DrawNode.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "ember/widgets/ImageView.h"
#include "game/battle/Fog.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/Movable.h"
#include "game/battle/WorldHud.h"
#include "game/shell/GameManager.h"
#include "game/shell/PathFinder.h"

namespace {

// The pattern must hold exactly one int conversion. A result longer than 63 characters is cut
// short by snprintf, not written past the buffer.
std::string format(const char* pattern, int value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

} // namespace

// The order of the tests decides the file. With gameMode -4 and localBattleIndex 3 the result is
// battleSingle3.tmx whatever the stage, and stage -1 gives the lobby even when gameMode is 1. The
// colosseum flag counts only once the earlier cases have failed.
std::string HelloWorld::mapFileFor(int type, int gameMode, int stage, int localBattleIndex, bool colosseum) {
    if (isHeroArena(type)) return "heroesArena.tmx";
    if (gameMode == -4) return format("battleSingle%d.tmx", localBattleIndex);
    if (stage == -1 || gameMode == -3) return "battleLobby.tmx";
    if (gameMode == 1) return format("stage%dIntro.tmx", stage);
    if (stage == -5) return "stage_70_templete.tmx";
    if (colosseum) {
        ember::logDebug("sm map %d ", stage);
        return format("colosseum%d.tmx", stage);
    }
    return format("stage%d.tmx", stage);
}

// Negative stages are turned away before the file lookup, because -1 and -5 map to the shared
// lobby and template files, whose presence says nothing about a numbered stage.
bool HelloWorld::hasStageMap(int stage) {
    return stage >= 0 && ember::FileUtils::getInstance()->isFileExist(mapFileFor(0, 0, stage, 0, false));
}

void HelloWorld::loadMap(int stage) {
    GameManager* manager = GameManager::getInstance();
    std::string file =
        mapFileFor(battleType, manager->gameMode, stage, manager->localBattleIndex, manager->isColosseum);
    // Set before the load, so an intro starts frozen even if its map turns out to be unreadable.
    if (manager->gameMode == 1) combatFrozen = true;
    if (manager->gameMode == 0) missionType = manager->getStageMissionType(stage);
    if (!loadMapFile(file)) {
        // A stage without its map has nothing to fight on: no clock runs and nothing is won. (The
        // hub goes on without its map's ground.)
        if (manager->gameMode == 0 && stage >= 0) {
            mapUnreadable = true;
            combatFrozen = true;
            wonFlag = false;
        }
        // tileMap is null here, and the steps below add it as a child and use the sizes it
        // supplies, so a failed load leaves in every mode.
        return;
    }
    // Two intro stages have a story: stage 12 starts story 1 and stage 0 starts story 0.
    if (manager->gameMode == 1 && (stage == 12 || stage == 0)) startStory(stage == 12 ? 1 : 0);
    // The test reads the manager's stageIndex, not the stage argument; redrawMinimap has the same
    // guard.
    if (manager->stageIndex != -1) buildMinimap();
    addChild(tileMap);
    // A network battle opens on its map: its HUD keeps to the top corner over the edge. A campaign
    // stage keeps its start point in the middle (up to the clamp's margin past the map's edge), so
    // the base near an edge stands clear of the clock row and the minimap. On an axis where the map
    // is smaller than the view the start keeps its place.
    ember::Vec2 camera = getPosition();
    if (networkBattle && !manager->isColosseum) {
        const ember::Vec2 kept = keptOnMap(camera);
        // Each axis is judged alone by the map's scaled size. A map 40 tiles wide at zoom 0.5
        // spans 1000 units, so a view 1280 wide keeps the starting x, while one 900 wide takes the
        // clamped x.
        if (50.0f * mapSizeInTiles.width * zoom >= visibleSize.width) camera.x = kept.x;
        if (50.0f * mapSizeInTiles.height * zoom >= visibleSize.height) camera.y = kept.y;
    }
    scrollTo(camera);
    if (manager->gameMode == -1 || manager->gameMode == -3 || manager->gameMode == -4) {
        auto scatter = [this](const char* frameName, int z) {
            ember::SpriteFrame* frame = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
            // A missing frame costs just that ornament; the rest are still scattered.
            if (!frame) return;
            ember::Sprite* sprite = ember::Sprite::createWithSpriteFrame(frame);
            placeDecoration(sprite);
            // Has to follow placeDecoration, which adds the sprite with an order taken from its
            // height. The sand dots replace that with -9999 to lie beneath the rest; passing 0
            // keeps the height order.
            if (z != 0) sprite->setLocalZOrder(z);
        };
        for (int i = 0; i < 50; ++i)
            for (const char* name : {"sandDot0.png", "sandDot1.png", "sandDot2.png"}) scatter(name, -9999);
        for (int i = 0; i < 20; ++i)
            for (const char* name : {"decoGrass0.png", "decoGrass1.png", "decoRock0.png", "decoRock1.png",
                                     "decoRock2.png", "sandFlower0.png"})
                scatter(name, 0);
    }
}

// Drops the sprite at random into one of four strips, 400 units deep, just outside the map. On a
// 40 by 30 map, 2000 by 1500 units, case 0 gives x from -400 to 2399 and y from 1500 to 1899. The
// top and bottom strips take in the corners; the side strips span just the map's height.
void HelloWorld::placeDecoration(ember::Sprite* sprite) {
    int w = static_cast<int>(mapSizeInTiles.width);
    int h = static_cast<int>(mapSizeInTiles.height);
    // A zero height would make the side strips take a remainder by zero. The sprite is then left
    // without a parent.
    if (w <= 0 || h <= 0) return;
    int band = std::rand() % 4;
    int r1 = std::rand();
    int r2 = std::rand();
    ember::Vec2 at;
    switch (band) {
        case 0:
            at = ember::Vec2(static_cast<float>(r1 % (50 * w + 800) - 400), static_cast<float>(50 * h + r2 % 400));
            break;
        case 1:
            at = ember::Vec2(static_cast<float>(50 * w + r1 % 400), static_cast<float>(r2 % (50 * h)));
            break;
        case 2:
            at = ember::Vec2(static_cast<float>(r1 % (50 * w + 800) - 400), static_cast<float>(-(r2 % 400)));
            break;
        default:
            at = ember::Vec2(static_cast<float>(-(r1 % 400)), static_cast<float>(r2 % (50 * h)));
            break;
    }
    sprite->setPosition(at);
    // The order is the negated bottom edge, so a sprite lower on the screen is drawn over one
    // behind it: a bottom at -200 gives 200, one at 1500 gives -1500. The position must be set
    // first, as the bounding box depends on it.
    addChild(sprite, static_cast<int>(-sprite->getBoundingBox().getMinY()));
}

// Returns false before any size is written, so after a failure the map sizes and fog grid keep
// their earlier values. On success the sizes come first, then the fog cells built from them, and
// the rings last, since they link existing cells.
bool HelloWorld::loadMapFile(const std::string& file) {
    GameManager* manager = GameManager::getInstance();
    tileMap = ember::TMXTiledMap::create(file);
    // A map needs its "unit" and "stage" layers; without them there is no battle to set up.
    if (!tileMap || !tileMap->getLayer("unit") || !tileMap->getLayer("stage")) {
        ember::log("battle map %s cannot be loaded", file.c_str());
        tileMap = nullptr;
        return false;
    }
    mapSizeInTiles = tileMap->getMapSize();
    mapPixelSize[0] = static_cast<int>(mapSizeInTiles.width) * 50;
    mapPixelSize[1] = static_cast<int>(mapSizeInTiles.height) * 50;
    manager->mapSize = mapSizeInTiles;
    if (manager->pathFinder)
        manager->pathFinder->setGridSize(static_cast<int>(mapSizeInTiles.width),
                                         static_cast<int>(mapSizeInTiles.height));
    buildFogGrid(manager->gameMode == 0);
    setupTileLayers(tileMap);
    setupMap(tileMap);
    linkFogRings();
    return true;
}

void HelloWorld::buildFogGrid(bool placeInSight) {
    clearFogCells();
    // A cell is two tiles a side: a map of an odd number of tiles ends in half a cell, which counts.
    fogGridSize = {static_cast<float>((mapPixelSize[0] + 99) / 100), static_cast<float>((mapPixelSize[1] + 99) / 100)};
    // Walking y outside and x inside gives the order index = column + row * columns. A map 41
    // tiles wide is 2050 units, so the loop makes 21 cells, the last starting at 2000, which
    // matches the rounded-up grid width.
    for (int y = 0; y < mapPixelSize[1]; y += 100)
        for (int x = 0; x < mapPixelSize[0]; x += 100) {
            Fog* cell = Fog::create();
            if (!cell) continue;
            fogCells.push_back(cell);
            unitNode->addChild(cell, 100);
            // The corner keeps the cell's true place on the map even when the node itself is
            // parked at -500, -500, which is why redrawMinimap draws from the corner and not from
            // the position.
            cell->corner[0] = static_cast<float>(x);
            cell->corner[1] = static_cast<float>(y);
            cell->setPosition(placeInSight ? ember::Vec2(x + 50.0f, y + 50.0f) : ember::Vec2(-500.0f, -500.0f));
        }
}

// Gives each cell its neighbours: ring1 holds up to eight touching cells, ring2 up to twelve cells
// two steps away, leaving out the four far corners so the shape is rounder. Cells at the border
// get fewer; on a large grid the corner cell has three and four.
void HelloWorld::linkFogRings() {
    int columns = static_cast<int>(fogGridSize.x);
    int rows = static_cast<int>(fogGridSize.y);
    // Indexing by column and row holds only if every cell was created, so with a count that
    // differs no rings are linked.
    if (static_cast<size_t>(columns) * static_cast<size_t>(rows) != fogCells.size()) return;
    auto at = [&](int c, int r) -> Fog* {
        if (c < 0 || r < 0 || c >= columns || r >= rows) return nullptr;
        return fogCells[c + r * columns];
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            Fog* cell = at(c, r);
            // Emptied first so that linking again does not add the same neighbours twice.
            cell->clearRings();
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc)
                    if ((dc || dr) && at(c + dc, r + dr)) cell->ring1.pushBack(at(c + dc, r + dr));
            for (int d = -1; d <= 1; ++d) {
                if (Fog* n = at(c + d, r - 2)) cell->ring2.pushBack(n);
                if (Fog* n = at(c + d, r + 2)) cell->ring2.pushBack(n);
                if (Fog* n = at(c - 2, r + d)) cell->ring2.pushBack(n);
                if (Fog* n = at(c + 2, r + d)) cell->ring2.pushBack(n);
            }
        }
}

// Tags the known layers, skipping those the map lacks, and moves the cover layer out of the map so
// it can be ordered against the world's other children.
void HelloWorld::setupTileLayers(ember::TMXTiledMap* map) {
    if (!map) return;
    const std::pair<const char*, int> tags[] = {{"unit", 1001}, {"stage", 1002}, {"stage_high", 1005}, {"deco", 1003}};
    for (const auto& [name, tag] : tags)
        if (ember::TMXLayer* layer = map->getLayer(name)) layer->setTag(tag);
    if (ember::TMXLayer* cover = map->getLayer("stage_cover")) {
        // Leaving the map drops the parent's reference, which could free the layer, so an extra
        // one is held until the new parent has taken it. The position is summed beforehand because
        // the map's own offset no longer applies afterwards.
        cover->retain();
        ember::Vec2 at = cover->getPosition() + map->getPosition();
        cover->removeFromParent();
        addChild(cover, 1);
        cover->setPosition(at);
        cover->release();
        coverLayer = cover;
    }
}

// Expects 0 to 255, since the cast to a byte wraps and 256 would become 0. While the cover is
// see-through it is raised to order 100; at full opacity it goes back to 1, the order it was added
// with.
void HelloWorld::setCoverOpacity(int opacity) {
    if (!coverLayer) return;
    for (ember::Node* tile : coverLayer->getChildren()) tile->setOpacity(static_cast<uint8_t>(opacity));
    coverLayer->setLocalZOrder(opacity < 255 ? 100 : 1);
}

// Turns a world point into an index in fogCells, or -1 off the grid. With 21 columns, the point
// (250, 130) is column 2, row 1, index 23. Callers must check for -1 before indexing.
int HelloWorld::fogIndexAt(const ember::Vec2& point) const {
    // Tested before the casts, which round toward zero and would put x = -50 in column 0.
    if (point.x < 0.0f || point.y < 0.0f) return -1;
    int column = static_cast<int>(point.x / 100.0f);
    int row = static_cast<int>(point.y / 100.0f);
    if (column >= static_cast<int>(fogGridSize.x) || row >= static_cast<int>(fogGridSize.y)) return -1;
    int index = column + row * static_cast<int>(fogGridSize.x);
    return index < static_cast<int>(fogCells.size()) ? index : -1;
}

void HelloWorld::buildMinimap() {
    // The draw nodes live on the heads-up layer; the world keeps its own reference to draw on them.
    int z = 100;
    const std::pair<ember::DrawNode**, const char*> layers[] = {
        {&minimapBackground, "minimapGround"}, {&minimapTerrain, "minimapTerrain"}, {&minimapUnits, "minimapUnits"}};
    for (const auto& [node, name] : layers) {
        // Nodes are created once and reused by later calls. The parent check further down lets a
        // node made while there was no hud be attached on a later call.
        if (!*node) {
            *node = ember::DrawNode::create();
            (*node)->retain();
            (*node)->setName(name);
        }
        (*node)->setPosition(ember::Vec2(140.0f, 20.0f));
        if (hud && !(*node)->getParent()) hud->addToHud(*node, z);
        ++z;
    }
    ember::logDebug("battle view width: %.0f", visibleSize.width);
    minimapSize = ember::Size(300.0f, 200.0f);
    minimapOrigin = ember::Vec2(140.0f, 20.0f);
    // The frame reaches 20 units past the minimap at the left and bottom and 25 at the right and
    // top. At order 99 it lies under the three draw nodes, which start at 100.
    if (hud && !minimapFrame) {
        auto* frame = ember::ui::ImageView::create("miniMapBoard.png");
        frame->setName("miniMapBack");
        frame->setScale9Enabled(true);
        frame->setContentSize(ember::Size(minimapSize.width + 45.0f, minimapSize.height + 45.0f));
        frame->setAnchorPoint(ember::Vec2::ZERO);
        frame->setPosition(minimapOrigin - ember::Vec2(20.0f, 20.0f));
        hud->addToHud(frame, 99);
        minimapFrame = frame;
    }
    if (hud && !isHeroArena(battleType))
        hud->buildShortcutButtons(minimapOrigin + ember::Vec2(minimapSize.width, 0.0f));
    float w = mapSizeInTiles.width;
    float h = mapSizeInTiles.height;
    // Both sizes are divisors below.
    if (w <= 0.0f || h <= 0.0f) return;
    // Fits the map into 300 by 200 without stretching and centres it on the spare axis. A 40 by 40
    // map is bound by height: scale 0.1, drawn 200 wide, offset 50 in x. A 60 by 30 map is bound
    // by width: scale 0.1, drawn 150 high, offset 25 in y.
    if (w / h < 300.0f / 200.0f) {
        minimapScale = 200.0f / (h * 50.0f);
        minimapOffset = ember::Vec2(300.0f / 2.0f - w * 50.0f * minimapScale / 2.0f, 0.0f);
        minimapDrawnSize = ember::Size(w * 200.0f / h, 200.0f);
    } else {
        minimapScale = 300.0f / (w * 50.0f);
        minimapOffset = ember::Vec2(0.0f, 200.0f / 2.0f - h * 50.0f * minimapScale / 2.0f);
        minimapDrawnSize = ember::Size(300.0f, h * 300.0f / w);
    }
    minimapTileSize = minimapScale * 50.0f;
    if (GameManager::getInstance()->gameMode == 1) {
        for (ember::DrawNode* node : {minimapBackground, minimapTerrain, minimapUnits}) node->setVisible(false);
        if (minimapFrame) minimapFrame->setVisible(false);
    }
    // The node may hold an earlier drawing. The lighter rectangle fills the whole board and the
    // darker one marks the map, so the margins stay visible.
    minimapBackground->clear();
    minimapBackground->drawSolidRect(ember::Vec2::ZERO, ember::Vec2(minimapSize.width, minimapSize.height),
                                     ember::Color4F(0.65f, 0.65f, 0.65f, 1.0f));
    minimapBackground->drawSolidRect(minimapOffset,
                                     minimapOffset + ember::Vec2(minimapDrawnSize.width, minimapDrawnSize.height),
                                     ember::Color4F(0.4f, 0.4f, 0.4f, 1.0f));
    placeMinimapCameraRect();
    redrawMinimap();
    if (GameManager::getInstance()->gameMode == 0) updateFog();
}

// Repaints rocks, then fog, then buildings on one node, so later shapes cover earlier ones. Needs
// the scale and offset from buildMinimap; minimapUnits is left alone.
void HelloWorld::redrawMinimap() {
    if (GameManager::getInstance()->stageIndex == -1 || !minimapTerrain) return;
    minimapTerrain->clear();
    int width = static_cast<int>(mapSizeInTiles.width);
    int height = static_cast<int>(mapSizeInTiles.height);
    int fogColumns = static_cast<int>(fogGridSize.x);
    const ember::Color4F rock(0.2f, 0.2f, 0.2f, 1.0f);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            int column = x / 2;
            // Flips the tile row to match fog rows, which count from the bottom. With a height of
            // 30, y = 29 gives fog row 0 and y = 0 gives 14.
            int row = (height - 1 - y) * 50 / 100;
            if (column >= fogColumns || row >= static_cast<int>(fogGridSize.y)) continue;
            size_t index = static_cast<size_t>(column + row * fogColumns);
            // Rocks under a cell at level 0 are skipped, as the fog pass paints that cell solid
            // black anyway.
            if (index >= fogCells.size() || fogCells[index]->shownLevel < 1) continue;
            ember::Vec2 tile(static_cast<float>(x), static_cast<float>(y));
            // Either layer may be absent, and an absent one blocks nothing.
            bool blocked = (decoLayer && decoLayer->getTileGIDAt(tile) == 49) ||
                           (soilLayer && isBlockedSoilGid(soilLayer->getTileGIDAt(tile)));
            if (!blocked) continue;
            ember::Vec2 at =
                ember::Vec2(minimapScale * x * 50.0f, minimapScale * (height - 1 - y) * 50.0f) + minimapOffset;
            minimapTerrain->drawSolidRect(at, at + ember::Vec2(minimapTileSize, minimapTileSize), rock);
        }
    // Level 0 is covered in solid black, level 1 in half-transparent black, and level 2 or more is
    // left open. The square is two tiles a side, like the cell.
    for (Fog* cell : fogCells) {
        if (cell->shownLevel >= 2) continue;
        ember::Vec2 at =
            ember::Vec2(cell->corner[0], cell->corner[1]) * minimapScale + ember::Vec2(2.0f, 3.0f) + minimapOffset;
        float side = minimapTileSize * 2.0f;
        minimapTerrain->drawSolidRect(at, at + ember::Vec2(side, side),
                                      ember::Color4F(0.0f, 0.0f, 0.0f, cell->shownLevel == 0 ? 1.0f : 0.5f));
    }
    // Draws a square centred on the unit, sized by the footprint's x alone: a footprint of 3 at 5
    // units per tile gives a side of 15.
    auto drawBuilding = [this](Movable* unit, const ember::Color4F& colour) {
        float side = minimapTileSize * unit->footprintSize.x;
        ember::Vec2 centre = unit->getPosition() * minimapScale + minimapOffset;
        minimapTerrain->drawSolidRect(centre - ember::Vec2(side, side) * 0.5f, centre + ember::Vec2(side, side) * 0.5f,
                                      colour);
    };
    for (Movable* unit : neutralUnits) {
        int index = fogIndexAt(unit->getPosition());
        if (unit->isBuilding && index >= 0 && fogCells[index]->shownLevel >= 2)
            drawBuilding(unit, ember::Color4F(1.0f, 1.0f, 0.0f, 1.0f));
    }
    // Own buildings follow the same fog rule as neutral ones, and uncommandable ones share the
    // neutral yellow instead of green.
    for (Movable* unit : ownUnits) {
        int index = fogIndexAt(unit->getPosition());
        if (unit->isBuilding && index >= 0 && fogCells[index]->shownLevel >= 2)
            drawBuilding(unit, unit->isUncommandable ? ember::Color4F(1.0f, 1.0f, 0.0f, 1.0f)
                                                     : ember::Color4F(0.0f, 1.0f, 0.0f, 1.0f));
    }
    // Enemy buildings go by their own hiddenByFog flag, not the cell's level, so one with the flag
    // clear shows even over a half-dark cell. The index test just keeps out units that stand off
    // the grid.
    for (Movable* unit : enemyUnits)
        if (unit->isBuilding && fogIndexAt(unit->getPosition()) >= 0 && !unit->hiddenByFog)
            drawBuilding(unit, ember::Color4F(1.0f, 0.0f, 0.0f, 1.0f));
}
