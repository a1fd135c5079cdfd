// The play-mode commands the HUD's keys reach: moving, stopping and ordering the selected
// units, the build menus, and the building ghost that a worker's construction is placed with.
#include <algorithm>
#include <cmath>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "game/battle/EnemyBase.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/editor/internal/EditorShared.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

// Mode 4 is kept as it is, so a move key pressed while the build menu is up doesn't replace it.
// From any other mode, including 5, the mode becomes 2.
void EditorWorld::enterMoveMode() {
    if (commandMode != 4) commandMode = 2;
}

// Only the first selected unit is tested: it must be of type 0, whatever else is selected with it.
// The empty test has to stay in front, because at(0) needs an element.
void EditorWorld::showBuildMenu() {
    if (selectedUnits.empty() || selectedUnits.at(0)->unitType != 0 || commandMode == 4) return;
    commandMode = 4;
    EditorHud* page = hud();
    if (!page) return;
    // All six buttons are set to 0 before the menu opens at the unit, so nothing from an earlier
    // menu is left on them.
    for (int i = 0; i < 6; ++i) page->setMenuButton(i, 0);
    page->openRadialMenu(selectedUnits.at(0)->getPosition());
}

// Works like showBuildMenu but ends in mode 5, the mode onBuildAirportButton requires before it
// will act. Mode 4 is refused as well, so this menu opens only after that mode has been left.
void EditorWorld::showAdvancedBuildMenu() {
    if (selectedUnits.empty() || selectedUnits.at(0)->unitType != 0 || commandMode == 4 || commandMode == 5) return;
    commandMode = 5;
    EditorHud* page = hud();
    if (!page) return;
    for (int i = 0; i < 6; ++i) page->setMenuButton(i, 0);
    page->openRadialMenu(selectedUnits.at(0)->getPosition());
}

// Acts only in mode 5. Mode 4 is left untouched, and any other mode falls back to 0 without a
// ghost. Nothing is paid here: gold and lumber are only compared, and success merely puts up a 3
// by 3 ghost for placing.
void EditorWorld::onBuildAirportButton() {
    if (commandMode == 4) return;
    if (commandMode != 5) {
        commandMode = 0;
        return;
    }
    GameManager* manager = GameManager::getInstance();
    EditorHud* page = hud();
    const char* missing = nullptr;
    // Both stocks must be at least 600: 599 fails and 600 passes. Gold is tested first, so a
    // player short of both is told about gold alone.
    if (manager->getGold() <= 599)
        missing = "not enough gold";
    else if (manager->getLumber() <= 599)
        missing = "not enough lumber";
    if (missing) {
        if (page) page->showInstanceMessage(LanguageManager::getInstance()->getString(missing), 0.0f);
        manager->playSound(10);
        return;
    }
    createPlacementGhost(5, 3, 3, "airport.png");
}

// Ignored in mode 4. The mode reads 1 only while the stop() calls run, and is -1 once they have
// returned, also when nothing was selected.
void EditorWorld::stopSelectedUnits() {
    if (commandMode == 4) return;
    commandMode = 1;
    for (EnemyBase* unit : selectedUnits) unit->stop();
    commandMode = -1;
}

// Works on the units passed in, not on selectedUnits. Every unit gets the one shared moveMarker as
// its target, so a later order that moves the marker also moves the target of units still holding
// it.
void EditorWorld::orderSelectedUnits(const WorldRefs<EnemyBase>& units, const ember::Vec2& point) {
    GameManager* manager = GameManager::getInstance();
    manager->playSound(7);
    // This call puts moveMarker at the point, which is what makes it a valid target for the loop
    // below.
    showCommandMarker(point, false);
    bool helicopter = false;
    for (EnemyBase* unit : units) {
        unit->setTargetUnit(moveMarker);
        // Leftovers of the previous order are wiped: chasing, a pending attack or build, the
        // delivered flag and the destination to resume. Otherwise they would carry over into the
        // move.
        unit->keepsChasing = false;
        unit->attackPending = unit->buildPending = unit->deliveredFlag = false;
        unit->resumeDestination = ember::Vec2::ZERO;
        helicopter = helicopter || unit->unitType == 4;
    }
    // Sound 8 is played after the loop, so it is heard once however many units of type 4 are in
    // the group.
    if (helicopter) manager->playSound(8);
    EditorHud* page = hud();
    // Past this line the code runs only on stage 0 with tutorial step 1 showing. Since the step is
    // then set to 2, later orders return here.
    if (stageIndex != 0 || !page || page->tutorialId != 1) return;
    // The first order moves the tutorial on to its second step.
    page->tutorialId = 2;
    // The typed length goes back to zero with the new text, so typeTutorialText, scheduled every
    // 0.03 seconds, starts at its beginning.
    page->typedLength = 0;
    page->tutorialText = LanguageManager::getInstance()->getString("tutorial 2");
    page->schedule(EMBER_SCHEDULE_SELECTOR(EditorHud::typeTutorialText), 0.03f);
    if (!page->tutorialNode) return;
    auto* icon = dynamic_cast<ember::Sprite*>(page->tutorialNode->getChildByName("sptIcon"));
    if (!icon) {
        icon = ember::Sprite::create();
        icon->setName("sptIcon");
        page->tutorialNode->addChild(icon);
    }
    if (ember::SpriteFrame* hand = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName("handIcon2.png"))
        icon->setSpriteFrame(hand);
    else
        ember::log("EditorWorld: no picture handIcon2.png for the tutorial's hand");
    // The icon may be a reused node found by name. Without this stop, an older endless action
    // would go on running beside the new one.
    icon->stopAllActions();
    const ember::Vec2 start(viewSize.width * 0.5f - 850.0f, 380.0f);
    // MoveBy is relative, so each round first puts the hand back at the start, or it would drift
    // away. With a view 1920 wide it goes from (110, 380) to (260, 180) in half a second, rests
    // for one second and jumps back.
    icon->runAction(ember::RepeatForever::create(ember::Sequence::create(
        ember::CallFuncN::create([start](ember::Node* node) { node->setPosition(start); }),
        ember::MoveBy::create(0.5f, ember::Vec2(150.0f, -200.0f)), ember::DelayTime::create(1.0f), nullptr)));
}

void EditorWorld::showCommandMarker(const ember::Vec2& point, bool attack) {
    if (moveMarker) moveMarker->setPosition(point);
    if (ember::Sprite* icon = ember::Sprite::createWithSpriteFrameName(attack ? "swordIcon.png" : "handIcon.png")) {
        icon->setPosition(point + ember::Vec2(50.0f, 50.0f));
        icon->setOpacity(0);
        addChild(icon, 100);
        // Two sequences run on the icon at once. This one fades and then removes it after 0.1 +
        // 0.5 + 0.1 = 0.7 seconds, exactly as long as the dip and rise below (0.3 + 0.1 + 0.3).
        // Lengthening only the other would cut it short.
        icon->runAction(ember::Sequence::create(ember::FadeIn::create(0.1f), ember::DelayTime::create(0.5f),
                                                ember::FadeOut::create(0.1f), removeSelf(), nullptr));
        icon->runAction(ember::Sequence::create(
            ember::EaseInOut::create(ember::MoveBy::create(0.3f, ember::Vec2(0.0f, -50.0f)), 2.0f),
            ember::DelayTime::create(0.1f),
            ember::EaseInOut::create(ember::MoveBy::create(0.3f, ember::Vec2(0.0f, 50.0f)), 2.0f), nullptr));
    }
    // The ring hangs on a holder so that its small hop is relative to the point. The holder goes
    // after one second, later than the ring's 0.6 second fade, and takes the ring with it.
    ember::Node* holder = ember::Node::create();
    holder->setPosition(point);
    addChild(holder, 10);
    holder->runAction(ember::Sequence::create(ember::DelayTime::create(1.0f), removeSelf(), nullptr));
    if (ember::Sprite* ring = ember::Sprite::createWithSpriteFrameName("targetCircle.png")) {
        ring->setOpacity(0);
        holder->addChild(ring);
        ring->runAction(ember::Sequence::create(ember::FadeIn::create(0.2f), ember::DelayTime::create(0.2f),
                                                ember::FadeOut::create(0.2f), nullptr));
        ring->runAction(ember::Sequence::create(ember::MoveBy::create(0.2f, ember::Vec2(0.0f, 10.0f)),
                                                ember::MoveBy::create(0.2f, ember::Vec2(0.0f, -10.0f)), nullptr));
    }
}

// Replaces any ghost already up, so at most one exists. The kind and frame name travel on the node
// as its tag and name, and w and h count cells of 50 points.
void EditorWorld::createPlacementGhost(int kind, int w, int h, const std::string& frameName) {
    if (placementGhost) placementGhost->removeFromParent();
    placementGhost = ember::Node::create();
    placementGhost->setTag(kind);
    placementGhost->setName(frameName);
    ghostSize = ember::Size(static_cast<float>(w), static_cast<float>(h));
    // The view's centre, snapped down to whole hundreds of points.
    const ember::Vec2 centre = worldPoint(ember::Vec2(viewSize.width / 2.0f, viewSize.height / 2.0f));
    // A centre of (1234, 987) gives (1200, 900). Using floor rather than a cast keeps negative
    // coordinates snapping downwards too: -50 becomes -100.
    placementGhost->setPosition(
        ember::Vec2(std::floor(centre.x / 100.0f) * 100.0f, std::floor(centre.y / 100.0f) * 100.0f));
    addChild(placementGhost, 10);
    if (ember::Sprite* building = ember::Sprite::createWithSpriteFrameName(frameName)) {
        // Half of 50 points per cell centres the picture on the footprint: (75, 75) for 3 by 3.
        building->setPosition(ember::Vec2(25.0f * static_cast<float>(w), 25.0f * static_cast<float>(h)));
        building->setOpacity(150);
        placementGhost->addChild(building);
    }
    for (int i = 0; i < w * h; ++i)
        if (ember::Sprite* cell = ember::Sprite::createWithSpriteFrameName("whiteRect.png")) {
            cell->setAnchorPoint(ember::Vec2::ZERO);
            // Cells fill row by row from the lower left corner: with w = 3, cell 4 is column 1,
            // row 1, at (50, 50). Its tag is the same index that updatePlacementGhost looks it up
            // by.
            cell->setPosition(ember::Vec2(50.0f * static_cast<float>(i % w), 50.0f * static_cast<float>(i / w)));
            cell->setOpacity(150);
            cell->setTag(i);
            placementGhost->addChild(cell);
        }
    updatePlacementGhost();
}

// Recomputes ghostTile, the cell colours and placementFree from where the ghost stands now. It
// must run again after every move of the ghost, or all three describe the old spot.
void EditorWorld::updatePlacementGhost() {
    if (!placementGhost) return;
    placementFree = true;
    ghostTile = tileAtPosition(placementGhost->getPosition());
    const int w = static_cast<int>(ghostSize.width), h = static_cast<int>(ghostSize.height);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            ember::Node* cell = placementGhost->getChildByTag(j * w + i);
            if (!cell) continue;
            // Ghost rows count upwards while tile rows count downwards, hence the subtraction.
            // With ghostTile (10, 20), the cell at i = 2, j = 1 reads tile (12, 18).
            const ember::Vec2 tile(ghostTile.x + static_cast<float>(i), ghostTile.y - static_cast<float>(j) - 1.0f);
            // Off the map counts as taken: nothing is built or read there.
            const bool inside = tileInGrid(tile);
            // Testing inside first keeps the layer from being asked for a tile beyond the grid.
            const uint32_t gid = inside && decoLayer ? decoLayer->getTileGIDAt(tile) : 0;
            const bool blocked =
                !inside || gid == static_cast<uint32_t>(kBlockedGid) || gid == static_cast<uint32_t>(kTreeGid);
            cell->setColor(blocked ? ember::Color3B(255, 0, 0) : ember::Color3B(0, 255, 0));
            // One blocked cell is enough to clear the flag, but the loop goes on so that every
            // cell gets its colour.
            if (blocked) placementFree = false;
        }
}
