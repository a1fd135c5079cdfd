/*
 * Checks the path finder through small hand-made grids whose right answers can be read off the
 * picture or worked out by counting. Each test sets up cells on a fresh finder, asks for a path
 * and compares its tiles, either exactly or, where several routes are acceptable, by the rules a
 * path must keep. Two kinds of failure are told apart: a goal that cannot be reached gives the
 * start alone, while a request outside the grid gives an empty path.
 */
#include "game/battle/AStar.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"

namespace {

using Tiles = std::vector<std::pair<int, int>>;

class AStarTest : public ::testing::Test {
protected:
    void SetUp() override {
        ember::Director::getInstance();
        finder = AStar::create();
        ASSERT_NE(finder, nullptr);
        // The fixture holds its own reference for the length of the test and gives it back in
        // TearDown, before the pool is cleared.
        finder->retain();
    }
    void TearDown() override {
        finder->release();
        ember::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    Tiles search(int sx, int sy, int gx, int gy) {
        Tiles out;
        for (const auto& cell : finder->findPathBetween(sx, sy, gx, gy)) out.emplace_back(cell.column, cell.row);
        return out;
    }

    // Rows of '#' (blocked) and '.' (open); the first text row is row 0.
    void draw(const std::vector<std::string>& rows) {
        // The first row sets the width, so rows must not be empty and all rows should have the
        // same length. Setting the size also clears blocks left by an earlier drawing.
        finder->setGridSize(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
        for (int y = 0; y < static_cast<int>(rows.size()); ++y)
            for (int x = 0; x < static_cast<int>(rows[y].size()); ++x)
                if (rows[y][x] == '#') finder->setCellCost(x, y, 4);
    }

    // Consecutive cells are neighbours, every cell is walkable, the ends are right.
    void expectConnected(const Tiles& path, std::pair<int, int> from, std::pair<int, int> to) {
        // A failed ASSERT returns only from this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.front(), from);
        EXPECT_EQ(path.back(), to);
        for (size_t i = 0; i < path.size(); ++i) {
            EXPECT_TRUE(finder->getCell(path[i].first, path[i].second)->isWalkable()) << i;
            if (i == 0) continue;
            // At most one step on each axis, and not the same tile twice, allows exactly the eight
            // neighbours.
            EXPECT_LE(std::abs(path[i].first - path[i - 1].first), 1) << i;
            EXPECT_LE(std::abs(path[i].second - path[i - 1].second), 1) << i;
            EXPECT_NE(path[i], path[i - 1]) << i;
        }
    }

    AStar* finder = nullptr;
};

TEST_F(AStarTest, OpenGridGoesStraightAlongTheDiagonal) {
    EXPECT_EQ(search(0, 0, 3, 3), (Tiles{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
    EXPECT_EQ(search(5, 2, 5, 2), (Tiles{{5, 2}}));
    EXPECT_EQ(search(4, 4, 0, 4), (Tiles{{4, 4}, {3, 4}, {2, 4}, {1, 4}, {0, 4}}));
}

// In the corner, (0, 0) has three neighbours: the two blocked here and (1, 1). If diagonal steps
// needed a free side, the path would be the start alone.
TEST_F(AStarTest, DiagonalStepsSqueezeBetweenTwoBlockedCells) {
    finder->setCellCost(1, 0, 4);
    finder->setCellCost(0, 1, 4);
    EXPECT_EQ(search(0, 0, 1, 1), (Tiles{{0, 0}, {1, 1}}));
}

TEST_F(AStarTest, EnclosedOrBlockedGoalLeavesTheStartAlone) {
    for (int k = 0; k < 8; ++k)
        finder->setCellCost(50 + AStar::neighbourOffsets[k][0], 50 + AStar::neighbourOffsets[k][1], 4);
    EXPECT_EQ(search(10, 10, 50, 50), (Tiles{{10, 10}}));
    // The whole 100 x 100 grid is searched up to the cap and the result is the same.
    EXPECT_EQ(search(99, 99, 50, 50), (Tiles{{99, 99}}));
}

TEST_F(AStarTest, LargeGridStopsAtTheExpansionCap) {
    // 200 x 200 with the goal walled in: more cells than the cap allows to expand.
    finder->setGridSize(200, 200);
    // The wall fills row 150 in every column, leaving 150 x 200 = 30,000 open cells on the start's
    // side and no way to the goal.
    for (int x = 0; x < 200; ++x) finder->setCellCost(x, 150, 4);
    EXPECT_EQ(search(0, 0, 199, 199), (Tiles{{0, 0}}));
    // The cap counts expansions, not distance: an open goal far away is still found.
    finder->setGridSize(200, 200);
    Tiles far = search(0, 0, 199, 199);
    // Each step moves at most one column and one row, so 199 steps, or 200 tiles with the start,
    // is the fewest possible.
    EXPECT_EQ(far.size(), 200u);
}

TEST_F(AStarTest, WallIsWalkedAround) {
    draw({
        "..........",
        ".....#....",
        ".....#....",
        ".....#....",
        ".....#....",
        ".....#....",
        "..........",
    });
    Tiles path = search(0, 3, 9, 3);
    ASSERT_NO_FATAL_FAILURE(expectConnected(path, {0, 3}, {9, 3}));
    bool crossesTop = false, crossesBottom = false;
    for (const auto& tile : path) {
        crossesTop |= tile == std::make_pair(5, 0);
        crossesBottom |= tile == std::make_pair(5, 6);
    }
    // The wall fills column 5 from row 1 to row 5, so a path must use tile (5, 0) or (5, 6). From
    // row 3 both gaps are equally far, so either one is accepted.
    EXPECT_TRUE(crossesTop || crossesBottom);
}

TEST_F(AStarTest, GreedyOrderingDoesNotPromiseTheShortestPath) {
    // A pocket open toward the goal: the squared-distance term draws the search into it,
    // and its route out runs longer than the cost-only ordering's.
    draw({
        "...........",
        "...........",
        "......#....",
        "......#....",
        "...####....",
        "...........",
        "...........",
    });
    // setRequest followed by findPath lets the test choose the mode, here 0 for cost alone;
    // search() has no mode to pass.
    finder->setRequest(5, 3, 10, 3);
    finder->findPath(0);
    Tiles shortest;
    for (const ::Cell* cell : finder->getPath()) shortest.emplace_back(cell->getX(), cell->getY());
    ASSERT_NO_FATAL_FAILURE(expectConnected(shortest, {5, 3}, {10, 3}));
    Tiles greedy = search(5, 3, 10, 3);
    ASSERT_NO_FATAL_FAILURE(expectConnected(greedy, {5, 3}, {10, 3}));
    // This compares numbers of tiles, not costs, and lets the two be equal.
    EXPECT_GE(greedy.size(), shortest.size());
    // A mode outside 0-3 searches nothing.
    finder->setRequest(0, 0, 3, 0);
    finder->findPath(7);
    ASSERT_EQ(finder->getPath().size(), 1u);
    EXPECT_EQ(finder->getPath().front()->getX(), 0);
}

TEST_F(AStarTest, CellCostsAndGridSize) {
    struct Case {
        int before;
        int value;
        bool walkable;
        int terrainCost;
    };
    // Each row sets one value over another in the same cell, because the outcome can depend on
    // what was there. A 4 blocks and is stored as the cost; 0, 1 and 2 open the cell again. A 7
    // leaves walkability alone but gives cost 1: after 4 the cell stays blocked while its cost
    // goes from 4 to 1.
    const Case cases[] = {
        {1, 4, false, 4}, {4, 1, true, 1}, {4, 7, false, 1}, {1, 7, true, 1}, {1, 2, true, 2}, {4, 0, true, 0},
    };
    for (const Case& c : cases) {
        finder->setCellCost(2, 3, c.before);
        finder->setCellCost(2, 3, c.value);
        const ::Cell* cell = finder->getCell(2, 3);
        EXPECT_EQ(cell->isWalkable(), c.walkable) << c.before << " then " << c.value;
        EXPECT_EQ(cell->terrainCost, c.terrainCost) << c.before << " then " << c.value;
    }
    finder->setCellCost(-1, 3, 4); // outside: ignored
    finder->setCellCost(100, 3, 4);

    // Blocked before the resize, so that the checks below show setGridSize resets a cell inside
    // both the old and the new size.
    finder->setCellCost(7, 7, 4);
    finder->setGridSize(30, 20);
    EXPECT_EQ(finder->getCols(), 30);
    EXPECT_EQ(finder->getRows(), 20);
    EXPECT_EQ(finder->getCell(30, 0), nullptr);
    EXPECT_TRUE(finder->getCell(7, 7)->isWalkable());
    EXPECT_EQ(finder->getCell(7, 7)->terrainCost, 1);
    EXPECT_EQ(finder->getCell(29, 19)->getParentX(), -1);
}

TEST_F(AStarTest, RequestOutsideTheGridSearchesNothing) {
    // Leaves a path of three tiles behind, so the empty results below also show that an old path
    // is not handed out again. Each request then has one coordinate out of range.
    ASSERT_EQ(search(0, 0, 2, 2).size(), 3u);
    const int requests[][4] = {{-1, 0, 2, 2}, {0, 100, 2, 2}, {0, 0, 100, 2}, {0, 0, 2, -1}};
    for (const auto& r : requests) EXPECT_TRUE(search(r[0], r[1], r[2], r[3]).empty()) << r[0] << "," << r[1];
}

} // namespace
