// The editor world's per-frame tick and the map operations it shares with the touch handling:
// blocked footprints, the walk grid and the minimap's terrain.
#include <algorithm>
#include <cmath>

#include "ember/core/StringUtils.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Animate.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/DrawNode.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "game/battle/EnemyBase.h"
#include "game/editor/EditorBody.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/shell/GameManager.h"
#include "game/shell/PPLabel.h"

// Advances the world by one frame and holds the operations on blocked tiles, the walk grid, the
// minimap and the mission state that go with it. The tick fixes the drawing order, stops early
// while the world is held, then reads waiting map text, scrolls, sorts new units into their sides'
// lists and moves bodies and shots. The deco layer is the shared record of obstacles:
// setBlockedArea writes it, and buildWalkGrid and drawMinimap read it, so they must run after the
// pieces are placed. Pausing keeps the tick scheduled and makes it return early, whereas
// finishMission unschedules it until resumeAfterMission.
void EditorWorld::tick(float dt) {
    // Stands before the early return, so the depth order stays right during a pause or a talk.
    for (auto* list : {&playerUnits, &enemyUnits})
        for (EnemyBase* unit : *list)
            if (!unit->isAir) unit->setLocalZOrder(-static_cast<int>(unit->getBoundingBox().getMinY()));
    if (missionOver || worldPaused || talkActive) return;
    if (missionComplete) {
        // Unschedules this tick, so the win is reported once.
        finishMission(true);
        return;
    }
    if (doubleClickTimer > 0.0f) doubleClickTimer -= dt;
    if (!GameManager::getInstance()->customMapText.empty()) parseCustomMap();

    playClock += dt;
    // Updates the label about once a second: with playSeconds at 5 nothing happens until the clock
    // passes 6, and then 6 is shown.
    if (playClock > static_cast<float>(playSeconds + 1)) {
        playSeconds = static_cast<int>(playClock);
        EditorHud* page = hud();
        if (page && page->clockLabel) page->clockLabel->setString(GameManager::formatTimeLeft(playSeconds));
    }

    if (coverLayer) {
        // The cover's corner tile acts as the switch. The flag beside it limits the walk over the
        // whole layer to the frames where the state changes.
        const bool covered = coverLayer->getTileGIDAt(ember::Vec2::ZERO) != 0;
        if (covered && !coverTranslucent) {
            setCoverOpacity(167);
            coverTranslucent = true;
        } else if (!covered && coverTranslucent) {
            setCoverOpacity(255);
            coverTranslucent = false;
        }
    }

    const float mapW = mapWidthTiles * kTileSize * viewScale, mapH = mapHeightTiles * kTileSize * viewScale;
    // Moves the view by one step and clamps it. A limit of 1e9 stands for none, so each direction
    // is held only at the edge it moves towards.
    auto scroll = [this](float dx, float dy, float minX, float maxX, float minY, float maxY) {
        ember::Vec2 p = getPosition() + ember::Vec2(dx, dy);
        p.x = std::min(maxX, std::max(minX, p.x));
        p.y = std::min(maxY, std::max(minY, p.y));
        setViewPosition(p);
    };
    // The world moves down until the map's top edge meets the view's: a map 2000 high in a view of
    // 750 stops at -1250.
    if (scrollUp) scroll(0.0f, -30.0f, -1e9f, 1e9f, viewSize.height - mapH, 1e9f);
    if (scrollDown) scroll(0.0f, 30.0f, -1e9f, 1e9f, -1e9f, 0.0f);
    if (scrollLeft) scroll(30.0f, 0.0f, -1e9f, 0.0f, -1e9f, 1e9f);
    if (scrollRight) scroll(-30.0f, 0.0f, viewSize.width - mapW, 1e9f, -1e9f, 1e9f);

    selectionDrawNode->clear();
    // Caps the step for the movement below, so that a slow frame does not carry a body far through
    // the tiles. The play clock and the scrolling above are not affected.
    dt = std::min(dt, 0.03f);
    // Reading the map's text above can end the mission.
    if (missionOver) return;
    GameManager* manager = GameManager::getInstance();
    if (manager->editorTimer > 0.0f) manager->editorTimer -= dt;
    // Before the movement, so that units created since the last frame are already in their lists.
    sortPendingUnits();
    // Walks a copy, because moving or colliding may change the list itself.
    const ember::Vector<EditorBody*> moving = bodies;
    for (EditorBody* body : moving) {
        if (!body->isAir) body->setLocalZOrder(-static_cast<int>(body->getBoundingBox().getMinY()));
        if (body->movementLocked) continue;
        body->updateMovement(dt);
        collideWithTiles(body);
    }
    frameParity = !frameParity;
    // Key 7 is the fire key, held in the game manager's fifth flag.
    if (!manager->keyHeld[4]) {
        // Releasing the fire key also takes the aim marker off the map.
        weaponKeyHeld = false;
        if (aimMarker) aimMarker->removeFromParent();
        aimMarker = nullptr;
    } else if (fireCooldown <= 0.0f) {
        // An interval of practically zero would mean no pause between shots, so it is set to 0.3.
        if (fireInterval < 0.001f) fireInterval = 0.3f;
        fireCooldown = fireInterval;
    }
    const ember::Vector<EditorBody*> objects = tileBodies;
    for (EditorBody* body : objects) {
        body->updateMovement(dt);
        updateBodyOnTiles(body);
    }
    oneSecondTimer -= dt;
    if (oneSecondTimer <= 0.0f) oneSecondTimer = 1.0f;
    minimapCellInterval -= dt;
    // Unit marks are redrawn about twice a second instead of at every frame.
    if (minimapCellInterval < 0.0f) {
        minimapCellInterval = 0.5f;
        drawMinimapUnits();
    }
    steerHomingShots(dt);
    checkEnemyShots(dt);
    checkHeroShots();
    glintClock += dt;
    spawnPendingUnits();
    checkDestructibleHits();
}

// Moves new units from pendingUnits into their sides' lists. isEnemy is tested before side. The
// two flags put off the redrawing, so a batch of fifty trees costs one redraw of the minimap and
// not fifty.
void EditorWorld::sortPendingUnits() {
    if (pendingUnits.empty()) return;
    bool movers = false, buildings = false;
    for (EnemyBase* unit : pendingUnits) {
        if (unit->isEnemy) {
            enemyUnits.pushBack(unit);
            auto* body = dynamic_cast<EditorBody*>(unit);
            // Gives such a unit a target at once, chosen among the player's units sorted so far.
            if (body && body->attacksOnSight) targetNearestPlayerUnit(unit);
        } else if (unit->side == 0)
            playerUnits.pushBack(unit);
        else if (unit->side == 2)
            neutralUnits.pushBack(unit);
        else if (unit->side == 3)
            outsiderUnits.pushBack(unit);
        (unit->isBuilding ? buildings : movers) = true;
    }
    pendingUnits.clear();
    // Trees count as movers here since they are not buildings.
    if (movers) drawMinimapUnits();
    if (buildings) drawMinimap();
}

void EditorWorld::setCoverOpacity(int opacity) {
    if (!coverLayer) return;
    for (int x = 0; x < static_cast<int>(mapWidthTiles); ++x)
        for (int y = 0; y < static_cast<int>(mapHeightTiles); ++y)
            if (ember::Sprite* tile = coverLayer->getTileAt(ember::Vec2(static_cast<float>(x), static_cast<float>(y))))
                tile->setOpacity(static_cast<uint8_t>(opacity));
    // A translucent cover is lifted above the pieces of the world, and an opaque one goes back to
    // 1.
    coverLayer->setLocalZOrder(opacity < 255 ? 100 : 1);
}

// Marks or clears w by h tiles running right and down from the tile under the position. Clearing
// writes 0 over whatever the deco layer held there, trees included.
void EditorWorld::setBlockedArea(const ember::Vec2& position, int w, int h, bool blocked) {
    if (!decoLayer || w < 1 || h < 1) return;
    const ember::Vec2 anchor = tileAtPosition(position);
    for (int i = 0; i < w; ++i)
        for (int j = 0; j < h; ++j) {
            const ember::Vec2 tile(anchor.x + static_cast<float>(i), anchor.y + static_cast<float>(j));
            // The view may show the band below the map: nothing is written outside it.
            if (!tileInGrid(tile)) continue;
            decoLayer->setTileGID(blocked ? kBlockedGid : 0, tile);
        }
}

// Copies the obstacles into the game manager's grid: 111 for a blocked or tree tile, 101 for open
// ground. It is a snapshot, so later changes to the deco layer need another call. Cells without a
// stage tile keep their old value.
void EditorWorld::buildWalkGrid() {
    if (!tileMap) return;
    ember::TMXLayer* stage = tileMap->getLayer("stage");
    if (!stage) return;
    GameManager* manager = GameManager::getInstance();
    // The manager's grid has a fixed side; a larger map is cut off there instead of writing past
    // it.
    const int w = std::min(static_cast<int>(mapWidthTiles), GameManager::kGridSide);
    const int h = std::min(static_cast<int>(mapHeightTiles), GameManager::kGridSide);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            const ember::Vec2 tile(static_cast<float>(x), static_cast<float>(y));
            if (stage->getTileGIDAt(tile) == 0) continue;
            const uint32_t deco = decoLayer ? decoLayer->getTileGIDAt(tile) : 0;
            manager->setGridCell(x, y, deco == kBlockedGid || deco == kTreeGid ? 111 : 101);
        }
}

// The order of the tests matters: the narrow soil ranges must precede the open ones, or 143 would
// be caught by "71 and up" and lose its water colour. Soil 5 gives the plain shade and 75, its
// shifted twin, the other. The stage tile counts where there is no soil.
ember::Color4F EditorWorld::groundColour(uint32_t stageGid, uint32_t soilGid) {
    auto rgb = [](int r, int g, int b) { return ember::Color4F(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); };
    // The colours of the battle tileset's tiles: water and rock on the soil layer, then its
    // soil, over the stage layer's three kinds of grass.
    if (soilGid >= 141 && soilGid <= 145) return rgb(0x3a, 0x7a, 0xd0);
    if (soilGid >= 151 && soilGid <= 155) return rgb(0x2f, 0x6a, 0xc0);
    if (soilGid >= 161 && soilGid <= 163) return rgb(0x80, 0x80, 0x80);
    if (soilGid >= 71) return rgb(0xa0, 0x8a, 0x60);
    if (soilGid >= 1) return rgb(0x9a, 0x80, 0x58);
    if (stageGid >= 11 && stageGid <= 13) return rgb(0x78, 0xb4, 0x5a);
    if (stageGid >= 21 && stageGid <= 24) return rgb(0x64, 0xa0, 0x48);
    return rgb(0x6a, 0xa8, 0x4f);
}

// Paints one square per tile, flipping the rows because tile y runs downwards. Nothing is cleared
// first, unlike in drawMinimap.
void EditorWorld::drawMinimapGround() {
    if (!minimapBackground || !tileMap) return;
    ember::TMXLayer* stage = tileMap->getLayer("stage");
    ember::TMXLayer* soil = tileMap->getLayer("soil");
    const int h = static_cast<int>(mapHeightTiles);
    for (int x = 0; x < static_cast<int>(mapWidthTiles); ++x)
        for (int y = 0; y < h; ++y) {
            const ember::Vec2 tile(static_cast<float>(x), static_cast<float>(y));
            const ember::Vec2 at = minimapOrigin + ember::Vec2(x * minimapTileSize, (h - y - 1) * minimapTileSize);
            minimapBackground->drawSolidRect(
                at, at + ember::Vec2(minimapTileSize, minimapTileSize),
                groundColour(stage ? stage->getTileGIDAt(tile) : 0, soil ? soil->getTileGIDAt(tile) : 0));
        }
}

// Redraws trees and building footprints from scratch. Trees come from the deco layer, buildings
// from the footprint stored in each unit. Later lists paint over earlier ones, enemies last.
void EditorWorld::drawMinimap() {
    if (!minimapTerrain) return;
    minimapTerrain->clear();
    const int h = static_cast<int>(mapHeightTiles);
    if (decoLayer)
        for (int x = 0; x < static_cast<int>(mapWidthTiles); ++x)
            for (int y = 0; y < h; ++y) {
                if (decoLayer->getTileGIDAt(ember::Vec2(static_cast<float>(x), static_cast<float>(y))) != kTreeGid)
                    continue;
                const ember::Vec2 at = minimapOrigin + ember::Vec2(x * minimapTileSize, (h - y - 1) * minimapTileSize);
                minimapTerrain->drawSolidRect(at, at + ember::Vec2(minimapTileSize, minimapTileSize), kMinimapTree);
            }
    auto footprint = [&](EnemyBase* unit, const ember::Color4F& colour) {
        if (!unit->isBuilding) return;
        const ember::Vec2 tile = unit->footprintTile;
        // The rectangle starts at its lowest row: on 40 rows, a building 2 high at row 3 covers
        // rows 3 and 4 and begins at 40 - 3 - 2 = 35.
        const ember::Vec2 at = minimapOrigin + ember::Vec2(tile.x * minimapTileSize,
                                                           (h - tile.y - unit->footprintSize.y) * minimapTileSize);
        minimapTerrain->drawSolidRect(
            at, at + ember::Vec2(unit->footprintSize.x * minimapTileSize, unit->footprintSize.y * minimapTileSize),
            colour);
    };
    for (auto* list : {&outsiderUnits, &neutralUnits})
        for (EnemyBase* unit : *list) footprint(unit, ember::Color4F(1.0f, 1.0f, 0.0f, 1.0f));
    for (EnemyBase* unit : playerUnits)
        footprint(unit,
                  unit->isPlayer ? ember::Color4F(1.0f, 1.0f, 0.0f, 1.0f) : ember::Color4F(0.0f, 1.0f, 0.0f, 1.0f));
    for (EnemyBase* unit : enemyUnits) footprint(unit, ember::Color4F(1.0f, 0.0f, 0.0f, 1.0f));
}

// Pauses the enemies, shots and drops themselves. Player units are not paused as nodes; their
// movement stops because the tick returns early on worldPaused.
void EditorWorld::pauseWorld() {
    for (EnemyBase* unit : enemyUnits) unit->pause();
    for (EditorBody* shot : heroShots) shot->pause();
    for (EditorBody* shot : enemyShots) shot->pause();
    for (ember::Node* drop : drops) drop->pause();
    worldPaused = true;
}

// Walks the same lists as pauseWorld. A list added to one must be added to the other, or its nodes
// would stay frozen.
void EditorWorld::resumeWorld() {
    for (EnemyBase* unit : enemyUnits) unit->resume();
    for (EditorBody* shot : heroShots) shot->resume();
    for (EditorBody* shot : enemyShots) shot->resume();
    for (ember::Node* drop : drops) drop->resume();
    worldPaused = false;
}

void EditorWorld::unscheduleAll() { unscheduleAllCallbacks(); }

// Stops the four gameplay callbacks and the enemies, then shows the result if there is a HUD.
// missionOver is set for a loss alone; after a win missionComplete is still set.
void EditorWorld::finishMission(bool won) {
    unschedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::tick));
    unschedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::moveStraightShots));
    unschedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::moveFallingShots));
    unschedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::moveGuidedUnits));
    for (EnemyBase* unit : enemyUnits) unit->pause();
    missionOver = !won;
    if (EditorHud* page = hud()) page->showMissionResult(won);
}

void EditorWorld::resumeAfterMission() {
    // Cleared first: the tick would otherwise end the same mission again.
    missionComplete = missionOver = false;
    // The same four callbacks that finishMission stopped.
    schedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::tick));
    schedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::moveStraightShots));
    schedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::moveFallingShots));
    schedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::moveGuidedUnits));
    for (EnemyBase* unit : enemyUnits) unit->resume();
}

// Raises the bubbles by 50 units a second and pops one that has left the tiles looked up here.
void EditorWorld::popTowerBubble(float dt) {
    for (ember::Node* bubble : bubbles) {
        bubble->setPositionY(bubble->getPositionY() + dt * 50.0f);
        if (getTileGidAt(bubble->getPosition(), 1000, tileMap) != 0) continue;
        // The list may hold the last reference, so the bubble is kept alive until the release
        // below.
        bubble->retain();
        bubbles.eraseObject(bubble);
        bubble->stopAllActions();
        // The bubble's tag picks the animation: tag 3 plays "bubble3Pop". Without it the bubble is
        // removed at once.
        ember::Animation* pop = ember::AnimationCache::getInstance()->getAnimation(
            ember::StringUtils::formatString("bubble%dPop", bubble->getTag()));
        if (pop && dynamic_cast<ember::Sprite*>(bubble))
            bubble->runAction(ember::Sequence::create(
                ember::Animate::create(pop),
                ember::CallFuncN::create([this](ember::Node* node) { removeEnemyCallback(node); }), nullptr));
        else
            removeEnemyCallback(bubble);
        bubble->release();
        // Erasing has invalidated the loop's iterator, so the walk must end here. At most one
        // bubble pops per call, and another that is due waits for the next.
        return;
    }
}
