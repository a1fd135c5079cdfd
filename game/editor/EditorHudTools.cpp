// The pencil, eraser and hand: placing, erasing and selecting units, the selection circles, the
// detail and duplicate buttons, and the unit detail popup with side, stay or attack and minutes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/Text.h"
#include "game/battle/CustomMap.h"
#include "game/battle/EnemyBase.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

// A unit's tag packs its tile as y * gridWidth + x. With a gridWidth of 50, tag 203 is x 3, y 4.
ember::Vec2 tileOfTag(const EditorWorld* world, const ember::Node* unit) {
    return ember::Vec2(static_cast<float>(unit->getTag() % world->gridWidth),
                       static_cast<float>(unit->getTag() / world->gridWidth));
}

// Turns the popup's button tags into side numbers: hero 0 is side 0, ally 1 is side 3, enemy 2 is
// side 1. Another tag gives -1, which setUnitSide ignores.
int sideOfTag(int tag) { return tag == 0 ? 0 : tag == 1 ? 3 : tag == 2 ? 1 : -1; }

} // namespace

// Tool 0 places the chosen palette entry and tool 1 erases; with other tools the call changes
// nothing.
void EditorHud::applyToolAt(const ember::Vec2& position) {
    if (!editorWorld) return;
    const ember::Vec2 tile = editorWorld->tileAtPosition(position);
    if (currentTool == 0) {
        // A tile that already holds this entry is left alone, so repeated calls over it do not
        // place it again.
        if (editorWorld->getGridCell(tile) == selectedPalette) return;
        EnemyBase* placed = editorWorld->placeObjectAt(selectedPalette, tile);
        // Entry 0, or one past the end of paletteSides, gives -1, and the new piece keeps the side
        // it was placed with.
        const int side = selectedPalette >= 1 && selectedPalette < static_cast<int>(paletteSides.size())
                             ? paletteSides[selectedPalette]
                             : -1;
        if (placed && side >= 0 && placed->side != side) setUnitSide(placed, side);
    } else if (currentTool == 1) {
        // The units are collected first and erased afterwards, so the loop does not walk the
        // layer's children while eraseAt may be changing them.
        std::vector<EnemyBase*> under;
        for (ember::Node* child : editorWorld->unitLayer->getChildren()) {
            auto* unit = dynamic_cast<EnemyBase*>(child);
            // The hit test uses the unit's picture, not its tile, so a unit can be erased by a
            // part that reaches over a neighbouring tile. The move marker is left out.
            if (unit && unit != editorWorld->moveMarker && unit->getBoundingBox().containsPoint(position))
                under.push_back(unit);
        }
        // With no unit under the point, the touched tile itself is erased; otherwise the tile
        // comes from the tag of the unit that was hit.
        if (under.empty()) editorWorld->eraseAt(tile);
        for (EnemyBase* unit : under) editorWorld->eraseAt(tileOfTag(editorWorld, unit));
    }
}

void EditorHud::selectUnitAt(const ember::Vec2& position, bool group) {
    if (!editorWorld) return;
    EnemyBase* object = editorWorld->pieceAt(position);
    // The cell is read at the piece's own tile when there is one, since the touched point may lie
    // over another tile.
    const int m =
        editorWorld->getGridCell(object ? tileOfTag(editorWorld, object) : editorWorld->tileAtPosition(position));
    if (!object) {
        // This only drops the main circle and slides the buttons away. The pointers are emptied
        // separately, and showSelectionCircles then removes the group's circles.
        clearSelection();
        // The whole selection ends, a group's units and their circles with it.
        selectedUnit = nullptr;
        extraSelectedUnits.clear();
        showSelectionCircles();
        return;
    }
    selectedUnit = object;
    extraSelectedUnits.clear();
    // A group is the units of the same type on the same side, for sides 0 and 1 only. The pressed
    // unit is normally in that list too, so the list's size is the whole count that the detail
    // popup shows.
    if (group) {
        if (object->side == 1) {
            for (EnemyBase* unit : editorWorld->enemyUnits)
                if (unit->unitType == object->unitType) extraSelectedUnits.pushBack(unit);
        } else if (object->side == 0) {
            for (EnemyBase* unit : editorWorld->playerUnits)
                if (unit->unitType == object->unitType) extraSelectedUnits.pushBack(unit);
        }
    }
    showSelectionCircles();
    // Pieces on cells of value 1 or 2 get their circle but do not bring up the buttons.
    if (m == 1 || m == 2) return;
    // Pieces of side 2 can be selected but not edited. clearSelection sends the buttons down and
    // takes the circle with it, so the circle has to be drawn again.
    if (object->side == 2) {
        clearSelection();
        showSelectionCircles();
        return;
    }
    ember::ui::Button* detail = selectionButton("btnDetail");
    if (detail) {
        // A slide down begun by clearSelection may still be running and would pull against the new
        // move.
        detail->stopAllActions();
        // Starts below the screen's lower edge and rises to the left of the middle, as the
        // duplicate button does to the right. At a width of 100 the centres stand 70 from the
        // middle (50 + 20), which leaves a gap of 40 between them.
        detail->setPosition(ember::Vec2(winSize.width / 2.0f, -detail->getContentSize().height));
        detail->runAction(ember::MoveTo::create(
            0.3f, ember::Vec2(winSize.width / 2.0f - detail->getContentSize().width / 2.0f - 20.0f,
                              detail->getContentSize().height / 2.0f + 20.0f)));
    }
    ember::ui::Button* duplicate = selectionButton("btnDuplicate");
    if (duplicate) {
        duplicate->stopAllActions();
        duplicate->setPosition(ember::Vec2(winSize.width / 2.0f, -duplicate->getContentSize().height));
        // A building's copy would need a free footprint beside it: buildings are placed anew.
        if (!group && !object->isBuilding)
            duplicate->runAction(ember::MoveTo::create(
                0.3f, ember::Vec2(winSize.width / 2.0f + duplicate->getContentSize().width / 2.0f + 20.0f,
                                  duplicate->getContentSize().height / 2.0f + 20.0f)));
    }
}

// Finds the button by name, or creates it on first use. A new one gets no position here;
// selectUnitAt sets it before the rise. The result is null if creation fails.
ember::ui::Button* EditorHud::selectionButton(const char* name) {
    if (auto* button = dynamic_cast<ember::ui::Button*>(getChildByName(name))) return button;
    // Compared as a string, since == on two char pointers would compare addresses, not letters.
    const bool detail = std::string(name) == "btnDetail";
    ember::ui::Button* button = ember::ui::Button::create(detail ? "btnInfo.png" : "btnBlack.png", "", "",
                                                          ember::ui::Widget::TextureResType::PLIST);
    if (!button) return nullptr;
    button->setName(name);
    if (detail) {
        button->addClickEventListener([this](ember::Ref*) { showEditDetail(); });
    } else {
        for (float x : {143.0f, 123.0f})
            if (ember::Sprite* man = ember::Sprite::create("manIcon.png")) {
                man->setPosition(ember::Vec2(x, 128.0f));
                button->addChild(man);
            }
        button->addClickEventListener([this](ember::Ref*) { onDuplicate(); });
    }
    // Below the detail popup (z 5), which opens over them.
    addChild(button);
    return button;
}

// Hides what shows the selection but leaves selectedUnit and extraSelectedUnits as they are; a
// caller that wants the selection ended must empty them itself. The buttons are only moved off the
// screen, for selectionButton to find again.
void EditorHud::clearSelection() {
    if (editorWorld)
        if (ember::Node* circle = editorWorld->getChildByName("sptSelectedCircle")) circle->removeFromParent();
    for (const char* name : {"btnDetail", "btnDuplicate"})
        if (ember::Node* button = getChildByName(name)) {
            button->stopAllActions();
            button->runAction(
                ember::MoveTo::create(0.3f, ember::Vec2(winSize.width / 2.0f, -button->getContentSize().height)));
        }
}

// The circle is a child of the world, not of the unit, and takes the unit's position once, so it
// does not follow a unit that moves. Callers must have checked editorWorld.
ember::Sprite* EditorHud::addCircleUnder(EnemyBase* unit, const std::string& name) {
    const bool building = GameManager::isBuilding(unit->unitType);
    ember::Sprite* circle =
        ember::Sprite::createWithSpriteFrameName(building ? "selectedCircleBuilding.png" : "selectedCircle.png");
    if (!circle) return nullptr;
    if (building) circle->setScale(2.0f);
    circle->setName(name);
    circle->setPosition(unit->getPosition());
    editorWorld->addChild(circle, 9);
    return circle;
}

// Rebuilds the circles from selectedUnit and extraSelectedUnits, so it has to be called after
// either of them changes.
void EditorHud::showSelectionCircles() {
    if (!editorWorld) return;
    if (ember::Node* circle = editorWorld->getChildByName("sptSelectedCircle")) circle->removeFromParent();
    if (selectedUnit) addCircleUnder(selectedUnit, "sptSelectedCircle");
    // The group's circles share one name and are therefore tracked in a list. They leave the world
    // before the list is emptied; the other way round they would stay on the map with nothing
    // pointing to them.
    for (ember::Sprite* circle : selectionCircles) circle->removeFromParent();
    selectionCircles.clear();
    for (EnemyBase* unit : extraSelectedUnits)
        if (ember::Sprite* circle = addCircleUnder(unit, "sptExtraCircle")) selectionCircles.pushBack(circle);
}

// Compares side numbers, not button tags. A side without a button, such as 2, leaves all three
// white.
void EditorHud::colourSideButtons(ember::Node* popup, int side) {
    const struct {
        const char* name;
        int side;
    } buttons[] = {{"btnHero", 0}, {"btnAlly", 3}, {"btnEnemy", 1}};
    for (const auto& entry : buttons)
        if (ember::Node* button = findNode(popup, entry.name))
            button->setColor(entry.side == side ? ember::Color3B::GREEN : ember::Color3B::WHITE);
}

void EditorHud::showModeButtons(ember::Node* popup, EnemyBase* unit) {
    // An orc castle only stands and sends its waves: its minutes are the time between them.
    const bool castle = unit->unitType == CustomMap::kWaveCastle;
    // Whatever is not the attack state counts as staying, so one of the two buttons is always the
    // green one.
    const int mode = unit->orderState;
    if (ember::Node* stay = findNode(popup, "btnStay")) {
        stay->setVisible(!castle);
        stay->setColor(mode != CustomMap::kAttackState ? ember::Color3B::GREEN : ember::Color3B::WHITE);
    }
    if (ember::Node* attack = findNode(popup, "btnAttack")) {
        attack->setVisible(!castle);
        attack->setColor(mode == CustomMap::kAttackState ? ember::Color3B::GREEN : ember::Color3B::WHITE);
    }
    const bool minutesShown = castle || mode == CustomMap::kAttackState;
    if (ember::Node* panel = findNode(popup, "pnlAttack")) panel->setVisible(minutesShown);
    if (auto* caption = dynamic_cast<ember::ui::Text*>(findNode(popup, "lblMinCaption"))) {
        caption->setVisible(minutesShown);
        LanguageManager::getInstance()->setTextByKey(caption,
                                                     castle ? "minutes between waves" : "minutes before attack");
    }
    // Only the castle's number is rewritten here, from leastMinutes, and only in the label. For
    // other units the number comes from showEditDetail and onEditDetailMinutes.
    if (castle)
        if (auto* minutes = dynamic_cast<ember::ui::Text*>(findNode(popup, "lblMin")))
            minutes->setString(std::to_string(leastMinutes(unit, unit->attackTriggerSeconds)));
}

// Keeps a number of minutes in range: a castle's goes through wavePeriodMinutes, another unit's
// stops at 0, so -1 becomes 0. The editor treats attackTriggerSeconds as minutes in spite of its
// name, showing and storing it unscaled.
int EditorHud::leastMinutes(const EnemyBase* unit, int minutes) {
    return unit->unitType == CustomMap::kWaveCastle ? CustomMap::wavePeriodMinutes(minutes) : std::max(0, minutes);
}

void EditorHud::showEditDetail() {
    if (!selectedUnit) return;
    ember::Node* popup = loadPopup("EditDetail.lyb", "editDetail", 5, true);
    if (!popup) return;
    // The detail stands where the unit's detail and duplicate buttons rise: they wait under it.
    showSelectionButtons(false);
    playPopupAnimation(popup);
    if (ember::Sprite* icon = EditorWorld::createUnitIcon(selectedUnit->unitType))
        if (ember::Node* slot = findNode(popup, "imgIcon")) {
            const ember::Size box = slot->getContentSize(), size = icon->getContentSize();
            // The smaller ratio makes the whole icon fit without distortion: a 200 by 50 icon in a
            // 100 by 100 slot takes min(0.5, 2) and becomes 100 by 25.
            icon->setScale(std::min(box.width / size.width, box.height / size.height));
            icon->setPosition(slot->getPosition());
            // Added beside the slot, not inside it, because the slot's position is measured in its
            // parent; one step higher in z puts the icon over it.
            slot->getParent()->addChild(icon, slot->getLocalZOrder() + 1);
        }
    // Sets the tag along with the click, since the side, mode and minutes handlers learn from the
    // tag which button was pressed.
    auto bindTo = [popup](const char* name, int tag, std::function<void(ember::Ref*)> click) {
        auto* widget = dynamic_cast<ember::ui::Widget*>(findNode(popup, name));
        if (!widget) {
            ember::log("EditorHud: no %s to bind", name);
            return;
        }
        widget->setTag(tag);
        widget->addClickEventListener(std::move(click));
    };
    bindTo("btnClose", 0, [this](ember::Ref*) { closeTopPopup(); });
    if (auto* name = dynamic_cast<ember::ui::Text*>(findNode(popup, "lblName"))) {
        const std::string key = EditorWorld::getUnitBaseName(selectedUnit->unitType);
        // Types without a base name go by the unit-name table.
        const std::string shown = key.empty() ? GameManager::getUnitName(selectedUnit->unitType)
                                              : LanguageManager::getInstance()->getString(key);
        LanguageManager::getInstance()->setText(
            name, extraSelectedUnits.empty()
                      ? shown
                      : ember::StringUtils::formatString("%s(%d)", shown.c_str(), (int)extraSelectedUnits.size()));
    }
    // These tags are positions in the row, not sides; sideOfTag translates them, so ally's 1
    // becomes side 3.
    bindTo("btnHero", 0, [this](ember::Ref* b) { onEditDetailSide(b); });
    bindTo("btnAlly", 1, [this](ember::Ref* b) { onEditDetailSide(b); });
    bindTo("btnEnemy", 2, [this](ember::Ref* b) { onEditDetailSide(b); });
    bindTo("btnStay", 0, [this](ember::Ref* b) { onEditDetailMode(b); });
    bindTo("btnAttack", 1, [this](ember::Ref* b) { onEditDetailMode(b); });
    bindTo("btnDown", 0, [this](ember::Ref* b) { onEditDetailMinutes(b); });
    bindTo("btnUp", 1, [this](ember::Ref* b) { onEditDetailMinutes(b); });
    const struct {
        const char* button;
        const char* key;
    } labels[] = {
        {"btnHero", "hero"}, {"btnAlly", "ally"}, {"btnEnemy", "enemy"}, {"btnStay", "stay"}, {"btnAttack", "attack"}};
    for (const auto& entry : labels)
        if (ember::Node* button = findNode(popup, entry.button))
            if (auto* label = dynamic_cast<ember::ui::Text*>(button->getChildByName("lbl"))) {
                // A long word of another language shrinks inside its button; the outline's
                // copies that the language's text makes take the same box.
                const ember::Size box = button->getContentSize();
                label->setTextAreaSize(ember::Size(box.width - 24.0f, box.height));
                LanguageManager::getInstance()->setTextByKey(label, entry.key);
                GameManager::getInstance()->shrinkTextToFit(label);
            }
    colourSideButtons(popup, selectedUnit->side);
    if (ember::Node* panel = findNode(popup, "pnlUnit")) panel->setVisible(selectedUnit->side == 1);
    if (selectedUnit->side == 1) {
        // Acts as if Enemy had been pressed. The side stays the same, but on the way setUnitSide
        // shows the panel and has showModeButtons set up its buttons.
        if (ember::Node* enemy = findNode(popup, "btnEnemy")) onEditDetailSide(enemy);
        if (auto* minutes = dynamic_cast<ember::ui::Text*>(findNode(popup, "lblMin")))
            minutes->setString(std::to_string(selectedUnit->unitType == CustomMap::kWaveCastle
                                                  ? leastMinutes(selectedUnit, selectedUnit->attackTriggerSeconds)
                                                  : selectedUnit->attackTriggerSeconds));
    }
}

// Applies the pressed side to the selected unit and its group. The minimap is redrawn once, after
// all of them have changed.
void EditorHud::onEditDetailSide(ember::Ref* sender) {
    if (!selectedUnit || !editorWorld) return;
    const int side = sideOfTag(static_cast<ember::Node*>(sender)->getTag());
    setUnitSide(selectedUnit, side);
    for (EnemyBase* unit : extraSelectedUnits) setUnitSide(unit, side);
    if (ember::Node* popup = getChildByName("editDetail")) colourSideButtons(popup, selectedUnit->side);
    editorWorld->drawMinimapUnits();
    editorWorld->drawMinimap();
}

// Moves a unit from the list of its old side to that of the new one, and updates the open detail
// popup to match. A negative side changes nothing.
void EditorHud::setUnitSide(EnemyBase* unit, int side) {
    if (!editorWorld || side < 0) return;
    // The old side tells which list holds the unit, so unit->side must not be overwritten until
    // the end.
    if (unit->side == 0)
        editorWorld->playerUnits.eraseObject(unit);
    else if (unit->side == 3)
        editorWorld->outsiderUnits.eraseObject(unit);
    else if (unit->side == 1)
        editorWorld->enemyUnits.eraseObject(unit);
    // A unit made this frame is not in its list yet.
    editorWorld->pendingUnits.eraseObject(unit);
    // applyToolAt and onDuplicate also come here, when the popup need not be open, hence the
    // checks on popup and panel.
    ember::Node* popup = getChildByName("editDetail");
    ember::Node* panel = findNode(popup, "pnlUnit");
    if (side == 3) {
        editorWorld->outsiderUnits.pushBack(unit);
        if (panel) panel->setVisible(false);
    } else if (side == 1) {
        editorWorld->enemyUnits.pushBack(unit);
        if (panel) panel->setVisible(true);
        if (popup) showModeButtons(popup, unit);
    } else if (side == 0) {
        editorWorld->playerUnits.pushBack(unit);
        if (panel) panel->setVisible(false);
    } else if (unit->side == 2) {
        // Taken out before it is put back, so a neutral unit is not listed twice.
        editorWorld->neutralUnits.eraseObject(unit);
        editorWorld->neutralUnits.pushBack(unit);
    }
    unit->side = side;
    // isEnemy repeats what side says and has to change together with it.
    unit->isEnemy = side == 1;
}

void EditorHud::onEditDetailMode(ember::Ref* sender) {
    if (!selectedUnit) return;
    const int mode = static_cast<ember::Node*>(sender)->getTag() == 1 ? CustomMap::kAttackState : 0;
    if (mode == CustomMap::kAttackState) {
        // A negative number means no attack time yet, so attacking starts from 1; a 0 already set
        // is kept. The group's units are checked one by one and keep their own times.
        if (selectedUnit->attackTriggerSeconds < 0) selectedUnit->attackTriggerSeconds = 1;
        for (EnemyBase* unit : extraSelectedUnits)
            if (unit->attackTriggerSeconds < 0) unit->attackTriggerSeconds = 1;
    }
    selectedUnit->orderState = mode;
    for (EnemyBase* unit : extraSelectedUnits) unit->orderState = mode;
    if (ember::Node* popup = getChildByName("editDetail")) showModeButtons(popup, selectedUnit);
}

// Counts from the number on show, so the step matches what the player sees: 3 with Up gives 4, and
// 0 with Down gives -1, which leastMinutes brings back to 0 for units other than castles. The
// whole group takes the result. Its units share one type, so the same limit fits them all.
void EditorHud::onEditDetailMinutes(ember::Ref* sender) {
    if (!selectedUnit) return;
    auto* label = dynamic_cast<ember::ui::Text*>(findNode(getChildByName("editDetail"), "lblMin"));
    const int shown = label ? std::atoi(label->getString().c_str()) : selectedUnit->attackTriggerSeconds;
    const int tag = static_cast<ember::Node*>(sender)->getTag();
    const int minutes = leastMinutes(selectedUnit, shown + (tag == 0 ? -1 : tag == 1 ? 1 : 0));
    selectedUnit->attackTriggerSeconds = minutes;
    for (EnemyBase* unit : extraSelectedUnits) unit->attackTriggerSeconds = minutes;
    if (label) label->setString(std::to_string(minutes));
}

// Looks for room in growing square rings around the unit and places the copy on the first free
// spot, then stops. If no ring has room, nothing happens.
void EditorHud::onDuplicate() {
    if (!selectedUnit || !editorWorld) return;
    const int fx = selectedUnit->getTag() % editorWorld->gridWidth,
              fy = selectedUnit->getTag() / editorWorld->gridWidth;
    // The copy is made from the entry in the unit's grid cell, since placeObjectAt takes a palette
    // entry, not a unit.
    const int entry = editorWorld->getGridCell(ember::Vec2(static_cast<float>(fx), static_cast<float>(fy)));
    // The copy's whole footprint must be free, not its corner alone.
    const ember::Size size = GameManager::getBuildingSize(selectedUnit->unitType);
    const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
    // Ring r has 8r tiles. For r = 1 they are (1,1), (1,0), (1,-1), (0,-1), (-1,-1), (-1,0),
    // (-1,1), (0,1). Two tiles of a map kGridSide wide are never kGridSide apart, so larger rings
    // are not needed.
    for (int r = 1; r < EditorWorld::kGridSide; ++r) {
        // The ring of radius r from (1, r): right, down the right side, left along the bottom,
        // up the left side, and right along the top back to (0, r).
        std::vector<std::pair<int, int>> ring;
        for (int dx = 1; dx <= r; ++dx) ring.push_back({dx, r});
        for (int dy = r - 1; dy >= -r; --dy) ring.push_back({r, dy});
        for (int dx = r - 1; dx >= -r; --dx) ring.push_back({dx, -r});
        for (int dy = -r + 1; dy <= r; ++dy) ring.push_back({-r, dy});
        for (int dx = -r + 1; dx <= 0; ++dx) ring.push_back({dx, r});
        for (const auto& offset : ring) {
            const int x = fx + offset.first, y = fy + offset.second;
            // Near the map's edge x and y can be negative or too large; they reach footprintFree
            // without an earlier check.
            if (!editorWorld->footprintFree(x, y, w, h)) continue;
            const ember::Vec2 tile(static_cast<float>(x), static_cast<float>(y));
            EnemyBase* copy = editorWorld->placeObjectAt(entry, tile);
            if (!copy) return;
            copy->orderState = selectedUnit->orderState;
            copy->attackTriggerSeconds = selectedUnit->attackTriggerSeconds;
            // The side goes through setUnitSide, not a plain assignment, so that the copy also
            // lands in the right unit list.
            setUnitSide(copy, selectedUnit->side);
            return;
        }
    }
}

// Gathers the six buttons at one point beside the touch, then lets them fly out onto a circle of
// radius 270 while they fade in.
void EditorHud::openRadialMenu(const ember::Vec2& point) {
    if (!editorWorld) return;
    for (int i = 0; i < 6; ++i) {
        ember::Node* button = editorWorld->getChildByName(ember::StringUtils::formatString("btnMenu%d", i));
        if (!button) continue;
        button->setPosition(point + ember::Vec2(120.0f, -100.0f));
        // A flight left from an earlier opening would go on moving the button away from its new
        // start.
        button->stopAllActions();
        button->setOpacity(0);
        // Steps of 60 degrees, with the sign turned so the buttons run clockwise. Button 0 is at
        // 120 degrees, an offset of about (-135, 234), and button 2 at 0 degrees, (270, 0).
        const float a = (static_cast<float>(i) * 60.0f - 120.0f) * 3.14f / -180.0f;
        button->runAction(ember::FadeIn::create(0.16f));
        button->runAction(ember::EaseOut::create(
            ember::MoveBy::create(0.16f, ember::Vec2(270.0f * std::cos(a), 270.0f * std::sin(a))), 2.0f));
    }
}
