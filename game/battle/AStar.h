#pragma once

#include <deque>
#include <utility>
#include <vector>

#include "ember/core/Geometry.h"
#include "game/battle/Cell.h"
#include "game/shell/PathFinder.h"

// The grid path finder of the battle map: best-first search over eight
// neighbours, ordered by route cost plus the squared distance to the goal.
// The squared distance outweighs the step costs, so the search heads for the
// goal rather than finding the shortest route; callers rely on that shape.
class AStar : public PathFinder {
public:
    static constexpr int kMaxExpansions = 10000;

    static AStar* create();
    ~AStar() override;
    virtual bool init() override;

    void setGridSize(int cols, int rows) override;
    void buildCells();
    void setCellCost(int col, int row, int value) override;
    void findPath(int mode);
    void setRequest(int startX, int startY, int goalX, int goalY) {
        start = {startX, startY};
        goal = {goalX, goalY};
    }
    // Searches with mode 3; the cells of the result stay readable in getPath().
    std::vector<PathFinder::Cell> findPathBetween(int startX, int startY, int goalX, int goalY) override;

    int getCols() const { return cols; }
    int getRows() const { return rows; }
    ::Cell* getCell(int x, int y) const;
    const std::deque<::Cell*>& getPath() const { return path; }

    static constexpr int neighbourOffsets[8][2] = {{0, 1}, {1, 0},  {0, -1},  {-1, 0},
                                                   {1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    // 1.414 rather than the square root of two: paths and their costs match the game's.
    static constexpr float stepCosts[8] = {1.0f, 1.0f, 1.0f, 1.0f, 1.414f, 1.414f, 1.414f, 1.414f};

protected:
    AStar();

private:
    void freeCells();
    void search(int mode);

    int cols = 100;
    int rows = 100;
    ember::Size viewSize;
    std::vector<::Cell*> cells;
    std::pair<int, int> start{0, 0};
    std::pair<int, int> goal{0, 0};
    std::deque<::Cell*> path;
    // The open list of the running search: cell indices and the ordering key of each slot.
    std::vector<int> _open;
    std::vector<float> _openKeys;
};
