#pragma once

#include <map>
#include <string>
#include <vector>

#include "game/battle/HelloWorld.h"
#include "support/OffscreenStage.h"

class GameManager;

// The first node named so in this tree (itself included), depth first, or null.
inline ember::Node* findInTree(ember::Node* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->getName() == name) return root;
    for (ember::Node* child : root->getChildren())
        if (ember::Node* found = findInTree(child, name)) return found;
    return nullptr;
}

// A battle world on the headless engine with the bundle's sprite sheets, a seeded
// generator and the battle's path finder in GameManager; maps are written per test.
class BattleTest : public testing_support::OffscreenStage {
protected:
    explicit BattleTest(int width = 320, int height = 240) : OffscreenStage(width, height) {}
    void SetUp() override;
    void TearDown() override;

    static GameManager* game();
    // A map of the battle tileset written where loadMap finds it: each layer is its rows of GIDs.
    static void writeMap(const std::string& name, int width, int height,
                         const std::map<std::string, std::vector<std::vector<int>>>& layers);
    // A fresh world registered with GameManager, the test's reference held.
    HelloWorld* makeWorld();
    void dropWorld();
    // makeWorld, in a scene the director runs, with the given stage's map loaded.
    void runWorldOnStage(int stage);
    // The start's flock leaves over the first seconds; tests that count the world's unit nodes
    // take it out first.
    void removeBirds();
    static std::vector<std::vector<int>> grid(int width, int height, int fill = 0);

    HelloWorld* world = nullptr;
};
