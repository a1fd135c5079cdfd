/*
 * Keeps the player's control groups: sets of own units that one button stores, selects again and
 * brings into view. Each group lives in groupMembers as a string of unit ids rather than pointers,
 * so a unit that has died is simply not found at the next click. A click stores the current
 * selection in an empty group or recalls a filled one, and sets selectedGroup, which tells
 * deleteControlGroup which group to empty. Buttons are tied to groups by index, through the node
 * name "btnShortcut" plus the number and the tag of the inner button.
 */
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ember/core/Log.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Text.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/hud/HudNodes.h"
#include "game/shell/GameManager.h"

namespace {

using hudnodes::setText;
using hudnodes::showIf;

constexpr int kMaxGroups = 5;

// The ids of a group string ("12|40|41"); pieces that are empty, negative or not numbers are skipped.
std::vector<int> storedIds(const std::string& members) {
    std::vector<int> ids;
    size_t start = 0;
    // The end counts as a separator too, so the last piece is read; then start passes the length
    // and the loop ends. For example, "12||x|41" gives 12 and 41.
    while (start <= members.size()) {
        size_t end = members.find('|', start);
        if (end == std::string::npos) end = members.size();
        const std::string piece = members.substr(start, end - start);
        if (!piece.empty()) {
            char* rest = nullptr;
            // strtol sets errno on overflow but does not clear it, so an old error would make a
            // good id look bad.
            errno = 0;
            const long id = std::strtol(piece.c_str(), &rest, 10);
            // The whole piece must be a number: "12a" leaves rest on the "a" and is dropped.
            if (*rest == '\0' && errno == 0 && id >= 0 && id <= INT32_MAX) ids.push_back(static_cast<int>(id));
        }
        start = end + 1;
    }
    return ids;
}

// The reverse of storedIds. An empty list gives an empty string, which is how an unused group is
// stored.
std::string joinIds(const std::vector<int>& ids) {
    std::string text;
    for (int id : ids) text += (text.empty() ? "" : "|") + std::to_string(id);
    return text;
}

// Null means the unit is no longer among the world's own units; the click handler uses this to
// drop the dead from a group.
Movable* findOwnUnit(HelloWorld* world, int id) {
    for (Movable* unit : world->ownUnits)
        if (unit->unitId == id) return unit;
    return nullptr;
}

} // namespace

void HudLayer::buildShortcutButtons(const ember::Vec2& origin) {
    float x = origin.x + 20.0f;
    // The cap keeps the index within the group slots even if groupCount is larger; the other
    // methods here apply the same limit.
    const int groups = std::min(groupCount, kMaxGroups);
    for (int i = 0; i < groups; ++i) {
        ember::Node* node = ember::SceneLoader::getInstance()->createNode("ShortcutButton.lyb");
        auto* btn = node ? dynamic_cast<ember::ui::Button*>(node->getChildByName("btn")) : nullptr;
        if (!btn) {
            ember::log("HudLayer: cannot load ShortcutButton.lyb");
            return;
        }
        btn->addClickEventListener([this](ember::Ref* sender) { onControlGroupClicked(sender); });
        node->setName("btnShortcut" + std::to_string(i));
        node->setPosition(ember::Vec2(x, origin.y));
        // A raid is fought from its deck: the unit bar stands where the groups would.
        node->setVisible(!raidMode);
        addChild(node);
        // The tag goes on the inner button, as that is what the click handler receives, while the
        // name goes on the outer node. Tags count from 0, labels from 1.
        btn->setTag(i);
        setText(node->getChildByName("lblIndex"), std::to_string(i + 1));
        setText(node->getChildByName("lblCount"), "0");
        groupMembers[i].clear();
        x += btn->getContentSize().width + 10.0f;
    }
    auto* erase = ember::ui::Button::create("btnStop.png");
    erase->setName("deleteShortcut");
    erase->setScale(0.5f);
    erase->setAnchorPoint(ember::Vec2(0.0f, 0.0f));
    erase->setPosition(ember::Vec2(x + 10.0f, origin.y + 10.0f));
    erase->setTag(groupCount);
    // Stays hidden until a group is clicked, as there is nothing to delete before that.
    erase->setVisible(false);
    erase->addClickEventListener([this](ember::Ref*) { deleteControlGroup(); });
    addChild(erase);
}

// Colours the selected button green and the rest white, so at most one stands out.
void HudLayer::colourGroupButtons(int selected) {
    for (int i = 0; i < std::min(groupCount, kMaxGroups); ++i)
        if (ember::Node* node = getChildByName("btnShortcut" + std::to_string(i)))
            if (ember::Node* btn = node->getChildByName("btn"))
                btn->setColor(i == selected ? ember::Color3B(0, 255, 0) : ember::Color3B::WHITE);
}

void HudLayer::onControlGroupClicked(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::Node*>(sender);
    HelloWorld* world = GameManager::getInstance()->getWorld();
    if (!button || !world) return;
    const int c = button->getTag();
    if (c < 0 || c >= std::min(groupCount, kMaxGroups)) return;
    ember::Node* group = getChildByName("btnShortcut" + std::to_string(c));
    if (!group) return;
    showIf(getChildByName("deleteShortcut"), true);

    std::vector<Movable*> living;
    std::vector<int> livingIds;
    // The living members are gathered before the selection is touched; ids without a unit are left
    // out.
    for (int id : storedIds(groupMembers[c]))
        if (Movable* unit = findOwnUnit(world, id)) {
            living.push_back(unit);
            livingIds.push_back(id);
        }

    if (!living.empty()) {
        colourGroupButtons(c);
        world->clearSelection();
        ember::Vec2 last;
        for (Movable* unit : living) {
            world->selectUnit(unit);
            last = unit->getPosition();
        }
        // Puts the last unit in the middle of the window: at 1280 by 720 with zoom 2, a unit at
        // (500, 300) gives (640 - 1000, 360 - 600) = (-360, -240).
        ember::Vec2 camera = ember::Vec2(winSize.width / 2.0f, winSize.height / 2.0f) - last * world->zoom;
        world->scrollTo(camera);
        // Writes the string back without the dead, so it matches the count shown.
        groupMembers[c] = joinIds(livingIds);
        showIf(group->getChildByName("lblPlus"), false);
        setText(group->getChildByName("lblCount"), std::to_string(living.size()));
    } else if (!groupMembers[c].empty() || world->selectedUnits.empty()) {
        showMessage("no selected units");
        showIf(group->getChildByName("lblPlus"), true);
        showIf(group->getChildByName("img"), false);
        setText(group->getChildByName("lblCount"), "0");
        if (ember::Node* btn = group->getChildByName("btn")) btn->setColor(ember::Color3B::WHITE);
    } else {
        // Here the group is empty and the selection is not, so at(0) below has a unit. The first
        // selected unit gives the group its picture.
        std::vector<int> ids;
        for (Movable* unit : world->selectedUnits) ids.push_back(unit->unitId);
        groupMembers[c] = joinIds(ids);
        showIf(group->getChildByName("lblPlus"), false);
        setText(group->getChildByName("lblCount"), std::to_string(ids.size()));
        const int type = world->selectedUnits.at(0)->unitType;
        const std::string frame = HelloWorld::isHeroType(type) ? "hh.png" : HelloWorld::getUnitFrameName(type);
        auto* picture = dynamic_cast<ember::ui::ImageView*>(group->getChildByName("img"));
        // The frame is looked up first; if it is missing, the group is still stored and just its
        // picture stays as it was.
        if (picture && ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame)) {
            picture->loadTexture(frame, ember::ui::Widget::TextureResType::PLIST);
            picture->ignoreContentAdaptWithSize(false);
            picture->setContentSize(ember::Size(80.0f, 80.0f));
            picture->setVisible(true);
        } else {
            ember::log("HudLayer: no picture %s for a control group", frame.c_str());
        }
        colourGroupButtons(c);
    }
    // Set after each of the three outcomes, so the delete button works on the group last clicked.
    selectedGroup = c;
}

void HudLayer::deleteControlGroup() {
    // After a deletion selectedGroup is -1, so another call ends here until a group is clicked
    // again.
    if (selectedGroup < 0 || selectedGroup >= std::min(groupCount, kMaxGroups)) return;
    showIf(getChildByName("deleteShortcut"), false);
    if (ember::Node* group = getChildByName("btnShortcut" + std::to_string(selectedGroup))) {
        if (ember::Node* btn = group->getChildByName("btn")) btn->setColor(ember::Color3B::WHITE);
        showIf(group->getChildByName("lblPlus"), true);
        showIf(group->getChildByName("img"), false);
    }
    // Empties just the stored ids; the units and the world's selection are left alone. The next
    // click on this group can store a new selection.
    groupMembers[selectedGroup].clear();
    selectedGroup = -1;
}
