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
    // Story sequences and the first-stage tutorial: the running sequence and the index of its
    // line being shown; a tutorial step starts typing its text anew; the figure beside it.
    virtual void startStorySequence(int) {}
    virtual int storySequence() const { return 0; }
    virtual int storyLine() const { return 0; }
    virtual void beginTutorialStep(int) {}
    virtual ember::Node* tutorialIcon() const { return nullptr; }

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
