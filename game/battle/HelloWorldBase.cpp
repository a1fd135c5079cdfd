// What the world does for the player's base: units the hub takes out, the arrows around the
// selected building, and moving a building by dragging it.
#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/Text.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/Movable.h"
#include "game/battle/WorldHud.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

// Takes a unit out of the battle for good: its marker, its selection circle, its places in the
// unit lists and its node. Null is ignored. A unit is in only some of the four lists, so each is
// asked to erase it without checking which side it belongs to.
void HelloWorld::removeUnit(Movable* unit) {
    if (!unit) return;
    // The lists and the parent node may hold the last references to the unit. This extra one keeps
    // it alive until the release at the end; without it, a later step here could work on a freed
    // object.
    unit->retain();
    // The marker is positioned in the same coordinates as the building, not relative to it, so it
    // is taken down by its own call and the pointer is cleared so that nobody reaches it
    // afterwards.
    if (unit->overheadMarker) {
        unit->overheadMarker->removeFromParent();
        unit->overheadMarker = nullptr;
    }
    if (selectedUnits.contains(unit)) unit->showSelectionCircle(false);
    unit->leaveWorld();
    movingUnits.eraseObject(unit);
    ownUnits.eraseObject(unit);
    enemyUnits.eraseObject(unit);
    newUnits.eraseObject(unit);
    unit->removeFromParent();
    unit->release();
}

// Builds the four arrows on the first call and only moves or hides them after that. A call with
// null therefore prepares them, still hidden, and stops there.
void HelloWorld::showMoveArrows(Movable* unit) {
    if (!moveArrows) {
        moveArrows = ember::Node::create();
        addChild(moveArrows, 10);
        for (int i = 0; i < 4; ++i) {
            ember::Sprite* arrow = ember::Sprite::createWithSpriteFrameName("greenArrow.png");
            if (!arrow) continue;
            arrow->setScale(unitScale * 0.3f);
            // The tag ties an arrow to its entry in the places table below: 0 is right, 1 below, 2
            // left and 3 above. The quarter turns follow the same clockwise order.
            arrow->setTag(i);
            arrow->setRotation(90.0f * i);
            moveArrows->addChild(arrow);
        }
        moveArrows->setVisible(false);
    }
    if (!unit) return;
    // The test matches the one in pickUpBaseBuilding, so arrows show only on what can really be
    // dragged.
    moveArrows->setVisible(unit->isBuilding && unit->unitType != 44);
    ember::Sprite* circle = unit->selectionCircle;
    if (!circle) return;
    moveArrows->setPosition(circle->getPosition());
    // The arrows stand 30 percent outside the circle as drawn. A circle 100 wide at scale 2 gives
    // a width of 260, which puts the right arrow at x 130 and the left one at -130.
    const ember::Size c = circle->getContentSize() * (1.3f * circle->getScale());
    const ember::Vec2 places[4] = {{c.width / 2, 0}, {0, -c.height / 2}, {-c.width / 2, 0}, {0, c.height / 2}};
    for (int i = 0; i < 4; ++i)
        if (ember::Node* arrow = moveArrows->getChildByTag(i)) arrow->setPosition(places[i]);
}

// Returns true only when the touch has started a move. The selected building must be among the
// player's units, lie under the touch and be movable; otherwise nothing is changed.
bool HelloWorld::pickUpBaseBuilding(const ember::Vec2& touch) {
    Movable* selected = hud ? hud->selectedBaseBuilding() : nullptr;
    if (!selected) return false;
    const ember::Vec2 point = screenToWorld(touch);
    // Only the selected building is picked up, even under a unit standing in front of it.
    for (Movable* unit : ownUnits) {
        if (unit != selected || !unit->getBoundingBox().containsPoint(point)) continue;
        if (unit->unitType == 44 || !unit->isBuilding) return false;
        // Set before startPlacement, which reads movingBuilding to leave out the OK and Cancel
        // buttons.
        movingBuilding = pickedUpThisGesture = true;
        // The building's own tiles are freed first, or its outline would count them as taken and
        // could not be put down overlapping its old place.
        setBlockedArea(tileToPosition(unit->footprintTile.x, unit->footprintTile.y),
                       static_cast<int>(unit->footprintSize.x), static_cast<int>(unit->footprintSize.y), false);
        startPlacement(unit->unitType, getUnitFrameName(unit->unitType));
        // startPlacement chooses a spot of its own, so the outline is brought back over the
        // building. The position is a centre and the outline's is a lower left corner: a 3 by 2
        // footprint subtracts 75 and 50.
        if (placementGhost)
            placementGhost->setPosition(unit->getPosition() -
                                        ember::Vec2(placementFootprint.width, placementFootprint.height) * 25.0f);
        ember::logDebug("selected building picked up to move");
        return true;
    }
    return false;
}

// The common end of a drop and a cancel. It clears the flags, buttons and outline but leaves the
// blocked tiles alone, so callers settle those first.
void HelloWorld::endBuildingMove() {
    movingBuilding = pickedUpThisGesture = false;
    if (hud) hud->hidePlacementButtons();
    if (placementGhost) placementGhost->removeFromParent();
    placementGhost = nullptr;
}

void HelloWorld::cancelBuildingMove() {
    // Back where it stands: the footprint freed when it was picked up is blocked again.
    if (Movable* building = hud ? hud->selectedBaseBuilding() : nullptr)
        setBlockedArea(tileToPosition(building->footprintTile.x, building->footprintTile.y),
                       static_cast<int>(building->footprintSize.x), static_cast<int>(building->footprintSize.y), true);
    buildWalkGrid();
    endBuildingMove();
}

// Ends a drag in one of three ways. Without an outline or a building it only tidies up, on taken
// ground it cancels, and otherwise the building and everything tied to its position go to the new
// place.
void HelloWorld::dropMovedBuilding() {
    Movable* building = hud ? hud->selectedBaseBuilding() : nullptr;
    if (!placementGhost || !building) {
        ember::log("HelloWorld: a moved building is dropped without its outline or its building");
        endBuildingMove();
        return;
    }
    if (!placementValid) {
        cancelBuildingMove();
        return;
    }
    redrawMinimap();
    buildWalkGrid();
    // The reverse of the step in pickUpBaseBuilding: a 3 by 2 outline with its corner at (500,
    // 300) gives the centre (575, 350).
    const ember::Vec2 corner = placementGhost->getPosition();
    const ember::Vec2 at = corner + ember::Vec2(placementFootprint.width, placementFootprint.height) * 25.0f;
    // For these two types a button and saved values are found by a name made from the building's
    // tile. A type 10 centred at (575, 350) uses treeButton11_7. The old name has to be formed
    // before the building's position changes further down.
    if (building->unitType == 10 || building->unitType == 11) {
        const char* pattern = building->unitType == 10 ? "treeButton%d_%d" : "newminebutton%d_%d";
        const std::string oldKey = ember::StringUtils::formatString(
            pattern, static_cast<int>(building->getPositionX()) / 50, static_cast<int>(building->getPositionY()) / 50);
        const std::string newKey =
            ember::StringUtils::formatString(pattern, static_cast<int>(at.x) / 50, static_cast<int>(at.y) / 50);
        if (ember::Node* button = getChildByName(oldKey)) {
            // Dividing by the layer's scale keeps the button the same distance above the building
            // on screen at any zoom: at scale 0.5 the offset is 300. A scale of zero is treated as
            // 1 to avoid dividing by it.
            button->setPosition(at + ember::Vec2(0, 150.0f / (getScale() != 0.0f ? getScale() : 1.0f)));
            button->setName(newKey);
        }
        GameManager* game = GameManager::getInstance();
        // The time and the string are carried over to the new name, since a lookup from the new
        // position would not find them under the old one.
        game->saveTime(newKey, game->loadTime(oldKey));
        ember::UserDefault* store = ember::UserDefault::getInstance();
        store->setStringForKey(newKey.c_str(), store->getStringForKey(oldKey.c_str(), ""));
        ember::logDebug(building->unitType == 10 ? "on lumbermill moved" : "on mine moved");
    }
    // Picked up and let go where it stood, it has not moved, and nothing is said.
    const bool moved = building->getPosition() != at;
    building->setPosition(at);
    if (building->baseTimerLabel)
        building->baseTimerLabel->setPosition(at + ember::Vec2(0.0f, unitScale * 60.0f - 1.0f));
    if (building->overheadMarker) building->overheadMarker->setPosition(at + ember::Vec2(0, 60));
    // The old arrow is removed and its pointer cleared before the HUD is asked to show upgrade
    // arrows again for the building where it now stands.
    if (building->upgradeArrow) {
        building->upgradeArrow->removeFromParent();
        building->upgradeArrow = nullptr;
        if (hud) hud->showUpgradeArrows(building);
    }
    // The grid wants the upper left corner, while the outline keeps the lower left one, so the
    // footprint's height is added: corner (500, 300) and 2 rows give (500, 400).
    placeBuildingOnGrid(corner + ember::Vec2(0, placementFootprint.height * 50.0f),
                        static_cast<int>(placementFootprint.width), static_cast<int>(placementFootprint.height), true,
                        building);
    // The placement pair goes before the row comes back, or the two slides of the row add up
    // and leave it over the base.
    if (hud) hud->hidePlacementButtons();
    clearSelection();
    selectUnit(building);
    if (hud) {
        if (moved) hud->showMessage(LanguageManager::getInstance()->getString("building moved"));
        hud->baseBuildingMoved();
    }
    // The bounds are read after the move. Own units that now find themselves inside them are
    // stopped, as the ground they were crossing is built over.
    const ember::Rect area = building->getBoundingBox();
    for (Movable* unit : ownUnits)
        if (!unit->isBuilding && area.containsPoint(unit->getPosition())) unit->stop();
    // The walk grid made earlier in this method does not know the new footprint, which was blocked
    // only afterwards.
    buildWalkGrid();
    endBuildingMove();
}
