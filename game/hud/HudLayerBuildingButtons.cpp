/*
 * Runs the HUD's buttons for tearing down a building, calling off a placement and paying for
 * another raid search. Disassembling goes in steps: a first button slides in, its click swaps it
 * for a confirm and cancel pair, and confirming pays a refund and lets the selected building die.
 * These buttons stay children of the HUD and are found again by name, so the names tie the show,
 * hide and click methods together. The placement cancel button is instead built anew for each
 * placement and then moved beside the outline. Going to the next match charges gold, detaches the
 * HUD and replaces the scene.
 */
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ember/core/Log.h"
#include "ember/director/Director.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Transition.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/Text.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/Movable.h"
#include "game/hud/HudLayer.h"
#include "game/server/BuggyServerManager.h"
#include "game/server/MultiplayManager.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

constexpr float kSlideSeconds = 0.3f;

// The HUD's button of that name, made from one image on first use and kept.
ember::ui::Button* buttonNamed(HudLayer* hud, const char* name, const char* image, const std::function<void()>& click) {
    // A button found by name is returned as it is: the image and click passed this time are
    // ignored, so one name must go with one image and one action.
    if (auto* button = dynamic_cast<ember::ui::Button*>(hud->getChildByName(name))) return button;
    auto* button = ember::ui::Button::create(image);
    button->setName(name);
    // The listener holds its own copy of click, since the caller's function object is gone by the
    // time of a tap.
    button->addClickEventListener([click](ember::Ref*) { click(); });
    hud->addChild(button);
    return button;
}

// With positions taken as centres, a button 100 high waits at y = -100, its top edge 50 below the
// screen.
ember::Vec2 belowScreen(const HudLayer* hud, const ember::Node* button) {
    return ember::Vec2(hud->winSize.width / 2.0f, -button->getContentSize().height);
}

// Stops a running slide first, as two moves on one node would fight over its position, then starts
// from below the screen even if the button was already up. A button 100 high comes to rest at y =
// 70, its lower edge 20 above the bottom.
void slideIn(const HudLayer* hud, ember::Node* button, float x) {
    button->stopAllActions();
    button->setPosition(belowScreen(hud, button));
    const float y = button->getContentSize().height / 2.0f + 20.0f;
    button->runAction(ember::MoveTo::create(kSlideSeconds, ember::Vec2(x, y)));
}

// Accepts null, so a button that was never created can be hidden too. The node stays a child of
// the HUD after the slide.
void slideOut(const HudLayer* hud, ember::Node* button) {
    if (!button) return;
    button->stopAllActions();
    button->runAction(ember::MoveTo::create(kSlideSeconds, belowScreen(hud, button)));
}

// Where along the bottom edge the button slides in: the middle, or beside the training queues
// that stand there, whose buttons it would hide.
float clearOfQueueRows(const HudLayer* hud, const ember::Node* button) {
    const float middle = hud->winSize.width / 2.0f;
    HelloWorld* world = GameManager::getInstance()->getWorld();
    if (!world) return middle;
    const ember::Size size = button->getContentSize();
    // Must match the resting height in slideIn, or the test would look at the wrong strip of the
    // screen.
    const float y = size.height / 2.0f + 20.0f;
    std::vector<ember::Rect> rows = HudLayer::queueRowRects(world, false);
    // Nor over the HUD's own buttons along the bottom (the control groups, the speeds).
    const ember::Rect own = button->getBoundingBox();
    // The button's present rect is left out by comparison, or a button already standing there
    // would be an obstacle to itself.
    for (const ember::Rect& control : hud->controlRects())
        if (!control.equals(own)) rows.push_back(control);
    auto clear = [&](float x) {
        const ember::Rect box(x - size.width / 2.0f, y - size.height / 2.0f, size.width, size.height);
        for (const ember::Rect& row : rows)
            if (box.intersectsRect(row)) return false;
        return true;
    };
    constexpr float kStep = 20.0f;
    // Tries the middle first, then 20 further out each time, left before right: from a middle of
    // 640 that gives 640, 620, 660, 600, 680. The bound keeps the box within the window's width.
    // If no spot is free, the middle is used despite the overlap.
    for (float distance = 0.0f; distance <= middle - size.width / 2.0f; distance += kStep)
        for (float x : {middle - distance, middle + distance})
            if (clear(x)) return x;
    return middle;
}

} // namespace

void HudLayer::showDisassembleButton() {
    ember::ui::Button* button =
        buttonNamed(this, "btnDisassemble", "btnDisassemble.png", [this]() { onDisassembleClicked(); });
    // The place is worked out before slideIn moves the button, so the rect left out is still the
    // one where the button stands.
    slideIn(this, button, clearOfQueueRows(this, button));
}

void HudLayer::hideDisassembleButton() { slideOut(this, getChildByName("btnDisassemble")); }

void HudLayer::onDisassembleClicked() {
    showDisassembleConfirm();
    hideDisassembleButton();
}

void HudLayer::showDisassembleConfirm() {
    ember::ui::Button* confirm =
        buttonNamed(this, "btnDisassembleConfirm", "btnOk.png", [this]() { confirmDisassemble(); });
    ember::ui::Button* cancel =
        buttonNamed(this, "btnDisassembleCancel", "btnStop.png", [this]() { hideDisassembleConfirm(); });
    // Each button's near edge lies 20 from the middle: in a window 1280 wide, two buttons 100 wide
    // rest at 570 and 710.
    slideIn(this, confirm, winSize.width / 2.0f - confirm->getContentSize().width / 2.0f - 20.0f);
    slideIn(this, cancel, winSize.width / 2.0f + cancel->getContentSize().width / 2.0f + 20.0f);
}

void HudLayer::hideDisassembleConfirm() {
    slideOut(this, getChildByName("btnDisassembleCancel"));
    slideOut(this, getChildByName("btnDisassembleConfirm"));
}

// Acts on the first unit selected at the moment of the tap, not on the one selected when the
// buttons appeared.
void HudLayer::confirmDisassemble() {
    HelloWorld* world = GameManager::getInstance()->getWorld();
    // The building may have gone (destroyed, selection cleared) while the buttons slid.
    if (!world || world->selectedUnits.empty()) return;
    Movable* building = world->selectedUnits.at(0);
    if (building->side != 0) return;
    // The id and type are read for the message and the refund before onUnitDied, after which the
    // building is not touched again; keep that order. A third of each cost comes back, so a price
    // of 300 gold returns 100.
    if (world->networkBattle) MultiplayManager::getInstance()->sendDeadUnit(building->unitId, -1, 0, 0);
    world->addGold(HelloWorld::getGoldCost(building->unitType) / 3);
    world->addLumber(HelloWorld::getLumberCost(building->unitType) / 3);
    world->onUnitDied(building);
    hideDisassembleConfirm();
}

void HudLayer::showCancelBuildingButton() {
    // A second placement replaces the first: one cancel must clear them all.
    removeChildByName("btnCancelBuilding");
    // Placed at the bottom middle until followPlacementOutline moves it.
    auto* button = ember::ui::Button::create("btnStop.png");
    button->setName("btnCancelBuilding");
    button->addClickEventListener([this](ember::Ref*) { onCancelBuilding(); });
    button->setPosition(ember::Vec2(winSize.width / 2.0f, button->getContentSize().height / 2.0f + 20.0f));
    addChild(button);
}

void HudLayer::followPlacementOutline(const ember::Rect& outline) {
    ember::Node* button = getChildByName("btnCancelBuilding");
    if (!button) return;
    constexpr float kGap = 20.0f;
    const ember::Size size = button->getBoundingBox().size;
    // Never over the HUD's other controls (the resource bar's counters, the panel's buttons).
    const bool shown = button->isVisible();
    // The search below needs a list without the button's own rect, or it would dodge itself. The
    // button is hidden for this one call and then gets its former visibility back.
    button->setVisible(false);
    const std::vector<ember::Rect> controls = controlRects();
    button->setVisible(shown);
    // Level with the outline's top, where the builder beside it seldom stands; else past the
    // controls there, below them or above them, on the field.
    const float top = std::min(std::max(outline.getMaxY() - size.height / 2.0f, size.height / 2.0f),
                               winSize.height - size.height / 2.0f);
    // Shifts y past one control at a time until the box is free, changing the caller's y as it
    // goes. With a button 80 high and a control whose lower edge is at 600, going down gives y =
    // 600 - 20 - 40 = 540. It fails when the box would leave the window, and the limit on moves
    // keeps it from looping forever.
    auto clearOf = [&](float x, float& y, bool down) {
        for (std::size_t moves = 0; moves <= controls.size(); ++moves) {
            const ember::Rect box(x - size.width / 2.0f, y - size.height / 2.0f, size.width, size.height);
            auto hit = std::find_if(controls.begin(), controls.end(),
                                    [&](const ember::Rect& control) { return box.intersectsRect(control); });
            if (hit == controls.end()) return true;
            y = down ? hit->getMinY() - kGap - size.height / 2.0f : hit->getMaxY() + kGap + size.height / 2.0f;
            if (y < size.height / 2.0f || y > winSize.height - size.height / 2.0f) return false;
        }
        return false;
    };
    const float right = outline.getMaxX() + kGap + size.width / 2.0f;
    const float left = outline.getMinX() - kGap - size.width / 2.0f;
    // The right side is preferred unless the button would stick out: with a window 1280 wide, a
    // button 80 wide and an outline ending at 1200, its right edge would be at 1300, so the left
    // is tried first.
    const float first = right + size.width / 2.0f > winSize.width ? left : right;
    const float second = first == right ? left : right;
    auto onScreen = [&](float x) { return std::min(std::max(x, size.width / 2.0f), winSize.width - size.width / 2.0f); };
    for (const float x : {onScreen(first), onScreen(second)})
        for (const bool down : {true, false}) {
            // Each attempt starts again from top, because clearOf may have changed y in the one
            // before.
            float y = top;
            if (clearOf(x, y, down)) {
                button->setPosition(ember::Vec2(x, y));
                return;
            }
        }
    // With no free spot on either side, the button goes to the preferred side even if it covers a
    // control.
    button->setPosition(ember::Vec2(onScreen(first), top));
}

void HudLayer::onCancelBuilding() {
    removeChildByName("btnCancelBuilding");
    HelloWorld* world = GameManager::getInstance()->getWorld();
    if (!world) return;
    world->setCommandMode(-1);
    // The pointer is cleared along with the node, so a later cancel finds no ghost to remove.
    if (world->placementGhost) {
        world->placementGhost->removeFromParent();
        world->placementGhost = nullptr;
    }
}

void HudLayer::onNextMatch(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::ui::Widget*>(sender);
    if (!button) return;
    // Blocks repeated taps for a second, so that a double tap does not pay twice.
    button->setEnabled(false);
    button->runAction(ember::Sequence::create(
        ember::DelayTime::create(1.0f), ember::CallFunc::create([button]() { button->setEnabled(true); }), nullptr));
    auto* priceText = dynamic_cast<ember::ui::Text*>(findNamed(button, "lblGold"));
    // The price comes from the button's own label; a missing label counts as 0.
    const int price = priceText ? std::atoi(priceText->getString().c_str()) : 0;
    GameManager* game = GameManager::getInstance();
    if (game->getGold() < price) {
        showMessage(LanguageManager::getInstance()->getString("not enough gold"));
        return;
    }
    game->addGold(-price);
    BuggyServerManager::getInstance()->saveUser("gold=" + std::to_string(game->getGold()));
    // Kept on the GameManager, since this layer goes away with its scene.
    game->searchPaid = price;
    game->cooldownBeforeSearch = game->matchCooldownEnd;

    // The HUD is stopped and the GameManager's pointer to it cleared before the scene is replaced,
    // so that nothing reaches this layer through that pointer during the change.
    unscheduleAllCallbacks();
    shutdownHud();
    game->setHudLayer(nullptr);
    game->raidSearchCount += 1;
    game->gameMode = -3;
    ember::Scene* scene = ember::Scene::create();
    // The factory may be unset or return null; either way the failure is logged and the new scene
    // is shown without a search node.
    auto& createSearch = GameLinks::get().createFindMatch;
    if (ember::Node* search = createSearch ? createSearch() : nullptr)
        scene->addChild(search);
    else
        ember::log("HudLayer: no raid search to go to");
    ember::Director::getInstance()->replaceScene(ember::TransitionFade::create(0.3f, scene, ember::Color3B::BLACK));
}
