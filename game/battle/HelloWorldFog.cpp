/*
 * Works out what the player can see and draws the units on the minimap. Each update clears the
 * wanted level of the fog cells, raises it around own and recruitable units, and then brings the
 * shown level into line. Enemy and neutral units are hidden or revealed from that shown level, so
 * this step has to come last. A shown level of 0 is unexplored, 1 explored but out of sight, 2 the
 * dim edge of sight and 3 clear. The minimap marks read the hiddenByFog flags set here.
 */
#include <algorithm>

#include "ember/scene/DrawNode.h"
#include "game/battle/Fog.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/Movable.h"
#include "game/shell/GameManager.h"

namespace {

// Clears the cell and its first ring and dims the second, never lowering a cell another unit has
// already cleared.
void markInSight(Fog* cell, bool keepExploredEdge) {
    cell->fogLevel = 3;
    for (Fog* near : cell->ring1) near->fogLevel = 3;
    for (Fog* far : cell->ring2) {
        if (far->fogLevel == 3) continue;
        // Leaves the wanted level as it is, normally 0, and applyFog then keeps the cell at 1.
        // Buildings thus do not lift explored fog at their edge.
        if (keepExploredEdge && far->shownLevel == 1) continue;
        far->fogLevel = 2;
    }
}

// Reads hiddenByFog, so it must run after that flag is updated.
void followVisibility(Movable* unit) {
    bool visible = !unit->hiddenByFog && unit->shownFlag;
    for (ember::Sprite* bar : {unit->energyBarFrame, unit->energyBarFill, unit->energyBarBack})
        if (bar) bar->setVisible(visible);
}

} // namespace

void HelloWorld::updateFog() {
    if (isRaid()) {
        // Both flags are members and nothing here resets them, so they outlast this update.
        fullSight = true;
        fogDisabled = true;
    }
    for (Fog* cell : fogCells) cell->fogLevel = 0;
    redrawMinimap();

    for (Movable* unit : ownUnits) {
        if (!unit->isBuilding) {
            int index = fogIndexAt(unit->getPosition());
            if (index >= 0) markInSight(fogCells[index], false);
            continue;
        }
        // A building sees from its access points rather than its centre; points off the fog grid
        // are skipped.
        for (int i = 0; i < 4 && i < Movable::kAccessPointSlots; ++i) {
            int index = fogIndexAt(unit->accessPoints[i]);
            if (index >= 0) markInSight(fogCells[index], true);
        }
    }
    for (Movable* unit : recruitableUnits) {
        int index = fogIndexAt(unit->getPosition());
        if (index >= 0) markInSight(fogCells[index], false);
    }
    if (fullSight)
        for (Fog* cell : fogCells) cell->fogLevel = 3;
    if (fogDisabled) {
        for (Fog* cell : fogCells) {
            cell->setVisible(false);
            cell->shownLevel = 3;
        }
    } else {
        applyFog();
    }

    bool terrainChanged = false;
    for (Movable* unit : enemyUnits) {
        int index = fogIndexAt(unit->getPosition());
        if (index < 0) continue;
        int shown = fogCells[index]->shownLevel;
        // A building stays visible on explored ground, while a moving unit needs level 2 or 3.
        unit->hiddenByFog = unit->isBuilding ? shown == 0 : shown < 2;
        unit->refreshVisibility();
        followVisibility(unit);
        // The flag makes the first sighting count once, so the map is redrawn for new discoveries
        // only.
        if (unit->isBuilding && !unit->hiddenByFog && !unit->isPlayer) {
            unit->isPlayer = true;
            terrainChanged = true;
        }
    }
    for (Movable* unit : neutralUnits) {
        int index = fogIndexAt(unit->getPosition());
        if (index < 0) continue;
        unit->hiddenByFog = fogCells[index]->shownLevel == 0;
        followVisibility(unit);
        if (!unit->hiddenByFog && !unit->isPlayer) {
            unit->isPlayer = true;
            terrainChanged = true;
        }
        unit->refreshVisibility();
    }
    if (terrainChanged) redrawMinimap();
}

void HelloWorld::applyFog() {
    for (Fog* cell : fogCells) {
        if (cell->fogLevel == cell->shownLevel) continue;
        if (cell->fogLevel == 2) {
            cell->setVisible(true);
            cell->setOpacity(100);
            cell->shownLevel = 2;
        } else if (cell->fogLevel == 3) {
            cell->setVisible(false);
            // Ground once seen falls back to 1, never to 0. A cell at 1 with a wanted 0 matches no
            // branch and stays as it is.
            cell->shownLevel = 3;
        } else if (cell->fogLevel == 0 && cell->shownLevel >= 2) {
            cell->setVisible(true);
            cell->setOpacity(150);
            cell->shownLevel = 1;
        }
    }
}

void HelloWorld::redrawMinimapUnits() {
    if (GameManager::getInstance()->stageIndex == -1 || !minimapUnits) return;
    minimapUnits->clear();
    // A mark or the view may stand past the map's edge; each is drawn only over the map.
    const ember::Vec2 mapLow = minimapOffset;
    const ember::Vec2 mapHigh = minimapOffset + ember::Vec2(minimapDrawnSize.width, minimapDrawnSize.height);
    auto clipped = [&](const ember::Vec2& from, const ember::Vec2& to, const ember::Color4F& colour, bool solid) {
        const ember::Vec2 low(std::max(from.x, mapLow.x), std::max(from.y, mapLow.y));
        const ember::Vec2 high(std::min(to.x, mapHigh.x), std::min(to.y, mapHigh.y));
        // Drops what lies wholly outside: on a map ending at 110, a mark from 112 to 116 clips to
        // low 112 and high 110.
        if (low.x >= high.x || low.y >= high.y) return;
        if (solid)
            minimapUnits->drawSolidRect(low, high, colour);
        else
            minimapUnits->drawRect(low, high, colour);
    };
    const ember::Vec2 half(minimapTileSize / 2.0f, minimapTileSize / 2.0f);
    auto square = [&](Movable* unit, const ember::Color4F& colour) {
        const ember::Vec2 centre = unit->getPosition() * minimapScale + minimapOffset;
        clipped(centre - half, centre + half, colour, true);
    };
    const ember::Color4F green(0.0f, 1.0f, 0.0f, 1.0f), yellow(1.0f, 1.0f, 0.0f, 1.0f), red(1.0f, 0.0f, 0.0f, 1.0f);
    for (Movable* unit : ownUnits)
        if (!unit->isBuilding) square(unit, unit->isUncommandable ? yellow : green);
    for (Movable* unit : recruitableUnits)
        if (!unit->isBuilding) square(unit, yellow);
    for (Movable* unit : enemyUnits)
        if (!unit->isBuilding && !unit->hiddenByFog) square(unit, red);
    // Drawn last so that the view's outline lies over the marks.
    clipped(ember::Vec2(minimapCameraRect.getMinX(), minimapCameraRect.getMinY()),
            ember::Vec2(minimapCameraRect.getMaxX(), minimapCameraRect.getMaxY()), ember::Color4F(1.0f, 1.0f, 1.0f, 1.0f),
            false);
}
