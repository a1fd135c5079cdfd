// The editor world's touches: scrolling by drag and through the minimap, painting and erasing
// once per tile, picking, dragging and swapping units with the hand; and the palette's tables.
#include <cmath>

#include "ember/core/Log.h"
#include "ember/core/Touch.h"
#include "ember/director/Director.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/DrawNode.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "game/battle/EnemyBase.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/shell/GameManager.h"

namespace {

// Skips the square root, so limits compared with it are squares too: 10000 stands for 100 units,
// 2000 for about 45 and 150 for about 12.
float squaredDistance(const ember::Vec2& a, const ember::Vec2& b) {
    const ember::Vec2 d = a - b;
    return d.x * d.x + d.y * d.y;
}

} // namespace

// Undoes position and scale, which holds while the anchor is at zero. With the world at (-100, 0)
// and a scale of 2, the screen point (300, 200) gives (200, 100).
ember::Vec2 EditorWorld::worldPoint(const ember::Vec2& screenPoint) const {
    return (screenPoint - getPosition()) / viewScale;
}

float EditorWorld::minViewScale() const {
    const float w = mapWidthTiles * kTileSize, h = mapHeightTiles * kTileSize;
    // A map without size would make the division below meaningless, so it gets the plain scale of
    // 1.
    if (w <= 0.0f || h <= 0.0f) return 1.0f;
    // Zoomed out no further than the map still fills the screen.
    return std::min(1.0f, std::max(viewSize.width / w, viewSize.height / h));
}

// Each step multiplies the scale by 1.1, so two steps give 1.21 and a negative count zooms out.
// The scale is then held between minViewScale() and kMaxViewScale.
void EditorWorld::zoomAt(const ember::Vec2& screenPoint, float steps) {
    if (steps == 0.0f || !tileMap) return;
    // worldPoint() and the position worked out below both take the node's position as the map's
    // lower left corner.
    setAnchorPoint(ember::Vec2::ZERO);
    const float scale = std::min(kMaxViewScale, std::max(minViewScale(), viewScale * std::pow(1.1f, steps)));
    // At a limit the clamped scale equals the current one, and there is nothing to move or redraw.
    if (scale == viewScale) return;
    // The map point under the pointer stays under it.
    const ember::Vec2 under = worldPoint(screenPoint);
    // The point under the pointer had to be taken with the old scale, so viewScale changes only
    // after it. From position 0 and scale 1, one step at x = 110 keeps map x = 110 there: 110 -
    // 110 * 1.1 = -11, and (110 + 11) / 1.1 = 110.
    viewScale = scale;
    setScale(scale);
    ember::Vec2 position = screenPoint - under * scale;
    setViewPosition(position);
    drawMinimap();
}

// Left and bottom edges count as inside, right and top edges as outside. A hidden or missing
// minimap takes no touch.
bool EditorWorld::inMinimap(const ember::Vec2& location) const {
    if (!minimapUnits || !minimapUnits->isVisible()) return false;
    const ember::Vec2 origin = minimapUnits->getPosition() + minimapOrigin;
    return location.x >= origin.x && location.y >= origin.y && location.x < origin.x + minimapMapSize.width &&
           location.y < origin.y + minimapMapSize.height;
}

// Divides the offset in the minimap by minimapScale to get a map point, then places the world so
// that this point falls on the screen's centre. In an 800 by 600 view with minimapScale 0.1 and
// viewScale 1, the offset (60, 50) is map point (600, 500) and the position (-200, -200).
// minimapUnits is used unchecked, so inMinimap() must have held before.
void EditorWorld::minimapJump(const ember::Vec2& location) {
    const ember::Vec2 origin = minimapUnits->getPosition() + minimapOrigin;
    ember::Vec2 position =
        ember::Vec2(viewSize.width / 2.0f, viewSize.height / 2.0f) - (location - origin) / minimapScale * viewScale;
    setViewPosition(position);
}

// Decides what the gesture is going to be: a ghost placement, a two-finger touch, a minimap drag
// or a piece in the hand. The move and end handlers act on the flags set here; painting waits for
// them and is not started by the press.
void EditorWorld::onTouchesBegan(const std::vector<ember::Touch*>& touches) {
    if (touches.empty()) return;
    placementMoved = false;
    // While a ghost is being placed the touch is not counted. onTouchesEnded() leaves just as
    // early in that case, so touchCount stays balanced.
    if (placementGhost) return;
    lastTouch = touches.front()->getLocation();
    // A spring-back still running would go on moving the world under the finger.
    stopAllActions();
    previousTouch = lastTouch;
    // Capped at two, so a third finger changes nothing in the count.
    touchCount = std::min(2, touchCount + static_cast<int>(touches.size()));
    pinching = false;
    if (touchCount == 2) {
        pinching = true;
        // The newest finger is the one followed from here on; onTouchesMoved() looks it up by this
        // id.
        trackedTouchId = touches.back()->getId();
        previousTouch = lastTouch = touches.back()->getLocation();
        if (touches.size() >= 2)
            pinchDistance = static_cast<int>(squaredDistance(touches[0]->getLocation(), touches[1]->getLocation()));
    }
    minimapDragOnly = minimapDragging = false;
    // The minimap comes before the tools: a press on it neither paints nor picks up what lies
    // beneath.
    if (inMinimap(lastTouch)) {
        minimapJump(lastTouch);
        minimapDragOnly = minimapDragging = true;
    }
    EditorHud* page = hud();
    movingSelectedUnit = false;
    if (!page || page->currentTool != 2 || touchCount != 1 || minimapDragging) return;
    // The hand takes the piece under the finger, chosen or not; a tree stays rooted, and a drag
    // from open ground pans the map.
    const ember::Vec2 point = worldPoint(lastTouch);
    EnemyBase* chosen = page->selectedUnit;
    // The selected piece is asked first, so where pieces overlap it stays in the hand instead of
    // giving way to a neighbour.
    EnemyBase* piece = chosen && chosen->getBoundingBox().containsPoint(point) ? chosen : pieceAt(point);
    if (!piece || piece->unitType == 22) return;
    if (piece != page->selectedUnit) page->selectUnitAt(point, false);
    // selectUnitAt() makes its own choice. If it did not settle on this piece, no drag begins,
    // because the later steps move page->selectedUnit.
    if (page->selectedUnit != piece) return;
    movingSelectedUnit = true;
    // The drag changes the piece's position, so the tile it left and that tile's grid value are
    // kept now for dropMovedUnit() to swap or restore.
    movingFromTile = tileAtPosition(piece->getPosition());
    movingGridEntry = getGridCell(movingFromTile);
}

// Serves both a drag and a tap, and applies tool 0 or 1 at most once in a row for the same tile.
void EditorWorld::paintAt(const ember::Vec2& screenPoint) {
    EditorHud* page = hud();
    if (!page || (page->currentTool != 0 && page->currentTool != 1)) return;
    // A finger can slide past the screen's edge; such points are dropped before they turn into map
    // tiles.
    if (screenPoint.x < 0.0f || screenPoint.y < 0.0f || screenPoint.x >= viewSize.width ||
        screenPoint.y >= viewSize.height)
        return;
    const ember::Vec2 point = worldPoint(screenPoint);
    const ember::Vec2 tile = tileAtPosition(point);
    // A slow drag reports many points within one tile, and without this test the tool would be
    // applied for each of them.
    if (tile == lastPaintTile) return;
    page->applyToolAt(point);
    lastPaintTile = tile;
}

// Moves the ghost in whole tiles and keeps its footprint on the map. The caller has checked that
// placementGhost exists.
void EditorWorld::moveGhost(const ember::Vec2& finger) {
    // A ghost on a free place stays put until the finger is more than 100 units from lastTouch, so
    // a small slip does not shift it.
    if (placementFree && squaredDistance(finger, lastTouch) <= 10000.0f) return;
    // The aim lies 100 screen units above the finger, so the finger does not cover the tile it
    // points at.
    const ember::Vec2 tile = tileAtPosition(worldPoint(finger + ember::Vec2(0.0f, 100.0f)));
    if (tile == ghostTile) return;
    placementMoved = true;
    const int w = static_cast<int>(ghostSize.width), h = static_cast<int>(ghostSize.height);
    const int maxColumn = static_cast<int>(mapWidthTiles) - w, maxRow = static_cast<int>(mapHeightTiles);
    // Centres the footprint on the tile: for a width of 3 and tile 10, 10 - 1.5 + 1 = 9.5 becomes
    // column 9, covering 9 to 11. If the ghost is wider than the map, maxColumn is negative and
    // the outer max still gives 0.
    const int column = std::max(0, std::min(maxColumn, static_cast<int>(tile.x - ghostSize.width / 2.0f + 1.0f)));
    // The ghost's row is the one below its footprint's bottom row.
    const int row = std::max(h, std::min(maxRow, static_cast<int>(tile.y + ghostSize.height / 2.0f)));
    // Rows count from the top and y from the bottom, hence the subtraction: row 11 of a map 64
    // tiles high lies 53 tiles up.
    placementGhost->setPosition(
        ember::Vec2(static_cast<float>(column * kTileSize), (mapHeightTiles - static_cast<float>(row)) * kTileSize));
    updatePlacementGhost();
}

// A gesture ends in one of three ways. Moved to a free place with a single unit of type 0
// selected, it becomes a building order; not moved at all, it cancels the placement; otherwise the
// ghost stays for another try.
void EditorWorld::endGhostGesture() {
    if (placementMoved && placementFree && selectedUnits.size() == 1 && selectedUnits.at(0)->unitType == 0) {
        EnemyBase* worker = selectedUnits.at(0);
        worker->buildPending = true;
        worker->buildSize = ember::Vec2(ghostSize.width, ghostSize.height);
        // The ghost carries the building's type in its tag and the frame name in its name. Both
        // are copied to the worker before the ghost is removed below.
        worker->buildType = placementGhost->getTag();
        worker->buildTileX = ghostTile.x;
        worker->buildTileY = ghostTile.y;
        worker->buildFrameName = placementGhost->getName();
        // The ghost's position is the lower left corner of its footprint, so half the footprint is
        // added to send the worker to the middle.
        const ember::Vec2 centre = placementGhost->getPosition() +
                                   ember::Vec2(ghostSize.width * kTileSize / 2.0f, ghostSize.height * kTileSize / 2.0f);
        orderSelectedUnits(selectedUnits, centre);
        showAdvancedBuildMenu();
        // Lets the next block run as well, which takes the ghost away once the order is given.
        placementMoved = false;
    }
    if (!placementMoved) {
        placementGhost->removeFromParent();
        // The handlers test this pointer to tell a placement from an ordinary touch, so it must
        // not outlive the node.
        placementGhost = nullptr;
        commandMode = -1;
    }
}

// A ghost takes the whole move. Otherwise the minimap is served first, then the hand drags a piece
// or pans, and tools 0 and 1 paint.
void EditorWorld::onTouchesMoved(const std::vector<ember::Touch*>& touches) {
    if (touches.empty()) return;
    if (placementGhost) {
        moveGhost(touches.front()->getLocation());
        return;
    }
    // The event's last finger stands in when the tracked id is not among those that moved.
    ember::Touch* tracked = touches.back();
    for (ember::Touch* touch : touches)
        if (touch->getId() == trackedTouchId) tracked = touch;
    const ember::Vec2 at = tracked->getLocation();
    // The finger must be more than about 12 units from where it went down, so a resting finger
    // does not make the view tremble.
    if (minimapDragging && squaredDistance(at, lastTouch) > 150.0f && inMinimap(at)) {
        minimapDragOnly = true;
        minimapJump(at);
    }
    EditorHud* page = hud();
    if (page && page->drawNode) page->drawNode->clear();
    if (page && page->currentTool == 2) {
        const ember::Vec2 location = touches.front()->getLocation();
        const ember::Vec2 delta = location - previousTouch;
        if (movingSelectedUnit && page->selectedUnit) {
            // The finger moves in screen units and the piece in map units: at a scale of 2, a drag
            // of 10 moves the piece by 5.
            page->selectedUnit->setPosition(page->selectedUnit->getPosition() + delta / viewScale);
        } else if (!minimapDragOnly) {
            ember::Vec2 position = getPosition() + delta;
            setViewPosition(position);
        }
        // Each event adds just the way since the one before; with the starting point kept, the
        // movement would add up too fast.
        previousTouch = location;
        return;
    }
    // Two fingers or a drag begun on the minimap must leave no paint on the map.
    if (touchCount >= 2 || minimapDragOnly) return;
    paintAt(touches.front()->getLocation());
}

// Eases the world back when a gap shows between the map's edge and the screen's edge.
void EditorWorld::springBack() {
    stopAllActions();
    const ember::Vec2 p = getPosition();
    const float w = mapWidthTiles * kTileSize * viewScale, h = mapHeightTiles * kTileSize * viewScale;
    ember::Vec2 target = p;
    // The right and top gaps are closed first and the left and bottom ones last, so the latter win
    // on a map smaller than the screen. With a view 800 wide, a map 600 wide and x = -50, the
    // target becomes 200 and then 0.
    if (p.x + w < viewSize.width) target.x = viewSize.width - w;
    if (p.y + h < viewSize.height) target.y = viewSize.height - h;
    if (target.x > 0.0f) target.x = 0.0f;
    if (target.y > 0.0f) target.y = 0.0f;
    if (target != p) runAction(ember::EaseOut::create(ember::MoveTo::create(0.2f, target), 3.0f));
}

// Puts a dragged building on the tile it was dropped at, or back on its old corner if the
// footprint does not fit there. Both outcomes run through the same last lines, so grid, blocked
// tiles, position and tag agree either way.
void EditorWorld::dropMovedBuilding(EnemyBase* moved) {
    // A building stands on its footprint's corner tile, drawn shifted over the footprint; the
    // map text keeps that corner, so the corner, the blocked tiles and the grid cell move together.
    const int w = static_cast<int>(moved->footprintSize.x), h = static_cast<int>(moved->footprintSize.y);
    // The shift from the corner tile's centre to the drawn position: a footprint of 3 by 2 gives
    // (50, -25). It is subtracted to find the corner under the drop and added again to draw.
    const ember::Vec2 offset((w - 1) * 25.0f, -(h - 1) * 25.0f);
    const int fx = static_cast<int>(moved->footprintTile.x), fy = static_cast<int>(moved->footprintTile.y);
    const ember::Vec2 target = tileAtPosition(moved->getPosition() - offset);
    const int tx = static_cast<int>(target.x), ty = static_cast<int>(target.y);
    // The building's own tiles are freed before footprintFree() looks, or a move by one tile would
    // be refused because of the building itself.
    setBlockedArea(tileCentre(fx, fy), w, h, false);
    const int entry = editorGrid[fy][fx];
    editorGrid[fy][fx] = 0;
    const bool free = footprintFree(tx, ty, w, h);
    const int ax = free ? tx : fx, ay = free ? ty : fy;
    editorGrid[ay][ax] = entry;
    placeBuildingOnGrid(tileCentre(ax, ay), w, h, true, moved);
    moved->setPosition(tileCentre(ax, ay) + offset);
    // The tag is the corner's tile index, by which eraseAt() finds the piece: with a gridWidth of
    // 64, tile (5, 2) has 133.
    moved->setTag(ax + gridWidth * ay);
}

// Drops the piece in the hand on the tile under it and, if another piece stands there, sends that
// one to the tile the first came from. The caller has checked that page and its selectedUnit
// exist.
void EditorWorld::dropMovedUnit() {
    EditorHud* page = hud();
    EnemyBase* moved = page->selectedUnit;
    if (moved->isBuilding) {
        dropMovedBuilding(moved);
        page->showSelectionCircles();
        return;
    }
    const ember::Vec2 target = tileAtPosition(moved->getPosition());
    const bool onFootprint = tileInGrid(target) && decoLayer && decoLayer->getTileGIDAt(target) == kBlockedGid;
    if (!tileInGrid(target) || !tileInGrid(movingFromTile) || onFootprint) {
        // Dropped outside the grid or onto a building: it goes back where it came from.
        moved->setPosition(tileCentre(static_cast<int>(movingFromTile.x), static_cast<int>(movingFromTile.y)));
        page->showSelectionCircles();
        return;
    }
    const int tx = static_cast<int>(target.x), ty = static_cast<int>(target.y);
    const int fx = static_cast<int>(movingFromTile.x), fy = static_cast<int>(movingFromTile.y);
    // Read before the cells are overwritten, since it goes to the tile the moved piece left.
    // Dropped on its own tile, both writes hit one cell and the moved piece's value remains.
    const int old = editorGrid[ty][tx];
    editorGrid[fy][fx] = old;
    editorGrid[ty][tx] = movingGridEntry;
    if (old > 0 && target != movingFromTile)
        for (ember::Node* child : unitLayer->getChildren()) {
            auto* other = dynamic_cast<EnemyBase*>(child);
            // The moved piece lies at the tested point itself and would be found as its own
            // partner; moveMarker shares the layer but is no piece to swap.
            if (!other || other == moved || other == moveMarker) continue;
            if (!other->getBoundingBox().containsPoint(moved->getPosition())) continue;
            other->setPosition(tileCentre(fx, fy));
            ember::logDebug("%d, %f, %f, ", other->unitType, other->getPositionX(), other->getPositionY());
            other->setTag(fx + gridWidth * fy);
            // A tree is its tile on the map: the tile goes with it.
            if (other->unitType == 22 && decoLayer) {
                decoLayer->setTileGID(0, target);
                decoLayer->setTileGID(kTreeGid, movingFromTile);
            }
            // One piece takes the single vacated tile; a second match would be stacked on it.
            break;
        }
    // Snaps the piece from wherever the finger let go to the tile's centre, and renews the tag to
    // match the grid.
    moved->setPosition(tileCentre(tx, ty));
    moved->setTag(tx + gridWidth * ty);
    page->showSelectionCircles();
}

// Ends the gesture by telling a tap from a drag: a tap paints or selects, a drag with the hand
// drops its piece. The fingers are counted down last, because the tests above need the count from
// before the lift.
void EditorWorld::onTouchesEnded(const std::vector<ember::Touch*>& touches) {
    if (touches.empty()) return;
    if (placementGhost) {
        endGhostGesture();
        return;
    }
    // Must come before pinching is cleared further down.
    if (pinching) springBack();
    EditorHud* page = hud();
    // After a two-finger gesture the last finger may lift alone with touchCount at 1; pinching is
    // still set then and keeps it from counting as a tap.
    if (touchCount == 1 && !pinching && page) {
        const ember::Vec2 at = touches.front()->getLocation();
        const bool tap = squaredDistance(at, lastTouch) < 2000.0f;
        if (!tap && !minimapDragOnly) GameManager::getInstance()->playSound(7);
        if (tap && !minimapDragOnly) {
            if (minimapDragging) minimapJump(at);
            if (page->currentTool == 0 || page->currentTool == 1) {
                paintAt(at);
            } else if (page->currentTool == 2) {
                page->clearSelection();
                ember::logDebug("doubleClickTimer: %f", doubleClickTimer);
                page->selectUnitAt(worldPoint(at), doubleClickTimer > 0.0f);
                // Started after selectUnitAt() has read it, or a first tap would already pass as
                // the second of a double one.
                doubleClickTimer = 0.3f;
            }
        }
        // Stands outside the tap test, so a piece nudged by less than a tap's limit still settles
        // on a tile.
        if (page->currentTool == 2 && page->selectedUnit && movingSelectedUnit) dropMovedUnit();
    }
    touchCount -= static_cast<int>(touches.size());
    // The count was capped at two, so three fingers lifting together would leave -1; it is brought
    // back to 0. pinching lasts until no counted finger is left.
    if (touchCount < 1) {
        touchCount = 0;
        pinching = false;
    }
    drawMinimap();
    if (page && page->drawNode) page->drawNode->clear();
}

void EditorWorld::onTouchesCancelled(const std::vector<ember::Touch*>&) { ember::logDebug("onTouchesCancelled"); }

// The gestures live in the handlers that take several touches; this one just answers true, and the
// two after it do nothing.
bool EditorWorld::onTouchBegan(ember::Touch*, ember::Event*) { return true; }

void EditorWorld::onTouchMoved(ember::Touch*, ember::Event*) {}

void EditorWorld::onTouchEnded(ember::Touch*, ember::Event*) {}

namespace {

// Without a touch the answer is (0, 0), which a caller can't tell from a touch in that corner.
ember::Vec2 firstTouchInGL(const std::vector<ember::Touch*>& touches) {
    if (touches.empty() || !touches.front()) return ember::Vec2::ZERO;
    return ember::Director::getInstance()->convertToGL(touches.front()->getLocationInView());
}

} // namespace

// This hook and the two below report a position and leave the gesture's state alone.
ember::Vec2 EditorWorld::onTouchesBeganHook(const std::vector<ember::Touch*>& touches) {
    return firstTouchInGL(touches);
}

ember::Vec2 EditorWorld::onTouchesMovedHook(const std::vector<ember::Touch*>& touches) {
    return firstTouchInGL(touches);
}

ember::Vec2 EditorWorld::onTouchesEndedHook(const std::vector<ember::Touch*>& touches) {
    return firstTouchInGL(touches);
}

// Entries count from 1: entry 1 is type 22 and entry 2 is type 11. Anything outside the palette
// gives -1.
int EditorWorld::getPaletteUnitType(int entry) {
    // The order here is the palette's order. If kPaletteCount grows without new values, the
    // missing ones become 0, which is itself a valid type.
    static const int kTypes[kPaletteCount] = {22, 11, 1,  2,  0,  3,  4,  7,  9,  6,  10, 12, 8,  5, 23,
                                              24, 27, 40, 25, 26, 28, 42, 46, 43, 41, 29, 45, 31, 30};
    return entry >= 1 && entry <= kPaletteCount ? kTypes[entry - 1] : -1;
}

// Types without a name of their own here, such as 11, 22 or 26, give an empty string, so a caller
// must be ready for that.
std::string EditorWorld::getUnitBaseName(int type) {
    switch (type) {
        case 0:
            return "workerAxe";
        case 1:
            return "swordman";
        case 2:
            return "archer";
        case 3:
            return "catapult";
        case 4:
            return "helicopter";
        case 5:
            return "airport";
        case 6:
            return "barracks";
        case 7:
            return "castle";
        case 8:
            return "factory";
        case 9:
            return "farm";
        case 10:
            return "lumberMill";
        case 12:
            return "watcherTower";
        case 23:
            return "orcAxe";
        case 24:
            return "orcSpear";
        case 25:
            return "goblin";
        case 28:
            return "bunker";
        case 29:
            return "hq";
        case 30:
            return "zombieOrcAxe";
        case 31:
            return "zombieSwordman";
        default:
            return "";
    }
}

// Returns null for a type outside the known ranges, before any frame is looked up, and also when
// the sprite can't be made.
ember::Sprite* EditorWorld::createUnitIcon(int type) {
    const bool known = (type >= 0 && type <= 12) || (type >= 22 && type <= 31) || type == 40 || type == 41 ||
                       type == 42 || type == 43 || type == 45 || type == 46;
    if (!known) return nullptr;
    const std::string frame = type == 0 ? "workerAxeStand0.png" : type == 22 ? "tree2_0.png" : getUnitFrameName(type);
    ember::Sprite* icon = ember::Sprite::createWithSpriteFrameName(frame);
    if (icon && type == 5)
        if (ember::Sprite* propeller = ember::Sprite::createWithSpriteFrameName("airportPropeller0.png")) {
            // The offset is given for a frame 300 wide and scaled to the real one: on an icon 150
            // wide it is (67, 103).
            propeller->setPosition(ember::Vec2(134.0f, 206.0f) * (icon->getContentSize().width / 300.0f));
            icon->addChild(propeller);
        }
    return icon;
}

// The row comes first in the grid, so y is the outer index. A tile off the grid reads as 0, the
// same as a cell that was cleared.
int EditorWorld::getGridCell(const ember::Vec2& tile) const {
    if (!tileInGrid(tile)) return 0;
    return editorGrid[static_cast<int>(tile.y)][static_cast<int>(tile.x)];
}

// Tries all five lists instead of working out which of them holds the unit.
void EditorWorld::removeFromSideLists(EnemyBase* unit) {
    for (auto* list : {&neutralUnits, &outsiderUnits, &playerUnits, &enemyUnits, &pendingUnits})
        list->eraseObject(unit);
}

// Finds the piece by the tile index in its tag and undoes what it left on the map: grid cell,
// selection, blocked tiles or tree tile.
void EditorWorld::eraseAt(const ember::Vec2& tile) {
    if (!tileInGrid(tile)) return;
    const int x = static_cast<int>(tile.x), y = static_cast<int>(tile.y);
    const int index = x + gridWidth * y;
    EnemyBase* found = nullptr;
    for (ember::Node* child : unitLayer->getChildren()) {
        auto* unit = dynamic_cast<EnemyBase*>(child);
        if (unit && unit != moveMarker && unit->getTag() == index) {
            found = unit;
            break;
        }
    }
    // Cleared even if no piece is found, so a leftover value in the grid goes too.
    editorGrid[y][x] = 0;
    if (!found) return;
    EditorHud* page = hud();
    if (page && page->selectedUnit == found) {
        page->clearSelection();
        page->selectedUnit = nullptr;
    }
    if (found->isBuilding) {
        // Freed from the footprint stored in the building, since it covers more than the one tile
        // that was erased.
        setBlockedArea(tileCentre(static_cast<int>(found->footprintTile.x), static_cast<int>(found->footprintTile.y)),
                       static_cast<int>(found->footprintSize.x), static_cast<int>(found->footprintSize.y), false);
        drawMinimap();
    } else if (found->unitType == 22 && decoLayer) {
        decoLayer->setTileGID(0, tile);
    }
    // The selection and whatever else holds it let go of it now.
    found->leaveWorld();
    removeFromSideLists(found);
    // Comes last: the layer may hold the final reference, so found must not be used after this.
    found->removeFromParentAndCleanup(true);
}
