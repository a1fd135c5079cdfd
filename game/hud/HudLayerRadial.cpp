#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ember/core/Log.h"
#include "ember/director/Director.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/Text.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/hud/HudNodes.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

using hudnodes::showIf;

constexpr int kButtonCount = 6;
constexpr int kBackCommand = 31;
constexpr float kTitleWidth = 238.28f;
constexpr float kTitleHeight = 49.56f;
// Room left between a title and the ends of its back.
constexpr float kTitlePadding = 16.0f;

// What a command id shows and does: a fixed order's image, or a unit or building to pay for.
struct Command {
    const char* image;
    const char* title;
    int unitType;
};

// Ids 0 to 31; ids 6 to 30 are priced.
const Command kCommands[] = {
    {"btnMove.png", nullptr, -1},   {"btnStop.png", nullptr, -1},     {"btnAttack.png", nullptr, -1},
    {"btnGather.png", nullptr, -1}, {"btnBuild.png", nullptr, -1},    {"btnBuildBetter.png", nullptr, -1},
    {nullptr, "worker", 0},         {nullptr, "swordman", 1},         {nullptr, "archer", 2},
    {nullptr, "helicopter", 4},     {nullptr, "catapult", 3},         {nullptr, "castle", 7},
    {nullptr, "farm", 9},           {nullptr, "barracks", 6},         {nullptr, "lumbermill", 10},
    {nullptr, "watcher tower", 12}, {nullptr, "factory", 8},          {nullptr, "airport", 5},
    {nullptr, "worker", 45},        {nullptr, "orc axe", 23},         {nullptr, "orc spear", 24},
    {nullptr, "goblin", 25},        {nullptr, "goblin bomb", 26},     {nullptr, "troll", 27},
    {nullptr, "wizard", 40},        {nullptr, "orc hq", 29},          {nullptr, "orc bunker", 28},
    {nullptr, "orc barracks", 42},  {nullptr, "orc troll house", 43}, {nullptr, "temple", 41},
    {nullptr, "barbecue", 46},      {"btnStop.png", nullptr, -1},
};

bool isPriced(int id) { return id >= 6 && id <= 30; }

bool isTraining(int id) { return (id >= 6 && id <= 10) || (id >= 18 && id <= 24); }

// A button's drawn parts (plate, title, price), on the screen, with the node at `at` in the world.
ember::Rect screenBoxAt(ember::Node* node, const ember::Vec2& at) {
    const ember::Vec2 start = node->getPosition();
    node->setPosition(at);
    ember::Rect box;
    bool any = false;
    for (ember::Node* child : node->getChildren()) {
        if (!child->isVisible()) continue;
        const ember::Rect local = child->getBoundingBox();
        const ember::Vec2 from = node->convertToWorldSpace(local.origin);
        const ember::Vec2 to = node->convertToWorldSpace(ember::Vec2(local.getMaxX(), local.getMaxY()));
        const ember::Rect part(std::min(from.x, to.x), std::min(from.y, to.y), std::fabs(to.x - from.x),
                               std::fabs(to.y - from.y));
        if (any)
            box.merge(part);
        else
            box = part;
        any = true;
    }
    node->setPosition(start);
    return box;
}

// Boxes of the menu and the boxes they must keep off.
struct Clearance {
    std::vector<ember::Rect> boxes;
    const std::vector<ember::Rect>* off;
};

// The smallest move of the whole menu (screen points) that keeps every button inside the screen
// and each box clear of its controls; with no such place near, the one that keeps it on the screen.
ember::Vec2 menuShift(const std::vector<ember::Rect>& buttons, const std::vector<Clearance>& clearances,
                      const ember::Size& screen) {
    constexpr float kMargin = 10.0f, kStep = 30.0f, kFarthest = 1500.0f;
    constexpr int kDirections = 24;
    if (buttons.empty()) return ember::Vec2::ZERO;
    ember::Rect all = buttons.front();
    for (const ember::Rect& button : buttons) all.merge(button);
    // Into the screen first, along the edges it crosses.
    ember::Vec2 inside(
        std::max(kMargin - all.getMinX(), 0.0f) + std::min(screen.width - kMargin - all.getMaxX(), 0.0f),
        std::max(kMargin - all.getMinY(), 0.0f) + std::min(screen.height - kMargin - all.getMaxY(), 0.0f));
    auto fits = [&](const ember::Vec2& by) {
        const ember::Rect moved(all.origin + by, all.size);
        if (moved.getMinX() < kMargin - 0.5f || moved.getMinY() < kMargin - 0.5f ||
            moved.getMaxX() > screen.width - kMargin + 0.5f || moved.getMaxY() > screen.height - kMargin + 0.5f)
            return false;
        for (const Clearance& clearance : clearances) {
            if (clearance.boxes.empty()) continue;
            ember::Rect whole = clearance.boxes.front();
            for (const ember::Rect& box : clearance.boxes) whole.merge(box);
            whole.origin += by;
            for (const ember::Rect& control : *clearance.off) {
                if (!whole.intersectsRect(control)) continue;
                for (const ember::Rect& box : clearance.boxes)
                    if (ember::Rect(box.origin + by, box.size).intersectsRect(control)) return false;
            }
        }
        return true;
    };
    if (fits(inside)) return inside;
    for (float distance = kStep; distance <= kFarthest; distance += kStep)
        for (int i = 0; i < kDirections; ++i) {
            const float angle = 6.2831853f * static_cast<float>(i) / kDirections;
            const ember::Vec2 by = inside + ember::Vec2(std::cos(angle) * distance, std::sin(angle) * distance);
            if (fits(by)) return by;
        }
    return inside;
}

} // namespace

std::vector<ember::Rect> HudLayer::queueRowRects(const HelloWorld* world, bool enemiesToo) {
    std::vector<ember::Rect> rows;
    if (!world) return rows;
    for (const ember::Vector<Movable*>* list : {&world->ownUnits, &world->enemyUnits}) {
        if (list == &world->enemyUnits && !enemiesToo) break;
        for (Movable* unit : *list) {
            if (!unit->isBuilding || !unit->getParent() ||
                (unit->trainingQueue.empty() && !world->selectedUnits.contains(unit)))
                continue;
            const ember::Rect row = unit->trainingQueueArea();
            const ember::Vec2 from = unit->getParent()->convertToWorldSpace(row.origin);
            const ember::Vec2 to = unit->getParent()->convertToWorldSpace(ember::Vec2(row.getMaxX(), row.getMaxY()));
            rows.emplace_back(from.x, from.y, to.x - from.x, to.y - from.y);
        }
    }
    return rows;
}

std::vector<ember::Rect> HudLayer::controlRects() const {
    // The HUD's own widgets as drawn, but for what makes way for the menu (the tutorial's panel)
    // and what comes and goes over it (messages, the cost panel, popups).
    std::vector<ember::Rect> rects;
    const float screenArea = winSize.width * winSize.height;
    auto add = [&](ember::Node* child) {
        const ember::Rect local = child->getBoundingBox();
        const ember::Node* parent = child->getParent();
        const ember::Vec2 from = parent->convertToWorldSpace(local.origin);
        const ember::Vec2 to = parent->convertToWorldSpace(ember::Vec2(local.getMaxX(), local.getMaxY()));
        const ember::Rect box(from.x, from.y, to.x - from.x, to.y - from.y);
        // A backdrop that covers the screen is no control to keep clear of.
        if (box.size.width * box.size.height < screenArea / 2.0f) rects.push_back(box);
    };
    std::function<void(ember::Node*)> visit = [&](ember::Node* node) {
        for (ember::Node* child : node->getChildren()) {
            if (!child->isVisible() || child == tutorialPanel || child == howToPanel || child == costPanel ||
                child->getName() == "lblMessage" || popups.contains(child))
                continue;
            if (dynamic_cast<ember::ui::Widget*>(child)) {
                add(child);
                continue;
            }
            // A text standing on the field by itself (the difficulty) is read as a control is.
            if (dynamic_cast<ember::Label*>(child)) add(child);
            visit(child);
        }
    };
    visit(const_cast<HudLayer*>(this));
    return rects;
}

void HudLayer::setMenuButton(int index, int id) {
    GameManager* game = GameManager::getInstance();
    if (game->stageIndex == -1) return;
    HelloWorld* world = game->getWorld();
    if (!world) return;
    ember::Node* node = world->getChildByName("btnMenu" + std::to_string(index));
    auto* btn = node ? dynamic_cast<ember::ui::Button*>(node->getChildByName("btn")) : nullptr;
    if (!btn) {
        ember::log("HudLayer: no radial button %d", index);
        return;
    }
    btn->removeChildByName("sptSelected", true);
    btn->removeChildByName("icon", true);
    btn->setTag(id);
    node->setVisible(id != -1);

    const bool priced = isPriced(id);
    auto* title = dynamic_cast<ember::ui::Text*>(node->getChildByName("lbl"));
    auto* goldText = dynamic_cast<ember::ui::Text*>(node->getChildByName("lblGold"));
    auto* lumberText = dynamic_cast<ember::ui::Text*>(node->getChildByName("lblLumber"));
    ember::Node* titleBack = node->getChildByName("imgTitleBack");

    btn->loadTextures("buildPlate.png", "buildPlate.png", "");
    if (title) title->setString("");
    int unitType = -1;
    if (id >= 0 && id <= kBackCommand) {
        const Command& command = kCommands[id];
        if (command.image) btn->loadTextures(command.image, command.image, "");
        if (command.title && title) title->setString(LanguageManager::getInstance()->getString(command.title));
        unitType = command.unitType;
    }

    for (const char* name : {"lblGold", "lblLumber", "imgGold", "imgLumber", "imgResourceBack", "imgTitleBack"})
        showIf(node->getChildByName(name), priced);
    if (title) {
        title->setVisible(!title->getString().empty());
        // Measured on one line at its own size, whatever an earlier, longer name left.
        title->ignoreContentAdaptWithSize(true);
        title->setTextAreaSize(ember::Size::ZERO);
        title->setScale(1.0f);
        const float width = title->getVirtualRendererSize().width;
        if (width > kTitleWidth) ember::logDebug("size overflow %s", title->getString().c_str());
        // A long name shrinks onto its back's one line: wrapped, it took a back twice as tall,
        // which lay over the prices of the button below it.
        if (width > kTitleWidth - kTitlePadding) title->setScale((kTitleWidth - kTitlePadding) / width);
        if (titleBack) titleBack->setContentSize(ember::Size(kTitleWidth, kTitleHeight));
    }

    if (!priced) return;
    if (goldText) goldText->setString(std::to_string(HelloWorld::getGoldCost(unitType)));
    if (lumberText) lumberText->setString(std::to_string(HelloWorld::getLumberCost(unitType)));
    if (ember::Sprite* icon = world->createUnitIcon(unitType)) {
        icon->setName("icon");
        const ember::Size size = btn->getContentSize();
        icon->setPosition(ember::Vec2(size.width / 2.0f, size.height / 2.0f));
        // A picture larger than its plate shrinks into it, or it would lie over the prices below
        // it and beside it.
        const ember::Size picture = icon->getContentSize();
        if (picture.width > 0.0f && picture.height > 0.0f)
            icon->setScale(
                std::min(icon->getScale(), std::min(size.width / picture.width, size.height / picture.height)));
        btn->addChild(icon);
    }
}

namespace {

ember::Vec2 fanOffset(int index, float zoom) {
    const float radius = static_cast<float>(static_cast<int>(270.0f / zoom));
    const float angle = (-120.0f + 60.0f * index) * 3.14f / -180.0f;
    return ember::Vec2(std::cos(angle) * radius, std::sin(angle) * radius);
}

} // namespace

ember::Vec2 HudLayer::radialMenuCentre(const ember::Vec2& p) {
    HelloWorld* world = GameManager::getInstance()->getWorld();
    const float zoom = world->zoom;
    std::vector<ember::Rect> boxes, sweeps;
    for (int i = 0; i < kButtonCount; ++i) {
        ember::Node* node = world->getChildByName("btnMenu" + std::to_string(i));
        if (!node) continue;
        node->setScale(1.0f / zoom);
        if (!node->isVisible()) continue;
        boxes.push_back(screenBoxAt(node, p + ember::Vec2(0.0f, 40.0f) + fanOffset(i, zoom)));
        // A button fans out from the centre: all the way there it keeps off the HUD.
        sweeps.push_back(boxes.back());
        sweeps.back().merge(screenBoxAt(node, p + ember::Vec2(0.0f, 40.0f)));
    }
    // The menu opens inside the screen and clear of the HUD, beside the unit where it must.
    const float scale = world->getScale() > 0.0f ? world->getScale() : zoom;
    const std::vector<ember::Rect> controls = controlRects();
    // The training queues' buttons stand in the world over their buildings, and a building's menu
    // fills its queue: the menu at rest keeps off every queue's row, its empty places too.
    const std::vector<ember::Rect> queues = queueRowRects(world, true);
    return p + ember::Vec2(0.0f, 40.0f) + menuShift(boxes, {{sweeps, &controls}, {boxes, &queues}}, winSize) / scale;
}

void HudLayer::openRadialMenu(const ember::Vec2& p) {
    GameManager* game = GameManager::getInstance();
    if (game->stageIndex == -1) return;
    HelloWorld* world = game->getWorld();
    if (!world || world->zoom <= 0.0f) return;
    // The tutorial's how-to page sits where the upper buttons fan out: the player has read it.
    if (howToPanel) howToPanel->setVisible(false);
    radialMenuPoint = p;
    const ember::Vec2 centre = radialMenuCentre(p);
    for (int i = 0; i < kButtonCount; ++i) {
        ember::Node* node = world->getChildByName("btnMenu" + std::to_string(i));
        if (!node) continue;
        node->setPosition(centre);
        node->stopAllActions();
        node->setOpacity(0);
        node->runAction(ember::FadeIn::create(0.16f));
        node->runAction(ember::Sequence::create(
            ember::EaseOut::create(ember::MoveBy::create(0.16f, fanOffset(i, world->zoom)), 2.0f), nullptr));
        node->setLocalZOrder(1000);
    }
}

void HudLayer::keepRadialMenuInView() {
    GameManager* game = GameManager::getInstance();
    if (game->stageIndex == -1) return;
    HelloWorld* world = game->getWorld();
    if (!world || world->zoom <= 0.0f) return;
    std::vector<ember::Node*> shown;
    for (int i = 0; i < kButtonCount; ++i) {
        ember::Node* node = world->getChildByName("btnMenu" + std::to_string(i));
        if (node && node->isVisible()) shown.push_back(node);
    }
    if (shown.empty()) return;
    // The menu stays by the point it opened at as far as the view lets it; a fan still opening
    // ends where it would have.
    const ember::Vec2 centre = radialMenuCentre(radialMenuPoint);
    for (int i = 0; i < kButtonCount; ++i) {
        ember::Node* node = world->getChildByName("btnMenu" + std::to_string(i));
        if (!node || !node->isVisible()) continue;
        node->stopAllActions();
        node->setOpacity(255);
        node->setPosition(centre + fanOffset(i, world->zoom));
    }
}

void HudLayer::onMenuButtonClicked(ember::Ref* sender) {
    HelloWorld* world = GameManager::getInstance()->getWorld();
    auto* button = dynamic_cast<ember::Node*>(sender);
    if (!world || !button) return;
    if (world->placementGhost) {
        world->placementGhost->removeFromParent();
        world->placementGhost = nullptr;
        // The outline's cancel button goes with it.
        removeChildByName("btnCancelBuilding");
    }
    const int id = button->getTag();
    bool hideAll = false;
    switch (id) {
        case 0:
            world->onMoveButton();
            hideAll = true;
            break;
        case 1:
            world->onStopButton();
            hideAll = true;
            break;
        case 2:
            world->onAttackButton();
            hideAll = true;
            break;
        case 3:
            world->sendWorkersToGather();
            hideAll = true;
            break;
        case 4:
            world->showBuildMenu();
            onTutorialBuildPressed();
            break;
        case 5:
            world->showAdvancedBuildMenu();
            break;
        case kBackCommand: {
            const int firstPage[kButtonCount] = {4, 5, -1, -1, -1, -1};
            for (int i = 0; i < kButtonCount; ++i) setMenuButton(i, firstPage[i]);
            world->commandMode = -1;
            if (campaignPanel) {
                showIf(campaignPanel->getChildByName("ndMission"), true);
                showIf(campaignPanel->getChildByName("ndInfo"), false);
            }
            break;
        }
        default:
            if (!isPriced(id)) break;
            if (isTraining(id))
                world->trainUnit(kCommands[id].unitType);
            else
                hideAll = world->startBuilding(kCommands[id].unitType);
            break;
    }
    if (hideAll)
        for (int i = 0; i < kButtonCount; ++i) setMenuButton(i, -1);
}

void HudLayer::onSelectAll() {
    showMessage(LanguageManager::getInstance()->getString("select all"));
    showIf(drawSelectIndicator, false);
    if (HelloWorld* world = GameManager::getInstance()->getWorld()) world->selectAllUnits();
}

void HudLayer::onSelectScreen() {
    showMessage(LanguageManager::getInstance()->getString("select screen"));
    showIf(drawSelectIndicator, false);
    if (HelloWorld* world = GameManager::getInstance()->getWorld()) world->selectUnitsOnScreen();
}

void HudLayer::onToggleDragSelect(ember::Ref*) {
    if (!drawSelectIndicator) return;
    drawSelectIndicator->setVisible(!drawSelectIndicator->isVisible());
    if (drawSelectIndicator->isVisible()) showMessage(LanguageManager::getInstance()->getString("drag to select"));
}

void HudLayer::onTogglePanel(ember::Ref* sender) {
    auto* toggle = dynamic_cast<ember::Node*>(sender);
    if (!toggle) return;
    const bool wasOpen = toggle->getTag() == 0;
    toggle->setTag(wasOpen ? 1 : 0);
    if (ember::Node* panel = toggle->getParent()) {
        panel->stopAllActions();
        const ember::Vec2 target(winSize.width - panelRightInset, wasOpen ? 567.3f : 0.0f);
        panel->runAction(ember::EaseOut::create(ember::MoveTo::create(0.3f, target), 2.0f));
    }
    if (ember::Node* mark = toggle->getChildByName("img"))
        mark->runAction(ember::RotateTo::create(0.3f, wasOpen ? 0.0f : 180.0f));
}

void HudLayer::bindPanelSelectButtons(ember::Node* panel, bool withToggle) {
    if (!panel) return;
    auto bind = [panel](const char* name, const ember::ui::Widget::ccWidgetClickCallback& callback) {
        if (auto* button = dynamic_cast<ember::ui::Widget*>(findNamed(panel, name)))
            button->addClickEventListener(callback);
    };
    bind("btnSelectAll", [this](ember::Ref*) { onSelectAll(); });
    bind("btnSelectDrag", [this](ember::Ref* sender) { onToggleDragSelect(sender); });
    bind("btnSelectScreen", [this](ember::Ref*) { onSelectScreen(); });
    if (withToggle) bind("btnShowHide", [this](ember::Ref* sender) { onTogglePanel(sender); });
}
