/*
 * Runs two searches over the same AStar grid and requires equal results: first a plain heap search
 * kept here as the yardstick, then AStar::findPath. Both write into the finder's own cells, so the
 * yardstick's path and a snapshot of the cells are taken before the second search overwrites them.
 * Grids, starts and goals come from generators with fixed seeds, so a failing grid can be met
 * again by running the test again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <random>
#include <tuple>
#include <vector>

#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "game/battle/AStar.h"

namespace {

// The path finder as first written: a heap of cell pointers whose orderings read the
// cells, and a full std::make_heap after every improved route. The faster open list must
// give the same paths and leave every cell as this one does.
namespace reference {

// The orderings are plain function pointers and can capture nothing, so the goal reaches them
// through these two variables. findPath must set them before it calls search.
int goalX = 0;
int goalY = 0;

float squaredGoalDistance(const Cell* cell) {
    float dx = static_cast<float>(goalX - cell->getX());
    float dy = static_cast<float>(goalY - cell->getY());
    return dx * dx + dy * dy;
}

// The standard heap functions keep at the front an element that ranks behind no other. Answering
// true when a costs more than b therefore brings the cheapest cell out first; the other orderings
// use > for the same reason.
bool byCost(const Cell* a, const Cell* b) { return a->getPathCost() > b->getPathCost(); }

bool byGridSteps(const Cell* a, const Cell* b) {
    int ka = std::abs(goalX - a->getX()) + std::abs(goalY - a->getY());
    int kb = std::abs(goalX - b->getX()) + std::abs(goalY - b->getY());
    return ka > kb;
}

bool byStraightLine(const Cell* a, const Cell* b) { return squaredGoalDistance(a) > squaredGoalDistance(b); }

// The distance is squared but the cost is not, so far from the goal the distance outweighs the
// cost. Cost 2 at three columns away gives 2 + 9 = 11 and comes out after cost 5 at two columns
// away, 5 + 4 = 9.
bool byCostAndDistance(const Cell* a, const Cell* b) {
    return a->getPathCost() + squaredGoalDistance(a) > b->getPathCost() + squaredGoalDistance(b);
}

using Ordering = bool (*)(const Cell*, const Cell*);
// The mode is the index and is not range checked, so it must be 0 to 3, and the order here must
// match the finder's mode numbers.
constexpr Ordering kOrderings[4] = {byCost, byGridSteps, byStraightLine, byCostAndDistance};

void search(AStar* finder, int sx, int sy, int gx, int gy, int mode) {
    const int cols = finder->getCols(), rows = finder->getRows();
    Ordering ranksBehind = kOrderings[mode];
    std::vector<Cell*> open;
    Cell* startCell = finder->getCell(sx, sy);
    Cell* goalCell = finder->getCell(gx, gy);
    startCell->setOpened(true);
    startCell->setPathCost(0.0f);
    open.push_back(startCell);
    int expansions = 0;
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), ranksBehind);
        Cell* current = open.back();
        open.pop_back();
        // The goal ends the search when it comes off the heap, not when it is first opened, so a
        // cheaper route found in between can still replace its parent.
        if (current == goalCell) break;
        if (expansions >= AStar::kMaxExpansions) break;
        ++expansions;
        for (int k = 0; k < 8; ++k) {
            int nx = current->getX() + AStar::neighbourOffsets[k][0];
            int ny = current->getY() + AStar::neighbourOffsets[k][1];
            if (nx < 0 || nx >= cols || ny < 0 || ny >= rows) continue;
            Cell* neighbour = finder->getCell(nx, ny);
            if (!neighbour->isWalkable()) continue;
            float cost = AStar::stepCosts[k] * static_cast<float>(neighbour->terrainCost) + current->getPathCost();
            // A cell stays opened after it has been popped. A cheaper route to such a cell
            // rewrites its cost and parent but does not put it back on the heap.
            if (neighbour->isOpened()) {
                if (cost < neighbour->getPathCost()) {
                    neighbour->setPathCost(cost);
                    neighbour->setParentX(current->getX());
                    neighbour->setParentY(current->getY());
                    // The cost changed under a pointer that may sit anywhere in the heap, which
                    // can break the heap order. The rebuild also rearranges equal cells, and that
                    // decides which of them is popped next and so which path wins.
                    std::make_heap(open.begin(), open.end(), ranksBehind);
                }
            } else {
                neighbour->setOpened(true);
                neighbour->setParentX(current->getX());
                neighbour->setParentY(current->getY());
                neighbour->setPathCost(cost);
                open.push_back(neighbour);
                std::push_heap(open.begin(), open.end(), ranksBehind);
            }
        }
    }
}

std::deque<Cell*> findPath(AStar* finder, int sx, int sy, int gx, int gy, int mode) {
    goalX = gx;
    goalY = gy;
    for (int y = 0; y < finder->getRows(); ++y)
        for (int x = 0; x < finder->getCols(); ++x) {
            Cell* cell = finder->getCell(x, y);
            cell->setOpened(false);
            cell->setPathCost(0.0f);
            cell->setParentX(-1);
            cell->setParentY(-1);
        }
    search(finder, sx, sy, gx, gy, mode);
    std::deque<Cell*> path;
    Cell* startCell = finder->getCell(sx, sy);
    Cell* current = finder->getCell(gx, gy);
    size_t guard = static_cast<size_t>(finder->getCols() * finder->getRows());
    // Follows the parents back from the goal. A goal never opened still has parent -1, so the path
    // is the start alone; one opened but not yet popped at the cap has a parent and still gives a
    // route. The guard bounds the walk by the number of cells, should the parents form a loop.
    while (current != startCell && current->getParentX() != -1 && guard-- > 0) {
        path.push_front(current);
        current = finder->getCell(current->getParentX(), current->getParentY());
    }
    path.push_front(startCell);
    return path;
}

} // namespace reference

// Everything a search leaves in the cells.
using CellState = std::tuple<bool, float, int, int>;

std::vector<CellState> snapshot(AStar* finder) {
    std::vector<CellState> state;
    for (int y = 0; y < finder->getRows(); ++y)
        for (int x = 0; x < finder->getCols(); ++x) {
            const Cell* cell = finder->getCell(x, y);
            state.emplace_back(cell->isOpened(), cell->getPathCost(), cell->getParentX(), cell->getParentY());
        }
    return state;
}

std::vector<std::pair<int, int>> tiles(const std::deque<Cell*>& path) {
    std::vector<std::pair<int, int>> out;
    for (const Cell* cell : path) out.emplace_back(cell->getX(), cell->getY());
    return out;
}

class AStarIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ember::Director::getInstance();
        finder = AStar::create();
        ASSERT_NE(finder, nullptr);
        finder->retain();
    }
    void TearDown() override {
        finder->release();
        ember::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // A grid of random cell values: 4 blocks, 0-3 are terrain costs (0 makes many ties),
    // 5 and above leave the cell as it is.
    void randomGrid(std::mt19937& random, int cols, int rows, int blockedPercent) {
        finder->setGridSize(cols, rows);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                // One roll picks the band: with blockedPercent 30, rolls 0-29 block the cell,
                // 30-44 draw a terrain cost, 45-49 pass 7, and 50-99 leave the cell as setGridSize
                // made it.
                const int roll = static_cast<int>(random() % 100);
                if (roll < blockedPercent)
                    finder->setCellCost(x, y, 4);
                else if (roll < blockedPercent + 15)
                    finder->setCellCost(x, y, static_cast<int>(random() % 4));
                else if (roll < blockedPercent + 20)
                    finder->setCellCost(x, y, 7);
            }
    }

    // Both searches from the same request; returns the length of the path.
    size_t expectSame(int sx, int sy, int gx, int gy, int mode) {
        const auto expectedPath = tiles(reference::findPath(finder, sx, sy, gx, gy, mode));
        const auto expectedCells = snapshot(finder);
        // This search starts on cells still marked by the reference search, so it has to reset
        // them itself to match.
        finder->setRequest(sx, sy, gx, gy);
        finder->findPath(mode);
        EXPECT_EQ(tiles(finder->getPath()), expectedPath);
        EXPECT_TRUE(snapshot(finder) == expectedCells) << "the cells differ after the search";
        return expectedPath.size();
    }

    AStar* finder = nullptr;
};

TEST_F(AStarIdentityTest, SmallRandomGridsInEveryMode) {
    std::mt19937 random(2024);
    for (int grid = 0; grid < 300; ++grid) {
        const int cols = 2 + static_cast<int>(random() % 30);
        const int rows = 2 + static_cast<int>(random() % 30);
        randomGrid(random, cols, rows, static_cast<int>(random() % 50));
        for (int mode = 0; mode < 4; ++mode) {
            SCOPED_TRACE(testing::Message() << "grid " << grid << " " << cols << "x" << rows << " mode " << mode);
            const int sx = static_cast<int>(random() % cols), sy = static_cast<int>(random() % rows);
            const int gx = static_cast<int>(random() % cols), gy = static_cast<int>(random() % rows);
            expectSame(sx, sy, gx, gy, mode);
            if (HasFailure()) return;
        }
    }
}

TEST_F(AStarIdentityTest, FullMapsUpToTheExpansionCap) {
    // 100 x 100 maps, as the battle uses, with the mode every caller uses; the closed corner
    // makes the search run into its cap.
    std::mt19937 random(7);
    bool capped = false;
    for (int grid = 0; grid < 12; ++grid) {
        SCOPED_TRACE(grid);
        randomGrid(random, 100, 100, static_cast<int>(random() % 40));
        if (grid % 3 == 0)
            for (int i = 90; i < 100; ++i) {
                // Column 90 and row 90 are blocked from 90 to 99, which seals off the corner
                // holding the goal (99, 99). Diagonal steps cannot slip through, as (90, 90) is
                // blocked too.
                finder->setCellCost(90, i, 4);
                finder->setCellCost(i, 90, 4);
            }
        finder->setCellCost(0, 0, 1);
        finder->setCellCost(99, 99, 1);
        const size_t length = expectSame(0, 0, 99, 99, 3);
        // A length of 1 is the start alone, meaning the goal was not reached. At least one
        // closed-corner grid must end that way.
        if (grid % 3 == 0) capped = capped || length == 1;
        expectSame(static_cast<int>(random() % 100), static_cast<int>(random() % 100), static_cast<int>(random() % 100),
                   static_cast<int>(random() % 100), 3);
        if (HasFailure()) return;
    }
    EXPECT_TRUE(capped);
}

} // namespace
