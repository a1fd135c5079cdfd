#pragma once

namespace ember {
class Node;
}

// Fills the shell's links that the battle world answers (its path finder).
void installBattleLinks();

// A campaign stage as the first screen (the program's --stage): the backdrop and the
// world with its map loaded; null when the world cannot be made.
ember::Node* createBattleForStage(int stage);
