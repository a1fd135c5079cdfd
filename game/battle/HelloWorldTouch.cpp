/*
 * Turns touch gestures into camera moves, building placement, taps and box selection. addListener
 * routes engine touches to the three handlers, which share one gesture's state: onTouchesBegan
 * records where it started, onTouchesMoved picks between dragging the outline, scrolling, pinching
 * and drawing the box, and onTouchesEnded settles the result. An outline in placementGhost takes
 * precedence over the other uses in the last two. Locations arrive in screen coordinates and are
 * changed to world ones with the layer's position and zoom.
 */
#include <cmath>

#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerTouch.h"
#include "ember/core/Log.h"
#include "ember/core/Touch.h"
#include "ember/scene/DrawNode.h"
#include "game/battle/HelloWorld.h"
#include "game/server/MultiplayManager.h"
#include "game/battle/WorldHud.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

// Squared screen distances from the gesture's start.
constexpr float kPlacementDragSq = 1000.0f;
// Squared like the others here: 150 is a drag of about 12 units.
constexpr float kMinimapDragSq = 150.0f;
// About 45 units. A gesture that ends nearer to its start than this is a tap.
constexpr float kTapSq = 2000.0f;
// A plain distance, not a squared one: the strip along the screen borders in which a dragged
// outline scrolls the map.
constexpr float kEdgeBand = 100.0f;

// Leaves out the square root, so results must be compared with squared limits. Points 30 and 40
// apart on the axes give 2500, which is past kTapSq.
float touchDistanceSq(const ember::Vec2& a, const ember::Vec2& b) {
    const ember::Vec2 d = a - b;
    return d.x * d.x + d.y * d.y;
}

} // namespace

// The first three callbacks capture a raw this, so the listener must not deliver touches once this
// object is gone.
void HelloWorld::addListener() {
    touchListener = ember::EventListenerTouchAllAtOnce::create();
    touchListener->onTouchesBegan = [this](const std::vector<ember::Touch*>& touches, ember::Event*) {
        onTouchesBegan(touches);
    };
    touchListener->onTouchesMoved = [this](const std::vector<ember::Touch*>& touches, ember::Event*) {
        onTouchesMoved(touches);
    };
    touchListener->onTouchesEnded = [this](const std::vector<ember::Touch*>& touches, ember::Event*) {
        onTouchesEnded(touches);
    };
    touchListener->onTouchesCancelled = [](const std::vector<ember::Touch*>&, ember::Event*) {
        ember::logDebug("onTouchesCancelled");
    };
    getEventDispatcher()->addEventListenerWithFixedPriority(touchListener, 1);
}

// Undoes the layer's shift first and its zoom second. With the layer at (-200, 0) and zoom 2,
// screen (100, 50) is world (150, 25).
ember::Vec2 HelloWorld::screenToWorld(const ember::Vec2& screen) const { return (screen - getPosition()) / zoom; }

bool HelloWorld::minimapContains(const ember::Vec2& screen) const {
    const ember::Vec2 origin = minimapOrigin + minimapOffset;
    return ember::Rect(origin.x, origin.y, minimapDrawnSize.width, minimapDrawnSize.height).containsPoint(screen);
}

// Dividing by minimapScale gives the world point, and multiplying by zoom gives its place within
// the layer; taking that from the view's centre brings the point there. At scale 0.1 and zoom 1, a
// touch 30 right of the origin in a view 960 wide gives 480 - 300 = 180. scrollTo takes a
// reference and may limit the value, hence the named variable.
void HelloWorld::scrollToMinimapPoint(const ember::Vec2& screen) {
    const ember::Vec2 origin = minimapOrigin + minimapOffset;
    ember::Vec2 position =
        ember::Vec2(visibleSize.width / 2.0f, visibleSize.height / 2.0f) - (screen - origin) * zoom / minimapScale;
    scrollTo(position);
}

void HelloWorld::onTouchesBegan(const std::vector<ember::Touch*>& touches) {
    if (isHeroArena(battleType) || touches.empty()) return;
    touchMoved = false;
    tapPending = true;
    // With an outline out, the gesture keeps the earlier state. Clearing movingBuilding here would
    // stop onTouchesEnded from dropping a building that is being moved.
    if (placementGhost) return;
    const ember::Vec2 touch = touches[0]->getLocation();
    touchLastLocation = touchStartLocation = touch;
    suppressBoxSelect = false;
    minimapDragging = false;
    if (stageIndex != -1 && minimapContains(touch)) {
        scrollToMinimapPoint(touch);
        minimapDragging = true;
    }
    movingBuilding = false;
    if (GameManager::getInstance()->gameMode == -1) pickUpBaseBuilding(touch);
}

void HelloWorld::onTouchesMoved(const std::vector<ember::Touch*>& touches) {
    if (touches.empty()) return;
    const ember::Vec2 touch = touches[0]->getLocation();
    const float fromStartSq = touchDistanceSq(touch, touchStartLocation);
    if (placementGhost && fromStartSq > kPlacementDragSq) {
        // The flags stay set while the finger rests in the strip: updateWorld reads them on its
        // passes and scrolls, and onTouchesEnded clears them.
        scrollLeft = touch.x < kEdgeBand;
        scrollRight = touch.x > visibleSize.width - kEdgeBand;
        scrollDown = touch.y < kEdgeBand;
        scrollUp = touch.y > visibleSize.height - kEdgeBand;
        touchMoved = true;
        const float mapW = mapSizeInTiles.width, mapH = mapSizeInTiles.height;
        float tileX = std::floor((touch.x - getPositionX() - placementFootprint.width) / zoom / kTileSide);
        // Rows count down from the top of the map while world y grows upwards, so y is taken from
        // the map's height before it is divided into tiles.
        float row =
            std::floor((mapH * kTileSide - (touch.y - getPositionY() - placementFootprint.height) / zoom) / kTileSide);
        tileX = std::min(std::max(tileX, 0.0f), mapW - 1.0f);
        row = std::min(std::max(row, 0.0f), mapH - 1.0f);
        placementTile = {tileX, row};
        // Back from row to world y at the tile's lower edge: the last row, mapH - 1, gives 0.
        float x = tileX * kTileSide, y = (mapH - row - 1.0f) * kTileSide;
        // Leaves one tile free at the left and keeps the footprint inside on the right: a width of
        // 3 on a map of 40 tiles allows x up to 37 tiles. The next line does the same for height.
        x = std::min(std::max(x, kTileSide), (mapW - placementFootprint.width) * kTileSide);
        y = std::min(std::max(y, kTileSide), (mapH - placementFootprint.height) * kTileSide);
        placementGhost->setPosition(ember::Vec2(x, y));
        updatePlacementGhost();
        return;
    }
    if (minimapDragging && !placementGhost && fromStartSq > kMinimapDragSq && minimapContains(touch)) {
        // Keeps a drag across the minimap from also drawing a selection box or selecting units
        // when it ends.
        suppressBoxSelect = true;
        scrollToMinimapPoint(touch);
    }
    // Removes the box drawn for the previous move, so that one rectangle at most is on show.
    if (stageIndex != -1 && hud && hud->selectionDrawNode) hud->selectionDrawNode->clear();
    const bool boxSelecting = hud && hud->drawSelectIndicator && hud->drawSelectIndicator->isVisible();
    if (!boxSelecting && !placementGhost) {
        // Scrolls by the step since the last move, not since the start, which is why
        // touchLastLocation is updated right after.
        ember::Vec2 position = getPosition() + (touch - touchLastLocation);
        scrollTo(position);
        touchLastLocation = touch;
        if (touches.size() >= 2) {
            const int distanceSq =
                static_cast<int>(touchDistanceSq(touches[0]->getLocation(), touches[1]->getLocation()));
            const float diff = static_cast<float>(distanceSq - secondTouchBeganDistance);
            ember::logDebug("secondTouchBeganDistance: %d, distanceSquared: %d, distanceDiff: %f",
                            secondTouchBeganDistance, distanceSq, diff);
            // Squared distances are large, hence the tiny factor: a start value of 40000 and
            // fingers now 300 apart give a difference of 50000 and a change of 0.005 for this
            // event.
            const float scale = std::min(std::max(getScale() + diff * 1e-7f, minZoom), maxZoom);
            setScale(scale);
        }
    } else if (boxSelecting && !suppressBoxSelect && hud->selectionDrawNode) {
        hud->selectionDrawNode->drawRect(touchStartLocation, touch, ember::Color4F(0.0f, 1.0f, 0.0f, 1.0f));
    }
}

void HelloWorld::onTouchesEnded(const std::vector<ember::Touch*>& touches) {
    scrollLeft = scrollRight = scrollUp = scrollDown = false;
    // One result for a gesture: the first lift uses up tapPending, and later lifts of other
    // fingers stop here. In a hero arena onTouchesBegan returns before setting it.
    if (!tapPending) return;
    tapPending = false;
    if (touches.empty()) return;
    const ember::Vec2 touch = touches[0]->getLocation();
    if (placementGhost && stageIndex == -1 && GameManager::getInstance()->gameMode == -1 && movingBuilding) {
        // Lifting the finger without a drag in the gesture that picked the building up drops it
        // too, whatever placementValid says.
        if ((!touchMoved && pickedUpThisGesture) || placementValid) {
            dropMovedBuilding();
            return;
        }
        // A refused spot keeps the outline for another try; the player reads why, and the
        // placement's cancel puts the building back where it stood.
        pickedUpThisGesture = false;
        if (hud) {
            hud->showMessage(LanguageManager::getInstance()->getString("you cannot build there"));
            hud->showPlacementButtons();
        }
        return;
    }
    if (placementGhost && stageIndex != -1) {
        // A lift without a drag only resets the command mode; the outline stays.
        if (!touchMoved) {
            setCommandMode(-1);
            return;
        }
        if (!placementValid) {
            // The outline stays for another try; the player reads why this spot was refused.
            if (hud) hud->showMessage(LanguageManager::getInstance()->getString("you cannot build there"));
            return;
        }
        // The order goes out when exactly one unit of type 0 or 45 is selected. With another
        // selection the outline is still removed below, but nothing is built.
        if (selectedUnits.size() == 1 && (selectedUnits.at(0)->unitType == 0 || selectedUnits.at(0)->unitType == 45)) {
            Movable* builder = selectedUnits.at(0);
            const int type = placementGhost->getTag();
            const int tileX = static_cast<int>(placementTile.x), tileY = static_cast<int>(placementTile.y);
            // In a network battle the order is not carried out here: it is queued with a stamp
            // FRAME_LEAD frames ahead, and the opponent is told.
            if (networkBattle) {
                MultiplayMessage order;
                order.code = "6";
                order.subject = std::to_string(builder->unitId) + "|";
                order.value1 = type;
                order.value2 = tileX;
                order.value3 = tileY;
                order.frameStamp = frameCount + MultiplayManager::FRAME_LEAD;
                pushPendingCommand(order);
                MultiplayManager::getInstance()->sendWorkerBuilding(builder->unitId, type, tileX, tileY);
            } else {
                orderConstruction(builder, type, tileX, tileY);
            }
        }
        showAdvancedBuildMenu();
        setCommandMode(-1);
        if (hud) hud->removeCancelBuildingButton();
        placementGhost->removeFromParent();
        // Other methods test this pointer to learn whether an outline is out, so it must be
        // cleared together with the node.
        placementGhost = nullptr;
        return;
    }
    const float distanceSq = touchDistanceSq(touch, touchStartLocation);
    ember::logDebug("one click done: distance: %f", distanceSq);
    const bool boxSelecting = hud && hud->drawSelectIndicator && hud->drawSelectIndicator->isVisible();
    if (distanceSq < kTapSq) {
        if (minimapDragging && minimapContains(touch))
            scrollToMinimapPoint(touch);
        else
            onMapTap(screenToWorld(touch));
    } else if (boxSelecting && !suppressBoxSelect) {
        const ember::Vec2 origin = (touchStartLocation - getPosition()) / zoom;
        // The size keeps its sign: at zoom 1 a drag from (300, 200) to (100, 100) passes (-200,
        // -100) on to selectUnitsInRect.
        const ember::Vec2 size = (touch - touchStartLocation) / zoom;
        selectUnitsInRect(ember::Rect(origin.x, origin.y, size.x, size.y));
        GameManager::getInstance()->playSound(7);
    }
    // Box selection lasts for one gesture; a tap switches it off as well.
    if (hud && hud->drawSelectIndicator) hud->drawSelectIndicator->setVisible(false);
    if (stageIndex != -1 && hud && hud->selectionDrawNode) hud->selectionDrawNode->clear();
}
