#pragma once

#include <string>
#include <vector>

#include "ember/core/Geometry.h"
#include "ember/core/Log.h"

namespace ember {
class DrawNode;
class Node;
} // namespace ember

class Movable;
class PPLabel;
struct UnitRecord;

// The part of the heads-up layer that the world's touch and tap handling reads and
// writes; the HUD, a layer above the world, derives from it and fills it.
struct WorldHud {
    virtual ~WorldHud() = default;
    // Short messages of the world's refusals; the HUD shows them.
    virtual ember::Node* showMessage(const std::string&) { return nullptr; }
    virtual void showCostMessage(const std::string&, int, int, int) {}
    // The radial command menu: a command id per slot (-1 hides it), opened at a world point.
    virtual void setMenuButton(int, int) {}
    virtual void openRadialMenu(const ember::Vec2&) {}
    // The view moved under an open radial menu: it stays on the screen and clear of the HUD.
    virtual void keepRadialMenuInView() {}
    // Support: the battle start's offer of support units.
    virtual void showSupportSelect() {}
    // Dismantle and cancel-building buttons: a selected own building, a placement started.
    virtual void showDisassembleButton() {}
    virtual void hideDisassembleButton() {}
    virtual void hideDisassembleConfirm() {}
    virtual void showCancelBuildingButton() {}
    virtual void removeCancelBuildingButton() {}
    // The placement outline moved (or the view under it): its rectangle on the screen.
    virtual void followPlacementOutline(const ember::Rect&) {}
    // The HUD's controls and panels as drawn on the screen, which menus and outlines keep clear of.
    virtual std::vector<ember::Rect> controlRects() const { return {}; }
    // Stage result: the world hands the outcome of a finished battle to the HUD.
    virtual void showBattleEndResult(bool) {}
    // A PvP battle ended without a result (its link broke, or the opponent's game sent what no
    // game sends): the text of that language key, and only the way back to the menu.
    virtual void showLostLink(const char*) { ember::log("WorldHud: showLostLink without a battle HUD"); }
    // The busy indicator over an upload whose reply the HUD handles.
    virtual void showLoading() {}
    virtual void hideLoading() {}
    // Raid stars: the next star of the battle panel, and the raid result.
    virtual void popStar(int) {}
    virtual void showRaidResult() {}
    virtual void showBattleResult(bool) {}
    // Control groups: their buttons, placed once by the map loading beside the minimap.
    virtual void buildShortcutButtons(const ember::Vec2&) {}
    // Story sequences and the first-stage tutorial: the running sequence and the index of its
    // line being shown; a tutorial step starts typing its text anew; the figure beside it.
    virtual void startStorySequence(int) {}
    virtual int storySequence() const { return 0; }
    virtual int storyLine() const { return 0; }
    virtual void beginTutorialStep(int) {}
    virtual ember::Node* tutorialIcon() const { return nullptr; }
    // Where that figure stands beside the text, in the HUD's points.
    virtual ember::Vec2 tutorialIconHome() const { return ember::Vec2::ZERO; }

    // The minimap's nodes, which the map loading makes, go on the heads-up layer.
    virtual void addToHud(ember::Node*, int) {}

    // The resource bar and the battle clock; the world writes them as its values change.
    PPLabel* goldLabel = nullptr;
    PPLabel* lumberLabel = nullptr;
    PPLabel* foodLabel = nullptr;
    PPLabel* battleTimeLabel = nullptr;
    ember::DrawNode* selectionDrawNode = nullptr;
    // Visible means drag-to-select is on.
    ember::Node* drawSelectIndicator = nullptr;
    ember::Node* campaignPanel = nullptr;
    ember::Node* battlePanel = nullptr;
    ember::Node* unitBar = nullptr;
    bool raidMode = false;
    std::vector<UnitRecord*> unitDeck;
    std::vector<UnitRecord*> heroDeck;
    bool soldiersPlaced = false;
    bool tutorialFinished = false;
    int tutorialStep = 0;
    // Hero arenas and PvP battles.
    virtual void hideForHeroArena() {}
    virtual void showPvpUI(int, int) {}
    virtual void updatePvpEnergy(int, int) {}
    // The start countdown: one step of dt, and the seconds it has left.
    virtual void stepArenaCountdown(float) {}
    virtual float arenaCountdownLeft() const { return 0.0f; }

    // The player's base: only the base hub answers these; a battle HUD logs the call.
    virtual Movable* selectedBaseBuilding() { return nullptr; }
    virtual void markUnitsMoved() { ember::log("WorldHud: markUnitsMoved outside the base"); }
    virtual void showBuildingButtons(Movable*) { ember::log("WorldHud: showBuildingButtons outside the base"); }
    virtual void saveBuildings() { ember::log("WorldHud: saveBuildings outside the base"); }
    // A moved building is stored and sent, so that the account's other devices see it moved too.
    virtual void baseBuildingMoved() { ember::log("WorldHud: baseBuildingMoved outside the base"); }
    virtual void showUpgradeArrows(Movable*) { ember::log("WorldHud: showUpgradeArrows outside the base"); }
    virtual void showPlacementButtons() { ember::log("WorldHud: showPlacementButtons outside the base"); }
    virtual void hidePlacementButtons() { ember::log("WorldHud: hidePlacementButtons outside the base"); }
    // A hero arena started from the base returns to its train layer and hero page.
    virtual void reopenArenaPages() { ember::log("WorldHud: reopenArenaPages outside the base"); }
};
