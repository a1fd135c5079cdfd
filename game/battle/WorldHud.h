#pragma once

#include <string>
#include <vector>

#include "ember/core/Geometry.h"

namespace ember {
class DrawNode;
class Node;
} // namespace ember

struct UnitRecord;

// The part of the heads-up layer that the world's touch and tap handling reads and
// writes; the HUD, a layer above the world, derives from it and fills it.
struct WorldHud {
    virtual ~WorldHud() = default;
    // Short messages of the world's refusals; the HUD shows them.
    virtual void showMessage(const std::string&) {}
    virtual void showCostMessage(const std::string&, int, int, int) {}
    // The radial command menu: a command id per slot (-1 hides it), opened at a world point.
    virtual void setMenuButton(int, int) {}
    virtual void openRadialMenu(const ember::Vec2&) {}
    // Raids and support: the mission check's stars and results, the battle start's support offer.
    virtual void popStar(int) {}
    virtual void showRaidResult() {}
    virtual void showBattleResult(bool) {}
    virtual void showSupportSelect() {}
    // Dismantle and cancel-building buttons: a selected own building, a placement started.
    virtual void showDisassembleButton() {}
    virtual void hideDisassembleButton() {}
    virtual void hideDisassembleConfirm() {}
    virtual void showCancelBuildingButton() {}
    // Stage result: the world hands the outcome of a finished battle to the HUD.
    virtual void showBattleEndResult(bool) {}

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
};
