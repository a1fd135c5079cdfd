#pragma once

#include <vector>

#include "ember/scene/Node.h"

// The grid path finder of the current map, as GameManager drives it. The battle world's
// path finder implements it and is handed to GameManager at start-up (GameLinks).
class PathFinder : public ember::Node {
public:
    struct Cell {
        int column;
        int row;
    };
    // The cells from the start to the goal, or the start cell alone when there is no path.
    virtual std::vector<Cell> findPathBetween(int startColumn, int startRow, int goalColumn, int goalRow) = 0;
    // A cost below 5 is stored (4 is impassable); 5 or more stores 1.
    virtual void setCellCost(int column, int row, int cost) = 0;
    virtual void setGridSize(int columns, int rows) = 0;
};
